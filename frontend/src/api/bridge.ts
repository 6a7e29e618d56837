// The contract between the front end and the desktop shell (written out in full in BRIDGE.md).
//
// The shell injects one script into every page of its own windows, at document start and before
// the page's own scripts, that defines `window.__PENNOX__`. Every promise below rejects with the
// error value; for the application's commands that is a plain string, the back end's text.
// Values cross the bridge as JSON (`JSON.stringify` semantics: undefined members are left out),
// except HTTP bodies, which are bytes. Nothing else in the front end touches `__PENNOX__`:
// the command client, the event, window and link helpers and the HTTP transport go through here.

/** What a listener receives: the event's name and its payload (null when none was sent). */
export interface BridgeEvent {
  event: string;
  payload: unknown;
}

/** Options of a new window with a web view; omitted ones take the shell's defaults. */
export interface BridgeWindowOptions {
  /** Page of the front end to load, e.g. "/login/login/" (a path under the local origin). */
  url: string;
  title?: string;
  width?: number;
  height?: number;
  resizable?: boolean;
  center?: boolean;
  decorations?: boolean;
}

/** One HTTP request for the shell's HTTP facility. */
export interface BridgeHttpRequest {
  method: string;
  url: string;
  /** Header pairs in order; a name may repeat. */
  headers: [string, string][];
  /** The body bytes, or null for none. */
  body: Uint8Array | null;
  /** The bounds of time and size the shell holds it to (see `RequestKind`). */
  kind?: string;
}

/** The answer of the shell's HTTP facility: status and headers at once, the body in chunks. */
export interface BridgeHttpResponse {
  status: number;
  statusText: string;
  /** Final URL (after redirects). */
  url: string;
  headers: [string, string][];
  /** The next chunk of the body; null once the body has ended. */
  read(): Promise<Uint8Array | null>;
  /** Drops the rest of the body; later reads answer null. */
  cancel(): Promise<void>;
}

export interface PennoxBridge {
  /** Runs an IPC command; resolves with the parsed JSON result. */
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Listens to an event from any source; resolves once listening, with the function that stops it. */
  listen(event: string, handler: (event: BridgeEvent) => void): Promise<() => void>;
  /** Emits an event to every window. */
  emit(event: string, payload?: unknown): Promise<void>;
  /** Emits an event to the listeners of one window, by label. */
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
  window: {
    /** The label of the window this page runs in ("main", "login"). */
    readonly label: string;
    /** Labels of the open windows. */
    list(): Promise<string[]>;
    /** Creates a window with a web view; resolves once it exists, rejects when the label is taken. */
    create(label: string, options: BridgeWindowOptions): Promise<void>;
    show(label: string): Promise<void>;
    hide(label: string): Promise<void>;
    close(label: string): Promise<void>;
    setFocus(label: string): Promise<void>;
    /** This page has drawn its first content, on this background ("#rrggbb"): its window may show;
     * `frame`: a frame has been drawn in the mapped window, which the shell then reveals. */
    painted(background: string, frame?: boolean): Promise<void>;
  };
  /** Opens an address in the system's default handler (browser, mail). */
  openUrl(url: string): Promise<void>;
  http: {
    fetch(request: BridgeHttpRequest): Promise<BridgeHttpResponse>;
  };
}

declare global {
  // eslint-disable-next-line no-var
  var __PENNOX__: PennoxBridge | undefined;
}

export const kNoShellMessage = 'The application shell is not available (window.__PENNOX__ is missing)';

/** The shell's bridge, looked up on every call so that a test can install its own. */
export function bridge(): PennoxBridge {
  const found = globalThis.__PENNOX__;
  if (!found) throw new Error(kNoShellMessage);
  return found;
}

/** True when the page runs inside the application's shell. */
export function hasBridge(): boolean {
  return globalThis.__PENNOX__ !== undefined;
}
