// The window at its edges, against the real service behind the fault proxy: a version written by
// a later release (attributes this editor does not declare on nodes and marks it knows) keeps
// them through an edit and a save; a list's start stored as text is drawn and exported from the
// same number; many copies told at once leave the window usable; a spell or a tag whose create is answered with something other
// than the service's record is a failed create, and the next click gets the first one's record
// instead of making a second.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fetchBounded, runBounded } from './bounded.mjs';
import { networkCase, settles } from './networkCase.mjs';
import { serviceSkipReason } from './support.mjs';

const skip = await serviceSkipReason();
const author = { email: 'bords@example.org', username: 'Bords', password: 'Quai-des-Brumes-7' };
let app;
const { proxy, ok, serviceCall, makeBook } = networkCase(author, skip, async (c) => {
  app = c.app;
});

const tid = (id) => `[data-testid="${id}"]`;
const kNotFromService = /ne vient pas du service d'écriture/;

/** A book kept here and on the service whose draft version holds `content`. */
async function bookHolding(title, content) {
  const bookId = await ok('create_book', { data: { title, subTitle: '', summary: '' } });
  const chapterId = await ok('add_chapter', { data: { bookId, title: 'Un', chapterOrder: 1 } });
  await ok('save_chapter_content', { data: { chapterId, version: 2, content, totalWordCount: 1, contentId: '' } });
  await serviceCall('POST', 'book/sync/upload', {}, { book: await ok('upload_book_to_server', { bookId }) });
  return { bookId, chapterId };
}

async function serviceDoc(book) {
  const c = await serviceCall('GET', 'chapter/whole', { bookid: book.bookId, id: book.chapterId, version: 2 });
  const content = c.chapterContent.content;
  return typeof content === 'string' ? JSON.parse(content) : content;
}

async function signedIn(path, ready) {
  await app.navigate(path);
  await app.waitFor('#main-frame[data-connected="true"]', 'the main window signed in', 30000);
  await app.waitFor(ready, ready, 30000);
  await app.inPage(`document.getElementById('pin-setup-later')?.click(); document.getElementById('indent-notice-ok')?.click(); return true;`);
  await app.dismissAlerts();
}

test("a later release's attributes on known nodes and marks survive a letter typed and Ctrl+S", { skip }, async () => {
  const link = { type: 'link', attrs: { href: 'https://exemple.fr/', target: '_blank', rel: 'noopener noreferrer nofollow', class: null, title: null, hreflang: 'fr', toString: 'x', hasOwnProperty: true } };
  const later = (end) => ({
    type: 'doc',
    content: [
      // Named like an object's own members too (a computed key: `__proto__:` would set the prototype).
      { type: 'heading', attrs: { level: 2, textAlign: null, id: 'depart', constructor: 'titre', ['__proto__']: { rang: 1 } }, content: [{ type: 'text', text: 'Le départ' }] },
      {
        type: 'paragraph',
        attrs: { textAlign: null, indent: 2, lineSpacing: 1.5 },
        content: [{ type: 'text', text: 'Le phare', marks: [link] }, { type: 'text', text: end }],
      },
    ],
  });
  const book = await bookHolding('La marge', later(' veillait.'));
  await signedIn(`/book/${book.bookId}/chapter/${book.chapterId}`, '#chapter-editor');
  await app.waitIn(`return document.querySelector('#chapter-editor')?.editor?.getText().includes('veillait.') ? true : null`, 'the stored text', 30000);
  // Editable: no notice that it opens only to be read.
  assert.equal(await app.inPage(`return !!document.getElementById('version-unreadable')`), false);
  // One letter typed at the end with a real key, then the save key.
  await app.inPage(`document.querySelector('#chapter-editor').editor.commands.focus('end'); return true;`);
  const s = app.session;
  const element = await s.find('#chapter-editor');
  const r = await fetchBounded(`${s.base}/session/${s.id}/element/${element}/value`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ text: 's' }),
    signal: AbortSignal.timeout(30000),
  });
  assert.ok(r.ok, await r.text());
  await app.keys('#chapter-editor', '\uE009s\uE009');
  await settles(() => serviceDoc(book), later(' veillait.s'), 'the document on the service, its attributes kept');
  await settles(() => app.storedChapter(book.chapterId, book.bookId, 2), later(' veillait.s'), 'the document on this machine');
});

