// Every method and path of the writing service the front end calls, in one typed table: a screen
// calls `callApi('GET books', ...)` and gets the answer's type. Streamed, export, cover and
// crash-report requests are built by hand (stream.ts, crashReport.ts, files.ts).
import * as client from './client';
import { checkAnswer } from './service/shapes';
import type { Lang, QueryParams } from './client';
import type * as R from './commands/records';
import type {
  Body,
  Changelog,
  CheckAnswer,
  CorrectorAnswer,
  ImportParseAnswer,
  LoginAnswer,
  Record_,
  ServiceBook,
  ServiceUser,
  StreamEvent,
  SyncedListAnswer,
  SyncedListRequest,
  TermsVersion,
} from './service/types';

/** `access`: the signed-in token; `pending`: the two-factor step's token; `none`: no token. */
export type EndpointAuth = 'access' | 'pending' | 'none';
/** json: the client's request functions; public: without token; upload: one file; stream/raw: by hand. */
export type EndpointKind = 'json' | 'public' | 'upload' | 'stream' | 'raw';

export const endpoints = {
  'POST login': { auth: 'none', kind: 'public' },
  'POST twofactor/validate': { auth: 'pending', kind: 'json' },
  'POST twofactor/recovery-codes/validate': { auth: 'pending', kind: 'json' },
  'POST auth/google': { auth: 'none', kind: 'public' },
  'POST auth/facebook': { auth: 'none', kind: 'public' },
  'POST auth/apple': { auth: 'none', kind: 'public' },
  'POST register/pre': { auth: 'none', kind: 'public' },
  'POST register/verify-code': { auth: 'none', kind: 'public' },
  'POST user/email-check': { auth: 'none', kind: 'public' },
  'POST user/verify-code': { auth: 'none', kind: 'public' },
  'POST password/reset': { auth: 'none', kind: 'public' },
  'POST logout': { auth: 'access', kind: 'json' },
  'GET user/infos': { auth: 'access', kind: 'json' },
  'GET user/terms/accepted': { auth: 'access', kind: 'json' },
  'GET user/terms/version': { auth: 'access', kind: 'json' },
  'POST user/terms/accept': { auth: 'access', kind: 'json' },
  'POST logs/tour': { auth: 'access', kind: 'json' },
  'POST feedback': { auth: 'access', kind: 'json' },
  'GET changelog/latest': { auth: 'access', kind: 'json' },
  'GET books': { auth: 'access', kind: 'json' },
  'POST book/add': { auth: 'access', kind: 'json' },
  'DELETE book/delete': { auth: 'access', kind: 'json' },
  'GET book/basic-information': { auth: 'access', kind: 'json' },
  'POST book/basic-information': { auth: 'access', kind: 'json' },
  'POST book/cover': { auth: 'access', kind: 'raw' },
  'DELETE book/cover/delete': { auth: 'access', kind: 'json' },
  'PATCH book/tool-setting': { auth: 'access', kind: 'json' },
  'GET book/tags': { auth: 'access', kind: 'json' },
  'GET book/guide-line': { auth: 'access', kind: 'json' },
  'POST book/guide-line': { auth: 'access', kind: 'json' },
  'GET book/story': { auth: 'access', kind: 'json' },
  'POST book/story': { auth: 'access', kind: 'json' },
  'POST book/issue/add': { auth: 'access', kind: 'json' },
  'DELETE book/issue/remove': { auth: 'access', kind: 'json' },
  'POST book/incident/new': { auth: 'access', kind: 'json' },
  'DELETE book/incident/remove': { auth: 'access', kind: 'json' },
  'POST book/plot/new': { auth: 'access', kind: 'json' },
  'DELETE book/plot/remove': { auth: 'access', kind: 'json' },
  'POST book/import/parse': { auth: 'access', kind: 'upload' },
  'POST book/import': { auth: 'access', kind: 'json' },
  'GET book/chapters/export-info': { auth: 'access', kind: 'json' },
  'POST book/export': { auth: 'access', kind: 'raw' },
  'GET book/chapters': { auth: 'access', kind: 'json' },
  'POST chapter/add': { auth: 'access', kind: 'json' },
  'POST chapter/update': { auth: 'access', kind: 'json' },
  'DELETE chapter/remove': { auth: 'access', kind: 'json' },
  'GET chapter/last-chapter': { auth: 'access', kind: 'json' },
  'GET chapter/whole': { auth: 'access', kind: 'json' },
  'GET chapter/content': { auth: 'access', kind: 'json' },
  'POST chapter/content': { auth: 'access', kind: 'json' },
  'GET chapter/content/companion': { auth: 'access', kind: 'json' },
  'POST chapter/resume/add': { auth: 'access', kind: 'json' },
  'DELETE chapter/resume/remove': { auth: 'access', kind: 'json' },
  'GET character/list': { auth: 'access', kind: 'json' },
  'POST character/add': { auth: 'access', kind: 'json' },
  'POST character/update': { auth: 'access', kind: 'json' },
  'DELETE character/delete': { auth: 'access', kind: 'json' },
  'GET character/attribute': { auth: 'access', kind: 'json' },
  'POST character/attribute/add': { auth: 'access', kind: 'json' },
  'DELETE character/attribute/delete': { auth: 'access', kind: 'json' },
  'GET location/all': { auth: 'access', kind: 'json' },
  'POST location/section/add': { auth: 'access', kind: 'json' },
  'POST location/section/update': { auth: 'access', kind: 'json' },
  'POST location/element/add': { auth: 'access', kind: 'json' },
  'POST location/sub-element/add': { auth: 'access', kind: 'json' },
  'POST location/update': { auth: 'access', kind: 'json' },
  'DELETE location/delete': { auth: 'access', kind: 'json' },
  'DELETE location/element/delete': { auth: 'access', kind: 'json' },
  'DELETE location/sub-element/delete': { auth: 'access', kind: 'json' },
  'GET book/worlds': { auth: 'access', kind: 'json' },
  'POST book/world/add': { auth: 'access', kind: 'json' },
  'POST book/world/update': { auth: 'access', kind: 'json' },
  'PATCH book/world/update': { auth: 'access', kind: 'json' },
  'POST book/world/element/add': { auth: 'access', kind: 'json' },
  'DELETE book/world/element/delete': { auth: 'access', kind: 'json' },
  'GET spell/list': { auth: 'access', kind: 'json' },
  'GET spell/detail': { auth: 'access', kind: 'json' },
  'POST spell/add': { auth: 'access', kind: 'json' },
  'PUT spell/update': { auth: 'access', kind: 'json' },
  'DELETE spell/delete': { auth: 'access', kind: 'json' },
  'POST spell/tag/add': { auth: 'access', kind: 'json' },
  'PUT spell/tag/update': { auth: 'access', kind: 'json' },
  'DELETE spell/tag/delete': { auth: 'access', kind: 'json' },
  'GET note/list': { auth: 'access', kind: 'json' },
  'GET note/detail': { auth: 'access', kind: 'json' },
  'POST note/add': { auth: 'access', kind: 'json' },
  'PUT note/update': { auth: 'access', kind: 'json' },
  'PATCH note/move': { auth: 'access', kind: 'json' },
  'DELETE note/delete': { auth: 'access', kind: 'json' },
  'POST note/tag/add': { auth: 'access', kind: 'json' },
  'PUT note/tag/update': { auth: 'access', kind: 'json' },
  'DELETE note/tag/delete': { auth: 'access', kind: 'json' },
  'GET series/list': { auth: 'access', kind: 'json' },
  'POST series/add': { auth: 'access', kind: 'json' },
  'GET series/detail': { auth: 'access', kind: 'json' },
  'PUT series/update': { auth: 'access', kind: 'json' },
  'DELETE series/delete': { auth: 'access', kind: 'json' },
  'GET series/book/list': { auth: 'access', kind: 'json' },
  'POST series/book/add': { auth: 'access', kind: 'json' },
  'DELETE series/book/remove': { auth: 'access', kind: 'json' },
  'PUT series/book/reorder': { auth: 'access', kind: 'json' },
  'POST series/propagate': { auth: 'access', kind: 'json' },
  'GET series/character/list': { auth: 'access', kind: 'json' },
  'POST series/character/add': { auth: 'access', kind: 'json' },
  'PATCH series/character/update': { auth: 'access', kind: 'json' },
  'DELETE series/character/delete': { auth: 'access', kind: 'json' },
  'POST series/character/attribute/add': { auth: 'access', kind: 'json' },
  'DELETE series/character/attribute/delete': { auth: 'access', kind: 'json' },
  'GET series/location/list': { auth: 'access', kind: 'json' },
  'POST series/location/section/add': { auth: 'access', kind: 'json' },
  'POST series/location/element/add': { auth: 'access', kind: 'json' },
  'POST series/location/sub-element/add': { auth: 'access', kind: 'json' },
  'DELETE series/location/delete': { auth: 'access', kind: 'json' },
  'DELETE series/location/element/delete': { auth: 'access', kind: 'json' },
  'DELETE series/location/sub-element/delete': { auth: 'access', kind: 'json' },
  'PUT series/location/update': { auth: 'access', kind: 'json' },
  'GET series/world/list': { auth: 'access', kind: 'json' },
  'POST series/world/add': { auth: 'access', kind: 'json' },
  'PATCH series/world/update': { auth: 'access', kind: 'json' },
  'POST series/world/element/add': { auth: 'access', kind: 'json' },
  'DELETE series/world/element/delete': { auth: 'access', kind: 'json' },
  'GET series/spell/list': { auth: 'access', kind: 'json' },
  'GET series/spell/detail': { auth: 'access', kind: 'json' },
  'POST series/spell/add': { auth: 'access', kind: 'json' },
  'PUT series/spell/update': { auth: 'access', kind: 'json' },
  'DELETE series/spell/delete': { auth: 'access', kind: 'json' },
  'POST series/spell/tag/add': { auth: 'access', kind: 'json' },
  'PUT series/spell/tag/update': { auth: 'access', kind: 'json' },
  'DELETE series/spell/tag/delete': { auth: 'access', kind: 'json' },
  'POST books/synced': { auth: 'access', kind: 'json' },
  'POST book/sync/upload': { auth: 'access', kind: 'json' },
  'GET book/sync/download': { auth: 'access', kind: 'json' },
  'POST book/sync/server-to-client': { auth: 'access', kind: 'json' },
  'PATCH book/sync/client-to-server': { auth: 'access', kind: 'json' },
  'POST series/synced': { auth: 'access', kind: 'json' },
  'POST series/sync/upload': { auth: 'access', kind: 'json' },
  'GET series/sync/download': { auth: 'access', kind: 'json' },
  'POST series/sync/server-to-client': { auth: 'access', kind: 'json' },
  'PATCH series/sync/client-to-server': { auth: 'access', kind: 'json' },
  'GET book/ai/guideline': { auth: 'access', kind: 'json' },
  'POST lumora/book/guide-line': { auth: 'access', kind: 'json' },
  'GET book/lumora-settings': { auth: 'access', kind: 'json' },
  'PUT book/lumora-settings': { auth: 'access', kind: 'json' },
  'GET lumora/conversations': { auth: 'access', kind: 'json' },
  'GET lumora/conversation': { auth: 'access', kind: 'json' },
  'POST lumora/chatbot/send': { auth: 'access', kind: 'stream' },
  'POST lumora/refine': { auth: 'access', kind: 'stream' },
  'POST lumora/vizezuvadad/generate': { auth: 'access', kind: 'stream' },
  'POST lumora/generate/short': { auth: 'access', kind: 'stream' },
  'POST lumora/generate/add': { auth: 'access', kind: 'json' },
  'POST lumora/dictionary': { auth: 'access', kind: 'json' },
  'POST lumora/synonyms': { auth: 'access', kind: 'json' },
  'POST lumora/inspire': { auth: 'access', kind: 'json' },
  'POST lumora/verb-conjugation': { auth: 'access', kind: 'json' },
  'POST corrector/check': { auth: 'access', kind: 'json' },
  'GET dictionary/word': { auth: 'access', kind: 'json' },
  'GET dictionary/synonyms': { auth: 'access', kind: 'json' },
  'GET conjugation': { auth: 'access', kind: 'json' },
  'GET encyclopedia/search': { auth: 'access', kind: 'json' },
  'GET encyclopedia/article': { auth: 'access', kind: 'json' },
  'POST crash-report': { auth: 'none', kind: 'raw' },
} as const satisfies Record<string, { auth: EndpointAuth; kind: EndpointKind }>;

