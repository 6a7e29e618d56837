// The writing-service client: one URL builder, the request functions, one response reader and the
// error they throw. Every request goes through the shell's HTTP facility; one attempt, no retry
// (a busy service says when to come back: whoever runs in the background may listen for it).
import i18n from '../i18n';
import { getPlatform } from './commands/session';
import { appConfig } from './config';
import { markServiceReached, shellFetch, type RequestKind } from './shell';

export type Lang = 'fr' | 'en';
export type QueryValue = string | number | boolean | null | undefined;
export type QueryParams = Record<string, QueryValue>;

/** A failed request: the text to show, and the HTTP status. */
export class ApiError extends Error {
  readonly statusCode: number;
  constructor(message: string, statusCode: number) {
    super(message);
    this.name = 'ApiError';
    this.statusCode = statusCode;
  }
}

/** Without a usable Retry-After, and the bounds of one: seconds. */
const kBusyRetry = { fallback: 5, min: 1, max: 300 };

/** Seconds from a Retry-After value (seconds or an HTTP date), within the bounds. */
export function retryAfterSeconds(value: string | null, nowMs = Date.now()): number {
  const text = value?.trim() ?? '';
  let seconds = /^\d+$/.test(text) ? Number(text) : Number.NaN;
  if (Number.isNaN(seconds) && text !== '') {
    const at = Date.parse(text);
    if (!Number.isNaN(at)) seconds = Math.ceil((at - nowMs) / 1000);
  }
  if (Number.isNaN(seconds)) seconds = kBusyRetry.fallback;
  return Math.min(kBusyRetry.max, Math.max(kBusyRetry.min, seconds));
}

/**
 * The service answered 503 with a Retry-After: it is busy (too many connections from this address, too many uploads
 * at once, every sign-in slot taken), not out of reach. The writer reads our own text; the request
 * may be made again after `retryAfterSeconds`.
 */
export class ServiceBusyError extends ApiError {
  readonly retryAfterSeconds: number;
  constructor(retryAfterSeconds: number) {
    super(i18n.t('errors.serviceBusy'), 503);
    this.name = 'ServiceBusyError';
    this.retryAfterSeconds = retryAfterSeconds;
  }
}

const busyListeners = new Set<(retryAfterSeconds: number) => void>();
/** Called with the delay whenever the service answers that it is busy. */
export function onServiceBusy(listener: (retryAfterSeconds: number) => void): () => void {
  busyListeners.add(listener);
  return () => busyListeners.delete(listener);
}

let platform: Promise<string> | null = null;

/** The back end's platform name, asked once per page, also by requests made together (a failure is not cached). */
export function cachedPlatform(): Promise<string> {
  if (platform === null) {
    const asked = getPlatform();
    platform = asked;
    asked.catch(() => {
      if (platform === asked) platform = null;
    });
  }
  return platform;
}

/** Forgets the cached platform name (tests). */
export function resetPlatformCache(): void {
  platform = null;
}

export function nowSeconds(): number {
  return Math.floor(Date.now() / 1000);
}

/**
 * The version of the synchronisation exchange this client speaks, stated on every sync request
 * (`syncVersion`); the service states its own and refuses a client too old to keep texts safe.
 */
export const kSyncVersion = 2;
const kSyncRoute = /(^|\/)(books|series)\/synced$|(^|\/)(book|series)\/sync\//;

/** The full URL: the path's own query first, then `lang`, `plateforme` and the set parameters. */
export async function buildApiUrl(path: string, params: QueryParams = {}, lang: Lang = 'fr'): Promise<string> {
  const url = new URL(path, appConfig.apiUrl);
  url.searchParams.set('lang', lang);
  url.searchParams.set('plateforme', await cachedPlatform());
  if (kSyncRoute.test(url.pathname)) url.searchParams.set('syncVersion', String(kSyncVersion));
  for (const [key, value] of Object.entries(params)) {
    if (value === null || value === undefined) continue;
    url.searchParams.set(key, String(value));
  }
  return url.toString();
}

// ---- Reading an answer ------------------------------------------------------------------------
// Only the service's own answer counts: it always answers JSON, and a failure as {message}. A 2xx
// page of a captive portal, a gateway's 502 page or a body cut or flipped on the way is no answer
// of the service, whatever its status says: the request failed, and nothing of it is taken as done.

/**
 * Something other than the writing service answered (a network's sign-in page, a gateway, a body
 * damaged on its way), or its answer was not of the route's shape. The writer reads a sentence of
 * the interface; what came goes to the log.
 */
export class ForeignAnswerError extends Error {
  readonly statusCode: number;
  constructor(statusCode: number, detail: string) {
    super(i18n.t(statusCode >= 200 && statusCode < 300 ? 'errors.foreignAnswer' : 'errors.foreignFailure', { status: statusCode }));
    this.name = 'ForeignAnswerError';
    this.statusCode = statusCode;
    console.error(`not an answer of the writing service (${statusCode}):`, detail);
  }
}

