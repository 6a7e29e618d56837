// What the tests of the real window share: the writing service on loopback, the application
// session, page helpers and a signed-in author in one call. Each test file starts its own service
// (with its own data folder) and its own application session, and ends both.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { request as httpRequest, createServer as createHttpServer } from 'node:http';
import { createConnection, createServer as createNetServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session, waitForDriver } from './webdriver.mjs';
import { runBounded } from './bounded.mjs';

export const { WEBDRIVER_URL, PENNOX_BINARY, PENNOX_SERVICE, E2E_OUT } = process.env;

// The program's API base is built in (PENNOX_API_BASE, default http://localhost:3001/): the
// service must listen on that port.
export const servicePort = Number(new URL(process.env.PENNOX_API_BASE ?? 'http://localhost:3001/').port || 80);

function portTaken(port) {
  return new Promise((resolve) => {
    const socket = createConnection({ host: '127.0.0.1', port }, () => {
      socket.destroy();
      resolve(true);
    });
    socket.on('error', () => resolve(false));
  });
}

/** Why the tests that need the service cannot run here, or false. */
export async function serviceSkipReason() {
  try {
    accessSync(PENNOX_SERVICE, constants.X_OK);
  } catch {
    return `the writing service ${PENNOX_SERVICE} is not built`;
  }
  if (await portTaken(servicePort)) return `port ${servicePort} is taken`;
  return false;
}

/**
 * The writing service of one test file: its data folder, start, stop, the operator command.
 * `env` is added to the service's environment (its settings).
 */
export class Service {
  constructor({ env = {}, port = servicePort } = {}) {
    this.data = mkdtempSync(join(tmpdir(), 'pennox-service-'));
    this.env = env;
    this.port = port;
    this.process = null;
  }

  // The port may be held for a moment by the previous file's service: a few bounded retries.
  async start() {
    for (let attempt = 1; ; attempt++) {
      try {
        return await this.#startOnce();
      } catch (e) {
        if (attempt >= 60) throw e;
        await new Promise((r) => setTimeout(r, 1000));
      }
    }
  }

