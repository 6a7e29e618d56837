// Series and the books that belong to them.
import { callCommand } from '../callCommand';
import type { CreateSeriesData, UpdateSeriesData } from './types';

export function getSeriesList() {
  return callCommand('get_series_list');
}
export function getSeriesDetail(seriesId: string) {
  return callCommand('get_series_detail', { data: { seriesId } });
}
export function createSeries(record: CreateSeriesData) {
  return callCommand('create_series', { data: record });
}
export function updateSeries(record: UpdateSeriesData) {
  return callCommand('update_series', { data: record });
}
export function deleteSeries(seriesId: string, deletedAt: number) {
  return callCommand('delete_series', { data: { seriesId, deletedAt } });
}
export function getSeriesBooks(seriesId: string) {
  return callCommand('get_series_books', { data: { seriesId } });
}
export function addBookToSeries(seriesId: string, bookId: string) {
  return callCommand('add_book_to_series', { data: { seriesId, bookId } });
}
export function removeBookFromSeries(seriesId: string, bookId: string, deletedAt: number) {
  return callCommand('remove_book_from_series', { data: { seriesId, bookId, deletedAt } });
}
export function reorderSeriesBooks(seriesId: string, bookIds: string[]) {
  return callCommand('reorder_series_books', { data: { seriesId, bookIds } });
}
