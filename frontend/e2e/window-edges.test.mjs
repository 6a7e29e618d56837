// The window at its edges, against the real service behind the fault proxy: a version written by
// a later release (attributes this editor does not declare on nodes and marks it knows) keeps
// them through an edit and a save; a spell or a tag whose create is answered with something other
// than the service's record is a failed create, and the next click gets the first one's record
// instead of making a second.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fetchBounded } from './bounded.mjs';
import { networkCase, settles } from './networkCase.mjs';
import { serviceSkipReason } from './support.mjs';

const skip = await serviceSkipReason();
const author = { email: 'bords@example.org', username: 'Bords', password: 'Quai-des-Brumes-7' };
let app;
const { proxy, ok, serviceCall } = networkCase(author, skip, async (c) => {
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
  const link = { type: 'link', attrs: { href: 'https://exemple.fr/', target: '_blank', rel: 'noopener noreferrer nofollow', class: null, title: null, hreflang: 'fr' } };
  const later = (end) => ({
    type: 'doc',
    content: [
      { type: 'heading', attrs: { level: 2, textAlign: null, id: 'depart' }, content: [{ type: 'text', text: 'Le départ' }] },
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
