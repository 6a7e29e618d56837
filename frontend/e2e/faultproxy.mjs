// A network that misbehaves on purpose, between the window and the real writing service: a TCP
// proxy on the window's service port that reads each HTTP/1.1 request and answer on a connection
// (kept-alive connections stay one connection to the service too) and applies what the test
// scripted for it, by route and by order: latency, bandwidth, a stall, a reset at a chosen byte of
// the request or the answer, a vanished peer, a captive portal's page, a gateway's 502 page, a
// flipped byte, an answer of the test's own (oversized, mistyped).
//
//   const proxy = new FaultProxy(servicePort + 1);      // the service listens there
//   await proxy.start();                                 // on the window's service port
//   proxy.when('POST chapter/add', { reset: { answer: 0 }, forward: true }, { times: 1 });
//   proxy.when((r) => r.reused && r.method === 'POST', { vanish: true });
//   await proxy.waitForRequest('POST chapter/add');
//   proxy.clear(); proxy.release();                      // the network is whole again
//
// A fault (every key optional, combined as they make sense):
//   latencyMs, jitterMs   wait before the request goes on (and so before the answer starts)
//   bandwidth             bytes per second of the answer
//   stall: { atByte, ms } the answer stops after atByte bytes for ms (Infinity: until release())
//   reset: { request: n } the connection is reset once n bytes of the request came in (the
//                         service gets those n bytes and no more)
//   reset: { answer: n }  the connection is reset after n bytes of the answer (0: before any);
//                         the service got the whole request and acted on it
//   vanish: true          the request is read and never answered (vanish: 'read': not even read
//                         past its head); with forward: true, the service gets it first
//   respond: { status, statusText, headers, body }  this answer instead of the service's (portal(),
//                         gateway(), jsonAnswer(), oversizedJson() make the usual ones); with
//                         forward: true the service gets the request first and its answer is lost
//   rewrite: (body: Buffer, head) => Buffer | string | object  the service's answer body replaced
//   flip: n               the answer body's byte n (negative: from its end) has its bits flipped
// A request left unanswered notes in the log, once its client closes the connection, how long it
// waited (`gaveUpAfterMs`); one the proxy itself reset has none.
// The rule's callback receives { method, path, query, headers, connection, index, reused, nth }:
// `index` counts the requests of its connection from 1 (reused: index > 1), `nth` the requests of
// the same method and path from 1.
import { createServer, connect } from 'node:net';
import { servicePort } from './support.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A captive portal's sign-in page, answered 200 as portals do. */
export function portal() {
  return {
    status: 200,
    statusText: 'OK',
    headers: { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' },
    body: '<!DOCTYPE html><html><head><title>Wi-Fi Gare</title></head><body><h1>Bienvenue sur le Wi-Fi de la gare</h1><form action="/login"><button>Accepter les conditions</button></form></body></html>',
  };
}

/** A gateway's page when the service behind it does not answer. */
export function gateway(status = 502, statusText = 'Bad Gateway') {
  return {
    status,
    statusText,
    headers: { 'Content-Type': 'text/html' },
    body: `<html><head><title>${status} ${statusText}</title></head><body><center><h1>${status} ${statusText}</h1></center><hr><center>nginx</center></body></html>`,
  };
}

/** A JSON answer of the test's own. */
export function jsonAnswer(value, status = 200) {
  return { status, statusText: status === 200 ? 'OK' : 'Error', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) };
}

/** A JSON answer of about `bytes` bytes: an array of one long text. */
export function oversizedJson(bytes) {
  return jsonAnswer([{ id: 'gros', title: 'x'.repeat(Math.max(0, bytes - 30)) }]);
}

