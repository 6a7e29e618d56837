// The shell facilities the front end drives itself: events between windows, windows by label,
// opening a link in the system browser, and the HTTP transport of the writing-service client.
import { bridge, type BridgeEvent, type BridgeHttpResponse, type BridgeWindowOptions } from './bridge';
import i18n from '../i18n';
import { toCommandError } from './callCommand';

// Bridge rejections are error texts; the front end only ever sees Errors.
async function viaBridge<T>(run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (e) {
    throw toCommandError(e);
  }
}

/**
 * The writing service could not be reached, or the connection broke mid-answer (no network, a
 * refused connection, TLS). The writer reads the interface's own text in their language; the
 * shell's cause ("Couldn't connect to server") goes to the log.
 */
export class ServiceUnreachableError extends Error {
  constructor(cause: unknown) {
    super(i18n.t('errors.serviceUnreachable'), { cause });
    this.name = 'ServiceUnreachableError';
  }
}

/**
 * The service's answer was longer than the shell lets through for its route (a library of a
 * hundred megabytes is not one the window can draw): refused before the page holds it. The
 * service was reached; the request failed, as an unreachable one does, with its own text.
 */
export class ServiceAnswerTooLargeError extends ServiceUnreachableError {
  constructor(cause: unknown) {
    super(cause);
    this.message = i18n.t('errors.answerTooLarge');
    this.name = 'ServiceAnswerTooLargeError';
  }
}

// The start of the shell's refusal of an answer past its size.
const kTooLargeText = 'answer too large';

// Whether the last exchange with the writing service reached it: the top bar says so while it
// does not, whatever screen made the request. A transport failure puts it out of reach here; only
// the reader of answers (`readApiResponse`) can tell the service's own answer from a portal's page,
// so only it marks the service reached, or out of reach when something else answered.
let unreachable = false;
const reachabilityListeners = new Set<() => void>();
/** Whether the service itself answered (its answer or its refusal), or nothing or something else did. */
export function markServiceReached(reached: boolean) {
  if (unreachable === !reached) return;
  unreachable = !reached;
  for (const listener of reachabilityListeners) listener();
}
/** True since a request found the service unreachable, until one reaches it again. */
export function serviceUnreachable(): boolean {
  return unreachable;
}
export function subscribeServiceReachability(listener: () => void): () => void {
  reachabilityListeners.add(listener);
  return () => reachabilityListeners.delete(listener);
}

async function viaTransport<T>(what: string, run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (e) {
    const cause = toCommandError(e);
    if (cause.message.startsWith(kTooLargeText)) {
      console.error(`writing service answer refused (${what}):`, cause.message);
      throw new ServiceAnswerTooLargeError(cause);
    }
    // A time-out ("timed out: …") is one of these: the request ended without the service's answer.
    console.error(`writing service unreachable (${what}):`, cause.message);
    markServiceReached(false);
    throw new ServiceUnreachableError(cause);
  }
}

// Events

export type ShellEvent<T = unknown> = BridgeEvent & { payload: T };
export type UnlistenFn = () => void;

/** Broadcast by the sign-in window after a sign-in; every window reloads. */
export const kAuthSuccessEvent = 'auth-success';
/** Sent by the back end to the sign-in window with the deep-link URL. */
export const kOauthCallbackEvent = 'oauth-callback';
/**
 * Sent by the shell to a page that listens to it when its window is asked to close: the page
 * closes the window itself once its work is stored. A page that does not close it within the
 * shell's wait sees it closed anyway, unless it has said it holds unsaved work.
 */
export const kCloseRequestedEvent = 'close-requested';
/** Emitted by a page (payload true or false): whether its window holds work not yet stored. */
export const kWindowUnsavedEvent = 'window-unsaved';
/**
 * Sent by the shell to the page that started a download, once it ends: { url, name } with the
 * file's name as saved in the download folder, or { url, error } with the reason it failed.
 */
export const kDownloadEndedEvent = 'download-ended';

export function listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn> {
  return viaBridge(() => bridge().listen(event, handler as (event: BridgeEvent) => void));
}

/** Emits to every window. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return viaBridge(() => bridge().emit(event, payload));
}

/** Emits to the window with that label only. */
export function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  return viaBridge(() => bridge().emitTo(label, event, payload));
}

// Windows

export type WindowOptions = BridgeWindowOptions;

/** A window of the application, named by its label. */
export class AppWindow {
  constructor(readonly label: string) {}
  show(): Promise<void> {
    return viaBridge(() => bridge().window.show(this.label));
  }
  hide(): Promise<void> {
    return viaBridge(() => bridge().window.hide(this.label));
  }
  close(): Promise<void> {
    return viaBridge(() => bridge().window.close(this.label));
  }
  setFocus(): Promise<void> {
    return viaBridge(() => bridge().window.setFocus(this.label));
  }
}

export const kMainWindowLabel = 'main';
export const kLoginWindowLabel = 'login';

export function getCurrentWindow(): AppWindow {
  return new AppWindow(bridge().window.label);
}

/** The open window with that label, or null. */
export async function getWindow(label: string): Promise<AppWindow | null> {
  const labels = await viaBridge(() => bridge().window.list());
  return labels.includes(label) ? new AppWindow(label) : null;
}

