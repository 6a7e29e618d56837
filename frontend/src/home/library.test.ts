import { describe, expect, it } from 'vitest';
import type { BookProps, SeriesListItem } from '../api/commands';
import {
  bookTitleError,
  groupCounts,
  importTitle,
  groupLibrary,
  keepUnchanged,
  mergeBooks,
  mergeSeries,
  sameFields,
  searchLibrary,
  seriesNameError,
  toHomeBook,
  type HomeItem,
  type LibraryGroups,
  type SeriesEntry,
} from './library';

const book = (bookId: string, extra: Partial<BookProps> = {}): BookProps => ({
  bookId,
  authorId: 'a',
  title: `Title ${bookId}`,
  subTitle: '',
  summary: '',
  serie: 0,
  publicationDate: '',
  desiredWordCount: 0,
  totalWordCount: 1234,
  coverImage: '',
  bookMeta: null,
  isPublished: false,
  ...extra,
});
const listed = (id: string, bookIds: string[], name = `Series ${id}`): SeriesListItem => ({
  id,
  name,
  description: '',
  coverImage: null,
  bookCount: bookIds.length,
  bookIds,
});
const entry = (id: string, bookIds: string[], name = `Series ${id}`): SeriesEntry => ({ id, name, coverImage: '', bookIds });
const home = (id: string, published = false, local = false) => toHomeBook(book(id, { isPublished: published }), local);

/** The grid as short labels: "b1" a book, "s1[b1,b2]" a series with its books. */
function labels(items: HomeItem[]): string[] {
  return items.map((i) => (i.type === 'book' ? i.book.bookId : `${i.series.id}[${i.series.books.map((b) => b.bookId).join(',')}]`));
}
const shape = (g: LibraryGroups | null) => g && { inProgress: labels(g.inProgress), published: labels(g.published) };

describe('merging the two sides', () => {
  it('lists the service books first, then the local books the service does not know, marked local', () => {
    const books = mergeBooks([book('s1'), book('both')], [book('both'), book('l1', { coverImage: 'QUJD' })]);
    expect(books.map((b) => [b.bookId, b.localBook])).toEqual([
      ['s1', false],
      ['both', false],
      ['l1', true],
    ]);
    expect(books[2].coverImage).toBe('data:image/jpeg;base64,QUJD');
    expect(books.every((b) => b.totalWordCount === 0)).toBe(true);
  });

  it('offline, every local book is local', () => {
    expect(mergeBooks(null, [book('x'), book('y')]).map((b) => b.localBook)).toEqual([true, true]);
  });

  it('appends the local copy’s missing book ids to a service series and keeps local-only series', () => {
    const series = mergeSeries(
      [listed('s', ['a', 'b']), listed('t', [])],
      [listed('s', ['b', 'c']), listed('local', ['d'])],
    );
    expect(series.map((s) => [s.id, s.bookIds])).toEqual([
      ['s', ['a', 'b', 'c']],
      ['t', []],
      ['local', ['d']],
    ]);
  });
});

describe('the two groups', () => {
  const cases: { name: string; books: ReturnType<typeof home>[]; series: SeriesEntry[]; want: { inProgress: string[]; published: string[] } }[] = [
    {
      name: 'books of no series go by their own flag, in order',
      books: [home('a'), home('p', true), home('b')],
      series: [],
      want: { inProgress: ['a', 'b'], published: ['p'] },
    },
    {
      name: 'a series takes the place of its first book and holds its books in series order',
      books: [home('a'), home('x'), home('b'), home('y')],
      series: [entry('s', ['y', 'x'])],
      want: { inProgress: ['a', 's[y,x]', 'b'], published: [] },
    },
    {
      name: 'an all-published series goes to the published group at its first book',
      books: [home('p1', true), home('x', true), home('p2', true), home('y', true), home('a')],
      series: [entry('s', ['x', 'y'])],
      want: { inProgress: ['a'], published: ['p1', 's[x,y]', 'p2'] },
    },
    {
      name: 'one unpublished book keeps the series in progress',
      books: [home('x', true), home('y')],
      series: [entry('s', ['x', 'y'])],
      want: { inProgress: ['s[x,y]'], published: [] },
    },
    {
      name: 'a series without books is appended to the books in progress',
      books: [home('a'), home('p', true)],
      series: [entry('empty', []), entry('s', ['a'])],
      want: { inProgress: ['s[a]', 'empty[]'], published: ['p'] },
    },
    {
      name: 'a series none of whose books is loaded is not shown',
      books: [home('a')],
      series: [entry('ghost', ['gone', 'missing'])],
      want: { inProgress: ['a'], published: [] },
    },
    {
      name: 'a book listed by two series belongs to the last one',
      books: [home('x'), home('y')],
      series: [entry('first', ['x', 'y']), entry('last', ['y'])],
      want: { inProgress: ['first[x]', 'last[y]'], published: [] },
    },
  ];
  it.each(cases)('$name', ({ books, series, want }) => {
    expect(shape(groupLibrary(books, series))).toEqual(want);
  });
});

