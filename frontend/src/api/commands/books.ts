// Books, story and chapters. Ids of new elements may be left out: the back end then makes one.
import { callCommand } from '../callCommand';
import type {
  AddChapterData,
  AddChapterInfoData,
  CreateBookData,
  SaveChapterContentData,
  SaveChapterDraftData,
  UpdateBookBasicInfoData,
  UpdateGuidelineData,
  UpdateStoryData,
} from './types';

export function getBooks() {
  return callCommand('get_books');
}
export function createBook(record: CreateBookData) {
  return callCommand('create_book', { data: record });
}
export function updateBookBasicInfo(record: UpdateBookBasicInfoData) {
  return callCommand('update_book_basic_info', { data: record });
}
export function deleteBook(id: string, deletedAt: number) {
  return callCommand('delete_book', { data: { id, deletedAt } });
}
export function updateBookToolSetting(bookId: string, toolName: string, enabled: boolean) {
  return callCommand('update_book_tool_setting', { data: { bookId, toolName, enabled } });
}
export function getBookStory(bookId: string) {
  return callCommand('get_book_story', { data: { bookId } });
}
export function updateBookStory(record: UpdateStoryData) {
  return callCommand('update_book_story', { data: record });
}
export function addIncident(bookId: string, name: string, incidentId?: string) {
  return callCommand('add_incident', { data: { bookId, name, incidentId } });
}
export function removeIncident(bookId: string, incidentId: string, deletedAt: number) {
  return callCommand('remove_incident', { data: { bookId, incidentId, deletedAt } });
}
export function addPlotPoint(bookId: string, name: string, incidentId: string, plotId?: string) {
  return callCommand('add_plot_point', { data: { bookId, name, incidentId, plotId } });
}
export function removePlotPoint(plotId: string, bookId: string, deletedAt: number) {
  return callCommand('remove_plot_point', { data: { plotId, bookId, deletedAt } });
}
export function addIssue(bookId: string, name: string, issueId?: string) {
  return callCommand('add_issue', { data: { bookId, name, issueId } });
}
export function removeIssue(bookId: string, issueId: string, deletedAt: number) {
  return callCommand('remove_issue', { data: { bookId, issueId, deletedAt } });
}
export function getBookBasicInformation(bookId: string) {
  return callCommand('get_book_basic_information', { bookId });
}
export function getBookExportInfo(bookId: string) {
  return callCommand('get_book_export_info', { data: { bookId } });
}
/** The file's bytes, one number per byte. */
export function exportBook(bookId: string, format: string, selections: { chapterId: string; version: number }[]) {
  return callCommand('export_book', { data: { bookId, format, selections } });
}
/** `id` is the book's id. */
export function getGuideline(id: string) {
  return callCommand('get_guideline', { data: { id } });
}
export function updateGuideline(record: UpdateGuidelineData) {
  return callCommand('update_guideline', { data: record });
}
export function getChapters(bookId: string) {
  return callCommand('get_chapters', { bookId });
}
/** `id` is the chapter's id. */
export function getWholeChapter(id: string, version: number, bookId: string) {
  return callCommand('get_whole_chapter', { data: { id, version, bookId } });
}
export function getCompanionContent(chapterId: string, version: number) {
  return callCommand('get_companion_content', { data: { chapterId, version } });
}
export function saveChapterContent(record: SaveChapterContentData) {
  return callCommand('save_chapter_content', { data: record });
}
/** Text typed and not saved yet: kept in the local store, never sent to the service. */
export function saveChapterDraft(record: SaveChapterDraftData) {
  return callCommand('save_chapter_draft', { data: record });
}
export function getChapterDraft(chapterId: string, version: number) {
  return callCommand('get_chapter_draft', { data: { chapterId, version } });
}
export function deleteChapterDraft(chapterId: string, version: number) {
  return callCommand('delete_chapter_draft', { data: { chapterId, version } });
}
export function getLastChapter(bookId: string) {
  return callCommand('get_last_chapter', { bookId });
}
export function addChapter(record: AddChapterData) {
  return callCommand('add_chapter', { data: record });
}
export function removeChapter(chapterId: string, bookId: string, deletedAt: number) {
  return callCommand('remove_chapter', { data: { chapterId, bookId, deletedAt } });
}
export function updateChapter(chapterId: string, title: string, chapterOrder: number) {
  return callCommand('update_chapter', { data: { chapterId, title, chapterOrder } });
}
export function addChapterInformation(record: AddChapterInfoData) {
  return callCommand('add_chapter_information', { data: record });
}
export function removeChapterInformation(chapterInfoId: string, bookId: string, deletedAt: number) {
  return callCommand('remove_chapter_information', { data: { chapterInfoId, bookId, deletedAt } });
}
export function getBookTags(bookId: string) {
  return callCommand('get_book_tags', { bookId });
}
