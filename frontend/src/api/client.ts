// The writing-service client: one URL builder, the request functions, one response reader and the
// error they throw. Every request goes through the shell's HTTP facility; one attempt, no retry
// (a busy service says when to come back: whoever runs in the background may listen for it).
import i18n from '../i18n';
import { getPlatform } from './commands/session';
import { appConfig } from './config';
import { shellFetch } from './shell';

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

const json = 'application/json';
const bearer = (token: string) => `Bearer ${token}`;

async function send<T>(method: string, path: string, body: unknown, token: string | null, lang: Lang): Promise<T> {
  const headers: Record<string, string> = { 'Content-Type': json };
  if (token !== null) headers.Authorization = bearer(token);
  const response = await shellFetch(await buildApiUrl(path, {}, lang), {
    method,
    headers,
    body: JSON.stringify(body),
  });
  return readApiResponse<T>(response);
}

export async function apiGet<T = unknown>(path: string, token: string, lang: Lang = 'fr', params: QueryParams = {}): Promise<T> {
  const response = await shellFetch(await buildApiUrl(path, params, lang), {
    method: 'GET',
    headers: { Authorization: bearer(token) },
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
  });
  return readApiResponse<T>(response);
}

/** A hand-built request's address: the API base and the path, nothing added. */
export function rawApiUrl(path: string): string {
  return appConfig.apiUrl + path;
}
