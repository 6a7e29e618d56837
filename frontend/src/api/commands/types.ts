// Payload records that the calling screens build whole; the wrappers pass them through unchanged.
// Their fields belong to the screens and the back end's command table.

export type Payload = Record<string, unknown>;

export interface SyncUserData {
  userId: string;
  username: string;
  email: string;
}

export type CreateBookData = Payload;
export type UpdateBookBasicInfoData = Payload;
export type UpdateStoryData = Payload;
export type UpdateGuidelineData = Payload;
export type SaveChapterContentData = Payload;
export type AddChapterData = Payload;
export type AddChapterInfoData = Payload;
export type CreateSeriesData = Payload;
export type UpdateSeriesData = Payload;
/** All rows of one book, as exchanged with the writing service. */
export type CompleteBook = Payload;
/** All rows of one series, as exchanged with the writing service. */
export type CompleteSeries = Payload;
/** The book comparison record: which rows of a book the service lacks or has older. */
export type BookSyncCompare = Payload;
/** One deletion record: table, entity id, book id, deletion time. */
export type TombstoneInput = Payload;