function headOf(buffer, end) {
  const lines = buffer.subarray(0, end).toString('latin1').split('\r\n');
  const headers = {};
  for (const line of lines.slice(1)) {
    const colon = line.indexOf(':');
    if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  return { first: lines[0], headers };
}

// The length of a chunked body at `from` in `buffer`, trailers included; null while incomplete.
function chunkedLength(buffer, from) {
  let at = from;
  for (;;) {
    const eol = buffer.indexOf('\r\n', at);
    if (eol < 0) return null;
    const size = parseInt(buffer.subarray(at, eol).toString('latin1'), 16);
    if (Number.isNaN(size)) return buffer.length - from; // not ours to judge: pass it on as it is
    at = eol + 2;
    if (size === 0) {
      const end = buffer.indexOf('\r\n\r\n', at - 2);
      return end < 0 ? null : end + 4 - from;
    }
    if (buffer.length < at + size + 2) return null;
    at += size + 2;
  }
}

/** The complete message at the start of `buffer`: { headLength, length, head } or null. */
function message(buffer, { noBody = false, untilClose = false } = {}) {
  const end = buffer.indexOf('\r\n\r\n');
  if (end < 0) return null;
  const headLength = end + 4;
  const head = headOf(buffer, end);
  let bodyLength = 0;
  if (noBody) bodyLength = 0;
  else if (/chunked/i.test(head.headers['transfer-encoding'] ?? '')) {
    bodyLength = chunkedLength(buffer, headLength);
    if (bodyLength === null) return { head, headLength, length: null };
  } else if (head.headers['content-length'] !== undefined) bodyLength = Number(head.headers['content-length']);
  else if (untilClose) return { head, headLength, length: null, untilClose: true };
  const length = headLength + bodyLength;
  return { head, headLength, length: buffer.length >= length ? length : null, bodyLength };
}

function write(socket, bytes) {
  if (socket.destroyed) return Promise.resolve(false);
  if (socket.write(bytes)) return Promise.resolve(true);
  return new Promise((resolve) => {
    const done = (ok) => {
      socket.off('drain', drained);
      socket.off('close', gone);
      resolve(ok);
    };
    const drained = () => done(true);
    const gone = () => done(false);
    socket.once('drain', drained);
    socket.once('close', gone);
  });
}

function reset(socket) {
  if (socket.destroyed) return;
  if (typeof socket.resetAndDestroy === 'function') socket.resetAndDestroy();
  else socket.destroy();
}

function answerBytes({ status = 200, statusText = 'OK', headers = {}, body = '' }) {
  const bytes = Buffer.isBuffer(body) ? body : Buffer.from(typeof body === 'string' ? body : JSON.stringify(body));
  const lines = [`HTTP/1.1 ${status} ${statusText}`];
  for (const [k, v] of Object.entries(headers)) if (k.toLowerCase() !== 'content-length') lines.push(`${k}: ${v}`);
  lines.push(`Content-Length: ${bytes.length}`);
  return Buffer.concat([Buffer.from(`${lines.join('\r\n')}\r\n\r\n`, 'latin1'), bytes]);
}

export class FaultProxy {
  /** In front of the service on `targetPort`; listens on `port` (the window's service port). */
  constructor(targetPort, port = servicePort) {
    this.targetPort = targetPort;
    this.port = port;
    this.rules = [];
    /** Compatible with ServiceProxy: ({ method, path }) => { delayMs } | 'drop' | null. */
    this.rule = null;
    /** Every request seen: { method, path, connection, index, fault, outcome }. */
    this.log = [];
    this.sockets = new Set();
    this.held = new Set();
    this.waiters = new Set();
    this.counts = new Map();
    this.connections = 0;
  }

  start() {
    this.server = createServer((client) => this.#serve(client));
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.port, '127.0.0.1', resolve);
    });
  }

  /**
   * Applies `fault` to the requests `match` picks ("METHOD path", a path alone, or a function of the
   * request); `times` of them at most, or only the `nth` one that matches. Answers the rule, whose
   * `used` counts the requests it took.
   */
  when(match, fault, { times = Infinity, nth } = {}) {
    const rule = { match, fault, times, nth, seen: 0, used: 0 };
    this.rules.push(rule);
    return rule;
  }

  /** No more faults: every request goes on as it came (held ones stay held: see release()). */
  clear() {
    this.rules = [];
    this.rule = null;
  }

  /**
   * Lets go of the connections held (vanished peers, endless stalls): reset by default, as a
   * network that comes back finds the old connections dead; { resume: true } lets stalls go on.
   */
  release({ resume = false } = {}) {
    for (const r of this.log) if (r.outcome === 'vanished' && r.gaveUpAfterMs === undefined) r.gaveUpAfterMs = null;
    for (const h of [...this.held]) h.release(resume);
    this.held.clear();
  }

  /** ServiceProxy's name for release(). */
  releaseDropped() {
    this.release();
  }

  /** How many requests matching `match` the proxy has seen. */
  seen(match) {
    return this.log.filter((r) => this.#matches(match, r)).length;
  }

  /** Waits (bounded) until `count` requests matching `match` have come in; answers the last. */
  waitForRequest(match, { count = 1, ms = 30000 } = {}) {
    const found = () => {
      const all = this.log.filter((r) => this.#matches(match, r));
      return all.length >= count ? all[count - 1] : null;
    };
    const now = found();
    if (now) return Promise.resolve(now);
    return new Promise((resolve, reject) => {
      const waiter = () => {
        const r = found();
        if (!r) return;
        clearTimeout(timer);
        this.waiters.delete(waiter);
        resolve(r);
      };
      const timer = setTimeout(() => {
        this.waiters.delete(waiter);
        reject(new Error(`the proxy saw no ${typeof match === 'string' ? match : 'such request'} within ${ms} ms`));
      }, ms);
      this.waiters.add(waiter);
    });
  }

  stop() {
    this.clear();
    this.release();
    for (const s of this.sockets) s.destroy();
    return new Promise((resolve) => (this.server ? this.server.close(() => resolve()) : resolve()));
  }

  #matches(match, r) {
    if (typeof match === 'function') return match(r);
    if (match.includes(' ')) return `${r.method} ${r.path}` === match;
    return r.path === match;
  }

  #pick(r) {
    for (const rule of this.rules) {
      if (rule.used >= rule.times || !this.#matches(rule.match, r)) continue;
      rule.seen += 1;
      if (rule.nth !== undefined && rule.seen !== rule.nth) continue;
      rule.used += 1;
      return rule.fault;
    }
    const old = this.rule?.({ method: r.method, path: r.path });
    if (old === 'drop') return { vanish: true };
    if (old?.delayMs) return { latencyMs: old.delayMs };
    return null;
  }

  #hold(release) {
    const h = { release };
    this.held.add(h);
    return () => this.held.delete(h);
  }

  #serve(client) {
    this.sockets.add(client);
    const conn = { id: ++this.connections, index: 0, client, upstream: null, busy: false };
    let buffer = Buffer.alloc(0);
    let wake = null;
    client.on('data', (c) => {
      buffer = Buffer.concat([buffer, c]);
      wake?.();
    });
    const closed = new Promise((resolve) => client.once('close', resolve));
    client.on('error', () => {});
    closed.then(() => {
      this.sockets.delete(client);
      // How long the client waited on a request left unanswered before it gave up.
      const last = this.log.findLast((r) => r.connection === conn.id);
      if (last?.outcome === 'vanished' && last.gaveUpAfterMs === undefined) last.gaveUpAfterMs = Date.now() - last.at;
      conn.upstream?.destroy();
      wake?.();
    });
    // More bytes from the client, or its end.
    const more = () => (client.destroyed ? Promise.resolve(false) : new Promise((resolve) => (wake = () => ((wake = null), resolve(!client.destroyed)))));
    const take = (n) => {
      const out = buffer.subarray(0, n);
      buffer = buffer.subarray(n);
      return out;
    };
    (async () => {
      for (;;) {
        let m = message(buffer);
        while (!m && (await more())) m = message(buffer);
        if (!m) return;
        const [method, target = '/'] = m.head.first.split(' ');
        const url = new URL(target, 'http://proxy');
        const path = url.pathname.replace(/^\//, '');
        conn.index += 1;
        conn.busy = true;
        const key = `${method} ${path}`;
        this.counts.set(key, (this.counts.get(key) ?? 0) + 1);
        const r = { method, path, query: Object.fromEntries(url.searchParams), headers: m.head.headers, connection: conn.id, index: conn.index, reused: conn.index > 1, nth: this.counts.get(key), at: Date.now() };
        const fault = this.#pick(r) ?? {};
        r.fault = Object.keys(fault).join(',') || null;
        this.log.push(r);
        for (const w of [...this.waiters]) w();
        if (fault.vanish === 'read') {
          client.pause();
          r.outcome = 'vanished';
          this.#hold(() => reset(client));
          return;
        }
        // The client waits for a go-ahead before it sends a large body: give it.
        if (/100-continue/i.test(m.head.headers.expect ?? '')) await write(client, Buffer.from('HTTP/1.1 100 Continue\r\n\r\n'));
        if (fault.reset?.request !== undefined) {
          const n = fault.reset.request;
          while (buffer.length < n && (m.length === null || buffer.length < m.length) && (await more()));
          const upstream = await this.#upstream(conn);
          upstream?.write(buffer.subarray(0, Math.min(n, buffer.length)));
          r.outcome = `reset at request byte ${n}`;
          setTimeout(() => upstream?.destroy(), 50);
          reset(client);
          return;
        }
        while (m.length === null && (await more())) m = message(buffer);
        if (m.length === null) return;
        let request = take(m.length);
        if (/100-continue/i.test(m.head.headers.expect ?? '')) request = Buffer.from(request.toString('latin1').replace(/\r\nexpect:[^\r]*/i, ''), 'latin1');
        const latency = (fault.latencyMs ?? 0) + Math.random() * (fault.jitterMs ?? 0);
        if (latency > 0) await sleep(latency);
        if (client.destroyed) return;
        const forward = fault.forward || !(fault.respond || fault.vanish);
        let answer = null;
        if (forward) {
          answer = await this.#exchange(conn, request, method === 'HEAD');
          if (!answer) {
            r.outcome = 'service gone';
            return client.destroy();
          }
        }
        if (fault.vanish) {
          r.outcome = 'vanished';
          this.#hold(() => reset(client));
          return;
        }
        if (fault.respond) answer = { bytes: answerBytes(fault.respond), headLength: null, close: false };
        else if (fault.rewrite) {
          const body = answer.bytes.subarray(answer.headLength);
          const head = headOf(answer.bytes, answer.headLength - 4);
          const text = body.toString('utf8');
          let value = text;
          try {
            value = JSON.parse(text);
          } catch {
            // not JSON: the callback gets the text
          }
          const out = fault.rewrite(value, head);
          const [, status = '200', ...rest] = head.first.split(' ');
          answer = { bytes: answerBytes({ status, statusText: rest.join(' '), headers: { 'Content-Type': head.headers['content-type'] ?? 'application/json' }, body: Buffer.isBuffer(out) || typeof out === 'string' ? out : JSON.stringify(out) }), close: answer.close };
        }
        const bytes = Buffer.from(answer.bytes);
        if (fault.flip !== undefined) {
          const headLength = bytes.indexOf('\r\n\r\n') + 4;
          const at = fault.flip >= 0 ? headLength + fault.flip : bytes.length + fault.flip;
          if (at >= headLength && at < bytes.length) bytes[at] ^= 0x20;
        }
        r.outcome = await this.#send(client, bytes, fault);
        conn.busy = false;
        if (r.outcome !== 'answered') return;
        if (answer.close || conn.upstreamClosed) return client.end();
      }
    })().catch(() => client.destroy());
  }

  // The service's connection paired with the client's, opened when first needed.
  #upstream(conn) {
    if (conn.upstream && !conn.upstream.destroyed) return Promise.resolve(conn.upstream);
    return new Promise((resolve) => {
      conn.upstreamClosed = false;
      const s = connect({ host: '127.0.0.1', port: this.targetPort }, () => resolve(s));
      s.on('error', () => resolve(null));
      conn.upstream = s;
      // The service closing an idle connection closes the client's: a reused connection dies as it
      // would without the proxy.
      s.on('close', () => {
        if (conn.upstream !== s) return;
        conn.upstreamClosed = true;
        if (!conn.busy) conn.client.end();
      });
    });
  }

  // One request to the service and its whole answer: { bytes, headLength, close }, or null.
  async #exchange(conn, request, head) {
    const s = await this.#upstream(conn);
    if (!s) return null;
    let buffer = Buffer.alloc(0);
    let ended = false;
    let wake = null;
    const onData = (c) => {
      buffer = Buffer.concat([buffer, c]);
      wake?.();
    };
    const onEnd = () => {
      ended = true;
      wake?.();
    };
    s.on('data', onData);
    s.once('close', onEnd);
    s.write(request);
    try {
      for (;;) {
        // Informational answers go by; the final one is what the client gets.
        let m = message(buffer, { noBody: head, untilClose: true });
        if (m && /^HTTP\/1\.1 1\d\d/.test(m.head.first) && m.length !== null) {
          buffer = buffer.subarray(m.length);
          continue;
        }
        if (m?.length !== null && m?.length !== undefined) {
          if (/^HTTP\/1\.1 (204|304)/.test(m.head.first)) m = { ...m, length: m.headLength };
          const close = /close/i.test(m.head.headers.connection ?? '');
          return { bytes: buffer.subarray(0, m.length), headLength: m.headLength, close };
        }
        if (ended) return m?.untilClose ? { bytes: buffer, headLength: m.headLength, close: true } : null;
        await new Promise((resolve) => (wake = resolve));
        wake = null;
      }
    } finally {
      s.off('data', onData);
      s.off('close', onEnd);
    }
  }

  // The answer to the client, as the fault shapes it: answers how it went.
  async #send(client, bytes, fault) {
    let sent = 0;
    const resetAt = fault.reset?.answer;
    const stallAt = fault.stall?.atByte;
    let stalled = false;
    const slice = fault.bandwidth ? Math.max(1, Math.floor(fault.bandwidth / 20)) : bytes.length;
    while (sent < bytes.length || (resetAt !== undefined && sent === resetAt)) {
      if (resetAt !== undefined && sent >= resetAt) {
        reset(client);
        return `reset at answer byte ${resetAt}`;
      }
      if (stallAt !== undefined && !stalled && sent >= stallAt) {
        stalled = true;
        const ms = fault.stall.ms ?? Infinity;
        const resumed = await new Promise((resolve) => {
          let timer = null;
          const forget = this.#hold((resume) => {
            clearTimeout(timer);
            resolve(resume);
          });
          if (Number.isFinite(ms))
            timer = setTimeout(() => {
              forget();
              resolve(true);
            }, ms);
        });
        if (!resumed) {
          reset(client);
          return 'reset after a stall';
        }
      }
      let end = Math.min(bytes.length, sent + slice);
      if (resetAt !== undefined && resetAt > sent) end = Math.min(end, resetAt);
      if (stallAt !== undefined && !stalled && stallAt > sent) end = Math.min(end, stallAt);
      if (!(await write(client, bytes.subarray(sent, end)))) return 'client gone';
      sent = end;
      if (fault.bandwidth && sent < bytes.length) await sleep(50);
    }
    return 'answered';
  }
}
