// The assistant, the reference tools and the export in the real window, against the real writing
// service whose model upstream is a scripted chat-completion server on loopback (this file's own).
// Exported files are read back from the download folder the XDG user-dirs file names.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { accessSync, constants, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, createConnection } from 'node:net';
import { createServer as createHttpServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { Session } from './webdriver.mjs';

const { WEBDRIVER_URL, PENNOX_BINARY, PENNOX_SERVICE, E2E_OUT, E2E_APP_ENV } = process.env;
// The port this branch's program is built with (PENNOX_API_BASE); CI builds with 3001.
const kPort = Number(process.env.E2E_SERVICE_PORT ?? /:(\d+)\//.exec(process.env.PENNOX_API_BASE ?? '')?.[1] ?? 3001);
const api = `http://127.0.0.1:${kPort}/`;
const appEnv = JSON.parse(E2E_APP_ENV ?? '{}');

function portTaken(port) {
  return new Promise((resolve) => {
    const socket = createConnection({ host: '127.0.0.1', port }, () => {
      socket.destroy();
      resolve(true);
    });
    socket.on('error', () => resolve(false));
  });
}

let skip = false;
try {
  accessSync(PENNOX_SERVICE, constants.X_OK);
} catch {
  skip = `the writing service ${PENNOX_SERVICE} is not built`;
}
if (!skip && (await portTaken(kPort))) skip = `port ${kPort} is taken`;
if (!skip && !appEnv.HOME) skip = 'the application environment is unknown';
// Not yet run by default: with the merged frame the driver stops answering once the sign-in
// window has handed over (to be settled with the shared e2e support); E2E_ASSISTANT=1 runs it.
if (!skip && process.env.E2E_ASSISTANT !== '1') skip = 'set E2E_ASSISTANT=1 to run it';
if (skip) console.log(`e2e assistant: skipped: ${skip}`);

// ---- the model upstream: streamed answers cut into pieces, a short pause between them ----

const upstreamRequests = [];
const replies = {
  chat: [['Bonjour ', "René, **l'aube** ", 'se lève.'], ['Le phare ', 'reste ', '*allumé*.']],
  refine: ['starting...\n', 'La mer grondait ', 'sous le phare.\n\n', 'Le gardien veillait.'],
};
function answerFor(body) {
  const system = String(body.messages?.[0]?.content ?? '');
  if (/Affine|Refine/.test(system)) return replies.refine;
  const turn = body.messages.filter((m) => m.role === 'user').length - 1;
  return replies.chat[Math.min(turn, replies.chat.length - 1)];
}
const upstream = createHttpServer((req, res) => {
  let raw = '';
  req.on('data', (c) => (raw += c));
  req.on('end', async () => {
    const body = JSON.parse(raw || '{}');
    upstreamRequests.push(body);
    const pieces = answerFor(body);
    if (!body.stream) {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ choices: [{ message: { role: 'assistant', content: pieces.join('') } }] }));
      return;
    }
    res.writeHead(200, { 'content-type': 'text/event-stream' });
    for (const p of pieces) {
      res.write(`data: ${JSON.stringify({ choices: [{ index: 0, delta: { content: p } }] })}\n\n`);
      await new Promise((r) => setTimeout(r, 120));
    }
    res.end('data: [DONE]\n\n');
  });
});

// ---- the writing service ----

const data = mkdtempSync(join(tmpdir(), 'pennox-service-'));
let service = null;

function startService() {
  return new Promise((resolve, reject) => {
    service = spawn(PENNOX_SERVICE, ['--listen', `127.0.0.1:${kPort}`, '--data', data], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error('the service did not start')), 15000);
    service.stdout.on('data', (c) => {
      out += c;
      if (out.includes('listening on')) {
        clearTimeout(timer);
        resolve();
      }
    });
    service.on('exit', (code) => reject(new Error(`the service ended (${code})`)));
  });
}