/** The input (GET: query parameters; else the body) and the answer of each endpoint. */
export interface EndpointTypes {
  'POST login': { input: {email: string; password: string}; answer: LoginAnswer };
  'POST twofactor/validate': { input: {token: string}; answer: string };
  'POST twofactor/recovery-codes/validate': { input: {code: string}; answer: string };
  'POST auth/google': { input: {code: string; state?: string; codeVerifier: string}; answer: LoginAnswer };
  'POST auth/facebook': { input: {code: string; state: string; codeVerifier: string}; answer: LoginAnswer };
  'POST auth/apple': { input: {code: string; state: string; codeVerifier: string}; answer: LoginAnswer };
  'POST register/pre': { input: {username: string; email: string; password: string; retypePass: string}; answer: boolean };
  'POST register/verify-code': { input: {verifyCode: string; email: string}; answer: boolean };
  'POST user/email-check': { input: {email: string}; answer: CheckAnswer };
  'POST user/verify-code': { input: {verifyCode: string; email: string}; answer: CheckAnswer };
  'POST password/reset': { input: {email: string; newPassword: string; code: string}; answer: CheckAnswer };
  'POST logout': { input: Body; answer: boolean };
  'GET user/infos': { input: QueryParams; answer: ServiceUser };
  'GET user/terms/accepted': { input: QueryParams; answer: boolean };
  'GET user/terms/version': { input: QueryParams; answer: TermsVersion };
  'POST user/terms/accept': { input: Body; answer: boolean };
  'POST logs/tour': { input: Body; answer: boolean };
  'POST feedback': { input: {subject: string; message: string}; answer: boolean };
  'GET changelog/latest': { input: QueryParams; answer: Changelog };
  'GET books': { input: QueryParams; answer: R.BookProps[] };
  'POST book/add': { input: Body; answer: string };
  'DELETE book/delete': { input: {id: string; seenTexts?: string[]}; answer: boolean | { deleted: true; keptCopies: unknown[] } };
  'GET book/basic-information': { input: QueryParams; answer: ServiceBook };
  'POST book/basic-information': { input: Body; answer: boolean };
  'POST book/cover': { input: Body; answer: Blob };
  'DELETE book/cover/delete': { input: {bookId: string}; answer: boolean };
  'PATCH book/tool-setting': { input: {bookId: string; toolName: string; enabled: boolean}; answer: boolean };
  'GET book/tags': { input: QueryParams; answer: R.BookTags };
  'GET book/guide-line': { input: QueryParams; answer: R.GuidelineProps|null };
  'POST book/guide-line': { input: Body; answer: boolean };
  'GET book/story': { input: QueryParams; answer: R.BookStory };
  'POST book/story': { input: Body; answer: boolean };
  'POST book/issue/add': { input: Body; answer: string };
  'DELETE book/issue/remove': { input: Body; answer: boolean };
  'POST book/incident/new': { input: Body; answer: string };
  'DELETE book/incident/remove': { input: Body; answer: boolean };
  'POST book/plot/new': { input: Body; answer: string };
  'DELETE book/plot/remove': { input: Body; answer: boolean };
  'POST book/import/parse': { input: Body; answer: ImportParseAnswer };
  'POST book/import': { input: {importId: string; title: string; subTitle: string; summary: string; version: number; selectedChapterIndexes: number[]}; answer: {bookId:string} };
  'GET book/chapters/export-info': { input: QueryParams; answer: R.ChapterExportInfo[] };
  'POST book/export': { input: Body; answer: Blob };
  'GET book/chapters': { input: QueryParams; answer: R.ChapterProps[] };
  'POST chapter/add': { input: Body; answer: string };
  'POST chapter/update': { input: Body; answer: boolean };
  'DELETE chapter/remove': { input: Body; answer: boolean };
  'GET chapter/last-chapter': { input: QueryParams; answer: R.ChapterProps|null };
  'GET chapter/whole': { input: QueryParams; answer: R.ChapterProps };
  'GET chapter/content': { input: QueryParams; answer: string };
  'POST chapter/content': { input: Body; answer: boolean };
  'GET chapter/content/companion': { input: QueryParams; answer: R.ChapterContent };
  'POST chapter/resume/add': { input: Body; answer: string };
  'DELETE chapter/resume/remove': { input: Body; answer: boolean };
  'GET character/list': { input: QueryParams; answer: R.CharacterListResponse };
  'POST character/add': { input: Body; answer: string };
  'POST character/update': { input: Body; answer: boolean };
  'DELETE character/delete': { input: Body; answer: boolean };
  'GET character/attribute': { input: QueryParams; answer: R.CharacterAttributeGroup[] };
  'POST character/attribute/add': { input: Body; answer: string };
  'DELETE character/attribute/delete': { input: Body; answer: boolean };
  'GET location/all': { input: QueryParams; answer: R.LocationListResult };
  'POST location/section/add': { input: Body; answer: string };
  'POST location/section/update': { input: Body; answer: boolean };
  'POST location/element/add': { input: Body; answer: string };
  'POST location/sub-element/add': { input: Body; answer: string };
  'POST location/update': { input: Body; answer: R.UpdateLocationsResult };
  'DELETE location/delete': { input: Body; answer: boolean };
  'DELETE location/element/delete': { input: Body; answer: boolean };
  'DELETE location/sub-element/delete': { input: Body; answer: boolean };
  'GET book/worlds': { input: QueryParams; answer: R.WorldListResult };
  'POST book/world/add': { input: Body; answer: string };
  'POST book/world/update': { input: Body; answer: boolean };
  'PATCH book/world/update': { input: Body; answer: boolean };
  'POST book/world/element/add': { input: Body; answer: string };
  'DELETE book/world/element/delete': { input: Body; answer: boolean };
  'GET spell/list': { input: QueryParams; answer: R.SpellListResult };
  'GET spell/detail': { input: QueryParams; answer: R.SpellDetail };
  'POST spell/add': { input: Body; answer: R.SpellDetail };
  'PUT spell/update': { input: Body; answer: boolean };
  'DELETE spell/delete': { input: Body; answer: boolean };
  'POST spell/tag/add': { input: Body; answer: R.SpellTagItem };
  'PUT spell/tag/update': { input: Body; answer: boolean };
  'DELETE spell/tag/delete': { input: Body; answer: boolean };
  'GET note/list': { input: QueryParams; answer: R.NoteListResult };
  'GET note/detail': { input: QueryParams; answer: R.NoteDetail };
  'POST note/add': { input: Body; answer: string };
  'PUT note/update': { input: Body; answer: boolean };
  'PATCH note/move': { input: Body; answer: boolean };
  'DELETE note/delete': { input: Body; answer: boolean };
  'POST note/tag/add': { input: Body; answer: R.NoteTagItem };
  'PUT note/tag/update': { input: Body; answer: boolean };
  'DELETE note/tag/delete': { input: Body; answer: boolean };
  'GET series/list': { input: QueryParams; answer: R.SeriesListItem[] };
  'POST series/add': { input: Body; answer: string };
  'GET series/detail': { input: QueryParams; answer: R.SeriesDetail };
  'PUT series/update': { input: Body; answer: {success: boolean} };
  'DELETE series/delete': { input: Body; answer: boolean };
  'GET series/book/list': { input: QueryParams; answer: R.SeriesBookItem[] };
  'POST series/book/add': { input: Body; answer: boolean };
  'DELETE series/book/remove': { input: Body; answer: boolean };
  'PUT series/book/reorder': { input: {seriesId: string; booksOrder: {bookId: string; order: number}[]}; answer: boolean };
  'POST series/propagate': { input: {type: string; syncType: string; bookElementId: string; field: string; value: string}; answer: R.SeriesSyncUploadResult };
  'GET series/character/list': { input: QueryParams; answer: R.SeriesCharacterProps[] };
  'POST series/character/add': { input: Body; answer: string };
  'PATCH series/character/update': { input: Body; answer: boolean };
  'DELETE series/character/delete': { input: Body; answer: boolean };
  'POST series/character/attribute/add': { input: Body; answer: string };
  'DELETE series/character/attribute/delete': { input: Body; answer: boolean };
  'GET series/location/list': { input: QueryParams; answer: R.SeriesLocationProps[] };
  'POST series/location/section/add': { input: Body; answer: string };
  'POST series/location/element/add': { input: Body; answer: string };
  'POST series/location/sub-element/add': { input: Body; answer: string };
  'DELETE series/location/delete': { input: Body; answer: boolean };
  'DELETE series/location/element/delete': { input: Body; answer: boolean };
  'DELETE series/location/sub-element/delete': { input: Body; answer: boolean };
  'PUT series/location/update': { input: {locations: R.SeriesLocationProps[]}; answer: boolean };
  'GET series/world/list': { input: QueryParams; answer: R.SeriesWorldProps[] };
  'POST series/world/add': { input: Body; answer: string };
  'PATCH series/world/update': { input: Body; answer: boolean };
  'POST series/world/element/add': { input: Body; answer: string };
  'DELETE series/world/element/delete': { input: Body; answer: boolean };
  'GET series/spell/list': { input: QueryParams; answer: R.SeriesSpellListResult };
  'GET series/spell/detail': { input: QueryParams; answer: R.SeriesSpellDetail };
  'POST series/spell/add': { input: Body; answer: string };
  'PUT series/spell/update': { input: Body; answer: boolean };
  'DELETE series/spell/delete': { input: Body; answer: boolean };
  'POST series/spell/tag/add': { input: Body; answer: string };
  'PUT series/spell/tag/update': { input: Body; answer: boolean };
  'DELETE series/spell/tag/delete': { input: Body; answer: boolean };
  'POST books/synced': { input: SyncedListRequest; answer: SyncedListAnswer<R.SyncedBook> };
  'POST book/sync/upload': { input: {book: R.CompleteBook}; answer: boolean };
  'GET book/sync/download': { input: QueryParams; answer: R.CompleteBook };
  'POST book/sync/server-to-client': { input: {bookToSync: R.BookSyncCompare}; answer: R.CompleteBook };
  'PATCH book/sync/client-to-server': { input: {book: R.CompleteBook}; answer: boolean };
  'POST series/synced': { input: SyncedListRequest; answer: SyncedListAnswer<R.SyncedSeries> };
  'POST series/sync/upload': { input: {series: R.CompleteSeries}; answer: boolean };
  'GET series/sync/download': { input: QueryParams; answer: R.CompleteSeries };
  'POST series/sync/server-to-client': { input: {seriesToSync: Body}; answer: R.CompleteSeries };
  'PATCH series/sync/client-to-server': { input: {series: R.CompleteSeries}; answer: boolean };
  'GET book/ai/guideline': { input: QueryParams; answer: R.AIGuidelineProps };
  'POST lumora/book/guide-line': { input: Body; answer: boolean };
  'GET book/lumora-settings': { input: QueryParams; answer: Record_ };
  'PUT book/lumora-settings': { input: Body; answer: boolean };
  'GET lumora/conversations': { input: QueryParams; answer: Record_[] };
  'GET lumora/conversation': { input: QueryParams; answer: Record_ };
  'POST lumora/chatbot/send': { input: Body; answer: StreamEvent };
  'POST lumora/refine': { input: Body; answer: StreamEvent };
  'POST lumora/vizezuvadad/generate': { input: Body; answer: StreamEvent };
  'POST lumora/generate/short': { input: Body; answer: StreamEvent };
  'POST lumora/generate/add': { input: Body; answer: boolean };
  'POST lumora/dictionary': { input: Body; answer: Record_ };
  'POST lumora/synonyms': { input: Body; answer: Record_ };
  'POST lumora/inspire': { input: Body; answer: Record_ };
  'POST lumora/verb-conjugation': { input: Body; answer: Record_ };
  'POST corrector/check': { input: {text: string}; answer: CorrectorAnswer };
  'GET dictionary/word': { input: QueryParams; answer: Record_ };
  'GET dictionary/synonyms': { input: QueryParams; answer: Record_ };
  'GET conjugation': { input: QueryParams; answer: Record_ };
  'GET encyclopedia/search': { input: QueryParams; answer: Record_[] };
  'GET encyclopedia/article': { input: QueryParams; answer: Record_ };
  'POST crash-report': { input: Body; answer: null };
}

