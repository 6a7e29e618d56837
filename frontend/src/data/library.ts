// The library's calls: the lists of both sides, deleting a book from its card, adding a book with
// its storage choice, the DOCX import and a new series, with what each changes in the
// synchronisation lists. Opening a book is the frame's (data/books.ts).
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import * as commands from '../api/commands';
import type { BookProps, SeriesListItem, SyncedBook } from '../api/commands';
import { uploadApi } from '../api/endpoints';
import type { ImportParseAnswer } from '../api/service/types';
import { mergeBooks, mergeSeries, type HomeBook, type SeriesEntry } from '../home/library';
import { takeEarlyLibrary } from './earlyLibrary';
import { currentLang } from '../i18n';
import { useOfflineMode } from '../session/OfflineMode';
import { useSession } from '../session/SessionContext';
import { useSyncLists } from '../sync/SyncContext';
import { isFailure, useBookCardOp, useSeriesOp, useServiceApi, type PathOp } from './path';
import { callCommand } from '../api/callCommand';
import { useTellCopies } from '../sync/SyncContext';
import { seenTextsOf, tellKept, type TellCopies } from './editOps';

export type ServiceApi = ReturnType<typeof useServiceApi>;

/** A refused answer (false, empty) becomes an error with no text: the screen shows its own. */
function accepted<T>(answer: T): T {
  if (isFailure(answer)) throw new Error('');
  return answer;
}

export interface Library {
  books: HomeBook[];
  series: SeriesEntry[];
  /** Why the service's lists could not be read (too large, not of their shape, out of reach): this machine's are shown alone. */
  serviceFailure?: unknown;
}

/**
 * Both sides' books and series, merged. Offline only this machine's store (nothing while it is
 * closed); online the four lists in parallel, this machine's empty while its store is closed.
 * `token`: the session's, whose lists a start may have asked already.
 */
export async function loadLibrary(api: ServiceApi, offline: boolean, dbReady: boolean, token?: string): Promise<Library> {
  const first = takeEarlyLibrary(token);
  if (offline) {
    if (!dbReady) return { books: [], series: [] };
    const [books, series] = await Promise.all([commands.getBooks(), commands.getSeriesList()]);
    return { books: mergeBooks(null, books ?? []), series: mergeSeries(null, series ?? []) };
  }
  const local = <T,>(read: () => Promise<T[]>, asked?: Promise<T[]>): Promise<T[]> => (dbReady ? (asked ?? read()) : Promise.resolve([]));
  // A service's list that cannot be read hides none of the books kept here: they are shown, and why.
  let serviceFailure: unknown;
  const service = <T,>(asked: Promise<T[]>): Promise<T[] | null> =>
    asked.then(
      (list) => list ?? [],
      (e: unknown) => {
        serviceFailure ??= e;
        return null;
      },
    );
  const [serverBooks, localBooks, serverSeries, localSeries] = await Promise.all([
    service<BookProps>(first?.serverBooks ?? api('GET books', {})),
    local<BookProps>(commands.getBooks, first?.localBooks),
    service<SeriesListItem>(first?.serverSeries ?? api('GET series/list', {})),
    local<SeriesListItem>(commands.getSeriesList, first?.localSeries),
  ]);
  const library: Library = {
    books: mergeBooks(serverBooks, localBooks ?? []),
    series: mergeSeries(serverSeries, localSeries ?? []),
  };
  if (serviceFailure !== undefined) library.serviceFailure = serviceFailure;
  return library;
}

/** Where a book is kept, as the synchronisation lists tell it. */
export type BookSides = 'local' | 'server' | 'both';

/**
 * Deleting a book from its card. The local path deletes this machine's copy. The service path
 * deletes the service's, and for a book kept on both sides this machine's copy too, so that the
 * book is gone for good as the dialog says (the service's copy is gone first: a refused local
 * delete is then reported, and the copy left here shows as kept here only).
 */
export function deleteBookOp(api: ServiceApi, bookId: string, keptHereToo: boolean, tell?: TellCopies): PathOp<void> {
  const deleteHere = async () => {
    accepted(await commands.deleteBook(bookId, nowSeconds()));
  };
  return {
    local: deleteHere,
    service: async () => {
      // A book kept here says which of its texts this machine held: the service keeps in a copy
      // what another machine wrote that never reached this one.
      const seenTexts = keptHereToo ? await seenTextsOf(callCommand, { bookId }, []) : null;
      const answer = accepted(await api('DELETE book/delete', seenTexts ? { id: bookId, seenTexts } : { id: bookId }));
      tellKept(answer, tell);
      if (keptHereToo) await deleteHere();
    },
  };
}

export type StorageMode = 'server' | 'local' | 'both';

export interface CreatedBook {
  id: string;
  /** The lists the new book's record joins. */
  lists: { server: boolean; local: boolean };
  /** Kept on both sides was asked, but sending the book to the service failed: it is kept here only. */
  uploadFailed: boolean;
}

/**
 * Creates a book where the author chose. For both sides it is made here first and then sent whole
 * to the service under the same id, so that the two copies are one book to the synchronisation.
 */
