// The library's own logic, free of React: merging the service's and this machine's lists, the two
// groups of the grid, the search, the group counts and the bounds of the names an author types.
import type { BookProps, SeriesListItem, SyncedBook, SyncedSeries } from '../api/commands';
import { currentBookFrom } from '../shared/bookContext';

/** A book as the library shows it. */
export interface HomeBook {
  bookId: string;
  title: string;
  subTitle: string;
  summary: string;
  serie: number;
  seriesId?: string | null;
  publicationDate: string;
  desiredWordCount: number;
  /** Always 0 here: the library never counts words. */
  totalWordCount: number;
  /** A "data:image/jpeg;base64," address, or empty. */
  coverImage: string;
  /** Read from this machine's store and not listed by the service. */
  localBook: boolean;
  isPublished: boolean;
}

/** A series as the series lists give it, both sides' book ids merged. */
export interface SeriesEntry {
  id: string;
  name: string;
  coverImage: string;
  bookIds: string[];
}

export interface HomeSeries {
  id: string;
  name: string;
  coverImage: string;
  books: HomeBook[];
}

export type HomeItem = { type: 'book'; book: HomeBook } | { type: 'series'; series: HomeSeries };

export interface LibraryGroups {
  inProgress: HomeItem[];
  published: HomeItem[];
}

/** The stored cover (base64 text) as an address an image can show; a ready address is kept. */
export function coverUrl(stored: string | null | undefined): string {
  if (!stored) return '';
  return stored.startsWith('data:') ? stored : `data:image/jpeg;base64,${stored}`;
}

export function toHomeBook(book: BookProps, localBook: boolean): HomeBook {
  const { tools: _tools, lumoraEnabled: _assistant, ...shown } = currentBookFrom(book, localBook);
  return { ...shown, totalWordCount: 0, isPublished: book.isPublished === true };
}

/**
 * The books of the library: the service's, then this machine's that the service does not list
 * (marked local). Offline, pass no service list: every book is then local.
 */
export function mergeBooks(server: BookProps[] | null, local: BookProps[]): HomeBook[] {
  if (server === null) return local.map((b) => toHomeBook(b, true));
  const onServer = new Set(server.map((b) => b.bookId));
  return [
    ...server.map((b) => toHomeBook(b, false)),
    ...local.filter((b) => !onServer.has(b.bookId)).map((b) => toHomeBook(b, true)),
  ];
}

function toEntry(s: SeriesListItem): SeriesEntry {
  return { id: s.id, name: s.name ?? '', coverImage: coverUrl(s.coverImage), bookIds: [...(s.bookIds ?? [])] };
}

/**
 * The series of the library: each of the service's with the book ids of this machine's copy
 * appended where missing, then this machine's series that the service does not list.
 */
export function mergeSeries(server: SeriesListItem[] | null, local: SeriesListItem[]): SeriesEntry[] {
  if (server === null) return local.map(toEntry);
  const localById = new Map(local.map((s) => [s.id, s]));
  const merged = server.map((s) => {
    const entry = toEntry(s);
    const known = new Set(entry.bookIds);
    for (const id of localById.get(s.id)?.bookIds ?? []) {
      if (!known.has(id)) {
        known.add(id);
        entry.bookIds.push(id);
      }
    }
    return entry;
  });
  const onServer = new Set(server.map((s) => s.id));
  return [...merged, ...local.filter((s) => !onServer.has(s.id)).map(toEntry)];
}

/**
 * The two groups of the grid. A series takes the place of its first book and holds its listed
 * books (a book listed by two series belongs to the last); it is published when all of them are.
 * A series without books goes at the end of the books in progress; one whose books are all
 * missing is not shown.
 */
