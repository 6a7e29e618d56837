// Only the writing service's own answer counts, in the real window behind a fault proxy on its
// service port: a captive portal's page answering a sign-in, a save, a chapter's creation or the
// start's check of the author; a gateway's page; answers of the wrong shape; a stored version the
// editor cannot open. Each time nothing is taken as done that the service did not do, the writer
// reads a sentence of the interface, and once the network is whole the text is on the service
// and on this machine.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { press } from './keys.mjs';
import { gateway, portal } from './faultproxy.mjs';
import { networkCase, plain, settles } from './networkCase.mjs';
import { serviceSkipReason } from './support.mjs';

const skip = await serviceSkipReason();
const author = { email: 'reseau@example.org', username: 'Reseau', password: 'Gare-du-Nord-42' };
let app;
const { ctx, proxy, behind, ok, serviceCall, makeBook, localText, serviceText } = networkCase(author, skip, async (c) => {
  app = c.app;
});

const js = (v) => JSON.stringify(v);
const kNotFromService = /ne vient pas du service d'écriture/;

const draftText = async (book, version = 2) => {
  const d = await ok('get_chapter_draft', { data: { chapterId: book.chapterId, version } });
  return typeof d === 'string' && d !== '' ? plain(JSON.parse(d)) : null;
};

async function home() {
  await app.navigate('/');
  await app.waitFor('#main-frame[data-connected="true"]', 'the main window signed in', 30000);
}

async function openChapter(book) {
  await app.openChapter(book.bookId, book.chapterId);
  await app.waitFor('#main-frame[data-connected="true"]', 'the main window signed in', 30000);
  await app.dismissAlerts();
}

const typeAtEnd = (text) => app.typeAtEnd(text);
const pressSave = () => app.keys('#chapter-editor', '\uE009s\uE009');
const editorText = () => app.inPage(`return document.querySelector('#chapter-editor')?.editor?.getText() ?? null`);


test('a save answered by a portal is not taken as stored: the draft stays, nothing is recorded as exchanged, and the text reaches both sides', { skip }, async () => {
  const book = await makeBook('Le quai', 'Le train part.');
  await home();
  await openChapter(book);
  await typeAtEnd(' Une phrase du quai.');
  const want = 'Le train part. Une phrase du quai.';
  proxy.when('POST chapter/content', { respond: portal() });
  await pressSave();
  const said = await app.alertText('error');
  assert.match(said, kNotFromService);
  assert.match(said, /gardé sur cet ordinateur/);
  assert.equal(await app.inPage(`return document.querySelector('[data-alert="success"]')?.innerText ?? null`), null);
  await app.waitFor('#editor-not-saved', 'the editor saying it is not saved');
  assert.equal(await draftText(book), want);
  // Nothing reached the service, and this machine did not record the text as exchanged.
  assert.equal(await serviceText(book), 'Le train part.');
  await app.shotThemes('network-answers-portal-save');
  // The network whole again: a fresh page (its refresh) keeps the text, and a save stores it on both sides.
  proxy.clear();
  await openChapter(book);
  await app.waitIn(`return document.querySelector('#chapter-editor')?.editor?.getText() === ${js(want)} ? true : null`, 'the typed text back after the refresh', 30000);
  await pressSave();
  await settles(() => serviceText(book), want, 'the text on the service');
  await settles(() => localText(book), want, 'the text on this machine');
  assert.equal(await draftText(book), null);
});