test('ordered lists whose start is stored as text are drawn and exported from the same number', { skip }, async () => {
  const list = (start, items) => ({ type: 'orderedList', attrs: { start, type: null }, content: items.map((text) => ({ type: 'listItem', content: [{ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text }] }] })) });
  const book = await bookHolding('Les listes', { type: 'doc', content: [list('5', ['cinq', 'six']), list('7abc', ['sept'])] });
  await signedIn(`/book/${book.bookId}/chapter/${book.chapterId}`, '#chapter-editor');
  await app.waitIn(`return document.querySelector('#chapter-editor')?.editor?.getText().includes('sept') ? true : null`, 'the stored text', 30000);
  // The engine numbers a list from its element's start.
  assert.deepEqual(await app.inPage(`return [...document.querySelectorAll('#chapter-editor ol')].map((ol) => ol.start)`), [5, 7]);
  const scratch = mkdtempSync(join(tmpdir(), 'pennox-lists-'));
  try {
    const selections = [{ chapterId: book.chapterId, version: 2 }];
    const read = {
      docx: (file) => runBounded('/usr/bin/python3', ['-c', 'import docx,sys; print("\\n".join(p.text for p in docx.Document(sys.argv[1]).paragraphs))', file], { encoding: 'utf8' }),
      pdf: (file) => runBounded('pdftotext', ['-enc', 'UTF-8', '-layout', file, '-'], { encoding: 'utf8' }),
      epub: (file) => runBounded('/usr/bin/python3', ['-c', `import re,sys,zipfile
z = zipfile.ZipFile(sys.argv[1])
for n in sorted(z.namelist()):
    if n.endswith(".xhtml") and not n.endswith("nav.xhtml"):
        for m in re.finditer(r'<ol( start="(-?[0-9]+)")?>', z.read(n).decode()): print("ol", m.group(2) or "1")`, file], { encoding: 'utf8' }),
    };
    const want = { docx: ['5. cinq', '6. six', '7. sept'], pdf: ['5. cinq', '6. six', '7. sept'], epub: ['ol 5', 'ol 7'] };
    for (const format of ['docx', 'pdf', 'epub']) {
      const file = join(scratch, `book.${format}`);
      writeFileSync(file, Buffer.from(await ok('export_book', { data: { bookId: book.bookId, format, selections } })));
      const out = read[format](file);
      assert.equal(out.status, 0, `${format}: ${out.stderr}`);
      const lines = out.stdout.split('\n').map((l) => l.trim());
      for (const line of want[format]) assert.ok(lines.includes(line), `${format} numbers ${line}: ${JSON.stringify(lines)}`);
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});

/** The book's spells panel, the tool switched on. */
async function spellsOf(title) {
  const bookId = await ok('create_book', { data: { title, subTitle: '', summary: '' } });
  await serviceCall('POST', 'book/sync/upload', {}, { book: await ok('upload_book_to_server', { bookId }) });
  await serviceCall('PATCH', 'book/tool-setting', {}, { bookId, toolName: 'spells', enabled: true });
  await signedIn(`/book/${bookId}`, `#top-bar[data-book-id="${bookId}"] #open-book-settings`);
  await app.click('#open-book-settings');
  await app.click('[role="button"][data-panel="spells"]');
  await app.click(tid('spells-new'));
  return bookId;
}

const keysOf = (route) => proxy.log.filter((r) => `${r.method} ${r.path}` === route).map((r) => r.headers['idempotency-key']);

