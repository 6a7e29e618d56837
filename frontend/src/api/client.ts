// The writing-service client: one URL builder, the request functions, one response reader and the
// error they throw. Every request goes through the shell's HTTP facility; one attempt, no retry
// (a busy service says when to come back: whoever runs in the background may listen for it).
import i18n from '../i18n';
import { getPlatform } from './commands/session';
import { appConfig } from './config';
import { shellFetch, type RequestKind } from './shell';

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

/** The full URL: the path's own query first, then `lang`, `plateforme` and the set parameters. */
export async function buildApiUrl(path: string, params: QueryParams = {}, lang: Lang = 'fr'): Promise<string> {
  const url = new URL(path, appConfig.apiUrl);
  url.searchParams.set('lang', lang);
  url.searchParams.set('plateforme', await cachedPlatform());
  for (const [key, value] of Object.entries(params)) {
    if (value === null || value === undefined) continue;
    url.searchParams.set(key, String(value));
  }
  return url.toString();
}

function errorText(body: unknown, statusText: string): string {
  if (typeof body === 'string') return body || statusText;
  if (body && typeof body === 'object' && 'message' in body) {
    const message = (body as { message: unknown }).message;
    if (typeof message === 'string' && message !== '') return message;
  }
  if (body === null || body === undefined) return statusText;
  return typeof body === 'object' ? statusText || JSON.stringify(body) : String(body);
}

/** A 2xx answer as JSON or text (by its content type); anything else throws an ApiError. */
export async function readApiResponse<T = unknown>(response: Response): Promise<T> {
  // Busy says when to come back; a 503 without it (maintenance behind a proxy) keeps its text.
  if (response.status === 503 && response.headers.has('retry-after')) {
    await response.body?.cancel().catch(() => {});
    const seconds = retryAfterSeconds(response.headers.get('retry-after'));
    for (const listener of [...busyListeners]) listener(seconds);
    throw new ServiceBusyError(seconds);
  }
  if (!response.ok) {
    let body: unknown;
    try {
      body = await response.json();
    } catch {
      body = { message: response.statusText };
    }
    throw new ApiError(errorText(body, response.statusText), response.status);
  }
  const type = response.headers.get('content-type') ?? '';
  if (type.includes('application/json')) return (await response.json()) as T;
  return (await response.text()) as T;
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

async function send<T>(method: string, path: string, body: unknown, token: string | null, lang: Lang): Promise<T> {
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
  // The service answered: whatever it said, a new click is a new create.
  if (create) forgetCreateKey(path, text);
  return readApiResponse<T>(response);
}

export async function apiGet<T = unknown>(path: string, token: string, lang: Lang = 'fr', params: QueryParams = {}): Promise<T> {
  const response = await shellFetch(await buildApiUrl(path, params, lang), {
    method: 'GET',
    headers: { Authorization: bearer(token) },
    kind: requestKind(path),
  });
  return readApiResponse<T>(response);
}

export function apiPost<T = unknown>(path: string, body: unknown, token: string, lang: Lang = 'fr'): Promise<T> {
  return send<T>('POST', path, body, token, lang);
}

export function apiPut<T = unknown>(path: string, body: unknown, token: string, lang: Lang = 'fr'): Promise<T> {
  return send<T>('PUT', path, body, token, lang);
}

export function apiPatch<T = unknown>(path: string, body: unknown, token: string, lang: Lang = 'fr'): Promise<T> {
  return send<T>('PATCH', path, body, token, lang);
}

/** DELETE with the deletion time: the client's own clock in seconds, whatever the caller put there. */
export function apiDelete<T = unknown>(path: string, body: object, token: string, lang: Lang = 'fr'): Promise<T> {
  return send<T>('DELETE', path, { ...body, deletedAt: nowSeconds() }, token, lang);
}

/** POST without a token: sign-in, registration, password reset. */
export function apiPostPublic<T = unknown>(path: string, body: unknown, lang: Lang = 'fr'): Promise<T> {
  return send<T>('POST', path, body, null, lang);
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
