// The page side of the shell, injected into every page of the application's own origin before
// its scripts run. It defines window.__PENNOX__: command calls, events, windows, the HTTP facility
// and the other plug-in operations, all over one IPC message handler. The shell answers every
// message with "1" + result JSON or "0" + rejection JSON.
(function (LABEL) {
  'use strict';
  if (window.__PENNOX__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pennox;
  const postMessage = handler ? handler.postMessage.bind(handler) : null;

  function post(cmd, args, bytes) {
    if (!postMessage) return Promise.reject('IPC is not available');
    let text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args, bytes: !!bytes });
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    return postMessage(text).then((reply) => {
      const value = JSON.parse(String(reply).slice(1));
      if (String(reply)[0] === '1') return value;
      throw value;
    });
  }

  function isBytes(v) {
    return v instanceof ArrayBuffer || ArrayBuffer.isView(v);
  }

  // Commands: resolves with the parsed result, rejects with the parsed error value (a command's
  // error arrives as a plain string).
  function invoke(cmd, args) {
    if (isBytes(args)) return post(cmd, {}, true);
    return post(cmd, args === undefined || args === null ? {} : args);
  }

  // ---- events ----
  const listeners = new Map(); // event -> Map(id -> handler)
  let nextId = 1;

  function listen(event, fn) {
    event = String(event);
    let set = listeners.get(event);
    const first = !set;
    if (!set) {
      set = new Map();
      listeners.set(event, set);
    }
    const id = nextId++;
    set.set(id, fn);
    const unlisten = () => {
      const s = listeners.get(event);
      if (!s || !s.delete(id)) return;
      if (s.size === 0) {
        listeners.delete(event);
        post('plugin:event|unlisten', { event }).catch(() => {});
      }
    };
    const ready = first ? post('plugin:event|listen', { event }) : Promise.resolve();
    return ready.then(() => unlisten, (e) => {
      unlisten();
      throw e;
    });
  }

  function once(event, fn) {
    let off = null;
    let fired = false;
    const p = listen(event, (e) => {
      if (fired) return;
      fired = true;
      if (off) off();
      fn(e);
    });
    return p.then((u) => {
      off = u;
      if (fired) u();
      return u;
    });
  }

  function deliver(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const [id, fn] of Array.from(set)) {
      try {
        fn({ event, id, payload, windowLabel: LABEL });
      } catch (e) {
        console.error(e);
      }
    }
  }

  const emit = (event, payload) => post('plugin:event|emit', { event: String(event), payload: payload === undefined ? null : payload });
  const emitTo = (label, event, payload) =>
    post('plugin:event|emit_to', { target: String(label), event: String(event), payload: payload === undefined ? null : payload });

  // ---- windows ----
  function windowHandle(label) {
    const op = (name) => () => post('plugin:window|' + name, { label });
    return Object.freeze({
      label,
      show: op('show'),
      hide: op('hide'),
      close: op('close'),
      center: op('center'),
      setFocus: op('set_focus'),
      title: op('title'),
      isVisible: op('is_visible'),
      isFocused: op('is_focused'),
      isMaximized: op('is_maximized'),
      isMinimized: op('is_minimized'),
      isResizable: op('is_resizable'),
      toggleMaximize: op('toggle_maximize'),
      innerSize: op('inner_size'),
      outerSize: op('outer_size'),
      innerPosition: op('inner_position'),
      outerPosition: op('outer_position'),
      scaleFactor: op('scale_factor'),
      listen: (event, fn) => listen(event, fn),
      once: (event, fn) => once(event, fn),
      emit: (event, payload) => emitTo(label, event, payload),
    });
  }

  const windows = Object.freeze({
    label: LABEL,
    current: () => windowHandle(LABEL),
    get: (label) => windowHandle(String(label)),
    getAll: () => post('plugin:window|get_all_windows').then((labels) => labels.map(windowHandle)),
    // options: { url, title, width, height, minWidth, minHeight, resizable, visible, focus, center, decorations }
    create: (label, options) =>
      post('plugin:webview|create_webview_window', { options: Object.assign({}, options || {}, { label: String(label) }) })
        .then(() => windowHandle(String(label))),
  });

  // ---- HTTP facility ----
  function toBase64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }
  function fromBase64(text) {
    const s = atob(text);
    const out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out;
  }
  function abortError() {
    return new DOMException('The operation was aborted.', 'AbortError');
  }

  // fetch(input, init) with the Fetch API's shape; init may add maxRedirections and connectTimeout.
  async function httpFetch(input, init) {
    init = init || {};
    const signal = init.signal || null;
    if (signal && signal.aborted) throw abortError();
    const req = new Request(input, init);
    const headers = [];
    req.headers.forEach((value, name) => headers.push([name, value]));
    let data;
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      const buf = new Uint8Array(await req.arrayBuffer());
      if (buf.length) data = toBase64(buf);
    }
    const clientConfig = { method: req.method, url: req.url, headers, data };
    if (typeof init.maxRedirections === 'number') clientConfig.maxRedirections = init.maxRedirections;
    if (typeof init.connectTimeout === 'number') clientConfig.connectTimeout = init.connectTimeout;
    const rid = await post('plugin:http|fetch', { clientConfig });
    let aborted = false;
    if (signal) {
      signal.addEventListener('abort', () => {
        aborted = true;
        post('plugin:http|fetch_cancel', { rid }).catch(() => {});
      }, { once: true });
    }
    let head;
    try {
      head = await post('plugin:http|fetch_send', { rid });
    } catch (e) {
      if (aborted) throw abortError();
      throw e;
    }
    const nullBody = [101, 103, 204, 205, 304].includes(head.status) || req.method === 'HEAD';
    let body = null;
    if (nullBody) {
      post('plugin:http|fetch_cancel_body', { rid }).catch(() => {});
    } else {
      body = new ReadableStream({
        async pull(controller) {
          try {
            const r = await post('plugin:http|fetch_read_body', { rid });
            if (r.done) controller.close();
            else controller.enqueue(fromBase64(r.chunk));
          } catch (e) {
            controller.error(aborted ? abortError() : e);
          }
        },
        cancel() {
          return post('plugin:http|fetch_cancel_body', { rid }).catch(() => {});
        },
      });
    }
    const res = new Response(body, { status: head.status, statusText: head.statusText, headers: head.headers });
    Object.defineProperty(res, 'url', { value: head.url });
    return res;
  }

  // ---- links: a target="_blank" link to the web, mail or phone opens in the system's handler ----
  const externalLink = /^(https?:\/\/|mailto:|tel:)/;
  document.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0) return;
    const a = e.target && e.target.closest ? e.target.closest('a') : null;
    if (!a || a.target !== '_blank' || !externalLink.test(a.href)) return;
    e.preventDefault();
    post('plugin:opener|open_url', { url: a.href }).catch((err) => console.error(err));
  }, true);

  const api = Object.freeze({
    invoke,
    listen,
    once,
    emit,
    emitTo,
    window: windows,
    http: Object.freeze({ fetch: httpFetch }),
    opener: Object.freeze({ openUrl: (url) => post('plugin:opener|open_url', { url: String(url) }) }),
    process: Object.freeze({ relaunch: () => post('plugin:process|restart') }),
    app: Object.freeze({
      getName: () => post('plugin:app|name'),
      getVersion: () => post('plugin:app|version'),
      getIdentifier: () => post('plugin:app|identifier'),
    }),
    deepLink: Object.freeze({ getCurrent: () => post('plugin:deep-link|get_current') }),
    updater: Object.freeze({
      check: () => post('plugin:updater|check'),
      download: () => post('plugin:updater|download'),
      install: () => post('plugin:updater|install'),
      downloadAndInstall: () => post('plugin:updater|download_and_install'),
    }),
    __deliver: deliver,
  });
  Object.defineProperty(window, '__PENNOX__', { value: api, writable: false, configurable: false, enumerable: false });
})