/** The first characters of a body, for the log. */
const kLoggedBodyChars = 200;
const excerpt = (text: string) => (text.length > kLoggedBodyChars ? `${text.slice(0, kLoggedBodyChars)}…` : text);

function isJsonType(response: Response): boolean {
  return /^application\/json\s*(;|$)/i.test(response.headers.get('content-type') ?? '');
}

/** The service's own failure text: a non-empty `message`, or a JSON string; null when it is not one. */
function serviceMessage(body: unknown): string | null {
  if (typeof body === 'string') return body !== '' ? body : null;
  if (body && typeof body === 'object' && !Array.isArray(body)) {
    const message = (body as { message?: unknown }).message;
    if (typeof message === 'string' && message !== '') return message;
  }
  return null;
}

/** What came in place of the service's answer: the error to throw, the service out of reach. */
function foreign(status: number, detail: string): ForeignAnswerError {
  const error = new ForeignAnswerError(status, detail);
  markServiceReached(false);
  return error;
}

/**
 * A 2xx answer that is not of the kind the request awaits (`expected`, e.g. a portal's page where a
 * stream was asked for): its first bytes go to the log, the rest is not read, and it fails as an
 * answer not of the service.
 */
export async function refuseForeignAnswer(response: Response, expected: string): Promise<never> {
  let first = '';
  const reader = response.body?.getReader();
  if (reader) {
    const chunk = await reader.read().catch(() => null);
    if (chunk && !chunk.done) first = new TextDecoder().decode(chunk.value);
    void reader.cancel().catch(() => {});
  }
  throw foreign(response.status, `${response.headers.get('content-type') ?? 'no content type'} where ${expected} was awaited ${response.statusText}: ${excerpt(first)}`);
}

/** The body parsed as JSON, or a ForeignAnswerError naming what came instead. */
async function jsonBody(response: Response): Promise<unknown> {
  const text = await response.text();
  if (!isJsonType(response)) throw foreign(response.status, `${response.headers.get('content-type') ?? 'no content type'} ${response.statusText}: ${excerpt(text)}`);
  try {
    return JSON.parse(text) as unknown;
  } catch (e) {
    throw foreign(response.status, `${e instanceof Error ? e.message : String(e)}: ${excerpt(text)}`);
  }
}

/**
 * A 2xx answer of the service, parsed; a failure of the service throws an ApiError with its own
 * message; anything else (not JSON, not parsed, a failure without the service's message) throws a
 * ForeignAnswerError.
 */
export async function readApiResponse<T = unknown>(response: Response): Promise<T> {
  // Busy says when to come back; a 503 without it (maintenance behind a proxy) keeps its text.
  if (response.status === 503 && response.headers.has('retry-after')) {
    await response.body?.cancel().catch(() => {});
    const seconds = retryAfterSeconds(response.headers.get('retry-after'));
    markServiceReached(true);
    for (const listener of [...busyListeners]) listener(seconds);
    throw new ServiceBusyError(seconds);
  }
  const body = await jsonBody(response);
  if (!response.ok) {
    const message = serviceMessage(body);
    if (message === null) throw foreign(response.status, `${response.statusText}: ${excerpt(JSON.stringify(body) ?? '')}`);
    markServiceReached(true);
    throw new ApiError(message, response.status);
  }
  markServiceReached(true);
  return body as T;
}

/** The service's own refusal of the token (its 401 with its message): only this signs the writer out. */
export function isTokenRefused(error: unknown): boolean {
  return error instanceof ApiError && !(error instanceof ServiceBusyError) && error.statusCode === 401;
}


// ---- Sending: the bounds each request is held to, and the key that makes a create happen once ----

// Answers the window draws whole or that concern the account: held to the small bounds.
const kSmallRoutes = new Set(['books', 'series/list', 'user/infos', 'user/terms/accepted', 'user/terms/version', 'changelog/latest', 'login', 'logout', 'twofactor/validate', 'twofactor/recovery-codes/validate']);

/** The kind of bounds (time, size) the shell holds a request on `path` to. */
export function requestKind(path: string): RequestKind {
  const route = path.split('?')[0];
  if (kSmallRoutes.has(route)) return 'small';
  if (route.includes('/sync/') || route.endsWith('/synced') || route.startsWith('book/import')) return 'transfer';
  return 'json';
}

/** Whether a POST on `path` makes a new element (its answer is the new id or record). */
export function isCreate(method: string, path: string): boolean {
  const route = path.split('?')[0];
  return method === 'POST' && (/\/(add|new)$/.test(route) || route === 'book/import');
}