test("a gateway's page or a damaged answer reads as a sentence of the window's language", { skip }, async () => {
  const book = await makeBook('La passerelle', 'Avant.');
  await home();
  await openChapter(book);
  for (const fault of [{ respond: gateway() }, { flip: 0 }]) {
    await typeAtEnd(' x');
    proxy.clear();
    proxy.when('POST chapter/content', fault);
    await pressSave();
    const said = await app.alertText('error');
    assert.doesNotMatch(said, /Bad Gateway|nginx|did not match|JSON|Unexpected|SyntaxError/, said);
    assert.match(said, /service d'écriture/);
    await app.dismissAlerts();
  }
  // Nothing was lost: once the service answers again, what waited is stored.
  proxy.clear();
  await settles(() => serviceText(book), 'Avant. x x', 'the text on the service');
});

test('a chapter added while a portal answers is not created anywhere, and the writer is told', { skip }, async () => {
  const book = await makeBook('Le buffet', 'Un café.');
  await home();
  await openChapter(book);
  proxy.when('POST chapter/add', { respond: portal() });
  await app.fill('#new-chapter-title', 'Deuxième');
  await app.click('#add-chapter');
  const said = await app.alertText('error');
  assert.match(said, kNotFromService);
  // Still on the book, and no chapter of a page's id anywhere.
  assert.match(await app.inPage('return location.pathname'), new RegExp(`^/book/${book.bookId}`));
  const local = await ok('get_chapters', { bookId: book.bookId });
  assert.ok(!JSON.stringify(local).includes('DOCTYPE'), JSON.stringify(local));
  const remote = await serviceCall('GET', 'book/chapters', { id: book.bookId });
  assert.deepEqual(remote.map((c) => c.title), ['Un']);
  // The network whole: the same click creates it once, on both sides.
  proxy.clear();
  await app.dismissAlerts();
  await app.click('#add-chapter');
  await settles(async () => (await serviceCall('GET', 'book/chapters', { id: book.bookId })).map((c) => c.title).sort(), ['Deuxième', 'Un'], 'the chapter on the service');
});

test('a version the editor cannot open is shown to be read and never saved over', { skip }, async () => {
  const later = {
    type: 'doc',
    content: [
      { type: 'paragraph', content: [{ type: 'text', text: 'Le phare ' }, { type: 'text', text: 'veillait.', marks: [{ type: 'highlight' }] }] },
      { type: 'sceneBreak' },
    ],
  };
  const book = await makeBook('Le phare', 'x', { both: false });
  await ok('save_chapter_content', { data: { chapterId: book.chapterId, version: 2, content: later, totalWordCount: 18, contentId: '' } });
  await home();
  await openChapter(book);
  await app.waitFor('#version-unreadable', 'the message that the version cannot be edited here');
  assert.equal(await editorText(), 'Le phare veillait.');
  // The toolbar says at once that nothing here can be changed: every button that writes is off
  // (and dimmed), the ones that only show stay; the message is in full view, not dimmed.
  const toolbar = await app.inPage(`
    const buttons = [...document.querySelectorAll('#editor-toolbar button')];
    const box = document.getElementById('version-unreadable').getBoundingClientRect();
    const at = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return {
      off: buttons.filter((b) => b.disabled).map((b) => b.id),
      on: buttons.filter((b) => !b.disabled).map((b) => b.id),
      dimmed: buttons.filter((b) => b.disabled).every((b) => Number(getComputedStyle(b).opacity) < 0.5),
      message: document.getElementById('version-unreadable').contains(at) && getComputedStyle(document.getElementById('version-unreadable')).opacity === '1',
    };`);
  assert.deepEqual(toolbar.on.filter((id) => !['tb-preferences', 'tb-companion', 'tb-corrector', 'tb-indent-notice'].includes(id)), [], JSON.stringify(toolbar));
  for (const id of ['tb-bold', 'tb-h1', 'tb-save']) assert.ok(toolbar.off.includes(id), JSON.stringify(toolbar));
  assert.ok(toolbar.dimmed && toolbar.message, JSON.stringify(toolbar));
  await app.shotThemes('network-answers-unreadable-version');
  // Going back from the first button still usable with the keyboard passes no button that is off.
  await app.inPage(`document.getElementById('tb-preferences').focus(); return true;`);
  const passed = [];
  for (let i = 0; i < 4; i++) {
    await press(app.session, '\uE008+\uE004');
    passed.push(await app.inPage(`return document.activeElement?.id || document.activeElement?.tagName || null`));
  }
  assert.ok(!passed.some((id) => toolbar.off.includes(id)), JSON.stringify(passed));
  // Keys to the page, as a writer would type them: nothing changes, nothing is saved.
  await app.inPage(`document.querySelector('#chapter-editor').focus(); return true;`);
  await press(app.session, ...'Nouveau'.split(''), '\uE009+s');
  assert.equal(await editorText(), 'Le phare veillait.');
  await new Promise((r) => setTimeout(r, 1000));
  assert.deepEqual(await app.storedChapter(book.chapterId, book.bookId, 2), later);
  // The service refuses such a document on the way in.
  const url = new URL('chapter/content', `http://127.0.0.1:${behind}/`);
  const r = await fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${ctx.token}` }, body: JSON.stringify({ chapterId: book.chapterId, version: 2, content: later, totalWordCount: 1 }) });
  assert.equal(r.status, 422);
});

test('the network back: the window notices by itself, clears "injoignable", and sends the text that waited, once', { skip }, async () => {
  const book = await makeBook('Le tunnel', 'Entrée.');
  await home();
  await openChapter(book);
  await typeAtEnd(' Sortie.');
  const want = 'Entrée. Sortie.';
  // Nothing gets through: every connection is reset before the service reads a byte.
  proxy.when(() => true, { reset: { request: 0 } });
  await pressSave();
  await app.waitFor('#editor-not-saved', 'the editor saying it is not saved');
  assert.match(await app.alertText('error'), /injoignable/);
  await app.dismissAlerts();
  const savesBefore = proxy.seen('POST chapter/content');
  // The network whole again; the writer does nothing.
  proxy.clear();
  await settles(() => serviceText(book), want, 'the text that waited, on the service');
  await app.waitGone('#editor-not-saved', 'the editor saying it is saved', 30000);
  await settles(() => localText(book), want, 'the text on this machine');
  assert.equal(await draftText(book), null);
  await new Promise((r) => setTimeout(r, 2000));
  assert.equal(proxy.seen('POST chapter/content') - savesBefore, 1, 'the waiting text was sent once');
});

test('answers of the wrong shape: an odd book in the list hides none of the others, and an author with mistyped fields still opens the window', { skip }, async () => {
  await makeBook('La salle d’attente', 'Un banc.');
  proxy.when('GET books', { rewrite: (books) => [...books, { bookId: 7, title: { fr: 'x' } }, 'pas un livre'] });
  proxy.when('GET user/infos', { rewrite: (user) => ({ ...user, username: 42, email: ['x'], twoFactorEnabled: 'oui' }) });
  await home();
  await app.waitIn(`return [...document.querySelectorAll('[data-testid="book-card"]')].some((c) => c.innerText.includes('La salle d’attente')) ? true : null`, 'the library with its books', 30000);
  const said = await app.alertText('error');
  assert.match(said, /laissée de côté/);
});

test('a start whose author check meets a portal, a redirect or a gateway keeps the writer signed in; a retry once the network is whole opens the library', { skip }, async () => {
  for (const fault of [{ respond: portal() }, { respond: { status: 302, statusText: 'Found', headers: { Location: 'http://portal.example/login', 'Content-Type': 'text/html' }, body: '<html>Moved</html>' } }, { respond: gateway() }]) {
    proxy.clear();
    proxy.when('GET user/infos', fault);
    await app.restart();
    await app.mainWindow();
    await app.waitFor('#startup-failure', 'the start-up failure with its retry', 30000);
    const said = await app.text('#startup-failure');
    assert.doesNotMatch(said, /DOCTYPE|Wi-Fi|Bad Gateway|Moved/);
    assert.equal((await app.invoke('get_token')).ok, ctx.token);
  }
  await app.shotThemes('network-answers-start-unreachable');
  proxy.clear();
  await app.click('#startup-retry');
  await app.mainSignedIn(author.username);
});

// Last: it signs the writer out first.
test('a sign-in answered by a portal stores no token and keeps the form; the next one signs in', { skip }, async () => {
  await ok('remove_token');
  proxy.when('POST login', { respond: portal() }, { times: 1 });
  await app.restart();
  await app.signIn(author.email, author.password);
  const said = await app.alertText('error');
  assert.match(said, kNotFromService);
  assert.doesNotMatch(said, /DOCTYPE|Wi-Fi Gare/);
  assert.deepEqual(await app.inPage(`return [document.getElementById('login-email').value, document.getElementById('login-password').value]`), [author.email, author.password]);
  assert.equal((await app.invoke('get_token')).ok ?? null, null);
  await app.click('#login-submit');
  await app.mainSignedIn(author.username);
  assert.match(await ok('get_token'), /^[0-9a-f]{64}$/);
});