/** Creates a window with a web view; resolves once the shell reports it created. */
export async function createWindow(label: string, options: WindowOptions): Promise<AppWindow> {
  await viaBridge(() => bridge().window.create(label, options));
  return new AppWindow(label);
}

// Links

/** Opens the address in the system's default browser. */
export function openUrl(url: string): Promise<void> {
  return viaBridge(() => bridge().openUrl(url));
}

// HTTP

// Statuses whose response may not carry a body in the Fetch standard.
const kNullBodyStatuses = new Set([101, 103, 204, 205, 304]);

function bodyStream(response: BridgeHttpResponse): ReadableStream<Uint8Array> {
  return new ReadableStream<Uint8Array>({
    async pull(controller) {
      const chunk = await viaTransport(response.url, () => response.read());
      if (chunk === null) controller.close();
      else controller.enqueue(chunk);
    },
    cancel() {
      return viaBridge(() => response.cancel());
    },
  });
}

/**
 * A multipart form as bytes with its content type. The web view cannot read a blob inside a
 * FormData back out of a Request ("Unable to read form data blob"), so files are read here.
 */
export async function multipartBody(form: FormData, boundary = `----pennox${crypto.randomUUID().replaceAll('-', '')}`): Promise<{ bytes: Uint8Array<ArrayBuffer>; contentType: string }> {
  const encoder = new TextEncoder();
  const quoted = (text: string) => text.replace(/[\r\n"]/g, (c) => encodeURIComponent(c));
  const parts: Uint8Array[] = [];
  for (const [name, value] of form.entries()) {
    let head = `--${boundary}\r\nContent-Disposition: form-data; name="${quoted(name)}"`;
    if (typeof value === 'string') {
      parts.push(encoder.encode(`${head}\r\n\r\n${value}\r\n`));
      continue;
    }
    head += `; filename="${quoted(value.name)}"\r\nContent-Type: ${value.type || 'application/octet-stream'}\r\n\r\n`;
    parts.push(encoder.encode(head), new Uint8Array(await value.arrayBuffer()), encoder.encode('\r\n'));
  }
  parts.push(encoder.encode(`--${boundary}--\r\n`));
  const bytes = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    bytes.set(p, at);
    at += p.length;
  }
  return { bytes, contentType: `multipart/form-data; boundary=${boundary}` };
}

/**
 * Which bounds the shell holds a request to: `small` (lists and account answers: 15 s without a
 * byte, 30 s in all, 4 MiB), `json` (15 s, 60 s, 64 MiB), `transfer` (whole books, imports,
 * exports, pictures: 30 s, 10 min, 512 MiB; also what a request that names none gets), `stream`
 * (the assistant: 60 s, 15 min, 64 MiB). Running out is a failure like an unreachable service.
 */
export type RequestKind = 'small' | 'json' | 'transfer' | 'stream';
export type ShellRequestInit = RequestInit & { kind?: RequestKind };

/**
 * A fetch-compatible request through the shell's HTTP facility (the page itself may not reach the
 * writing service). The body streams in as the shell reads it. The shell ends it past the bounds of
 * its kind; an address outside the allowed origins is refused by the shell with its error text.
 */
export async function shellFetch(input: RequestInfo | URL, init?: ShellRequestInit): Promise<Response> {
  const kind = init?.kind;
  if (init?.body instanceof FormData) {
    const { bytes, contentType } = await multipartBody(init.body);
    const given = init.headers;
    const plain = given && !(given instanceof Headers) && !Array.isArray(given) ? given : Object.fromEntries(new Headers(given));
    init = { ...init, body: bytes, headers: { ...plain, 'Content-Type': contentType } };
  }
  // Request serialises the other body kinds (text, JSON, bytes) into bytes.
  const request = new Request(input, init);
  const headers = new Headers(request.headers);
  // A plain Headers copy keeps any header the Request guard might have dropped.
  new Headers(init?.headers).forEach((value, name) => headers.set(name, value));
  const bytes = request.body ? new Uint8Array(await request.arrayBuffer()) : null;

  // Headers trims values ("Bearer " of an empty token would lose its blank): a plain record's
  // values travel as the caller wrote them.
  const pairs: [string, string][] = [...headers];
  if (init?.headers && !(init.headers instanceof Headers) && !Array.isArray(init.headers)) {
    for (const [name, value] of Object.entries(init.headers)) {
      const at = pairs.findIndex(([n]) => n === name.toLowerCase());
      if (at >= 0) pairs[at] = [pairs[at][0], value];
    }
  }
  const answer = await viaTransport(`${request.method} ${request.url}`, () =>
    bridge().http.fetch({ method: request.method, url: request.url, headers: pairs, body: bytes, ...(kind ? { kind } : {}) }),
  );
  const hasBody = !kNullBodyStatuses.has(answer.status) && request.method !== 'HEAD';
  if (!hasBody) await viaBridge(() => answer.cancel());
  const response = new Response(hasBody ? bodyStream(answer) : null, {
    status: answer.status,
    statusText: answer.statusText,
    headers: answer.headers,
  });
  Object.defineProperty(response, 'url', { value: answer.url });
  return response;
}