export function groupLibrary(books: HomeBook[], series: SeriesEntry[]): LibraryGroups {
  const seriesOf = new Map<string, SeriesEntry>();
  for (const s of series) for (const id of s.bookIds) seriesOf.set(id, s);
  const byId = new Map(books.map((b) => [b.bookId, b]));
  const groups: LibraryGroups = { inProgress: [], published: [] };
  const placed = new Set<string>();
  for (const book of books) {
    const s = seriesOf.get(book.bookId);
    if (!s) {
      (book.isPublished ? groups.published : groups.inProgress).push({ type: 'book', book });
      continue;
    }
    if (placed.has(s.id)) continue;
    placed.add(s.id);
    const members: HomeBook[] = [];
    const seen = new Set<string>();
    for (const id of s.bookIds) {
      const member = byId.get(id);
      if (member && !seen.has(id) && seriesOf.get(id) === s) {
        seen.add(id);
        members.push(member);
      }
    }
    const item: HomeItem = { type: 'series', series: { id: s.id, name: s.name, coverImage: s.coverImage, books: members } };
    (members.every((m) => m.isPublished) ? groups.published : groups.inProgress).push(item);
  }
  for (const s of series) {
    if (s.bookIds.length === 0 && !placed.has(s.id)) {
      placed.add(s.id);
      groups.inProgress.push({ type: 'series', series: { id: s.id, name: s.name, coverImage: s.coverImage, books: [] } });
    }
  }
  return groups;
}

// The texts an item is found by, in lower case, made once per item rather than at every keystroke.
const searchTexts = new WeakMap<HomeItem, string[]>();

function itemMatches(item: HomeItem, needle: string): boolean {
  let texts = searchTexts.get(item);
  if (!texts) {
    texts = (item.type === 'book' ? [item.book.title] : [item.series.name, ...item.series.books.map((b) => b.title)]).map((t) => t.toLowerCase());
    searchTexts.set(item, texts);
  }
  return texts.some((t) => t.includes(needle));
}

/**
 * The groups narrowed to the items whose title (a series: its name or a book's title) holds the
 * search text, in any case. Null when a search text matches nothing: the screen then shows the
 * welcome texts instead of an empty library.
 */
export function searchLibrary(groups: LibraryGroups, search: string): LibraryGroups | null {
  const needle = search.trim().toLowerCase();
  if (needle === '') return groups;
  const found = {
    inProgress: groups.inProgress.filter((i) => itemMatches(i, needle)),
    published: groups.published.filter((i) => itemMatches(i, needle)),
  };
  return found.inProgress.length + found.published.length === 0 ? null : found;
}

/** How many books a group holds from the service and from this machine only (series counted by their books). */
export function groupCounts(items: HomeItem[]): { server: number; local: number } {
  const counts = { server: 0, local: 0 };
  for (const item of items) {
    for (const book of item.type === 'book' ? [item.book] : item.series.books) {
      if (book.localBook) counts.local++;
      else counts.server++;
    }
  }
  return counts;
}

/**
 * `next` with every item that equals one of `previous` (same id, same fields) replaced by that
 * one, so that unchanged cards keep their identity and their memo holds; `previous` itself when
 * nothing changed.
 */
export function keepUnchanged<T>(previous: readonly T[], next: T[], idOf: (item: T) => string, same: (a: T, b: T) => boolean): T[] {
  const before = new Map(previous.map((item) => [idOf(item), item]));
  let changed = previous.length !== next.length;
  const kept = next.map((item, i) => {
    const old = before.get(idOf(item));
    if (old !== undefined && same(old, item)) {
      if (previous[i] !== old) changed = true;
      return old;
    }
    changed = true;
    return item;
  });
  return changed ? kept : (previous as T[]);
}

/** Same own fields, compared one by one (arrays by their items). */
export function sameFields<T extends object>(a: T, b: T): boolean {
  const keys = Object.keys(a) as (keyof T)[];
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => {
    const x = a[k];
    const y = b[k];
    if (Array.isArray(x) && Array.isArray(y)) return x.length === y.length && x.every((v, i) => v === y[i]);
    return x === y;
  });
}

