// The assistant, the reference tools and the export in the real window, against the real writing
// service whose model upstream is a scripted chat-completion server on loopback (this file's own).
// Exported files are read back from the download folder the XDG user-dirs file names.
import assert from 'node:assert/strict';
import { appendFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { join } from 'node:path';
import { after, afterEach, before, test } from 'node:test';
import { App, E2E_OUT, Service, serviceSkipReason, servicePort } from './support.mjs';
import { fetchBounded, runBounded } from './bounded.mjs';

const api = `http://127.0.0.1:${servicePort}/`;
const appEnv = JSON.parse(process.env.E2E_APP_ENV ?? '{}');

let skip = await serviceSkipReason();
if (!skip && !appEnv.HOME) skip = 'the application environment is unknown';
if (skip) console.log(`e2e assistant: skipped: ${skip}`);

// ---- the model upstream: streamed answers cut into pieces, a short pause between them ----

const upstreamRequests = [];
// How many of the next refinements the upstream breaks off after two pieces, with an error event.
let refinementsToBreak = 0;
// The chat answer to this question waits after its first piece until the test lets it go.
let held = null;
function holdAnswer(question) {
  let release;
  const gate = new Promise((r) => (release = r));
  held = { question, gate };
  return () => {
    held = null;
    release();
  };
}
const replies = {
  chat: [
    ['Bonjour ', "René, **l'aube** ", 'se lève.'],
    ['Le phare ', 'reste ', '*allumé*.'],
    ['| Personnage | Rôle |\n|---|---|\n', '| Élise | gardienne |\n\n', '- [x] relire\n- [ ] couper\n'],
    [
      'Voir [le phare](https://example.org/phare), ',
      '[écrire](mailto:rene@example.org?subject=Salut&attach=/etc/passwd), [piège](javascript:alert(1)), ',
      '[fichier](file:///etc/passwd), [appli](ostranepennox://callback?code=1) et [livre](/book/zzz).',
    ],
  ],
  refine: ['starting...\n', 'La mer grondait ', 'sous le phare.\n\n', 'Le gardien veillait.'],
  story: ['Le vent tomba ', 'sur la lande.\n\n', 'Au matin, ', 'le gardien ralluma la lampe.'],
  title: ['"Le Gardien du phare"'],
};
function answerFor(body) {
  const system = String(body.messages?.[0]?.content ?? '');
  if (/Affine|Refine/.test(system)) return replies.refine;
  if (/titre court|short title/.test(system)) return replies.title;
  if (/nouvelle complète|complete short story/.test(system)) return replies.story;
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
    const breaks = pieces === replies.refine && refinementsToBreak > 0;
    if (breaks) refinementsToBreak--;
    const holds = held && body.messages.at(-1)?.content === held.question;
    for (const [i, p] of (breaks ? pieces.slice(0, 2) : pieces).entries()) {
      res.write(`data: ${JSON.stringify({ choices: [{ index: 0, delta: { content: p } }] })}\n\n`);
      if (holds && i === 0) await held.gate;
      await new Promise((r) => setTimeout(r, 120));
    }
    res.end(breaks ? 'data: {"error":{"message":"overloaded"}}\n\n' : 'data: [DONE]\n\n');
  });
});

// ---- the writing service ----

const service = new Service();

