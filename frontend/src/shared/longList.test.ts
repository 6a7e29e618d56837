import { describe, expect, test } from 'vitest';
import { rowWindow } from './longList';

describe('the rows of a long list in sight', () => {
  // 1,000 rows of 30 px starting 100 px down a 600 px view, 2 rows drawn beyond each edge.
  test.each([
    { name: 'at the top', scrollTop: 0, window: { start: 0, end: 19 } },
    { name: 'the list reaching the top', scrollTop: 100, window: { start: 0, end: 22 } },
    { name: 'in the middle', scrollTop: 100 + 30 * 500 + 15, window: { start: 498, end: 523 } },
    { name: 'at the end', scrollTop: 100 + 30 * 1000 - 600, window: { start: 978, end: 1000 } },
    { name: 'scrolled past the end', scrollTop: 100 + 30 * 2000, window: { start: 1000, end: 1000 } },
  ])('$name', ({ scrollTop, window }) => {
    expect(rowWindow(1000, 30, 100, scrollTop, 600, 2)).toEqual(window);
  });

  test('an empty list draws nothing', () => {
    expect(rowWindow(0, 30, 0, 0, 600, 8)).toEqual({ start: 0, end: 0 });
  });
});
