// Books, story and chapters. Ids of new elements may be left out: the back end then makes one.
import { callCommand } from '../callCommand';
import type {
  AddChapterData,
  AddChapterInfoData,
  CreateBookData,
  SaveChapterContentData,
  UpdateBookBasicInfoData,
  UpdateGuidelineData,
  UpdateStoryData,
} from './types';

export function getBooks<T = unknown>() {
  return callCommand<T>('get_books');
}
export function createBook<T = unknown>(record: CreateBookData) {
  return callCommand<T>('create_book', { data: record });
}
export function updateBookBasicInfo<T = unknown>(record: UpdateBookBasicInfoData) {
  return callCommand<T>('update_book_basic_info', { data: record });
}
export function deleteBook<T = unknown>(id: string, deletedAt: number) {
  return callCommand<T>('delete_book', { data: { id, deletedAt } });
}
export function updateBookToolSetting<T = unknown>(bookId: string, toolName: string, enabled: boolean) {
  return callCommand<T>('update_book_tool_setting', { data: { bookId, toolName, enabled } });
}
export function getBookStory<T = unknown>(bookId: string) {
  return callCommand<T>('get_book_story', { data: { bookId } });
}
export function updateBookStory<T = unknown>(record: UpdateStoryData) {
  return callCommand<T>('update_book_story', { data: record });
}
export function addIncident<T = unknown>(bookId: string, name: string, incidentId?: string) {
  return callCommand<T>('add_incident', { data: { bookId, name, incidentId } });
}
export function removeIncident<T = unknown>(bookId: string, incidentId: string, deletedAt: number) {
  return callCommand<T>('remove_incident', { data: { bookId, incidentId, deletedAt } });
}
export function addPlotPoint<T = unknown>(bookId: string, name: string, incidentId: string, plotId?: string) {
  return callCommand<T>('add_plot_point', { data: { bookId, name, incidentId, plotId } });
}
export function removePlotPoint<T = unknown>(plotId: string, bookId: string, deletedAt: number) {
  return callCommand<T>('remove_plot_point', { data: { plotId, bookId, deletedAt } });
}
export function addIssue<T = unknown>(bookId: string, name: string, issueId?: string) {
  return callCommand<T>('add_issue', { data: { bookId, name, issueId } });
}
export function removeIssue<T = unknown>(bookId: string, issueId: string, deletedAt: number) {
  return callCommand<T>('remove_issue', { data: { bookId, issueId, deletedAt } });
}
export function getBookBasicInformation<T = unknown>(bookId: string) {
  return callCommand<T>('get_book_basic_information', { bookId });
}
export function getBookExportInfo<T = unknown>(bookId: string) {
  return callCommand<T>('get_book_export_info', { data: { bookId } });
}
/** `id` is the book's id. */
export function getGuideline<T = unknown>(id: string) {
  return callCommand<T>('get_guideline', { data: { id } });
}
export function updateGuideline<T = unknown>(record: UpdateGuidelineData) {
  return callCommand<T>('update_guideline', { data: record });
}
export function getChapters<T = unknown>(bookId: string) {
  return callCommand<T>('get_chapters', { bookId });
}
/** `id` is the chapter's id. */
export function getWholeChapter<T = unknown>(id: string, version: number, bookId: string) {
  return callCommand<T>('get_whole_chapter', { data: { id, version, bookId } });
}
export function getCompanionContent<T = unknown>(chapterId: string, version: number) {
  return callCommand<T>('get_companion_content', { data: { chapterId, version } });
}
export function saveChapterContent<T = unknown>(record: SaveChapterContentData) {
  return callCommand<T>('save_chapter_content', { data: record });
}
export function getLastChapter<T = unknown>(bookId: string) {
  return callCommand<T>('get_last_chapter', { bookId });
}
export function addChapter<T = unknown>(record: AddChapterData) {
  return callCommand<T>('add_chapter', { data: record });
}
export function removeChapter<T = unknown>(chapterId: string, bookId: string, deletedAt: number) {
  return callCommand<T>('remove_chapter', { data: { chapterId, bookId, deletedAt } });
}
export function updateChapter<T = unknown>(chapterId: string, title: string, chapterOrder: number) {
  return callCommand<T>('update_chapter', { data: { chapterId, title, chapterOrder } });
}
export function addChapterInformation<T = unknown>(record: AddChapterInfoData) {
  return callCommand<T>('add_chapter_information', { data: record });
}
export function removeChapterInformation<T = unknown>(chapterInfoId: string, bookId: string, deletedAt: number) {
  return callCommand<T>('remove_chapter_information', { data: { chapterInfoId, bookId, deletedAt } });
}
export function getBookTags<T = unknown>(bookId: string) {
  return callCommand<T>('get_book_tags', { bookId });
}