export async function createBookOn(api: ServiceApi, mode: StorageMode, title: string, subTitle: string): Promise<CreatedBook> {
  if (mode === 'server') {
    const id = accepted(await api('POST book/add', { title, subTitle, serie: 0 }));
    return { id, lists: { server: true, local: false }, uploadFailed: false };
  }
  const id = accepted(await commands.createBook({ title, subTitle }));
  if (mode === 'local') return { id, lists: { server: false, local: true }, uploadFailed: false };
  try {
    const book = accepted(await commands.uploadBookToServer(id));
    accepted(await api('POST book/sync/upload', { book }));
    return { id, lists: { server: true, local: true }, uploadFailed: false };
  } catch {
    return { id, lists: { server: false, local: true }, uploadFailed: true };
  }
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
export async function importManuscript(api: ServiceApi, choice: ImportChoice): Promise<string> {
  const answer = accepted(
    await api('POST book/import', {
      ...choice,
      title: choice.title.trim(),
      subTitle: choice.subTitle.trim(),
      summary: choice.summary.trim(),
      version: Math.trunc(choice.version),
    }),
  );
  return accepted(answer.bookId);
}

/** The summary the library adds itself for a book it has just created or imported. */
export function newBookRecord(id: string, title: string, subTitle: string | null, now = Date.now()): SyncedBook & { seriesId: null } {
  return {
    id,
    title,
    subTitle,
    seriesId: null,
    lastUpdate: now / 1000,
    chapters: [],
    characters: [],
    locations: [],
    worlds: [],
    incidents: [],
    plotPoints: [],
    issues: [],
    actSummaries: [],
    guideLine: null,
    aiGuideLine: null,
    bookTools: null,
    spells: [],
    spellTags: [],
    notes: [],
    noteTags: [],
  };
}

type WithSeries = SyncedBook & { seriesId?: string | null };

export function useLibraryData() {
  const api = useServiceApi();
  const runFor = useBookCardOp();
  const runSeries = useSeriesOp(null);
  const lists = useSyncLists();
  const { session } = useSession();
  const { offlineMode, isCurrentlyOffline } = useOfflineMode();
  const dbReady = offlineMode.isDatabaseInitialized;
  const { serverSyncedBooks, localSyncedBooks, setServerSyncedBooks, setLocalSyncedBooks } = lists;
  const token = session.accessToken;
  const tell = useTellCopies();

  return useMemo(() => {
    const onServer = (id: string) => serverSyncedBooks.some((b) => b.id === id);
    const keptHere = (id: string) => localSyncedBooks.some((b) => b.id === id);
    const sidesOf = (id: string): BookSides => (keptHere(id) ? (onServer(id) ? 'both' : 'local') : 'server');
    const drop = (id: string) => (list: SyncedBook[]) => list.filter((b) => b.id !== id);
    return {
      load: () => loadLibrary(api, isCurrentlyOffline(), dbReady, token),

      /** On which sides deleting the book takes it away: offline, only this machine's copy. */
      deletionSides: (bookId: string): BookSides => (offlineMode.isOffline ? 'local' : sidesOf(bookId)),

      deleteBook: async (bookId: string): Promise<void> => {
        await runFor(bookId, deleteBookOp(api, bookId, keptHere(bookId), tell));
        setServerSyncedBooks(drop(bookId));
        setLocalSyncedBooks(drop(bookId));
      },

      createBook: async (mode: StorageMode, title: string, subTitle: string): Promise<CreatedBook> => {
        const created = await createBookOn(api, mode, title, subTitle);
        const record = newBookRecord(created.id, title, subTitle);
        if (created.lists.server) setServerSyncedBooks((l) => [...l, record]);
        if (created.lists.local) setLocalSyncedBooks((l) => [...l, record]);
        return created;
      },

      parseManuscript: async (file: Blob): Promise<ImportParseAnswer> =>
        accepted(await uploadApi('POST book/import/parse', file, { token, lang: currentLang() })),

      importManuscript: async (choice: ImportChoice): Promise<string> => {
        const id = await importManuscript(api, choice);
        setServerSyncedBooks((l) => [...l, newBookRecord(id, choice.title.trim(), choice.subTitle.trim() || null)]);
        return id;
      },

      /** The books a new series may gather: this machine's offline, the service's online. */
      seriesCandidates: (): SyncedBook[] => (offlineMode.isOffline ? localSyncedBooks : serverSyncedBooks),

      /** No description goes as the empty text: both sides take a text there, and null is refused. */
      createSeries: async (name: string, description: string, bookIds: string[]): Promise<string> => {
        const record = { name, description, bookIds };
        const id = accepted(await runSeries({ local: () => commands.createSeries(record), service: () => api('POST series/add', record) }));
        const chosen = new Set(bookIds);
        setServerSyncedBooks((l) => l.map((b): WithSeries => (chosen.has(b.id) ? { ...b, seriesId: id } : b)));
        return id;
      },
    };
  }, [api, runFor, runSeries, dbReady, isCurrentlyOffline, offlineMode.isOffline, serverSyncedBooks, localSyncedBooks, setServerSyncedBooks, setLocalSyncedBooks, token, tell]);
}

/** Whether this machine has an offline PIN (the first-book tour waits for one). */
export async function hasOfflinePin(): Promise<boolean> {
  const status = await commands.offlineModeGet();
  return status?.hasPin === true;
}
