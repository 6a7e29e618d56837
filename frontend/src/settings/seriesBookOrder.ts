// The book list of a series: shown by order, always numbered 1..n after a change.
export interface SeriesBook {
  bookId: string;
  title: string;
  order: number;
  coverImage?: string | null;
}

const renumber = <B extends SeriesBook>(books: B[]): B[] => books.map((b, i) => ({ ...b, order: i + 1 }));

export function byOrder<B extends SeriesBook>(books: B[]): B[] {
  return [...books].sort((a, b) => a.order - b.order);
}

/**
 * The list after moving the book at `index` one place up (-1) or down (+1), numbered 1..n; null
 * when there is nothing to move (the first book up, the last one down, an index out of the list).
 */
export function moveSeriesBook<B extends SeriesBook>(books: B[], index: number, direction: -1 | 1): B[] | null {
  const target = index + direction;
  if (index < 0 || index >= books.length || target < 0 || target >= books.length) return null;
  const next = [...books];
  [next[index], next[target]] = [next[target], next[index]];
  return renumber(next);
}

/** The list without the book, the others numbered 1..n. */
export function removeSeriesBook<B extends SeriesBook>(books: B[], bookId: string): B[] {
  return renumber(books.filter((b) => b.bookId !== bookId));
}

/** The list with the book appended at order count + 1. */
export function appendSeriesBook<B extends SeriesBook>(books: B[], book: Omit<B, 'order'>): B[] {
  return [...books, { ...book, order: books.length + 1 } as B];
}

/** The service's reorder body. */
export function booksOrder(books: SeriesBook[]): { bookId: string; order: number }[] {
  return books.map((b) => ({ bookId: b.bookId, order: b.order }));
}