  #startOnce() {
    return new Promise((resolve, reject) => {
      const child = spawn(PENNOX_SERVICE, ['--listen', `127.0.0.1:${this.port}`, '--data', this.data], {
        stdio: ['ignore', 'pipe', 'pipe'],
        env: { ...process.env, ...this.env },
      });
      this.process = child;
      // What it prints on both streams, as an operator reads it in its log; its errors still show.
      this.log = '';
      child.stderr.on('data', (c) => {
        this.log += c;
        process.stderr.write(c);
      });
      let out = '';
      // A sanitizer build on a loaded machine can take long to start; one that never says so is
      // ended, or the next attempt would meet it on the port.
      const timer = setTimeout(() => {
        child.kill('SIGKILL');
        reject(new Error('the service did not start'));
      }, 60000);
      child.stdout.on('data', (c) => {
        out += c;
        this.log += c;
        if (out.includes('listening on')) {
          clearTimeout(timer);
          resolve();
        }
      });
      child.on('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`the service ended (${code})`));
      });
    });
  }

  stop(signal = 'SIGTERM') {
    const child = this.process;
    if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
    return new Promise((resolve) => {
      // Bounded: a service that does not end within 10 s is killed.
      const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
      child.on('exit', () => {
        clearTimeout(timer);
        resolve();
      });
      child.kill(signal);
    });
  }

  /** `ostrane-service account ...` on this service's data; answers its standard output. */
  operator(args, input) {
    const run = runBounded(PENNOX_SERVICE, ['account', '--data', this.data, ...args], { input, encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    return run.stdout;
  }

  createAccount({ email, username, password }) {
    this.operator(['create', '--email', email, '--username', username, '--password-stdin'], `${password}\n`);
  }

  /**
   * The six-digit code of the newest mail to `email`, read from the file the service's log names
   * for it; waited for (bounded) until `count` mails to it are named, since the mail queue writes
   * them after the answer that asked for them.
   */
  async codeFromLog(email, count = 1) {
    const prefix = `mail: written to the outbox for ${email}: `;
    const files = () => this.log.split('\n').filter((l) => l.startsWith(prefix)).map((l) => l.slice(prefix.length));
    for (let i = 0; i < 200 && files().length < count; i++) await new Promise((r) => setTimeout(r, 50));
    const file = files().at(-1);
    assert.ok(file, `the service's log names no mail to ${email}`);
    const mail = readFileSync(file, 'utf8');
    return /\b(\d{6})\b/.exec(mail.slice(mail.indexOf('\r\n\r\n')))?.[1];
  }

  async remove() {
    await this.stop();
    rmSync(this.data, { recursive: true, force: true });
  }
}

/**
 * A call of the writing service on this run's port as the holder of `token` (none when empty), in
 * French; answers its JSON (null for an empty body). A failed status fails the test.
 */
export async function serviceApi(token, method, path, body) {
  const url = new URL(path, `http://127.0.0.1:${servicePort}/`);
  url.searchParams.set('lang', 'fr');
  url.searchParams.set('plateforme', 'linux');
  const r = await fetch(url, { method, headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) }, body: body && JSON.stringify(body) });
  const text = await r.text();
  assert.ok(r.ok, `${method} ${path}: ${r.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

/**
 * A proxy on the window's service port in front of a service listening elsewhere: it passes every
 * request on, except those `rule` picks, which it holds for a while ({ delayMs }) or never answers
 * ('drop'). `rule` receives { method, path } (the path without its query).
 */
export class ServiceProxy {
  constructor(targetPort, port = servicePort) {
    this.targetPort = targetPort;
    this.port = port;
    this.rule = () => null;
    this.held = new Set();
    this.server = null;
    // The latest requests passed on, each with how it ended (kept for a failure's message).
    this.requests = [];
  }

  /** The latest requests, oldest first: "HH:MM:SS.mmm METHOD path -> status". */
  recent() {
    return this.requests.map((r) => `${r.at} ${r.method} ${r.path} -> ${r.status}`);
  }

  start() {
    this.server = createHttpServer((req, res) => {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        const path = new URL(req.url, 'http://proxy').pathname.replace(/^\//, '');
        const what = this.rule({ method: req.method, path });
        const entry = { at: new Date().toISOString().slice(11, 23), method: req.method, path, status: what === 'drop' ? 'held' : '…' };
        this.requests.push(entry);
        if (this.requests.length > 80) this.requests.shift();
        if (what === 'drop') {
          this.held.add(res);
          res.on('close', () => this.held.delete(res));
          return;
        }
        const forward = () => {
          const out = httpRequest({ host: '127.0.0.1', port: this.targetPort, method: req.method, path: req.url, headers: req.headers }, (answer) => {
            entry.status = answer.statusCode;
            res.writeHead(answer.statusCode, answer.statusMessage, answer.headers);
            answer.pipe(res);
          });
          out.on('error', () => {
            entry.status = 'failed';
            res.destroy();
          });
          out.end(Buffer.concat(chunks));
        };
        if (what?.delayMs) setTimeout(forward, what.delayMs);
        else forward();
      });
    });
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.port, '127.0.0.1', resolve);
    });
  }

  /** Lets go of the requests held without an answer (their connections fail). */
  releaseDropped() {
    for (const res of this.held) res.destroy();
    this.held.clear();
  }

  stop() {
    this.releaseDropped();
    return new Promise((resolve) => {
      if (!this.server) return resolve();
      this.server.close(() => resolve());
      this.server.closeAllConnections();
    });
  }
}

// Asks the X window whose role is ROLE to close, as a window manager's close button does
// (WM_DELETE_WINDOW); answers how many windows were asked.
const kCloseWindowScript = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]
x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int), ('display', ctypes.c_void_p),
                ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong), ('format', ctypes.c_int), ('l', ctypes.c_long * 5), ('pad', ctypes.c_long * 12)]
d = x.XOpenDisplay(None)
if not d: sys.exit('no display')
role_atom = x.XInternAtom(d, b'WM_WINDOW_ROLE', 0)
protocols = x.XInternAtom(d, b'WM_PROTOCOLS', 0)
delete = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)
def role(w):
    t, f, n, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x.XGetWindowProperty(d, w, role_atom, 0, 64, 0, 0, ctypes.byref(t), ctypes.byref(f), ctypes.byref(n), ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
        return None
    return ctypes.string_at(data.value, n.value).decode()
def walk(w):
    r, p, kids, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    x.XQueryTree(d, w, ctypes.byref(r), ctypes.byref(p), ctypes.byref(kids), ctypes.byref(n))
    for i in range(n.value):
        yield kids[i]
        yield from walk(kids[i])
asked = 0
for w in walk(x.XDefaultRootWindow(d)):
    if role(w) == sys.argv[1]:
        e = ClientMessage(type=33, window=w, message_type=protocols, format=32)
        e.l[0] = delete
        x.XSendEvent(d, w, 0, 0, ctypes.byref(e))
        asked += 1
x.XFlush(d)
print(asked)
`;

/** Presses the close button of the application's window labelled `label` (its X window role). */
export function pressCloseButton(label = 'main') {
  const env = { ...process.env, ...JSON.parse(process.env.E2E_APP_ENV ?? '{}') };
  const run = runBounded('python3', ['-c', kCloseWindowScript, label], { encoding: 'utf8', env, timeout: 10000 });
  assert.equal(run.status, 0, run.stderr);
  assert.ok(Number(run.stdout.trim()) >= 1, `no window with the role ${label}`);
}

/** The application window driven through WebDriver, with the page helpers every test uses. */
export class App {
  /** `driver`: another computer's driver (`secondComputer`); by default this file's. */
  static async start(driver = WEBDRIVER_URL) {
    const app = new App();
    app.session = await Session.start(driver, {
      'webkitgtk:browserOptions': { binary: PENNOX_BINARY, args: ['--automation'] },
    });
    return app;
  }

  async end() {
    await this.session?.end().catch(() => {});
    this.session = null;
  }

  async restart() {
    const before = programIn();
    await this.end();
    // The next session starts only once the driver has reaped the program it ran: a session asked
    // for while the driver had not yet seen a program that was killed or closed itself end was seen
    // to never start one (the request waited out its bound, and the file lost its session).
    if (before) await processGone(before);
    this.mainHandle = null;
    this.current = null;
    this.session = (await App.start()).session;
  }

  inPage(body, args = []) {
    return this.session.execute(body, args);
  }

  /** Runs `body` with `done` as the callback it must call; answers what it passes. */
  inPageAsync(body, args = []) {
    return this.session.executeAsync(`const done = arguments[arguments.length - 1];\n${body}`, args);
  }

  async waitIn(body, what, ms) {
    try {
      return await this.session.waitFor(() => this.inPage(body), what, ms);
    } catch (e) {
      // Where the window was and what it showed: a timeout alone says nothing of why.
      const where = await this.inPage(`return location.pathname + ' | ' + (document.body?.innerText ?? '').slice(0, 300).replace(/\\s+/g, ' ')`).catch(() => '?');
      const name = `failed-${what.replace(/[^\w-]+/g, '-').slice(0, 60)}`;
      await this.shot(name).catch(() => {});
      e.message += ` (window at ${where}; picture ${name}.png)`;
      throw e;
    }
  }

  /** Waits until the window's driver has nothing under way and nothing left to move. */
  settled(what, ms = 30000) {
    return this.waitIn(
      `const s = window.__pennoxSync;
       if (!s || s.busy()) return null;
       const { books } = s.lists();
       return books.toSyncToServer.length + books.toSyncFromServer.length === 0 ? true : null;`,
      what,
      ms,
    );
  }

  /** Waits for an element; answers true. */
  waitFor(selector, what = selector, ms) {
    return this.waitIn(`return document.querySelector(${JSON.stringify(selector)}) ? true : null`, what, ms);
  }

  waitGone(selector, what = `${selector} to go`, ms) {
    return this.waitIn(`return document.querySelector(${JSON.stringify(selector)}) ? null : true`, what, ms);
  }

  /**
   * Sets an input's or textarea's value the way React hears it (the native input event). Right after
   * a panel mounts, React was seen to handle the event by putting the field's old value back without
   * calling its handler, so a text field is set again until it no longer holds what it held (a
   * select may rightly go back: some run an action and return to their first option).
   */
  fill(selector, value) {
    return this.waitIn(
      `const el = document.querySelector(${JSON.stringify(selector)});
       if (!el) return null;
       const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype
         : el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
       const before = el.value;
       Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, ${JSON.stringify(value)});
       const select = el instanceof HTMLSelectElement;
       el.dispatchEvent(new Event(select ? 'change' : 'input', { bubbles: true }));
       return !select && el.value === before && before !== ${JSON.stringify(value)} ? null : true;`,
      `${selector} to fill`,
    );
  }

  /** Real key events to the element `selector` names (focused first). */
  async keys(selector, text) {
    return this.session.sendKeys(await this.session.find(selector), text);
  }

  /** A chapter opened by its address, as the window links to it, the first-run notices put away. */
  async openChapter(bookId, chapterId) {
    await this.navigate(`/book/${bookId}/chapter/${chapterId}`);
    await this.waitFor('#chapter-editor', 'the chapter editor', 30000);
    await this.inPage(`document.getElementById('pin-setup-later')?.click(); document.getElementById('indent-notice-ok')?.click(); return true;`);
  }

  /** Real key events at the end of the open chapter's text. */
  async typeAtEnd(text) {
    await this.inPage(`document.querySelector('#chapter-editor').editor.commands.focus('end'); return true;`);
    return this.keys('#chapter-editor', text);
  }

  click(selector) {
    return this.waitIn(
      `const el = document.querySelector(${JSON.stringify(selector)});
       if (!el || el.disabled) return null; el.click(); return true;`,
      `${selector} to be clickable`,
    );
  }

  text(selector) {
    return this.inPage(`return document.querySelector(${JSON.stringify(selector)})?.innerText ?? null`);
  }

  alertText(kind = 'error') {
    return this.waitIn(
      `const a = document.querySelector('[data-alert="${kind}"]'); return a ? a.innerText : null;`,
      `an ${kind} alert`,
    );
  }

  dismissAlerts() {
    return this.inPage(`document.querySelectorAll('[data-alert] button').forEach((b) => b.click()); return true;`);
  }

  /** Runs a back-end command from the page, exactly as the front end calls it. */
  invoke(cmd, args = {}) {
    return this.inPageAsync(
      `window.__PENNOX__.invoke(arguments[0], arguments[1]).then((ok) => done({ ok }), (err) => done({ err: String(err) }));`,
      [cmd, args],
    );
  }

  /** A chapter version's document as this computer stores it; null when none is stored. */
  async storedChapter(id, bookId, version) {
    const answer = await this.invoke('get_whole_chapter', { data: { id, bookId, version } });
    assert.ok(!('err' in answer), `get_whole_chapter: ${answer.err}`);
    const content = answer.ok.chapterContent.content;
    return content ? JSON.parse(content) : null;
  }

  /** Makes a window current (the driver is asked only when it changes). */
  async switchTo(handle) {
    if (this.current === handle) return;
    await this.session.switchToWindow(handle);
    this.current = handle;
  }

  /** Makes current the first window whose address satisfies `test`; answers its handle. */
  findWindow(test, what) {
    return this.session.waitFor(async () => {
      for (const handle of await this.session.windowHandles()) {
        await this.switchTo(handle);
        const url = await this.session.url().catch(() => '');
        if (url && test(url)) return handle;
      }
      return null;
    }, what);
  }

  /** Switches to the window whose address holds `part`; answers its handle. */
  windowWith(part, what = `the window at ${part}`) {
    return this.findWindow((url) => url.includes(part), what);
  }

  /** The main window's address, resolved against a path ("/book/1"). */
  async at(path) {
    await this.mainWindow();
    return new URL(path, await this.session.url()).href;
  }

  async navigate(path) {
    await this.session.navigate(await this.at(path));
  }

  /**
   * A PNG of the current window in E2E_OUT, taken once the fonts are in and a frame is drawn.
   * Best-effort: WebKit sometimes draws no frame for a window it counts as hidden and never answers
   * the snapshot; the picture is then missing (and said so), and the test goes on, since what it
   * asserts is read from the page.
   */
  async shot(name) {
    try {
      await this.inPageAsync(
        `const timer = setTimeout(() => done(false), 2000);
         document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => { clearTimeout(timer); done(true); })));`,
      );
      writeFileSync(join(E2E_OUT, `${name}.png`), await this.session.screenshot());
    } catch (e) {
      console.log(`# picture ${name}.png not taken: ${e.message}`);
    }
  }

  /**
   * A picture of the current window in each theme (`{name}-dark.png`, `{name}-light.png`), the
   * theme set on the page alone (nothing stored); the page's own theme is put back after.
   */
  async shotThemes(name) {
    const was = await this.inPage(`return document.documentElement.getAttribute('data-theme')`);
    for (const theme of ['dark', 'light']) {
      await this.inPage(`document.documentElement.setAttribute('data-theme', arguments[0]); return true;`, [theme]);
      await this.shot(`${name}-${theme}`);
    }
    await this.inPage(`document.documentElement.setAttribute('data-theme', arguments[0] ?? 'dark'); return true;`, [was]);
  }

  /**
   * Where each selector's element is drawn: its rectangle, whether it lies inside the window, and
   * whether the point at its centre reaches it (nothing is drawn over it there).
   */
  layout(selectors) {
    return this.inPage(
      `return arguments[0].map((selector) => {
         const el = document.querySelector(selector);
         if (!el) return { selector, found: false };
         const r = el.getBoundingClientRect();
         const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
         return {
           selector, found: true,
           rect: { left: r.left, top: r.top, right: r.right, bottom: r.bottom },
           inWindow: r.width > 0 && r.height > 0 && r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth,
           reachable: !!hit && (hit === el || el.contains(hit)),
         };
       });`,
      [selectors],
    );
  }

  /** Sizes the window so that the page's viewport is `width` × `height` (the frame's borders added). */
  async viewport({ width, height }) {
    for (let i = 0; i < 3; i++) {
      const inner = await this.inPage(`return [innerWidth, innerHeight]`);
      if (inner[0] === width && inner[1] === height) return true;
      const outer = await this.inPage(`return [outerWidth, outerHeight]`);
      await this.session.setWindowRect({ width: width + (outer[0] - inner[0]), height: height + (outer[1] - inner[1]) }).catch(() => {});
      await new Promise((r) => setTimeout(r, 300));
    }
    const inner = await this.inPage(`return [innerWidth, innerHeight]`);
    assert.deepEqual(inner, [width, height], 'the window takes the size asked');
    return true;
  }

  /** Puts the interface in `lang` through its switch; answers once the texts have followed. */
  async useLang(lang) {
    const state = () => this.inPage(`return [document.getElementById('lang-switch').innerText, document.getElementById('theme-switch').title]`);
    const [shown, title] = await state();
    if ((lang === 'fr') === (shown === 'EN')) return;
    await this.click('#lang-switch');
    // The switch flips at once; the translated tooltip beside it, once the table is switched.
    await this.session.waitFor(async () => {
      const [now, nowTitle] = await state();
      return now !== shown && nowTitle !== title ? true : null;
    }, `the ${lang} texts`);
  }

  /** Puts the main window in `theme` through the theme switch (which also stores it). */
  async useTheme(theme) {
    const current = await this.inPage(`return document.documentElement.getAttribute('data-theme')`);
    if (current !== theme) await this.click('#theme-switch');
    await this.waitIn(`return document.documentElement.getAttribute('data-theme') === ${JSON.stringify(theme)} || null`, `the ${theme} theme`);
  }

  /** Makes the main window current; its handle is found once, by address. */
  async mainWindow() {
    if (!this.mainHandle) {
      this.mainHandle = await this.findWindow(
        (url) => !url.startsWith('about:') && !new URL(url).pathname.startsWith('/login'),
        'the main window',
      );
    }
    await this.switchTo(this.mainHandle);
    return this.mainHandle;
  }

  async signIn(email, password) {
    await this.windowWith('/login', 'the sign-in window');
    await this.waitFor('#login-form', 'the sign-in form');
    await this.fill('#login-email', email);
    await this.fill('#login-password', password);
    await this.click('#login-submit');
  }

  /** The main window signed in as the author named: answers its welcome text. */
  async mainSignedIn(name, ms = 30000) {
    await this.mainWindow();
    return this.session.waitFor(async () => {
      const text = await this.inPage(`
        const f = document.getElementById('main-frame');
        if (!f || f.dataset.connected !== 'true') return null;
        // A session restored on a book's page has no library, so no welcome line.
        if (location.pathname.startsWith('/book/')) return f.dataset.user ?? 'signed in';
        return document.getElementById('welcome')?.innerText ?? null;`);
      return text && (text.includes(name) || text === 'signed in') ? text : null;
    }, 'the main window signed in', ms);
  }

  /**
   * Past the first sign-in's dialogs: accepts the terms when they are asked, closes the PIN
   * set-up when it is offered (or sets `pin` when given), and leaves the main window in front.
   */
  async pastFirstDialogs({ pin } = {}) {
    await this.mainWindow();
    const which = await this.waitIn(
      `if (document.getElementById('terms-dialog')) return 'terms';
       if (document.getElementById('pin-setup-dialog')) return 'pin';
       const f = document.getElementById('main-frame');
       // Terms still to accept: their dialog is on its way (the frame is drawn before it).
       return f && f.dataset.connected === 'true' && f.dataset.terms !== 'pending' ? 'none' : null;`,
      'the first dialogs',
    );
    if (which === 'terms') {
      await this.click('#terms-accept');
      await this.waitGone('#terms-dialog');
    }
    const pinDialog = await this.session
      .waitFor(() => this.inPage(`return document.getElementById('pin-setup-dialog') ? true : null`), 'the PIN set-up', 5000)
      .catch(() => false);
    if (pinDialog) {
      if (pin) {
        await this.fill('#pin-setup', pin);
        await this.fill('#pin-confirm', pin);
        await this.click('#pin-setup-submit');
      } else {
        await this.inPage(
          `const d = document.getElementById('pin-setup-dialog');
           d.querySelector('#pin-setup-later').click(); return true;`,
        );
      }
      await this.waitGone('#pin-setup-dialog');
    }
  }
}

/** The text of each top-level block of a chapter document, in order. */
/**
 * One chapter switch as the author makes it, for `inPageAsync` with the chapter's id and heading: a
 * click on the chapter's entry in the list, until the editor shows its heading, editable, with its
 * entry marked, and the next frame is drawn; answers the milliseconds it took. Like the plain page's
 * (`kPlainPageMount`), the clock waits for two frames from the moment the text is in the page: the
 * page is looked at as it changes, not at intervals, which would let the frame that draws the text go
 * by unseen and count the one after it.
 */
export const kChapterSwitch = `
  const [id, heading] = arguments;
  const shown = () => {
    const page = document.querySelector('#chapter-editor');
    const item = document.querySelector('[data-testid="chapter-item"][aria-current="true"]');
    return Boolean(page?.editor && page.contentEditable === 'true' && page.firstElementChild?.textContent === heading && item?.dataset.chapterId === id);
  };
  const t0 = performance.now();
  const watch = new MutationObserver(() => {
    if (!shown()) return;
    watch.disconnect();
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
  });
  watch.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['aria-current', 'contenteditable'] });
  document.querySelector('[data-testid="chapter-item"][data-chapter-id="' + id + '"] button').click();`;

/**
 * The baseline of a chapter switch, for `inPageAsync` with a heading and the paragraphs' texts: the
 * page the last mount left is dropped, the same heading and paragraphs go into a plain editable
 * page over the window, until the next frame is drawn; answers the milliseconds it took. The page
 * stays for keys, and takes them as the editor does.
 */
export const kPlainPageMount = `
  const [heading, paragraphs] = arguments;
  document.querySelector('#plain-page')?.remove();
  const t0 = performance.now();
  const page = document.createElement('div');
  page.id = 'plain-page';
  page.contentEditable = 'true';
  page.className = 'chapter-page';
  page.style.cssText = 'position:fixed;inset:0;overflow:auto;white-space:pre-wrap;background:inherit;z-index:100';
  const h = document.createElement('h1');
  h.textContent = heading;
  page.appendChild(h);
  for (const text of paragraphs) {
    const p = document.createElement('p');
    p.textContent = text;
    page.appendChild(p);
  }
  // The page puts typed text in itself, as the editor does: the engine's own edits would each keep
  // an undo step, and with it the page, for the window's life.
  page.addEventListener('beforeinput', (e) => {
    const selection = getSelection();
    if (!selection.rangeCount) return;
    const range = selection.getRangeAt(0);
    if (e.inputType === 'insertText' && e.data) {
      e.preventDefault();
      range.deleteContents();
      if (range.startContainer.nodeType === Node.TEXT_NODE) {
        const at = range.startOffset;
        range.startContainer.insertData(at, e.data);
        selection.collapse(range.startContainer, at + e.data.length);
      } else {
        const text = document.createTextNode(e.data);
        range.insertNode(text);
        selection.collapse(text, text.length);
      }
    } else if (e.inputType === 'insertParagraph') {
      e.preventDefault();
      const block = range.startContainer.nodeType === Node.TEXT_NODE ? range.startContainer.parentNode : range.startContainer;
      const p = document.createElement('p');
      p.appendChild(document.createElement('br'));
      (block === page ? page.lastChild : block).after(p);
      selection.collapse(p, 0);
    }
  });
  document.body.appendChild(page);
  requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));`;

export const blockTexts = (doc) => (doc?.content ?? []).map((block) => (block.content ?? []).map((n) => n.text ?? '').join(''));

// The program the driver started in this home (other developers' programs may be running).
/** Waits (bounded) until `pid` is gone and reaped; a zombie is still its parent's to see. */
export async function processGone(pid, ms = 20000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    let state;
    try {
      state = readFileSync(`/proc/${pid}/stat`, 'latin1');
    } catch {
      return true;
    }
    // A pid taken again by another program is gone too.
    if (!state.startsWith(`${pid} (`)) return true;
    await new Promise((r) => setTimeout(r, 50));
  }
  return false;
}