let token = '';
async function http(method, path, body) {
  const url = new URL(path, api);
  url.searchParams.set('lang', 'fr');
  url.searchParams.set('plateforme', 'linux');
  const response = await fetchBounded(url, {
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

let app;
const inPage = (body) => app.inPage(body);
const waitIn = (body, what, ms) => app.waitIn(body, what, ms);
const fill = (selector, value) => app.fill(selector, value);
const click = (selector) => app.click(selector);
const textOf = (selector) => app.text(selector);

/** Both themes of what is on screen. */
async function shots(name) {
  for (const theme of ['dark', 'light']) {
    await inPage(`document.documentElement.dataset.theme = ${JSON.stringify(theme)}; return true;`);
    await app.shot(`assistant-${name}-${theme}`);
  }
  await inPage(`document.documentElement.dataset.theme = 'dark'; return true;`);
}

// In-app navigation (no reload: the offline switch and the session stay as they are).
const openChapter = async (bookId, chapterId) => {
  await inPage(`history.pushState(null, '', '/book/${bookId}/chapter/${chapterId}'); dispatchEvent(new PopStateEvent('popstate')); return true;`);
  await waitIn(`return document.getElementById('chapter-screen') && document.getElementById('chapter-editor') ? true : null`, 'the chapter editor', 30000);
};

const downloads = join(appEnv.HOME ?? '/nonexistent', 'Téléchargements');
// The system's handler of web and mail addresses, as the window's program finds it: a script that
// notes each address it is handed.
const opened = join(appEnv.HOME ?? '/nonexistent', 'opened.txt');
function installAddressHandler() {
  const script = join(appEnv.HOME, 'open-address.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  const applications = join(appEnv.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  const schemes = ['http', 'https', 'mailto'].map((s) => `x-scheme-handler/${s}`);
  writeFileSync(
    join(applications, 'pennox-test-opener.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test opener\nExec=${script} %u\nNoDisplay=true\nMimeType=${schemes.join(';')};\n`,
  );
  writeFileSync(join(appEnv.XDG_CONFIG_HOME, 'mimeapps.list'), `[Default Applications]\n${schemes.map((s) => `${s}=pennox-test-opener.desktop`).join('\n')}\n`);
}
const author = { email: 'rene@example.org', username: 'René', password: 'Plume-et-encre 9' };
let book, chapter1, chapter2;

before(async () => {
  if (skip) return;
  await new Promise((r) => upstream.listen(0, '127.0.0.1', r));
  const keyFile = join(service.data, 'assistant.key');
  writeFileSync(keyFile, 'test-key\n');
  writeFileSync(
    join(service.data, 'service.json'),
    JSON.stringify({ assistant: { url: `http://127.0.0.1:${upstream.address().port}/v1/chat/completions`, model: 'scripted', keyFile } }),
  );
  // Downloads go where the user-dirs file says, not to ~/Downloads.
  mkdirSync(appEnv.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(appEnv.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Téléchargements"\n');
  installAddressHandler();
  await service.start();
  service.createAccount(author);
  const login = await http('POST', 'login', { email: author.email, password: author.password });
  token = typeof login === 'string' ? login : login.token;
  book = await http('POST', 'book/add', { title: 'Le Phare', subTitle: '' });
  chapter1 = await http('POST', 'chapter/add', { bookId: book, chapterOrder: 1, title: 'Aube' });
  chapter2 = await http('POST', 'chapter/add', { bookId: book, chapterOrder: 2, title: 'Tempête' });
  await http('POST', 'chapter/content', { chapterId: chapter1, version: 2, content: doc('Brouillon de l’aube.'), totalWordCount: 19, currentTime: 0 });
  await http('POST', 'chapter/content', { chapterId: chapter2, version: 2, content: doc('La tempête approche.'), totalWordCount: 20, currentTime: 0 });

  app = await App.start();
  await app.signIn(author.email, author.password);
  await app.mainSignedIn(author.username);
  await app.pastFirstDialogs();
});

// What the window showed when a test failed.
afterEach(async (t) => {
  if (app && !t.passed) await app.shot(`assistant-failed-${t.name.split(' ').slice(0, 3).join('-')}`).catch(() => {});
});

after(async () => {
  await app?.end();
  await service.remove();
  upstream.close();
});

test('a chat of two messages streams in and stays one conversation', { skip }, async () => {
  await openChapter(book, chapter1);
  await click('#panel-button-assistant');
  await waitIn(`return document.querySelector('[data-testid="chat"]') ? true : null`, 'the chat');
  // This engine draws no first-line indent, and says so: beside the open assistant, the notice
  // covers none of the chapter's text and nothing covers it.
  await waitIn(`return document.querySelector('#indent-notice') && document.querySelector('#chapter-editor p') ? true : null`, 'the indent notice');
  const cover = await inPage(`
    const notice = document.getElementById('indent-notice').getBoundingClientRect();
    const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    const lines = [...document.querySelectorAll('#chapter-editor p')].map((p) => p.getBoundingClientRect());
    const centre = (r) => document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    const panel = document.querySelector('[data-testid="chat"]').getBoundingClientRect();
    return {
      overText: lines.filter((l) => meets(notice, l)).length,
      textShown: lines.every((l) => document.getElementById('chapter-editor').contains(centre(l))),
      noticeShown: document.getElementById('indent-notice').contains(centre(notice)),
      overPanel: meets(notice, panel),
      inWindow: notice.left >= 0 && notice.right <= innerWidth && notice.bottom <= innerHeight,
    };`);
  assert.deepEqual(cover, { overText: 0, textShown: true, noticeShown: true, overPanel: false, inWindow: true });
  await shots('indent-notice');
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
  // A table and a task list are drawn as such: cells apart, with borders; boxes that show.
  await fill('#chat-input', 'Qui fait quoi ?');
  await click('#chat-send');
  await waitIn(`const m = document.querySelectorAll('[data-testid="model-message"]'); return m.length === 3 && m[2].querySelectorAll('input[type="checkbox"]').length === 2 ? true : null`, 'the third answer');
  const drawn = await inPage(`
    const answer = document.querySelectorAll('[data-testid="model-message"]')[2];
    const [a, b] = [...answer.querySelectorAll('th')];
    const style = getComputedStyle(a);
    const box = answer.querySelector('input[type="checkbox"]').getBoundingClientRect();
    const bubble = answer.closest('li').getBoundingClientRect();
    const table = answer.querySelector('table').getBoundingClientRect();
    return {
      cells: answer.querySelectorAll('td').length,
      bordered: parseFloat(style.borderTopWidth) >= 1 && parseFloat(style.borderLeftWidth) >= 1,
      padded: parseFloat(style.paddingLeft) > 0,
      apart: b.getBoundingClientRect().left >= a.getBoundingClientRect().right,
      textApart: a.innerText.trim() === 'Personnage' && !/PersonnageRôle/.test(answer.innerText),
      checked: [...answer.querySelectorAll('input[type="checkbox"]')].map((c) => c.checked),
      boxShown: box.width > 4 && box.height > 4,
      inBubble: table.left >= bubble.left && table.right <= bubble.right + 0.5,
    };`);
  assert.deepEqual(drawn, { cells: 2, bordered: true, padded: true, apart: true, textApart: true, checked: [true, false], boxShown: true, inBubble: true });
  await shots('chat');
  await click('[data-testid="assistant-toggle-list"]');
  await waitIn(`const l = document.querySelector('[data-testid="conversation-list"]'); return l && l.querySelectorAll('li').length === 1 ? true : null`, 'one conversation');
  await shots('conversations');
  await click('[data-testid="assistant-view-dictionary"]');
  await shots('smart-dictionary');
});

// The renderer blanks a script's, a file's or another program's address; followed in the window,
// an empty or relative address would load the page again and drop what the writer has not saved.
test('a link in an answer never moves the window; the web and mail ones go to the system, filtered', { skip }, async () => {
  await click('[data-testid="assistant-view-chat"]');
  // The chat view comes back as it was left: the conversation list or the conversation.
  const shown = await waitIn(
    `return document.querySelector('[data-testid="conversation-list"]') ? 'list' : document.getElementById('chat-input') ? 'chat' : null`,
    'the chat view',
  );
  if (shown === 'list') await click('[data-testid="assistant-toggle-list"]');
  await fill('#chat-input', 'Des liens ?');
  await click('#chat-send');
  await waitIn(`const m = document.querySelectorAll('[data-testid="model-message"]'); return m.length === 4 && /livre\\.$/.test(m[3].innerText.trim()) ? true : null`, 'the answer with links');
  const drawn = await inPage(`
    const answer = document.querySelectorAll('[data-testid="model-message"]')[3];
    return {
      links: [...answer.querySelectorAll('a')].map((a) => [a.innerText, a.getAttribute('href')]),
      text: [...answer.querySelectorAll('[data-testid="answer-link-text"]')].map((s) => s.innerText),
    };`);
  assert.deepEqual(drawn, {
    links: [
      ['le phare', 'https://example.org/phare'],
      ['écrire', 'mailto:rene@example.org?subject=Salut&attach=/etc/passwd'],
    ],
    text: ['piège', 'fichier', 'appli', 'livre'],
  });
  await shots('chat-links');
  const where = await inPage(`window.__beforeLinks = document.getElementById('chapter-editor'); return location.pathname;`);
  // Real clicks, each on one link or on the text a link was drawn as.
  const targets = await inPage(`
    const answer = document.querySelectorAll('[data-testid="model-message"]')[3];
    [...answer.querySelectorAll('a, [data-testid="answer-link-text"]')].forEach((e, i) => { e.dataset.linkProbe = String(i); });
    return answer.querySelectorAll('[data-link-probe]').length;`);
  assert.equal(targets, 6);
  for (let i = 0; i < targets; i++) {
    const element = await app.session.find(`[data-link-probe="${i}"]`);
    await fetchBounded(`${app.session.base}/session/${app.session.id}/element/${element}/click`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{}',
      signal: AbortSignal.timeout(30000),
    });
    await new Promise((r) => setTimeout(r, 300));
    const after = await inPage(`return { same: window.__beforeLinks === document.getElementById('chapter-editor') && !!window.__beforeLinks, path: location.pathname };`);
    assert.deepEqual(after, { same: true, path: where }, `after the click on link ${i}`);
  }
  // The mail program gets the subject, never a file to attach.
  const handed = await app.session.waitFor(
    () => (existsSync(opened) && readFileSync(opened, 'utf8').trim().split('\n').length >= 2 ? readFileSync(opened, 'utf8').trim().split('\n') : null),
    'the addresses handed to the system',
    20000,
  );
  assert.deepEqual(handed.sort(), ['https://example.org/phare', 'mailto:rene@example.org?subject=Salut']);
});

test('a refinement previews without its start marker and is inserted into the chapter', { skip }, async () => {
  await inPage(`
    const s = document.getElementById('version-selector');
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, '3');
    s.dispatchEvent(new Event('change', { bubbles: true }));
    return true;`);
  await waitIn(`return document.querySelector('[data-testid="refine-form"]') ? true : null`, 'the refine form', 30000);
  await shots('refine-form');
  // Broken off upstream: the text so far stays readable, said incomplete, and is not offered.
  refinementsToBreak = 1;
  await click('#refine-go');
  await waitIn(`return document.querySelector('[data-testid="text-preview-refresh"]') && document.querySelector('[data-testid="generation-incomplete"]') ? true : null`, 'the cut-off refinement');
  const cut = await inPage(`
    const body = document.querySelector('[data-testid="text-preview-body"]');
    return { text: body.innerText.trim(), complete: body.dataset.complete, insert: document.querySelector('[data-testid="text-preview-insert"]').disabled };`);
  assert.deepEqual(cut, { text: 'La mer grondait', complete: 'false', insert: true });
  assert.equal((await app.alertText('error')).trim(), "Le brouillon n'a pas pu être retravaillé.");
  await shots('refine-cut-off');
  await click('[data-testid="text-preview-refresh"]');
  await waitIn(`const b = document.querySelector('[data-testid="text-preview-body"]'); return b && b.dataset.complete === 'true' && /veillait/.test(b.innerText) ? true : null`, 'the refined text');
  const preview = await textOf('[data-testid="text-preview-body"]');
  assert.ok(preview.startsWith('La mer grondait'), preview);
  await shots('refine-preview');
  await click('[data-testid="text-preview-insert"]');
  await waitIn(`const e = document.getElementById('chapter-editor'); return e && /Le gardien veillait/.test(e.textContent) ? true : null`, 'the inserted text');
  assert.equal(await inPage(`return document.querySelectorAll('#chapter-editor p').length`), 2);
  await click('#tb-save');
  await app.session.waitFor(async () => {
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
  // A pronominal verb, typed with the typographic apostrophe.
  await fill('#conjugation-tool-input', 's’asseoir');
  await click('#conjugation-tool-input-go');
  const reflexive = await waitIn(`const s = document.querySelector('[data-testid="tense-indicatifPresent"]'); return s && /assi/.test(s.innerText) ? s.innerText : null;`, 'the pronominal present');
  assert.match(reflexive, /je m'assieds/);
  assert.match(reflexive, /nous nous asseyons/);
  await shots('conjugation');
  await click('#panel-button-synonyms');
  await fill('#synonyms-tool-input', 'maison');
  await click('#synonyms-tool-input-go');
  const synonyms = await waitIn(`const s = document.querySelector('[data-testid="synonyms-list"]'); return s ? s.innerText : null;`, 'the synonyms');
  assert.match(synonyms, /demeure|habitation|logis/);
  await shots('synonyms');
  await click('#panel-button-dictionary');
  // No French definitions here: the tool says so rather than showing a bare word.
  await fill('#dictionary-tool-input', 'maison');
  await click('#dictionary-tool-input-go');
  const none = await waitIn(`return document.querySelector('[data-testid="dictionary-tool-no-definition"]')?.innerText ?? null`, 'the missing definition said');
  assert.equal(none.trim(), "Aucune définition de ce mot n'est disponible sur ce service.");
  await shots('dictionary');
  await click('#panel-button-encyclopedia');
  await shots('encyclopedia');
});

async function waitForFile(name) {
  return app.session.waitFor(() => (existsSync(join(downloads, name)) ? join(downloads, name) : null), `${name} in the download folder`, 20000);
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
    if (format === 'pdf') text = runBounded('pdftotext', [file, '-'], { encoding: 'utf8' }).stdout;
    if (format === 'docx')
      text = runBounded('/usr/bin/python3', ['-c', 'import docx,sys; print("\\n".join(p.text for p in docx.Document(sys.argv[1]).paragraphs))', file], { encoding: 'utf8' }).stdout;
    if (format === 'epub') {
      // Debian's epubcheck is a jar: run through java, where both are there.
      if (existsSync('/usr/bin/epubcheck') && existsSync('/usr/bin/java')) {
        const run = runBounded('/usr/bin/java', ['-jar', '/usr/bin/epubcheck', file], { encoding: 'utf8' });
        assert.equal(run.status, 0, run.stdout + run.stderr);
      }
      text = runBounded('unzip', ['-p', file], { encoding: 'utf8' }).stdout;
    }
    assert.match(text, /Brouillon de l.aube/, format);
    assert.match(text, /La tempête approche/, format);
    assert.doesNotMatch(text, /Le gardien veillait/, format);
  }
  // A second export of one format never replaces the first file, and says where it went.
  await click('#export-go');
  await waitForFile('Le Phare (1).docx');
  await waitForAlert('success', 'Exporté dans Téléchargements sous « Le Phare (1).docx ».');
  await shots('export-saved');
  await click('#settings-close');
});

/** Waits for an alert of that kind with that text; answers every alert shown then. */
async function waitForAlert(kind, text) {
  return waitIn(
    `const all = [...document.querySelectorAll('[data-alert]')].map((a) => a.dataset.alert + ': ' + a.innerText.trim());
     return all.includes(${JSON.stringify(`${kind}: ${text}`)}) ? all : null`,
    `the ${kind} "${text}"`,
    20000,
  );
}

// A download folder on a scratch file system of 1 MB, filled up: the export cannot be written.
function fullFolder() {
  const dir = join(appEnv.HOME, 'Plein');
  mkdirSync(dir, { recursive: true });
  const mounted = runBounded('mount', ['-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', dir], { encoding: 'utf8' });
  if (mounted.status !== 0) return { dir: null, why: `no scratch file system: ${(mounted.stderr || String(mounted.error)).trim()}` };
  for (const size of [65536, 4096, 1])
    for (;;) {
      try {
        appendFileSync(join(dir, 'filler'), Buffer.alloc(size));
      } catch {
        break;
      }
    }
  return { dir };
}

test('an export into a full download folder says it could not be saved and never that it was', { skip }, async (t) => {
  const full = fullFolder();
  if (!full.dir) return t.skip(full.why);
  const userDirs = join(appEnv.XDG_CONFIG_HOME, 'user-dirs.dirs');
  const kept = readFileSync(userDirs, 'utf8');
  try {
    writeFileSync(userDirs, 'XDG_DOWNLOAD_DIR="$HOME/Plein"\n');
    await click('#open-book-settings');
    await click('[data-panel="export"]');
    await click('[data-testid="export-format-docx"]');
    // What earlier exports said is gone first: no success may show from here on.
    await app.waitGone('[data-alert]', 'the earlier alerts gone');
    await click('#export-go');
    const shown = await waitForAlert('error', "L'export n'a pas pu être enregistré dans le dossier Téléchargements.");
    assert.deepEqual(shown.filter((a) => a.startsWith('success')), []);
    assert.deepEqual(readdirSync(full.dir), ['filler']);
    await shots('export-failed');
    await click('#settings-close');
  } finally {
    writeFileSync(userDirs, kept);
    runBounded('umount', [full.dir]);
    rmSync(full.dir, { recursive: true, force: true });
  }
});

test('a short story generated from the library is named, shown in paragraphs and saved', { skip }, async () => {
  await click('#go-home');
  // The first visit home offers the home tour: closed here (a click beside it), it stays due.
  const tour = () => inPage(`return document.getElementById('guided-tour-home-basic') ? true : null`);
  if (await app.session.waitFor(tour, 'the home tour', 5000).catch(() => false)) {
    await click('[data-testid="tour-mask"]');
    await app.waitGone('#guided-tour-home-basic', 'the home tour closed');
  }
  await click('#add-work');
  await click('#add-work-generateShortStory');
  await waitIn(`return document.querySelector('[data-testid="short-story-generator"]') ? true : null`, 'the generator');
  await fill('[data-testid="story-language"]', '3');
  await shots('short-story-form');
  await click('[data-testid="story-generate"]');
  // The title comes in the closing event, after the whole story.
  const shown = await waitIn(
    `const r = document.querySelector('[data-testid="story-result"]');
     return r && r.querySelector('h3')?.innerText === 'Le Gardien du phare' && !document.querySelector('[data-testid="story-stop"]')
       ? [...r.querySelectorAll('p.mb-2')].map((p) => p.innerText) : null`,
    'the story and its title',
  );
  assert.deepEqual(shown, ['Le vent tomba sur la lande.', 'Au matin, le gardien ralluma la lampe.']);
  const request = upstreamRequests.find((b) => /nouvelle complète/.test(String(b.messages?.[0]?.content)));
  // The choices reach the model as their labels, never as bare numbers.
  assert.match(request.messages[1].content, /(^|\n)Langue : Français Québécois\n/);
  assert.doesNotMatch(request.messages[1].content, /\(choix\)|: \d+\n/);
  await shots('short-story-result');
  await click('[data-testid="story-save"]');
  await app.waitGone('[data-testid="short-story-generator"]', 'the generator closed');
  const stored = runBounded(
    '/usr/bin/python3',
    ['-c', `import glob,sqlite3,sys,json
rows=[r for f in glob.glob(sys.argv[1]+'/*.db') for r in sqlite3.connect(f).execute('select title, word_count, content from short_stories')]
print(json.dumps(rows))`, join(service.data, 'assistant')],
    { encoding: 'utf8' },
  );
  const rows = JSON.parse(stored.stdout || '[]');
  assert.equal(rows.length, 1, stored.stderr);
  assert.equal(rows[0][0], 'Le Gardien du phare');
  assert.equal(rows[0][1], 13);
  assert.equal(JSON.parse(rows[0][2]).content.length, 2);
});

test('a running answer and the question typed meanwhile outlive a look at the list, another chapter and a closed panel', { skip }, async () => {
  const lande = await http('POST', 'book/add', { title: 'La Lande', subTitle: '' });
  const first = await http('POST', 'chapter/add', { bookId: lande, chapterOrder: 1, title: 'Brume' });
  const second = await http('POST', 'chapter/add', { bookId: lande, chapterOrder: 2, title: 'Vent' });
  await openChapter(lande, first);
  await click('#panel-button-assistant');
  await waitIn(`return document.getElementById('chat-input') ? true : null`, 'the chat');
  const release = holdAnswer('Comment commencer ?');
  try {
    await fill('#chat-input', 'Comment commencer ?');
    await click('#chat-send');
    await waitIn(`const m = document.querySelector('[data-testid="model-message"]'); return m && /Bonjour/.test(m.innerText) ? true : null`, 'the first piece');
    await waitIn(`const i = document.getElementById('chat-input'); return i && !i.disabled ? true : null`, 'the input enabled');
    await fill('#chat-input', 'Et la nuit ?');
    // What the chat shows while the answer runs, wherever the writer looked meanwhile.
    const running = () =>
      waitIn(
        `const m = [...document.querySelectorAll('[data-testid="chat-messages"] li')].map((li) => li.dataset.role + ': ' + li.innerText.split('\\n')[0].trim());
         const input = document.getElementById('chat-input');
         return input ? { messages: m, typed: input.value, sendable: !document.getElementById('chat-send').disabled } : null`,
        'the chat back',
      );
    const want = { messages: ['user: Comment commencer ?', 'model: Bonjour'], typed: 'Et la nuit ?', sendable: false };
    assert.deepEqual(await running(), want, 'as sent');
    await click('[data-testid="assistant-toggle-list"]');
    await waitIn(`return document.querySelector('[data-testid="conversation-list"] li') ? true : null`, 'the list');
    await click('[data-testid="assistant-toggle-list"]');
    assert.deepEqual(await running(), want, 'after a look at the list');
    // The running conversation chosen from the list is the same chat, not its stored copy.
    await click('[data-testid="assistant-toggle-list"]');
    await click('[data-testid="conversation-list"] li button');
    assert.deepEqual(await running(), want, 'chosen from the list');
    await openChapter(lande, second);
    assert.deepEqual(await running(), want, 'in another chapter');
    await click('#panel-button-assistant');
    await app.waitGone('#right-panel', 'the panel closed');
    await click('#panel-button-assistant');
    assert.deepEqual(await running(), want, 'after the panel closed and opened');
  } finally {
    release();
  }
  await waitIn(`const s = document.getElementById('chat-send'); return s && !s.disabled && /se lève/.test(document.querySelector('[data-testid="model-message"]').innerText) ? true : null`, 'the whole answer');
  assert.equal(await inPage(`return document.getElementById('chat-input').value`), 'Et la nuit ?');
  await shots('chat-kept');
  await click('#chat-send');
  await waitIn(
    `const m = document.querySelectorAll('[data-testid="model-message"]'); return m.length === 2 && /allumé/.test(m[1].innerText) && !document.getElementById('chat-send').disabled ? true : null`,
    'the second answer',
  );
  // The second message went after the first answer, to the model and in the stored conversation.
  assert.deepEqual(
    upstreamRequests
      .at(-1)
      .messages.slice(1)
      .map((m) => m.content),
    ['Comment commencer ?', "Bonjour René, **l'aube** se lève.", 'Et la nuit ?'],
  );
  const list = await http('GET', `lumora/conversations?id=${lande}`);
  assert.equal(list.length, 1);
  const stored = await http('GET', `lumora/conversation?id=${list[0].id}`);
  assert.deepEqual(
    stored.messages.map((m) => m.type),
    ['user', 'model', 'user', 'model'],
  );
  // A new conversation starts empty; the one left is there to choose again, read from the service.
  await click('[data-testid="assistant-toggle-list"]');
  await click('[data-testid="conversation-new"]');
  await waitIn(`return document.getElementById('chat-input') && !document.querySelector('[data-testid="chat-messages"] li') ? true : null`, 'a new chat');
  await click('[data-testid="assistant-toggle-list"]');
  await click('[data-testid="conversation-list"] li button');
  await waitIn(`return document.querySelectorAll('[data-testid="chat-messages"] li').length === 4 ? true : null`, 'the conversation chosen again');
});

test('offline the assistant and the reference tools are hidden and a book kept only here still exports', { skip }, async () => {
  await click('#offline-toggle');
  await waitIn(`return document.getElementById('panel-button-assistant') ? null : true`, 'the assistant hidden');
  const local = await app.inPageAsync(`
    (async () => {
      const bookId = await __PENNOX__.invoke('create_book', { data: { title: 'Carnet', subTitle: 'Île' } });
      const chapterId = await __PENNOX__.invoke('add_chapter', { data: { bookId, title: 'Seul', chapterOrder: 1 } });
      await __PENNOX__.invoke('save_chapter_content', { data: { chapterId, version: 2, content: ${JSON.stringify(doc('Écrit hors ligne.'))}, totalWordCount: 17 } });
      return { bookId, chapterId };
    })().then(done, (e) => done({ error: String(e) }));`);
  assert.ok(!local.error, local.error);
  await openChapter(local.bookId, local.chapterId);
  await waitIn(`return document.getElementById('top-bar-title')?.innerText === 'Carnet' ? true : null`, 'the local book open');
  await waitIn(`return document.getElementById('right-bar') && !document.getElementById('open-about') ? true : null`, 'the local book\'s right bar');
  // What the service answers is gone with it; the book's own tools stay.
  const serviceOnly = ['assistant', 'dictionary', 'synonyms', 'conjugation', 'encyclopedia'];
  assert.deepEqual(await inPage(`return ${JSON.stringify(serviceOnly)}.filter((id) => document.getElementById('panel-button-' + id))`), []);
  await shots('offline-frame');
  await click('#open-book-settings');
  await click('[data-panel="export"]');
  await click('[data-testid="export-format-pdf"]');
  await click('#export-go');
  const file = await waitForFile('Carnet - Île.pdf');
  assert.match(runBounded('pdftotext', [file, '-'], { encoding: 'utf8' }).stdout, /Écrit hors ligne/);
  assert.ok(readdirSync(downloads).length >= 5);
});