test('a tag create answered with another shape fails; the next click gets the tag the service made, not a second one', { skip }, async () => {
  const bookId = await spellsOf('Les ombres');
  await app.fill(tid('spell-tags-input'), 'Ombre');
  // The service makes the tag; on the way back its answer is replaced.
  proxy.when('POST spell/tag/add', { forward: true, rewrite: () => ({ status: 'ok' }) }, { times: 1 });
  await app.click(tid('spell-tags-create'));
  const said = await app.alertText('error');
  assert.match(said, kNotFromService);
  assert.doesNotMatch(said, /inconnue|rien n'a été fait/);
  assert.equal(await app.inPage(`return document.querySelectorAll('${tid('spell-tags')} ${tid('tag-chip')}').length`), 0);
  await app.dismissAlerts();
  await app.click(tid('spell-tags-create'));
  await app.waitIn(`return [...document.querySelectorAll('${tid('spell-tags')} ${tid('tag-chip')}')].some((c) => c.innerText.includes('Ombre')) || null`, 'the tag chosen');
  const [first, second] = keysOf('POST spell/tag/add');
  assert.ok(first && first === second, `one create sent twice: ${first} ${second}`);
  const list = await serviceCall('GET', 'spell/list', { bookid: bookId });
  assert.deepEqual(list.tags.map((t) => t.name), ['Ombre']);
});

test("a spell create answered with an id not of the service's form fails; the next click adds the spell the service made", { skip }, async () => {
  const bookId = await spellsOf('Les sorts');
  await app.fill(tid('spell-name'), 'Feu follet');
  proxy.when('POST spell/add', { forward: true, rewrite: (made) => ({ ...made, id: 'pas-un-id/../../x' }) }, { times: 1 });
  await app.click(tid('spell-save'));
  assert.match(await app.alertText('error'), kNotFromService);
  assert.equal(await app.inPage(`return document.querySelector('[data-alert="success"]')?.innerText ?? null`), null);
  await app.dismissAlerts();
  await app.click(tid('spell-save'));
  assert.match(await app.alertText('success'), /Sort ajouté/);
  await app.waitFor(tid('spell-detail'), 'the spell shown');
  const list = await serviceCall('GET', 'spell/list', { bookid: bookId });
  assert.deepEqual(list.spells.map((s) => s.name), ['Feu follet']);
  // It opens from the list as the service's spell.
  await app.click(tid('panel-back'));
  await app.click(tid('spell-row'));
  await app.waitIn(`return document.querySelector('${tid('spell-name-shown')}')?.innerText.includes('Feu follet') || null`, 'the spell opened from the list');
  assert.equal(await app.inPage(`return document.querySelector('[data-alert="error"]')?.innerText ?? null`), null);
});

// What the page's live regions are given inside the notes: each node added in one, or, in a part
// read out whole (a status or an alert, unless it says otherwise), that part's whole text again.
const kHearNotes = `
  window.__heardNotes = [];
  if (window.__hearingNotes) return true;
  window.__hearingNotes = true;
  const live = '[aria-live]:not([aria-live="off"]), [role="status"], [role="alert"]';
  new MutationObserver((records) => {
    for (const r of records)
      for (const node of r.addedNodes) {
        const at = node instanceof Element ? node : node.parentElement;
        if (!at?.closest(live)) continue;
        if (!at.closest('[data-alert="info"]')) {
          // A part that comes with notes in it brings their whole text.
          if (node instanceof Element) for (const note of node.querySelectorAll('[data-alert="info"]')) window.__heardNotes.push(note.textContent);
          continue;
        }
        const whole = at.closest('[aria-atomic], [role="status"], [role="alert"]');
        window.__heardNotes.push((whole && whole.getAttribute('aria-atomic') !== 'false' ? whole : node).textContent);
      }
  }).observe(document.body, { childList: true, subtree: true });
  return true;`;

// Each alert inside the window; the controls of the bars, the toolbar and the editor's text that
// an alert covers (their centre's point reaches the alert).
const kCovered = `
  const alerts = [...document.querySelectorAll('[data-alert]')].map((a) => {
    const r = a.getBoundingClientRect();
    return { kind: a.dataset.alert, inWindow: r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth, height: Math.round(r.height) };
  });
  const controls = [...document.querySelectorAll('#top-bar button, #editor-toolbar button, #right-bar button, #chapter-editor > *')];
  const covered = controls.filter((c) => {
    const r = c.getBoundingClientRect();
    if (r.width === 0 || r.bottom <= 0 || r.top >= innerHeight) return false;
    return !!document.elementFromPoint(r.left + r.width / 2, Math.min(r.top + r.height / 2, innerHeight - 1))?.closest('[data-alert]');
  }).map((c) => c.id || c.getAttribute('aria-label') || c.tagName);
  const lines = [...document.querySelectorAll('[data-alert="info"] [data-alert-lines]')].map((l) => ({ lines: l.children.length, scrolls: l.scrollHeight > l.clientHeight }));
  return { alerts, covered, lines };`;

test('fifty copies told by saves a few at a time: the notes fit the window, name every copy once to the live region, and leave the bars and the editor usable', { skip }, async () => {
  const book = await makeBook('Les copies', 'Le texte.');
  await signedIn(`/book/${book.bookId}/chapter/${book.chapterId}`, '#chapter-editor');
  await app.waitIn(`return document.querySelector('#chapter-editor')?.editor?.getText().includes('Le texte.') ? true : null`, 'the stored text', 30000);
  const cases = [
    { width: 900, height: 600, lang: 'fr', saved: 'Enregistré' },
    { width: 900, height: 600, lang: 'en', saved: 'Saved' },
    { width: 1280, height: 800, lang: 'fr', saved: 'Enregistré' },
    { width: 1280, height: 800, lang: 'en', saved: 'Saved' },
  ];
  for (const [n, c] of cases.entries()) {
    await app.viewport(c);
    await app.useLang(c.lang);
    await app.dismissAlerts();
    await app.inPage(kHearNotes);
    const names = Array.from({ length: 50 }, (_, i) => `Chapitre ${n * 50 + i + 1} — la traversée du col`);
    // Five saves, each answered with ten copies the service says it kept.
    for (let k = 0; k < 5; k++) {
      const told = names.slice(k * 10, k * 10 + 10);
      proxy.when('POST chapter/content', { forward: true, rewrite: (made) => ({ ...made, textConflicts: told.map((name) => ({ kind: 'chapter', name })) }) }, { times: 1 });
      await app.typeAtEnd('x');
      await app.keys('#chapter-editor', '\uE009s\uE009');
      await app.waitIn(`return document.querySelector('#alert-area')?.innerText.includes(${JSON.stringify(told.at(-1))}) || null`, `copies ${k * 10 + 10} told`, 30000);
    }
    await app.waitIn(`return document.querySelector('[data-alert="success"]')?.innerText.includes(${JSON.stringify(c.saved)}) || null`, 'the save’s own alert', 30000);
    const shown = await app.inPage(`return [...document.querySelectorAll('[data-alert="info"]')].map((a) => a.innerText)`);
    assert.equal(shown.length, 3, 'three notes, the third gathering the rest');
    for (const name of names) assert.equal(shown.join('\n').split(name).length, 2, `${name} named once`);
    const look = await app.inPage(kCovered);
    const where = `${c.width}×${c.height} ${c.lang}`;
    for (const a of look.alerts) assert.ok(a.inWindow, `${where}: a ${a.kind} alert ${a.height} px tall inside the window`);
    assert.deepEqual(look.lines.map((l) => l.scrolls), [false, false, true], `${where}: the note that gathers them scrolls`);
    assert.deepEqual(look.covered, [], `${where}: nothing of the bars, the toolbar or the text under an alert`);
    const heard = await app.inPage(`return window.__heardNotes.join('')`);
    const sent = await app.inPage(`return [...document.querySelectorAll('[data-alert="info"]')].map((a) => a.textContent).join('')`);
    assert.equal(heard.length, sent.length, 'the live region given each note once');
    await app.shotThemes(`many-copies-${c.width}-${c.lang}`);
  }
});
