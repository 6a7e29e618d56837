// The library's calls: the lists of both sides, opening and deleting a book from its card, adding
// a book with its storage choice, the DOCX import and a new series. Each picks its path at the
// moment of the call, as the library's rows of the path rule say.
import type { BookProps, SeriesListItem } from '../api/commands';
import * as commands from '../api/commands';
import { nowSeconds, type Lang } from '../api/client';
import { callApi, uploadApi } from '../api/endpoints';
import type { ImportParseAnswer } from '../api/service/types';
import { mergeBooks, mergeSeries, type HomeBook, type SeriesEntry } from '../home/library';

/** What every library call needs to know at the moment it runs. */
export interface LibraryContext {
  token: string;
  lang: Lang;
  /** `isCurrentlyOffline()` asked at the moment of the call. */
  offline: () => boolean;
  /** The local database is open. */
  dbReady: boolean;
}

const options = (c: LibraryContext) => ({ token: c.token, lang: c.lang });

/** A false or empty answer is a failure on screens, as an error is. */
export function isRefusal(answer: unknown): boolean {
  return answer === false || answer === null || answer === undefined || answer === '';
}

export class RefusedError extends Error {}

function accepted<T>(answer: T): T {
  if (isRefusal(answer)) throw new RefusedError('');
  return answer;
}

export interface Library {
  books: HomeBook[];
  series: SeriesEntry[];
}

/**
 * Both sides' books and series, merged. Offline only this machine's store (nothing when it is not
 * open); online the four lists in parallel, the local ones empty while the store is closed.
 */
export async function loadLibrary(c: LibraryContext): Promise<Library> {
  if (c.offline()) {
    if (!c.dbReady) return { books: [], series: [] };
    const [books, series] = await Promise.all([commands.getBooks(), commands.getSeriesList()]);
    return { books: mergeBooks(null, books ?? []), series: mergeSeries(null, series ?? []) };
  }
  const local = <T>(read: () => Promise<T[]>): Promise<T[]> => (c.dbReady ? read() : Promise.resolve([]));
  const [serverBooks, localBooks, serverSeries, localSeries] = await Promise.all([
    callApi('GET books', {}, options(c)),
    local<BookProps>(commands.getBooks),
    callApi('GET series/list', {}, options(c)),
    local<SeriesListItem>(commands.getSeriesList),
  ]);
  return {
    books: mergeBooks(serverBooks ?? [], localBooks ?? []),
    series: mergeSeries(serverSeries ?? [], localSeries ?? []),
  };
}

/** A book's basic information from the side it is read from: this machine's when `local`. */
export async function readBook(c: LibraryContext, bookId: string, local: boolean): Promise<BookProps> {
  const answer = local ? await commands.getBookBasicInformation(bookId) : await callApi('GET book/basic-information', { id: bookId }, options(c));
  return accepted(answer);
}

/** Where a book is kept, as the synchronisation lists tell it. */
export type BookSides = 'local' | 'server' | 'both';

/**
 * Deletes a book from its card. Offline or kept only here: this machine's store. Kept only on the
 * service: the service. Kept on both sides: the service, then this machine's copy, so that the
 * book is gone for good as the dialog says (a refused local delete is reported; the service's copy
 * is gone by then).
 */
export async function deleteBookEverywhere(c: LibraryContext, bookId: string, sides: BookSides): Promise<void> {
  if (c.offline() || sides === 'local') {
    accepted(await commands.deleteBook(bookId, nowSeconds()));
    return;
  }
  accepted(await callApi('DELETE book/delete', { id: bookId }, options(c)));
  if (sides === 'both') accepted(await commands.deleteBook(bookId, nowSeconds()));
}

export type StorageMode = 'server' | 'local' | 'both';

export interface CreatedBook {
  id: string;
  /** The lists the new book's record joins. */
  lists: { server: boolean; local: boolean };
  /** For storage on both sides: the upload to the service failed; the book is kept here only. */
  uploadFailed: boolean;
}

/**
 * Creates a book where the author chose. On both sides it is made here first and then sent whole
 * to the service under the same id, so both copies are one book for the synchronisation.
 */
export async function createBook(c: LibraryContext, mode: StorageMode, title: string, subTitle: string): Promise<CreatedBook> {
  if (mode === 'server') {
    const id = accepted(await callApi('POST book/add', { title, subTitle, serie: 0 }, options(c)));
    return { id, lists: { server: true, local: false }, uploadFailed: false };
  }
  const id = accepted(await commands.createBook({ title, subTitle }));
  if (mode === 'local') return { id, lists: { server: false, local: true }, uploadFailed: false };
  try {
    const book = accepted(await commands.uploadBookToServer(id));
    accepted(await callApi('POST book/sync/upload', { book }, options(c)));
    return { id, lists: { server: true, local: true }, uploadFailed: false };
  } catch {
    return { id, lists: { server: false, local: true }, uploadFailed: true };
  }
}

/** Reads a DOCX manuscript on the service: its chapters, to choose from. */
export async function parseManuscript(c: LibraryContext, file: Blob): Promise<ImportParseAnswer> {
  return accepted(await uploadApi('POST book/import/parse', file, options(c)));
}

export interface ImportChoice {
  importId: string;
  title: string;
  subTitle: string;
  summary: string;
  version: number;
  selectedChapterIndexes: number[];
}

/** Makes the book of a parsed manuscript on the service; answers its id. */
export async function importManuscript(c: LibraryContext, choice: ImportChoice): Promise<string> {
  const body = {
    ...choice,
    title: choice.title.trim(),
    subTitle: choice.subTitle.trim(),
    summary: choice.summary.trim(),
    version: Math.trunc(choice.version),
  };
  const answer = accepted(await callApi('POST book/import', body, options(c)));
  return accepted(answer.bookId);
}

/**
 * Creates a series: offline in this machine's store, else on the service. Answers its id. No
 * description goes as the empty text: both sides take a text there, and null would refuse the series.
 */
export async function createSeries(c: LibraryContext, name: string, description: string, bookIds: string[]): Promise<string> {
  const record = { name, description, bookIds };
  if (c.offline()) return accepted(await commands.createSeries(record));
  return accepted(await callApi('POST series/add', record, options(c)));
}

/** Whether this machine has an offline PIN (the first-book tour waits for one). */
export async function hasOfflinePin(): Promise<boolean> {
  const status = await commands.offlineModeGet();
  return status?.hasPin === true;
}
