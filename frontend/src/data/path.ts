// The one rule that picks, for every operation on a book or a series, the local path (a back-end
// command) or the service path (a writing-service request), and mirrors service-path changes of
// what is also kept on this machine through the mirror queue. Screens reach data only through
// src/data/*, and those modules only through this file.
import { useCallback, useMemo, useRef } from 'react';
import { callApi, type CallableEndpoint, type EndpointAnswer, type EndpointInput } from '../api/endpoints';
import { useCurrentBook } from '../shared/bookContext';
import { currentLang } from '../i18n';
import { useOfflineMode } from '../session/OfflineMode';
import { useSession } from '../session/SessionContext';
import { useAddToQueue } from '../sync/mirrorQueue';
import type { ServiceRequest } from '../sync/readBack';
import { runPathOp, type PathOp, type RunOp } from './runPath';

export { runPathOp } from './runPath';
export type { AddToQueue, MirrorTarget, PathOp, RunOp } from './runPath';
import { useSyncLists, type SyncLists } from '../sync/SyncContext';

/** The open book's operations go to the local store offline and for a book kept only here. */
export function bookPathIsLocal(offline: boolean, book: { localBook: boolean } | null): boolean {
  return offline || Boolean(book?.localBook);
}

type SeriesLists = Pick<SyncLists, 'localOnlySeries' | 'localOnlyBooks' | 'localSyncedSeries' | 'serverSyncedSeries'>;

/**
 * A series' operations go to the local store offline, and for a series that only this machine
 * knows or whose books are all kept only here (the service could not act on it).
 */
export function seriesPathIsLocal(offline: boolean, seriesId: string | null, lists: SeriesLists): boolean {
  if (offline) return true;
  if (!seriesId) return false;
  if (lists.localOnlySeries.some((s) => s.id === seriesId)) return true;
  const summary = lists.localSyncedSeries.find((s) => s.id === seriesId) ?? lists.serverSyncedSeries.find((s) => s.id === seriesId);
  const bookIds = summary?.books.map((b) => b.bookId) ?? [];
  const localOnly = new Set(lists.localOnlyBooks.map((b) => b.id));
  return bookIds.length > 0 && bookIds.every((id) => localOnly.has(id));
}

/** `run` is both the function and its own `run` member: `run(op)` and `const { run } = ...` work. */
function asRunner(run: RunOp): RunOp & { run: RunOp } {
  return Object.assign(run, { run });
}

function useLatest<T>(value: T) {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

/** Operations on the open book and its elements. The path is picked at the moment of each call. */
export function useBookOp(): RunOp & { run: RunOp } {
  const { book } = useCurrentBook();
  const lists = useSyncLists();
  const { isCurrentlyOffline } = useOfflineMode();
  const addToQueue = useAddToQueue();
  const request = useServiceRequest();
  const latest = useLatest({ book, localSyncedBooks: lists.localSyncedBooks, isCurrentlyOffline });
  const run = useCallback<RunOp>(
    (op) => {
      const { book: open, isCurrentlyOffline: offline } = latest.current;
      const mirrored = () => open !== null && latest.current.localSyncedBooks.some((b) => b.id === open.bookId);
      const target = open ? { side: 'books' as const, id: open.bookId, request } : null;
      return runPathOp(op, bookPathIsLocal(offline(), open), mirrored, addToQueue, target);
    },
    [latest, addToQueue, request],
  );
  return useMemo(() => asRunner(run), [run]);
}

/**
 * Operations on a book by its id, without it being open (its card on the home screen, opening it):
 * local offline or for a book kept only here. Nothing of these is mirrored.
 */
export function useBookCardOp(): <T>(bookId: string, op: PathOp<T>) => Promise<T> {
  const lists = useSyncLists();
  const { isCurrentlyOffline } = useOfflineMode();
  const addToQueue = useAddToQueue();
  const latest = useLatest({ localOnlyBooks: lists.localOnlyBooks, localSyncedBooks: lists.localSyncedBooks, isCurrentlyOffline });
  return useCallback(
    <T,>(bookId: string, op: PathOp<T>) => {
      const { localOnlyBooks, isCurrentlyOffline: offline } = latest.current;
      const local = offline() || localOnlyBooks.some((b) => b.id === bookId);
      return runPathOp(op, local, () => latest.current.localSyncedBooks.some((b) => b.id === bookId), addToQueue);
    },
    [latest, addToQueue],
  );
}

/** Operations on a series (null: creating one); mirrored when the series is also kept here. */
export function useSeriesOp(seriesId: string | null): RunOp & { run: RunOp } {
  const lists = useSyncLists();
  const { isCurrentlyOffline } = useOfflineMode();
  const addToQueue = useAddToQueue();
  const request = useServiceRequest();
  const latest = useLatest({ lists, isCurrentlyOffline, seriesId });
  const run = useCallback<RunOp>(
    (op) => {
      const { lists: now, isCurrentlyOffline: offline, seriesId: id } = latest.current;
      const mirrored = () => id !== null && latest.current.lists.localSyncedSeries.some((s) => s.id === id);
      const target = id ? { side: 'series' as const, id, request } : null;
      return runPathOp(op, seriesPathIsLocal(offline(), id, now), mirrored, addToQueue, target);
    },
    [latest, addToQueue, request],
  );
  return useMemo(() => asRunner(run), [run]);
}

/** The rows that never take the local path (series elements, covers, export files, the assistant). */
export function serviceOnly<T>(service: () => Promise<T>): Promise<T> {
  return service();
}

/** What only this computer keeps, whatever keeps the book (the drafts of unsaved text). */
export function localOnly<T>(local: () => Promise<T>): Promise<T> {
  return local();
}

/** A writing-service request with the signed-in token and the current language. */
export function useServiceApi() {
  const { session } = useSession();
  const token = useLatest(session.accessToken);
  return useCallback(
    <K extends CallableEndpoint>(key: K, input: EndpointInput<K>, pathSuffix = ''): Promise<EndpointAnswer<K>> =>
      callApi(key, input, { token: token.current, lang: currentLang() }, pathSuffix),
    [token],
  );
}

/** A writing-service request by its table key, for the reads back of changed rows. */
function useServiceRequest(): ServiceRequest {
  const api = useServiceApi();
  return useCallback((key: string, input: unknown) => api(key as CallableEndpoint, input as never), [api]);
}

/** A refusal on screens: an error, false, an empty answer, or `{success: false}`. */
export function isFailure(answer: unknown): boolean {
  if (answer instanceof Error) return true;
  if (answer === false || answer === null || answer === undefined || answer === '') return true;
  if (typeof answer === 'object' && answer !== null && 'success' in answer) return (answer as { success: unknown }).success !== true;
  return false;
}
