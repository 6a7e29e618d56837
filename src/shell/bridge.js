// The page side of the shell, injected into every page of the application's own origin before
// its scripts run. It defines window.__PENNOX__ as frontend/BRIDGE.md sets it out: commands,
// events, windows, opening links and the HTTP facility, all over one IPC message handler. The
// shell answers every message with "1" + result JSON or "0" + rejection JSON; every rejection
// reaches the page as a plain string. An answer that comes after its message was handled (a
// response from the network) is announced with "2" + an id, then settled by __settle(id, answer).
(function (LABEL) {
  'use strict';
  if (window.__PENNOX__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pennox;
  const postMessage = handler ? handler.postMessage.bind(handler) : null;
  // Once a reload or a navigation has replaced this page, `window` names the new page's: an answer
  // to one of this page's calls is left unsettled, so that none of its handlers writes there.
  const ownDocument = document;
  const replaced = () => window.document !== ownDocument;
  // Calls whose answer comes later, by the id the shell gave. The answer's script can run before
  // the reply that named its id has reached this page's handlers: it is kept until then (a few at
  // most, since one meant for a page this one replaced never finds its call).
  const later = new Map();
  const early = new Map();
  const kEarlyKept = 64;

  function settle(reply, resolve, reject) {
    const value = JSON.parse(reply.slice(1));
    if (reply[0] === '1') resolve(value);
    else reject(typeof value === 'string' ? value : JSON.stringify(value));
  }

  function settleLater(id, reply) {
    id = String(id);
    const call = later.get(id);
    if (!call) {
      early.set(id, String(reply));
      if (early.size > kEarlyKept) early.delete(early.keys().next().value);
      return;
    }
    later.delete(id);
    if (!replaced()) settle(String(reply), call.resolve, call.reject);
  }

  function post(cmd, args, bytes) {
    if (!postMessage) return Promise.reject('IPC is not available');
    let text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args, bytes: !!bytes });
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    return new Promise((resolve, reject) => {
      postMessage(text).then(
        (reply) => {
          if (replaced()) return;
          const text = String(reply);
          if (text[0] !== '2') return settle(text, resolve, reject);
          const id = text.slice(1);
          const answer = early.get(id);
          if (answer === undefined) return void later.set(id, { resolve, reject });
          early.delete(id);
          settle(answer, resolve, reject);
        },
        (e) => {
          if (replaced()) return;
          reject(typeof e === 'string' ? e : String(e && e.message ? e.message : e));
        });
    });
  }

  // Commands: resolves with the parsed result, rejects with the error text.
  function invoke(cmd, args) {
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) return post(cmd, {}, true);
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

  function deliver(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const [id, fn] of Array.from(set)) {
      try {
        fn({ event, payload: payload === undefined ? null : payload });
      } catch (e) {
        console.error(e);
      }
    }
  }

  const emit = (event, payload) => post('plugin:event|emit', { event: String(event), payload: payload === undefined ? null : payload });
  const emitTo = (label, event, payload) =>
    post('plugin:event|emit_to', { target: String(label), event: String(event), payload: payload === undefined ? null : payload });

  // ---- windows ----
  const onWindow = (name) => (label) => post('plugin:window|' + name, { label: String(label) }).then(() => undefined);
  const windows = Object.freeze({
    label: LABEL,
    list: () => post('plugin:window|get_all_windows'),
    // options: { url, title, width, height, resizable, center, decorations }
    create: (label, options) =>
      post('plugin:webview|create_webview_window', {
        options: Object.assign({}, options || {}, { label: String(label) }),
      }).then(() => undefined),
    show: onWindow('show'),
    hide: onWindow('hide'),
    close: onWindow('close'),
    setFocus: onWindow('set_focus'),
    // This page has drawn its first frame, on this background colour ("#rrggbb"): its window shows.
    // frame: a frame has been drawn in the window on screen (its animation frames ran).
    painted: (background, frame) =>
      post('plugin:window|painted', { label: LABEL, background: String(background || ''), frame: frame === true }).then(
        () => undefined,
      ),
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
  // fetch({method, url, headers, body}) -> {status, statusText, url, headers, read(), cancel()}:
  // resolves once the head has arrived; read() gives the body chunk by chunk, null at its end.
  async function httpFetch(request) {
    request = request || {};
    const clientConfig = {
      method: String(request.method || 'GET'),
      url: String(request.url),
      headers: (request.headers || []).map(([name, value]) => [String(name), String(value)]),
    };
    // Which bounds of time and size the shell holds the request to ("small", "json", "transfer",
    // "stream").
    if (request.kind) clientConfig.kind = String(request.kind);
    const body = request.body;
    if (body && body.byteLength) {
      const bytes = ArrayBuffer.isView(body) ? new Uint8Array(body.buffer, body.byteOffset, body.byteLength) : new Uint8Array(body);
      clientConfig.data = toBase64(bytes);
    }
    // Started and sent in one message: the head comes back with the start's answer.
    const head = await post('plugin:http|fetch', { clientConfig, send: true });
    const rid = head.rid;
    // An answer carries every chunk the shell holds ("chunk") and says when the body is complete
    // ("done"): a response that has fully arrived comes whole with its head.
    const held = [];
    let ended = false;
    const take = (r) => {
      if (r.chunk) held.push(fromBase64(r.chunk));
      if (r.done) ended = true;
    };
    take(head);
    let queue = Promise.resolve();
    // One read at a time, in call order.
    const read = () => {
      const next = queue.then(() => {
        if (held.length) return held.shift();
        if (ended) return null;
        return post('plugin:http|fetch_read_body', { rid }).then(
          (r) => {
            take(r);
            return held.length ? held.shift() : null;
          },
          (e) => {
            ended = true;
            throw e;
          });
      });
      queue = next.catch(() => {});
      return next;
    };
    const cancel = () => {
      held.length = 0;
      if (ended) return Promise.resolve();
      ended = true;
      return post('plugin:http|fetch_cancel_body', { rid }).then(() => undefined, () => undefined);
    };
    return Object.freeze({
      status: head.status,
      statusText: head.statusText || '',
      url: head.url,
      headers: head.headers,
      read,
      cancel,
    });
  }

  // ---- links: a target="_blank" link to the web, mail or phone opens in the system's handler ----
  const externalLink = /^(https?:\/\/|mailto:|tel:)/;
  document.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0) return;
    const a = e.target && e.target.closest ? e.target.closest('a') : null;
    if (!a || a.target !== '_blank' || !externalLink.test(a.href)) return;
    e.preventDefault();
    openUrl(a.href).catch((err) => console.error(err));
  }, true);

  const openUrl = (url) => post('plugin:opener|open_url', { url: String(url) }).then(() => undefined);

  const api = Object.freeze({
    invoke,
    listen,
    emit: (event, payload) => emit(event, payload).then(() => undefined),
    emitTo: (label, event, payload) => emitTo(label, event, payload).then(() => undefined),
    window: windows,
    openUrl,
    http: Object.freeze({ fetch: httpFetch }),
    __deliver: deliver,
    __settle: settleLater,
  });
  Object.defineProperty(window, '__PENNOX__', { value: api, writable: false, configurable: false, enumerable: false });
})