export type EndpointKey = keyof typeof endpoints;
type Callable = {
  [K in EndpointKey]: (typeof endpoints)[K]['kind'] extends 'json' | 'public' ? K : never;
}[EndpointKey];
export type CallableEndpoint = Callable;
export type EndpointInput<K extends EndpointKey> = EndpointTypes[K]['input'];
export type EndpointAnswer<K extends EndpointKey> = EndpointTypes[K]['answer'];

export interface CallOptions {
  /** The access token, or the pending token of the two-factor step. */
  token?: string;
  lang?: Lang;
}

export function splitKey(key: EndpointKey): { method: string; path: string } {
  const space = key.indexOf(' ');
  return { method: key.slice(0, space), path: key.slice(space + 1) };
}

/**
 * Calls one endpoint through the request function its method takes. `path` may carry the
 * endpoint's own query (the chapter list's "book/chapters?id=...") through `pathSuffix`.
 */
export async function callApi<K extends CallableEndpoint>(
  key: K,
  input: EndpointInput<K>,
  options: CallOptions = {},
  pathSuffix = '',
): Promise<EndpointAnswer<K>> {
  const { method, path: base } = splitKey(key);
  const path = base + pathSuffix;
  const token = options.token ?? '';
  const lang = options.lang ?? 'fr';
  // Only an answer of the route's shape is the service's (a create that gets another keeps its key).
  const accept = (answer: unknown) => checkAnswer(key, answer);
  if (endpoints[key].kind === 'public') return client.apiPostPublic(path, input, lang, accept);
  switch (method) {
    case 'GET':
      return client.apiGet(path, token, lang, (input ?? {}) as QueryParams, accept);
    case 'POST':
      return client.apiPost(path, input, token, lang, accept);
    case 'PUT':
      return client.apiPut(path, input, token, lang, accept);
    case 'PATCH':
      return client.apiPatch(path, input, token, lang, accept);
    case 'DELETE':
      return client.apiDelete(path, (input ?? {}) as object, token, lang, accept);
    default:
      throw new Error(`unknown method ${method}`);
  }
}

/** The one file upload of the table ("book/import/parse"). */
export function uploadApi(key: 'POST book/import/parse', file: Blob, options: CallOptions): Promise<ImportParseAnswer> {
  return client.apiUpload(splitKey(key).path, file, options.token ?? '', options.lang);
}
