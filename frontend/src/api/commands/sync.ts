// Synchronisation and deletion records. The field push to a series (`series_sync_upload`) has no
// wrapper: its callers use callCommand with {data: {syncType, bookElementId, field, value}}.
import { callCommand } from '../callCommand';
import type { BookSyncCompare, CompleteBook, CompleteSeries, SetSyncStateData, TombstoneInput } from './types';

export function getSyncedBooks() {
  return callCommand('get_synced_books');
}
export function getSyncedSeries() {
  return callCommand('get_synced_series');
}
export function uploadBookToServer(bookId: string) {
  return callCommand('upload_book_to_server', { bookId });
}
export function syncSaveBook(record: CompleteBook) {
  return callCommand('sync_save_book', { data: record });
}
export function syncBookToClient(record: CompleteBook) {
  return callCommand('sync_book_to_client', { data: record });
}
export function syncBookToServer(record: BookSyncCompare) {
  return callCommand('sync_book_to_server', { data: record });
}
export function uploadSeriesToServer(seriesId: string) {
  return callCommand('upload_series_to_server', { seriesId });
}
export function syncSaveSeries(record: CompleteSeries) {
  return callCommand('sync_save_series', { data: record });
}
export function syncSeriesToClient(record: CompleteSeries) {
  return callCommand('sync_series_to_client', { data: record });
}
/** Sends only the id of the series comparison record; the back end answers with the whole series. */
export function syncSeriesToServer(seriesId: string) {
  return callCommand('sync_series_to_server', { seriesId });
}
/** `since`: Unix time in whole seconds. */
export function getTombstonesSince(since: number) {
  return callCommand('get_tombstones_since', { since });
}
export function applyBookTombstones(tombstones: TombstoneInput[]) {
  return callCommand('apply_book_tombstones', { tombstones });
}
export function applySeriesTombstones(tombstones: TombstoneInput[]) {
  return callCommand('apply_series_tombstones', { tombstones });
}
/** The signed-in author's exchange state on this machine: clock offset, generation, cursors. */
export function getSyncState() {
  return callCommand('get_sync_state');
}
export function setSyncState(data: SetSyncStateData) {
  return callCommand('set_sync_state', { data });
}
/** The deletion records not yet known to be on the service (`all`: every one). */
export function getPendingTombstones(all: boolean) {
  return callCommand('get_pending_tombstones', { all });
}