function stopService() {
  if (!service || service.exitCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    service.on('exit', () => resolve());
    service.kill('SIGTERM');
  });
}

function operator(args, input) {
  const run = spawnSync(PENNOX_SERVICE, ['account', '--data', data, ...args], { input, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout;
}

let token = '';
async function http(method, path, body) {
  const url = new URL(path, api);
  url.searchParams.set('lang', 'fr');
  url.searchParams.set('plateforme', 'linux');
  const response = await fetch(url, {
    method,
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  assert.ok(response.ok, `${method} ${path}: ${response.status} ${text}`);
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

const doc = (...paragraphs) => ({ type: 'doc', content: paragraphs.map((text) => ({ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text }] })) });

// ---- the window ----

/** A WebDriver call bounded in time (a call to a window that is closing may never answer). */
const soon = (promise, what, ms = 5000) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`${what} did not answer`)), ms))]);

let session;
const inPage = (body) => session.execute(body);
const waitIn = (body, what, ms) => session.waitFor(() => inPage(body), what, ms);
const fill = (selector, value) =>
  inPage(`
    const el = document.querySelector(${JSON.stringify(selector)});
    if (!el) throw new Error('no ${selector}');
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, ${JSON.stringify(value)});
    el.dispatchEvent(new Event('input', { bubbles: true }));
    return true;`);
const click = (selector) =>
  waitIn(`const el = document.querySelector(${JSON.stringify(selector)}); if (!el || el.disabled) return null; el.click(); return true;`, `${selector} to be clickable`);
const textOf = (selector) => inPage(`const el = document.querySelector(${JSON.stringify(selector)}); return el ? el.innerText : null;`);

