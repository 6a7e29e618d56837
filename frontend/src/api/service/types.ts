// What the writing service answers and takes, for the records its callers read. The book, series
// and world-building records are the same records as the local store's.
import type { BookProps, Tombstone } from '../commands/records';

export type { Tombstone };

/** The author's record of `user/infos`; start-up adds `termsAccepted`. */
export interface ServiceUser {
  id: string;
  username: string;
  email: string;
  firstName?: string | null;
  lastName?: string | null;
  lang?: string | null;
  writingLevel?: number | null;
  publishedBooks?: number | null;
  twoFactorEnabled?: boolean;
  termsAccepted?: boolean;
  [other: string]: unknown;
}

export interface TwoFactorRequired {
  requiresTwoFactor: true;
  pendingToken: string;
}
/** A password sign-in: the token itself, or the two-factor step. */
export type LoginAnswer = string | TwoFactorRequired;

/** The reset steps' answer. */
export interface CheckAnswer {
  valid: boolean;
  message: string;
}

export interface TermsVersion {
  version: string;
  [other: string]: unknown;
}

export interface ChangelogEntry {
  type: 'feature' | 'improvement' | 'fix' | 'security' | 'removal';
  title: string;
}
/** The release notes of `changelog/latest` (the service answers null when it has none). */
export interface Changelog {
  version: string;
  title?: string;
  summary?: string;
  items?: ChangelogEntry[];
  [other: string]: unknown;
}

export interface SyncedListAnswer<S> {
  tombstones: Tombstone[];
  books?: S[];
  series?: S[];
  /** The service's clock, Unix seconds: every machine orders its changes by it. */
  serverTime?: number;
  /** To send back as `deletionCursor`: the records received up to it are in this answer. */
  deletionCursor?: number;
  /** The service's data generation; a new one means it lost records (a restored backup). */
  generation?: string;
}

/** A service without `deletionCursor` answers by `lastOnlineTimestamp`, a day before it. */
export interface SyncedListRequest {
  lastOnlineTimestamp: number;
  tombstones: Tombstone[];
  deletionCursor?: number;
  generation?: string;
}

/** The service's book: the store's record with the book's assistant switch (absent counts as on). */
export type ServiceBook = BookProps & { lumoraEnabled?: boolean };

export interface ImportParseAnswer {
  importId: string;
  /** The manuscript's Title paragraph ("" without one). */
  title?: string;
  /** Its Subtitle paragraph, and the summary the program's own export wrote ("" without). */
  subTitle?: string;
  summary?: string;
  /** Footnotes and endnotes brought in at the end of their chapters. */
  notes?: number;
  /** `tooLong`: more than the editor holds; such a chapter cannot be imported. */
  chapters: { index: number; title: string; wordCount: number; tooLong?: boolean }[];
}

export interface CorrectorIssue {
  paragraphIndex: number;
  startIndex: number;
  endIndex: number;
  code: string;
  message: string;
}
export interface CorrectorAnswer {
  grammarErrors: CorrectorIssue[];
  spellingErrors: CorrectorIssue[];
}

/** A body whose keys belong to the calling screen. */
export type Body = Record<string, unknown>;
/** An answer whose fields belong to the calling screen. */
export type Record_ = Record<string, unknown>;

/** Chat events and the closing event of a streamed answer. */
export interface StreamEvent {
  error?: string;
  content?: string;
  conversationId?: string;
  userMessageId?: string;
  userMessageDate?: string | number;
  modelMessageId?: string;
  modelMessageDate?: string | number;
  title?: string;
  /** The closing event of an answer that came whole. */
  done?: boolean;
}
