// Series and the books that belong to them.
import { callCommand } from '../callCommand';
import type { CreateSeriesData, UpdateSeriesData } from './types';

export function getSeriesList<T = unknown>() {
  return callCommand<T>('get_series_list');
}
export function getSeriesDetail<T = unknown>(seriesId: string) {
  return callCommand<T>('get_series_detail', { data: { seriesId } });
}
export function createSeries<T = unknown>(record: CreateSeriesData) {
  return callCommand<T>('create_series', { data: record });
}
export function updateSeries<T = unknown>(record: UpdateSeriesData) {
  return callCommand<T>('update_series', { data: record });
}
export function deleteSeries<T = unknown>(seriesId: string, deletedAt: number) {
  return callCommand<T>('delete_series', { data: { seriesId, deletedAt } });
}
export function getSeriesBooks<T = unknown>(seriesId: string) {
  return callCommand<T>('get_series_books', { data: { seriesId } });
}
export function addBookToSeries<T = unknown>(seriesId: string, bookId: string) {
  return callCommand<T>('add_book_to_series', { data: { seriesId, bookId } });
}
export function removeBookFromSeries<T = unknown>(seriesId: string, bookId: string, deletedAt: number) {
  return callCommand<T>('remove_book_from_series', { data: { seriesId, bookId, deletedAt } });
}
export function reorderSeriesBooks<T = unknown>(seriesId: string, bookIds: string[]) {
  return callCommand<T>('reorder_series_books', { data: { seriesId, bookIds } });
}