async function shot(name) {
  await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));`);
  writeFileSync(join(E2E_OUT, `${name}.png`), await session.screenshot());
}

/** Both themes of what is on screen. */
async function shots(name) {
  for (const theme of ['dark', 'light']) {
    await inPage(`document.documentElement.dataset.theme = ${JSON.stringify(theme)}; return true;`);
    await shot(`assistant-${name}-${theme}`);
  }
  await inPage(`document.documentElement.dataset.theme = 'dark'; return true;`);
}

async function windowWith(part, what) {
  return session.waitFor(async () => {
    for (const handle of await session.windowHandles()) {
      await session.switchToWindow(handle);
      const url = await session.url().catch(() => '');
      if (url.includes(part)) return handle;
    }
    return null;
  }, what);
}

/** The main window with the frame drawn and no overlay left to close. */
async function frameReady() {
  // The sign-in window closes once the main window has the token: only the main one is asked.
  await session.waitFor(async () => {
    for (const handle of await soon(session.windowHandles(), 'handles')) {
      await soon(session.switchToWindow(handle), 'switch');
      const url = await soon(session.url(), 'url').catch(() => '/login');
      if (process.env.E2E_DEBUG) console.error('window', handle, url);
      if (url.includes('/login')) continue;
      const ready = await soon(inPage(`const f = document.getElementById('main-frame'); return f && f.dataset.connected === 'true'`), 'frame').catch((e) => {
        if (process.env.E2E_DEBUG) console.error(e.message);
        return false;
      });
      if (ready) return true;
    }
    return null;
  }, 'the main window signed in', 30000);
  for (let i = 0; i < 3; i++) {
    const overlay = await inPage(`
      if (document.getElementById('terms-accept')) { document.getElementById('terms-accept').click(); return 'terms'; }
      if (document.getElementById('pin-setup-dialog')) return 'pin';
      return null;`);
    if (overlay === 'pin') {
      await fill('#pin-setup', '1234');
      await fill('#pin-confirm', '1234');
      await click('#pin-setup-submit');
    }
    if (!overlay) break;
    await new Promise((r) => setTimeout(r, 500));
  }
}

// In-app navigation (no reload: the offline switch and the session stay as they are).
const openChapter = async (bookId, chapterId) => {
  await inPage(`history.pushState(null, '', '/book/${bookId}/chapter/${chapterId}'); dispatchEvent(new PopStateEvent('popstate')); return true;`);
  await waitIn(`return document.getElementById('chapter-screen') && document.querySelector('.ProseMirror') ? true : null`, 'the chapter editor', 30000);
};

const downloads = join(appEnv.HOME ?? '/nonexistent', 'Téléchargements');
const author = { email: 'rene@example.org', username: 'René', password: 'Plume-et-encre 9' };
let book, chapter1, chapter2;
let mainHandle;

before(async () => {
  if (skip) return;
  await new Promise((r) => upstream.listen(0, '127.0.0.1', r));
  const keyFile = join(data, 'assistant.key');
  writeFileSync(keyFile, 'test-key\n');
  writeFileSync(
    join(data, 'service.json'),
    JSON.stringify({ assistant: { url: `http://127.0.0.1:${upstream.address().port}/v1/chat/completions`, model: 'scripted', keyFile } }),
  );
  // Downloads go where the user-dirs file says, not to ~/Downloads.
  mkdirSync(appEnv.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(appEnv.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Téléchargements"\n');
  await startService();
  operator(['create', '--email', author.email, '--username', author.username, '--password-stdin'], `${author.password}\n`);
  const login = await http('POST', 'login', { email: author.email, password: author.password });
  token = typeof login === 'string' ? login : login.token;
  book = await http('POST', 'book/add', { title: 'Le Phare', subTitle: '' });
  chapter1 = await http('POST', 'chapter/add', { bookId: book, chapterOrder: 1, title: 'Aube' });
  chapter2 = await http('POST', 'chapter/add', { bookId: book, chapterOrder: 2, title: 'Tempête' });
  await http('POST', 'chapter/content', { chapterId: chapter1, version: 2, content: doc('Brouillon de l’aube.'), totalWordCount: 19, currentTime: 0 });
  await http('POST', 'chapter/content', { chapterId: chapter2, version: 2, content: doc('La tempête approche.'), totalWordCount: 20, currentTime: 0 });

  session = await Session.start(WEBDRIVER_URL, { 'webkitgtk:browserOptions': { binary: PENNOX_BINARY, args: ['--automation'] } });
  // Signed in from the main window with the service's token, as the sign-in window hands it over
  // (the driver keeps its current window while the sign-in window closes).
  const loginHandle = await windowWith('/login', 'the sign-in window');
  mainHandle = (await session.windowHandles()).find((h) => h !== loginHandle);
  await session.switchToWindow(mainHandle);
  await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    __PENNOX__.invoke('set_token', { token: ${JSON.stringify(token)} })
      .then(() => __PENNOX__.window.close('login'))
      .then(() => { done(true); setTimeout(() => location.reload(), 100); }, (e) => done(String(e)));`);
  await new Promise((r) => setTimeout(r, 1500));
  await frameReady();
});

after(async () => {
  await session?.end().catch(() => {});
  await stopService();
  upstream.close();
  rmSync(data, { recursive: true, force: true });
});

test('a chat of two messages streams in and stays one conversation', { skip }, async () => {
  await openChapter(book, chapter1);
  await click('#panel-button-assistant');
  await waitIn(`return document.querySelector('[data-testid="chat"]') ? true : null`, 'the chat');
  await fill('#chat-input', 'Comment commencer ?');
  await click('#chat-send');
  // Streaming: the answer is drawn while it is incomplete, then whole, from Markdown.
  const partial = await waitIn(`const m = document.querySelectorAll('[data-testid="model-message"]'); return m.length === 1 ? m[0].innerText : null;`, 'the first piece');
  assert.ok("Bonjour René, l'aube se lève.".startsWith(partial.trim()), partial);
  await waitIn(`const m = document.querySelector('[data-testid="model-message"]'); return m && /se lève/.test(m.innerText) ? true : null`, 'the whole answer');
  assert.equal(await inPage(`return document.querySelector('[data-testid="model-message"] strong')?.innerText ?? null`), "l'aube");
  await waitIn(`const i = document.getElementById('chat-input'); return i && !i.disabled ? true : null`, 'the input enabled');
  await fill('#chat-input', 'Et la nuit ?');
  await click('#chat-send');
  await waitIn(`const m = document.querySelectorAll('[data-testid="model-message"]'); return m.length === 2 && /allumé/.test(m[1].innerText) ? true : null`, 'the second answer');
  // The second message went to the conversation the first answer named: the model saw the history.
  const second = upstreamRequests.filter((r) => r.stream && !/Affine|Refine/.test(r.messages[0].content)).at(-1);
  assert.deepEqual(
    second.messages.slice(1).map((m) => [m.role, m.content]),
    [
      ['user', 'Comment commencer ?'],
      ['assistant', "Bonjour René, **l'aube** se lève."],
      ['user', 'Et la nuit ?'],
    ],
  );
  await shots('chat');
  await click('[data-testid="assistant-toggle-list"]');
  await waitIn(`const l = document.querySelector('[data-testid="conversation-list"]'); return l && l.querySelectorAll('li').length === 1 ? true : null`, 'one conversation');
  await shots('conversations');
  await click('[data-testid="assistant-view-dictionary"]');
  await shots('smart-dictionary');
});

test('a refinement previews without its start marker and is inserted into the chapter', { skip }, async () => {
  await inPage(`
    const s = document.getElementById('version-selector');
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, '3');
    s.dispatchEvent(new Event('change', { bubbles: true }));
    return true;`);
  await waitIn(`return document.querySelector('[data-testid="refine-form"]') ? true : null`, 'the refine form', 30000);
  await shots('refine-form');
  await click('#refine-go');
  await waitIn(`const b = document.querySelector('[data-testid="text-preview-body"]'); return b && b.dataset.complete === 'true' && /veillait/.test(b.innerText) ? true : null`, 'the refined text');
  const preview = await textOf('[data-testid="text-preview-body"]');
  assert.ok(preview.startsWith('La mer grondait'), preview);
  await shots('refine-preview');
  await click('[data-testid="text-preview-insert"]');
  await waitIn(`const e = document.querySelector('.ProseMirror'); return e && /Le gardien veillait/.test(e.innerText) ? true : null`, 'the inserted text');
  assert.equal(await inPage(`return document.querySelectorAll('.ProseMirror p').length`), 2);
  await click('#tb-save');
  await session.waitFor(async () => {
    const stored = await http('GET', `chapter/content?chapterid=${chapter1}&version=3`);
    return /Le gardien veillait/.test(typeof stored === 'string' ? stored : JSON.stringify(stored));
  }, 'the refined chapter saved');
});

test('the conjugator on "aller" and the synonyms of a French word', { skip }, async () => {
  await click('#panel-button-conjugation');
  await fill('#conjugation-tool-input', 'aller');
  await click('#conjugation-tool-input-go');
  const present = await waitIn(`const s = document.querySelector('[data-testid="tense-indicatifPresent"]'); return s ? s.innerText : null;`, 'the present tense');
  assert.match(present, /vais/);
  assert.match(present, /allons/);
  assert.match(await textOf('[data-testid="tense-indicatifFutur"]'), /irai/);
  await shots('conjugation');
  await click('#panel-button-synonyms');
  await fill('#synonyms-tool-input', 'maison');
  await click('#synonyms-tool-input-go');
  const synonyms = await waitIn(`const s = document.querySelector('[data-testid="synonyms-list"]'); return s ? s.innerText : null;`, 'the synonyms');
  assert.match(synonyms, /demeure|habitation|logis/);
  await shots('synonyms');
  await click('#panel-button-dictionary');
  await shots('dictionary');
  await click('#panel-button-encyclopedia');
  await shots('encyclopedia');
});

async function waitForFile(name) {
  return session.waitFor(() => (existsSync(join(downloads, name)) ? join(downloads, name) : null), `${name} in the download folder`, 20000);
}

test('an export of two chosen versions in each format lands in the download folder', { skip }, async () => {
  await click('#open-book-settings');
  await click('[data-panel="export"]');
  await waitIn(`return document.querySelector('[data-testid="export-version-${chapter1}-2"]') ? true : null`, 'the export chapters');
  // Chapter 1 has a draft and a refinement: it starts with the refinement; choose the draft.
  assert.equal(await inPage(`return document.querySelector('[data-testid="export-version-${chapter1}-3"]').getAttribute('aria-pressed')`), 'true');
  await shots('export');
  for (const format of ['epub', 'pdf', 'docx']) {
    await click(`[data-testid="export-format-${format}"]`);
    if (format === 'epub') await click(`[data-testid="export-version-${chapter1}-2"]`);
    await click('#export-go');
    const file = await waitForFile(`Le Phare.${format}`);
    let text;
    if (format === 'pdf') text = spawnSync('pdftotext', [file, '-'], { encoding: 'utf8' }).stdout;
    if (format === 'docx')
      text = spawnSync('/usr/bin/python3', ['-c', 'import docx,sys; print("\\n".join(p.text for p in docx.Document(sys.argv[1]).paragraphs))', file], { encoding: 'utf8' }).stdout;
    if (format === 'epub') {
      const check = spawnSync('sh', ['-c', 'command -v epubcheck']);
      if (check.status === 0) {
        const run = spawnSync('epubcheck', [file], { encoding: 'utf8' });
        assert.equal(run.status, 0, run.stdout + run.stderr);
      }
      text = spawnSync('unzip', ['-p', file], { encoding: 'utf8' }).stdout;
    }
    assert.match(text, /Brouillon de l.aube/, format);
    assert.match(text, /La tempête approche/, format);
    assert.doesNotMatch(text, /Le gardien veillait/, format);
  }
  // A second export of one format never replaces the first file.
  await click('#export-go');
  await waitForFile('Le Phare (1).docx');
  await click('#settings-close');
});

test('offline the assistant is hidden and a book kept only here still exports', { skip }, async () => {
  await click('#offline-toggle');
  await waitIn(`return document.getElementById('panel-button-assistant') ? null : true`, 'the assistant hidden');
  const local = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    (async () => {
      const bookId = await __PENNOX__.invoke('create_book', { data: { title: 'Carnet', subTitle: 'Île' } });
      const chapterId = await __PENNOX__.invoke('add_chapter', { data: { bookId, title: 'Seul', chapterOrder: 1 } });
      await __PENNOX__.invoke('save_chapter_content', { data: { chapterId, version: 2, content: ${JSON.stringify(doc('Écrit hors ligne.'))}, totalWordCount: 17 } });
      return { bookId, chapterId };
    })().then(done, (e) => done({ error: String(e) }));`);
  assert.ok(!local.error, local.error);
  await openChapter(local.bookId, local.chapterId);
  await waitIn(`return document.getElementById('top-bar-title')?.innerText === 'Carnet' ? true : null`, 'the local book open');
  await waitIn(`return document.getElementById('right-bar') && !document.getElementById('panel-button-assistant') ? true : null`, 'no assistant offline');
  await shots('offline-frame');
  await click('#open-book-settings');
  await click('[data-panel="export"]');
  await click('[data-testid="export-format-pdf"]');
  await click('#export-go');
  const file = await waitForFile('Carnet - Île.pdf');
  assert.match(spawnSync('pdftotext', [file, '-'], { encoding: 'utf8' }).stdout, /Écrit hors ligne/);
  assert.ok(readdirSync(downloads).length >= 5);
});
