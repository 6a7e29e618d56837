import { describe, expect, test } from 'vitest';
import { appendSeriesBook, booksOrder, byOrder, moveSeriesBook, removeSeriesBook } from './seriesBookOrder';

const books = [
  { bookId: 'a', title: 'A', order: 1 },
  { bookId: 'b', title: 'B', order: 2 },
  { bookId: 'c', title: 'C', order: 3 },
];
const ids = (list: { bookId: string }[] | null) => list?.map((b) => b.bookId).join('') ?? null;

describe('moving a book of a series', () => {
  const cases: { index: number; direction: -1 | 1; after: string | null }[] = [
    { index: 0, direction: -1, after: null },
    { index: 2, direction: 1, after: null },
    { index: 1, direction: -1, after: 'bac' },
    { index: 1, direction: 1, after: 'acb' },
    { index: 0, direction: 1, after: 'bac' },
    { index: 5, direction: -1, after: null },
  ];
  test.each(cases)('book $index by $direction', ({ index, direction, after }) => {
    const moved = moveSeriesBook(books, index, direction);
    expect(ids(moved)).toBe(after);
    if (moved) expect(moved.map((b) => b.order)).toEqual([1, 2, 3]);
  });

  test('renumbers 1..n from orders with gaps', () => {
    const gappy = [
      { bookId: 'a', title: 'A', order: 3 },
      { bookId: 'b', title: 'B', order: 7 },
    ];
    expect(moveSeriesBook(gappy, 1, -1)).toEqual([
      { bookId: 'b', title: 'B', order: 1 },
      { bookId: 'a', title: 'A', order: 2 },
    ]);
  });
});

test('removing the second of three books numbers the others 1 and 2', () => {
  expect(removeSeriesBook(books, 'b')).toEqual([
    { bookId: 'a', title: 'A', order: 1 },
    { bookId: 'c', title: 'C', order: 2 },
  ]);
});

test('an added book goes last at count + 1; the reorder body follows the list', () => {
  const added = appendSeriesBook(books, { bookId: 'd', title: 'D' });
  expect(added.at(-1)).toEqual({ bookId: 'd', title: 'D', order: 4 });
  expect(booksOrder(byOrder([books[2], books[0]]))).toEqual([
    { bookId: 'a', order: 1 },
    { bookId: 'c', order: 3 },
  ]);
});
