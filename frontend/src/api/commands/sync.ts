// Synchronisation and deletion records. The field push to a series (`series_sync_upload`) has no
// wrapper: its callers use callCommand with {data: {syncType, bookElementId, field, value}}.
import { callCommand } from '../callCommand';
import type { BookSyncCompare, CompleteBook, CompleteSeries, TombstoneInput } from './types';

export function getSyncedBooks<T = unknown>() {
  return callCommand<T>('get_synced_books');
}
export function getSyncedSeries<T = unknown>() {
  return callCommand<T>('get_synced_series');
}
export function uploadBookToServer<T = unknown>(bookId: string) {
  return callCommand<T>('upload_book_to_server', { bookId });
}
export function syncSaveBook<T = unknown>(record: CompleteBook) {
  return callCommand<T>('sync_save_book', { data: record });
}
export function syncBookToClient<T = unknown>(record: CompleteBook) {
  return callCommand<T>('sync_book_to_client', { data: record });
}
export function syncBookToServer<T = unknown>(record: BookSyncCompare) {
  return callCommand<T>('sync_book_to_server', { data: record });
}
export function uploadSeriesToServer<T = unknown>(seriesId: string) {
  return callCommand<T>('upload_series_to_server', { seriesId });
}
export function syncSaveSeries<T = unknown>(record: CompleteSeries) {
  return callCommand<T>('sync_save_series', { data: record });
}
export function syncSeriesToClient<T = unknown>(record: CompleteSeries) {
  return callCommand<T>('sync_series_to_client', { data: record });
}
/** Sends only the id of the series comparison record; the back end answers with the whole series. */
export function syncSeriesToServer<T = unknown>(seriesId: string) {
  return callCommand<T>('sync_series_to_server', { seriesId });
}
/** `since`: Unix time in whole seconds. */
export function getTombstonesSince<T = unknown>(since: number) {
  return callCommand<T>('get_tombstones_since', { since });
}
export function applyBookTombstones<T = null>(tombstones: TombstoneInput[]) {
  return callCommand<T>('apply_book_tombstones', { tombstones });
}
export function applySeriesTombstones<T = null>(tombstones: TombstoneInput[]) {
  return callCommand<T>('apply_series_tombstones', { tombstones });
}