// The key of each create sent and not yet answered by the service, by route and body: the same
// create sent again (the writer's second click after a lost answer) carries the same key, and the
// service answers it with the first one's result instead of making a second element. A create the
// service answered (done or refused) forgets its key; a key is kept an hour at most.
const kPendingCreateMs = 3600_000;
const kPendingCreatesMax = 200;
const pendingCreates = new Map<string, { key: string; at: number }>();

function createKey(path: string, text: string): string {
  const now = Date.now();
  for (const [k, v] of pendingCreates) if (now - v.at > kPendingCreateMs || pendingCreates.size > kPendingCreatesMax) pendingCreates.delete(k);
  const id = `${path.split('?')[0]}\n${text}`;
  let pending = pendingCreates.get(id);
  if (!pending) {
    pending = { key: crypto.randomUUID(), at: now };
    pendingCreates.set(id, pending);
  }
  return pending.key;
}

function forgetCreateKey(path: string, text: string): void {
  pendingCreates.delete(`${path.split('?')[0]}\n${text}`);
}

const json = 'application/json';
const bearer = (token: string) => `Bearer ${token}`;

/**
 * What the caller makes of a 2xx answer before it counts as the service's (its route's shape):
 * throwing a ForeignAnswerError there fails the request like a page in the service's place.
 */
export type Accept = (answer: unknown) => unknown;
const asIs: Accept = (answer) => answer;

async function send<T>(method: string, path: string, body: unknown, token: string | null, lang: Lang, accept: Accept): Promise<T> {
  const text = JSON.stringify(body);
  const headers: Record<string, string> = { 'Content-Type': json };
  if (token !== null) headers.Authorization = bearer(token);
  const create = token !== null && isCreate(method, path);
  if (create) headers['Idempotency-Key'] = createKey(path, text);
  const response = await shellFetch(await buildApiUrl(path, {}, lang), {
    method,
    headers,
    body: text,
    kind: requestKind(path),
  });
  // Once the service itself answered (done or refused), a new click is a new create; after a
  // page in its place, or an answer not of the route's shape, the create may have been made or
  // still be on its way, and the next click is the same one: the service answers it with the
  // first one's record.
  let answered = true;
  try {
    return accept(await readApiResponse<T>(response)) as T;
  } catch (e) {
    answered = !(e instanceof ForeignAnswerError);
    if (create && e instanceof ForeignAnswerError && e.statusCode < 300) e.message = i18n.t('errors.foreignCreate');
    throw e;
  } finally {
    if (create && answered) forgetCreateKey(path, text);
  }
}

export async function apiGet<T = unknown>(path: string, token: string, lang: Lang = 'fr', params: QueryParams = {}, accept: Accept = asIs): Promise<T> {
  const response = await shellFetch(await buildApiUrl(path, params, lang), {
    method: 'GET',
    headers: { Authorization: bearer(token) },
    kind: requestKind(path),
  });
  return accept(await readApiResponse<T>(response)) as T;
}

export function apiPost<T = unknown>(path: string, body: unknown, token: string, lang: Lang = 'fr', accept: Accept = asIs): Promise<T> {
  return send<T>('POST', path, body, token, lang, accept);
}

export function apiPut<T = unknown>(path: string, body: unknown, token: string, lang: Lang = 'fr', accept: Accept = asIs): Promise<T> {
  return send<T>('PUT', path, body, token, lang, accept);
}

export function apiPatch<T = unknown>(path: string, body: unknown, token: string, lang: Lang = 'fr', accept: Accept = asIs): Promise<T> {
  return send<T>('PATCH', path, body, token, lang, accept);
}

/** DELETE with the deletion time: the client's own clock in seconds, whatever the caller put there. */
export function apiDelete<T = unknown>(path: string, body: object, token: string, lang: Lang = 'fr', accept: Accept = asIs): Promise<T> {
  return send<T>('DELETE', path, { ...body, deletedAt: nowSeconds() }, token, lang, accept);
}

/** POST without a token: sign-in, registration, password reset. */
export function apiPostPublic<T = unknown>(path: string, body: unknown, lang: Lang = 'fr', accept: Accept = asIs): Promise<T> {
  return send<T>('POST', path, body, null, lang, accept);
}

/** POST of one file as the multipart field "file"; the form sets its own content type. */
export async function apiUpload<T = unknown>(path: string, file: Blob, token: string, lang: Lang = 'fr'): Promise<T> {
  const form = new FormData();
  form.append('file', file);
  const response = await shellFetch(await buildApiUrl(path, {}, lang), {
    method: 'POST',
    headers: { Authorization: bearer(token) },
    body: form,
    kind: 'transfer',
  });
  return readApiResponse<T>(response);
}

/** A hand-built request's address: the API base and the path, nothing added. */
export function rawApiUrl(path: string): string {
  return appConfig.apiUrl + path;
}