export function programIn(home = JSON.parse(process.env.E2E_APP_ENV ?? '{}').HOME) {
  const exe = realpathSync(PENNOX_BINARY);
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`) !== exe) continue;
      if (readFileSync(`/proc/${name}/environ`, 'latin1').split('\0').includes(`HOME=${home}`)) return Number(name);
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
}

/** A 40,000-word chapter: its 400 paragraphs of 100 words, and its document. */
export function fortyThousandWords() {
  const words = 'le vent porte au loin les voix de ceux qui attendent encore la fin de la nuit'.split(' ');
  const paragraphs = [];
  for (let p = 0; p < 400; p++) paragraphs.push(Array.from({ length: 100 }, (_, i) => words[(p * 7 + i) % words.length]).join(' '));
  const doc = { type: 'doc', content: paragraphs.map((text) => ({ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text }] })) };
  return { paragraphs, doc };
}

/** Runs `run` with a second core kept busy by a process that only spins. */
export async function withBusyCore(run) {
  const spinner = spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' });
  try {
    return await run();
  } finally {
    spinner.kill('SIGKILL');
  }
}

/** Whether two rectangles of `layout` share any area. */
export function overlap(a, b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

/**
 * An account on `service`, the application started, signed in and past the first dialogs:
 * answers the App (the main window in front).
 */
export async function signedInAuthor(service, author, options = {}) {
  service.createAccount(author);
  const app = await App.start();
  await app.signIn(author.email, author.password);
  await app.mainSignedIn(author.username);
  await app.pastFirstDialogs(options);
  return app;
}

/** The process `pid` and all it started, children first found through /proc. */
export function processTree(pid) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {
      // gone
    }
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

/** Whether process `p` is one of the engine's web processes (throws when it is gone). */
export const isWebProcess = (p) => readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProc');

/**
 * The proportional and private sets (kB) of the program `pid` with its web processes, and the web
 * process's own proportional split: its malloc heap ([heap]), its anonymous writable mappings (the
 * JavaScript heap, WebKit's allocator, malloc's other arenas) and the rest, to tell what the page
 * keeps from what the engine does; and the private set of the program's own process (the shell and
 * the back end, with the engine's side of the window and of its messages). Neither of those two
 * is the program's alone: a library page counts in the proportional set divided by the processes
 * of the machine that map it (other WebKit programs too), and in the private set once no other one
 * does, so both move when such a program starts or ends. The anonymous memory (`anon`, and the
 * program process's own `ui.anon`) is what the processes themselves allocated: heaps, the
 * JavaScript heap, the engine's allocator.
 */
export function programPss(pid) {
  const total = { pss: 0, private: 0, anon: 0, ui: { private: 0, anon: 0 }, web: { heap: 0, anon: 0, other: 0 } };
  const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0);
  for (const p of processTree(pid)) {
    let smaps;
    let web;
    try {
      web = isWebProcess(p);
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      total.pss += field(rollup, 'Pss');
      const own = field(rollup, 'Private_Clean') + field(rollup, 'Private_Dirty');
      total.private += own;
      const anon = field(rollup, 'Anonymous');
      total.anon += anon;
      if (p === pid) Object.assign(total.ui, { private: own, anon });
      if (web) smaps = readFileSync(`/proc/${p}/smaps`, 'utf8');
    } catch {
      continue; // gone
    }
    if (!smaps) continue;
    let kind = 'other';
    for (const line of smaps.split('\n')) {
      const head = /^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+\s*(.*)$/.exec(line);
      if (head) kind = head[2] === '[heap]' ? 'heap' : head[2] === '' && head[1].startsWith('rw') ? 'anon' : 'other';
      else if (line.startsWith('Pss:')) total.web[kind] += Number(line.split(/\s+/)[1]);
    }
  }
  return total;
}

/**
 * A second computer of the same writer beside this file's window: a WebKitWebDriver of its own on
 * the same display, inside a credential store of its own (its own session bus), with its own home,
 * data, configuration, cache and runtime folders. Answers { driver, end() }: `App.start(driver)`
 * starts its window.
 */
export async function secondComputer() {
  const scratch = mkdtempSync(join(tmpdir(), 'pennox-e2e-second-'));
  const runtime = join(scratch, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  const port = await new Promise((resolvePort, reject) => {
    const server = createNetServer();
    server.listen(0, '127.0.0.1', () => {
      const { port: free } = server.address();
      server.close(() => resolvePort(free));
    });
    server.on('error', reject);
  });
  const env = {
    ...process.env,
    ...JSON.parse(process.env.E2E_APP_ENV ?? '{}'),
    HOME: scratch,
    XDG_DATA_HOME: join(scratch, 'data'),
    XDG_CONFIG_HOME: join(scratch, 'config'),
    XDG_CACHE_HOME: join(scratch, 'cache'),
    XDG_RUNTIME_DIR: runtime,
  };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const keyring = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'scripts', 'with-test-keyring');
  const child = spawn(keyring, ['WebKitWebDriver', `--port=${port}`], { env, stdio: 'ignore', detached: true });
  const driver = `http://127.0.0.1:${port}`;
  await waitForDriver(driver);
  return {
    driver,
    home: scratch,
    async end() {
      if (child.exitCode === null && child.signalCode === null) {
        const gone = new Promise((r) => child.once('exit', r));
        try {
          process.kill(-child.pid, 'SIGTERM');
        } catch {
          // already gone
        }
        await Promise.race([gone, new Promise((r) => setTimeout(r, 10000))]);
      }
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}