/** The synchronisation lists the library is checked against. */
export interface LibraryLists {
  serverBooks: readonly SyncedBook[];
  localBooks: readonly SyncedBook[];
  serverSeries: readonly SyncedSeries[];
  localSeries: readonly SyncedSeries[];
}

/**
 * Whether the synchronisation lists name the books the library shows, each on the side it is
 * shown on and under the same title, and the same series under the same names with the same
 * books. Offline the library is this machine's alone. A list change that keeps this true (a
 * transfer, a summary moved by the sync-all run) needs no new load: the badges follow the lists.
 */
export function listsAgree(books: readonly HomeBook[], series: readonly SeriesEntry[], lists: LibraryLists, offline: boolean): boolean {
  const server = offline ? [] : lists.serverBooks;
  const onServer = new Map(server.map((b) => [b.id, b]));
  const here = new Map(lists.localBooks.map((b) => [b.id, b]));
  const listedBooks = new Set([...onServer.keys(), ...here.keys()]);
  if (listedBooks.size !== books.length) return false;
  for (const book of books) {
    const summary = onServer.get(book.bookId) ?? here.get(book.bookId);
    if (!summary || book.localBook !== !onServer.has(book.bookId)) return false;
    if (summary.title !== book.title || (summary.subTitle ?? '') !== book.subTitle) return false;
  }
  const listedSeries = new Map<string, { name: string; bookIds: Set<string> }>();
  for (const s of [...(offline ? [] : lists.serverSeries), ...lists.localSeries]) {
    const entry = listedSeries.get(s.id) ?? { name: s.name, bookIds: new Set<string>() };
    for (const b of s.books ?? []) entry.bookIds.add(b.bookId);
    listedSeries.set(s.id, entry);
  }
  if (listedSeries.size !== series.length) return false;
  return series.every((s) => {
    const listed = listedSeries.get(s.id);
    return listed !== undefined && listed.name === s.name && listed.bookIds.size === new Set(s.bookIds).size && s.bookIds.every((id) => listed.bookIds.has(id));
  });
}

export type LengthError = 'missing' | 'tooShort' | 'tooLong';

/**
 * The bounds of a typed name: missing when blank, else its length (UTF-16 units, as typed,
 * untrimmed) between min and max inclusive.
 */
export function checkLength(text: string, min: number, max: number): LengthError | null {
  if (text.trim() === '') return 'missing';
  if (text.length < min) return 'tooShort';
  if (text.length > max) return 'tooLong';
  return null;
}

const kTitleErrors = {
  missing: 'addNewBookForm.error.titleMissing',
  tooShort: 'addNewBookForm.error.titleTooShort',
  tooLong: 'addNewBookForm.error.titleTooLong',
} as const;
const kSeriesErrors = {
  missing: 'addNewSeriesForm.error.nameMissing',
  tooShort: 'addNewSeriesForm.error.nameTooShort',
  tooLong: 'addNewSeriesForm.error.nameTooLong',
} as const;

/** The message key for a new book's title, or null when it is accepted (2 to 50 characters). */
export function bookTitleError(title: string) {
  const e = checkLength(title, 2, 50);
  return e && kTitleErrors[e];
}

/**
 * The title an imported manuscript offers for its book: its own Title paragraph, else the file's
 * name without its extension (as a title of at most 50 characters).
 */
export function importTitle(manuscriptTitle: string | undefined, fileName: string): string {
  const fromName = fileName.replace(/\.docx$/i, '').replace(/[_]+/g, ' ');
  const title = [...((manuscriptTitle ?? '').trim() || fromName.trim())];
  if (title.length <= 50) return title.join('');
  // Cut at a word's end where there is one.
  const cut = title.slice(0, 51).join('');
  const space = cut.lastIndexOf(' ');
  return (space > 0 ? cut.slice(0, space) : title.slice(0, 50).join('')).trim();
}

/** The message key for a new series' name, or null when it is accepted (2 to 100 characters). */
export function seriesNameError(name: string) {
  const e = checkLength(name, 2, 100);
  return e && kSeriesErrors[e];
}
