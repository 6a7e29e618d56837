import { describe, expect, it } from 'vitest';
import { canAddSheet, dropDuplicateChapters, nextChapterOrder, splitChapters, stepOrder } from './chapterRules';

const ch = (chapterId: string, chapterOrder: number, title = chapterId) => ({ chapterId, title, chapterOrder });

it('a chapter listed twice shows once, the first copy kept', () => {
  expect(dropDuplicateChapters([ch('a', 1, 'first'), ch('b', 2), ch('a', 3, 'second')])).toEqual([ch('a', 1, 'first'), ch('b', 2)]);
});

describe('splitChapters', () => {
  it.each([
    { name: 'the sheet apart from the numbered chapters', input: [ch('c2', 2), ch('s', -1), ch('c1', 1)], sheets: ['s'], numbered: ['c1', 'c2'] },
    { name: 'every order below 0 is a sheet, sorted by order', input: [ch('s1', -1), ch('s3', -3), ch('c0', 0)], sheets: ['s3', 's1'], numbered: ['c0'] },
    { name: 'order 0 is numbered', input: [ch('z', 0)], sheets: [], numbered: ['z'] },
    { name: 'an empty book', input: [], sheets: [], numbered: [] },
  ])('$name', ({ input, sheets, numbered }) => {
    const out = splitChapters(input);
    expect([out.sheets.map((c) => c.chapterId), out.numbered.map((c) => c.chapterId)]).toEqual([sheets, numbered]);
  });
});

it.each([
  { chapters: [], next: 1, sheet: true },
  { chapters: [ch('a', 1), ch('b', 4)], next: 5, sheet: true },
  { chapters: [ch('s', -1)], next: 1, sheet: false },
  { chapters: [ch('s', -1), ch('a', 2)], next: 3, sheet: false },
])('next order $next and sheet offered $sheet', ({ chapters, next, sheet }) => {
  expect([nextChapterOrder(chapters), canAddSheet(chapters)]).toEqual([next, sheet]);
});

it.each([
  [3, 1, 4],
  [3, -1, 2],
  [0, -1, 0],
  [1, -5, 0],
])('order %i moved by %i is %i (never below 0)', (order, step, result) => {
  expect(stepOrder(order, step)).toBe(result);
});