describe('search', () => {
  const groups = groupLibrary(
    [home('a'), home('x'), home('y', true), home('p', true)].map((b) =>
      b.bookId === 'x' ? { ...b, title: 'Le Dragon de Brume' } : b.bookId === 'p' ? { ...b, title: 'Port Sombre' } : b,
    ),
    [entry('s', ['x', 'y'], 'Chroniques du Nord')],
  );
  const cases = [
    { search: '', want: { inProgress: ['a', 's[x,y]'], published: ['p'] } },
    { search: '   ', want: { inProgress: ['a', 's[x,y]'], published: ['p'] } },
    { search: 'DRAGON', want: { inProgress: ['s[x,y]'], published: [] } },
    { search: 'chroniques', want: { inProgress: ['s[x,y]'], published: [] } },
    { search: 'sombre', want: { inProgress: [], published: ['p'] } },
    { search: 'title a', want: { inProgress: ['a'], published: [] } },
    { search: 'nothing like it', want: null },
  ];
  it.each(cases)('"$search"', ({ search, want }) => {
    expect(shape(searchLibrary(groups, search))).toEqual(want);
  });
});

it('counts the books of a group by side, a series by its books', () => {
  const items = groupLibrary([home('a'), home('l', false, true), home('x'), home('y', false, true)], [entry('s', ['x', 'y'])]).inProgress;
  expect(groupCounts(items)).toEqual({ server: 2, local: 2 });
});

describe('typed names', () => {
  const cases: { text: string; title: string | null; series: string | null }[] = [
    { text: '', title: 'addNewBookForm.error.titleMissing', series: 'addNewSeriesForm.error.nameMissing' },
    { text: '   ', title: 'addNewBookForm.error.titleMissing', series: 'addNewSeriesForm.error.nameMissing' },
    { text: 'A', title: 'addNewBookForm.error.titleTooShort', series: 'addNewSeriesForm.error.nameTooShort' },
    { text: 'Ab', title: null, series: null },
    { text: 'é'.repeat(50), title: null, series: null },
    { text: 'x'.repeat(51), title: 'addNewBookForm.error.titleTooLong', series: null },
    { text: 'x'.repeat(100), title: 'addNewBookForm.error.titleTooLong', series: null },
    { text: 'x'.repeat(101), title: 'addNewBookForm.error.titleTooLong', series: 'addNewSeriesForm.error.nameTooLong' },
    // Counted as typed: the spaces around a title count.
    { text: ' ' + 'x'.repeat(49) + ' ', title: 'addNewBookForm.error.titleTooLong', series: null },
  ];
  it.each(cases)('"$text"', ({ text, title, series }) => {
    expect([bookTitleError(text), seriesNameError(text)]).toEqual([title, series]);
  });
});

describe('keepUnchanged', () => {
  const a = { id: 'a', title: 'A', ids: ['x'] };
  const b = { id: 'b', title: 'B', ids: [] as string[] };
  const keep = (previous: (typeof a)[], next: (typeof a)[]) => keepUnchanged(previous, next, (i) => i.id, sameFields);
  it('keeps the previous items that did not change, and the previous list when none did', () => {
    const previous = [a, b];
    expect(keep(previous, [{ ...a, ids: ['x'] }, { ...b }])).toBe(previous);
    const renamed = { ...b, title: 'B2' };
    const next = keep(previous, [{ ...a, ids: ['x'] }, renamed]);
    expect(next[0]).toBe(a);
    expect(next[1]).toBe(renamed);
    expect(keep(previous, [{ ...b }])).toEqual([b]);
    expect(keep(previous, [{ ...b }, { ...a, ids: ['x'] }])).toEqual([b, a]);
    expect(keep(previous, [{ ...a, ids: ['y'] }, b])[0]).not.toBe(a);
  });
});

describe('the title an imported manuscript offers', () => {
  it.each([
    { title: 'Les Héritiers de la Maison', file: 'brouillon.docx', offered: 'Les Héritiers de la Maison' },
    { title: '  ', file: 'Les_Héritiers.DOCX', offered: 'Les Héritiers' },
    { title: undefined, file: 'manuscrit final.docx', offered: 'manuscrit final' },
    { title: '', file: '.docx', offered: '' },
    { title: 'Un titre bien trop long pour la limite de cinquante caractères du livre', file: 'a.docx', offered: 'Un titre bien trop long pour la limite de' },
  ])('$title / $file → $offered', ({ title, file, offered }) => {
    expect(importTitle(title, file)).toBe(offered);
  });
});
