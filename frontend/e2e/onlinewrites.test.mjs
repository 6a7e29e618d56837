// The window's writes straight to the writing service, beside a second machine (the same engine
// and data paths on a back end of its own) on the real service: a save typed on a text another
// machine has replaced since keeps both, told once; a chapter deleted from the list after another
// machine rewrote it keeps that text as a copy, told; a save made while the first refresh after an
// offline session still sends the text typed offline (on a slow network) makes no copy, since one
// machine typed both.
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';
import { driverPass, loadEngine, machineSetup, writerMachine } from './machine.mjs';

const { support, ipc, skip } = await machineSetup();
const author = { email: 'en.ligne@example.fr', username: 'enligne', password: 'En-ligne-2026' };
const portBehind = support ? support.servicePort + 1 : 0;
const baseBehind = `http://localhost:${portBehind}/`;
let service = null;
let proxy = null;
let app = null;
let b = null;
let ops = null;
let bookId = '';

const doc = (...texts) => ({ type: 'doc', content: texts.map((text) => ({ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text }] })) });
const plain = (content) => {
  const d = typeof content === 'string' ? (content ? JSON.parse(content) : { content: [] }) : (content ?? { content: [] });
  return (d.content ?? []).map((p) => (p.content ?? []).map((t) => t.text ?? '').join('')).join('\n');
};

async function ok(cmd, args = {}) {
  const answer = await app.invoke(cmd, args);
  assert.ok(answer && !('err' in answer), `${cmd}: ${answer?.err}`);
  return answer.ok;
}
const inPage = (body) => app.inPage(body);
const waitIn = (body, what, ms) => app.waitIn(body, what, ms);

/** The service's copy of the book, straight from it (behind the proxy). */
const onService = () => b.client.request('GET book/sync/download', { bookId });
const chapterOf = (whole, title) => whole.chapters.find((c) => c.title === title);
const textOf = (whole, chapterId, version) => plain(whole.chapterContents.find((v) => v.chapter_id === chapterId && v.version === version)?.content ?? '');
const copiesOf = (whole, title) => whole.chapters.filter((c) => c.title.startsWith(`${title} (copie en conflit, `));

/** Waits until A's driver has nothing under way and nothing left to move. */
const settledA = (what) =>
  waitIn(
    `const s = window.__pennoxSync;
     if (!s || s.busy()) return null;
     const { books, series } = s.lists();
     return [books.toSyncToServer, books.toSyncFromServer, series.toSyncToServer, series.toSyncFromServer].every((l) => l.length === 0) ? true : null;`,
    what,
    30000,
  );

/** A's connection switched by hand; going online waits for the refresh it starts when `waitRefresh`. */
async function setOfflineA(offline, waitRefresh = true) {
  const before = await inPage('return window.__pennoxSync.refreshes()');
  if ((await inPage('return window.__pennoxSync.offline()')) !== offline) await app.click('#offline-toggle');
  await waitIn(`return window.__pennoxSync.offline() === ${offline} ? true : null`, `A ${offline ? 'offline' : 'online'}`);
  if (!offline && waitRefresh) await waitIn(`return window.__pennoxSync.refreshes() > ${before} ? true : null`, 'A’s driver to refresh');
}

async function openChapter(chapterId) {
  await app.openChapter(bookId, chapterId);
  await inPage(`document.querySelector('[data-testid="tour-mask"]')?.click(); return true;`);
  await app.waitFor('#chapter-screen[data-version="2"]', 'the draft version');
}

const editorText = () => inPage(`return document.querySelector('#chapter-editor')?.editor?.getText() ?? null`);

const typeAtEnd = (text) => app.typeAtEnd(text);
const saveWithKeys = () => typeAtEnd('\uE009s');

/** The messages shown since the last dismissal, by kind. */
const alerts = (kind) => inPage(`return [...document.querySelectorAll('[data-alert="${kind}"]')].map((a) => a.innerText.replace(/\\s+/g, ' ').trim())`);

/** B saves `text` online over the text it read of the version, as its editor would. */
async function bSaves(chapterId, text) {
  const read = await b.client.request('GET chapter/content', { chapterid: chapterId, version: 2 });
  const op = ops.chapterSaveOp(
    { chapterId, version: 2, content: doc(text), totalWordCount: text.length, currentTime: 1, read: typeof read === 'string' ? read : JSON.stringify(read) },
    { invoke: (cmd, args) => b.back.invoke(cmd, args), send: (key, input) => b.client.request(key, input), tell: (c) => b.conflicts.push(...c) },
  );
  await b.edit(op, bookId);
}

before(async () => {
  if (skip) return;
  service = new support.Service({ port: portBehind });
  await service.start();
  proxy = new support.ServiceProxy(portBehind);
  await proxy.start();
  app = await support.signedInAuthor(service, author);
  await waitIn('return window.__pennoxSync ? true : null', 'the synchronisation driver of the window');
  bookId = await ok('create_book', { data: { title: 'Le carnet partagé', subTitle: '', summary: '' } });
  for (const [i, text] of [
    [1, 'Début.'],
    [2, 'Le début.'],
    [3, 'Troisième.'],
  ]) {
    const chapterId = await ok('add_chapter', { data: { bookId, title: `Chapitre ${i}`, chapterOrder: i } });
    await ok('save_chapter_content', { data: { chapterId, version: 2, content: doc(text), totalWordCount: text.length, contentId: '' } });
  }
  assert.equal(await inPage(`return window.__pennoxSync.books.upload(${JSON.stringify(bookId)})`), true);
  await settledA('the book sent');
  b = await writerMachine({ ipc, base: baseBehind, author });
  b.bookId = bookId;
  ops = await loadEngine();
  await b.engine.refreshAll();
  assert.equal(await b.engine.books.download(bookId), true);
  await driverPass(b.engine);
  await app.navigate('/');
  await app.waitFor('#main-frame[data-connected="true"]', 'the main window signed in', 30000);
});

afterEach(() => {
  if (proxy) proxy.rule = () => null;
});

after(async () => {
  await b?.close();
  await app?.end();
  await proxy?.stop();
  await service?.remove();
});

test('a save typed on a text another machine has replaced online since keeps both texts and says so once', { skip, timeout: 120000 }, async () => {
  const chapter = chapterOf(await onService(), 'Chapitre 1');
  await openChapter(chapter.chapter_id);
  assert.equal(await editorText(), 'Début.');
  await bSaves(chapter.chapter_id, 'Début. Phrase de B.');
  await app.dismissAlerts();
  await typeAtEnd(' Phrase de A.');
  await saveWithKeys();
  assert.equal((await app.alertText('success')).trim(), 'Enregistré avec succès');
  const told = await waitIn(`const t = [...document.querySelectorAll('[data-alert="info"]')].map((a) => a.innerText); return t.length ? t : null`, 'the copy told');
  assert.equal(told.length, 1);
  assert.match(told[0], /Le chapitre « Chapitre 1 » a été modifié sur deux appareils/);
  await app.shot('onlinewrites-save-kept-both');

  const server = await onService();
  assert.equal(textOf(server, chapter.chapter_id, 2), 'Début. Phrase de A.');
  const copies = copiesOf(server, 'Chapitre 1');
  assert.equal(copies.length, 1, 'B’s text kept beside A’s');
  assert.equal(textOf(server, copies[0].chapter_id, 2), 'Début. Phrase de B.');
  // Both machines end with both texts, and nothing more is told.
  await driverPass(b.engine);
  await settledA('A after the save');
  const here = await ok('get_chapters', { bookId });
  assert.equal(here.filter((c) => c.title.startsWith('Chapitre 1 (copie en conflit, ')).length, 1);
  assert.deepEqual(b.conflicts, []);
  assert.equal((await alerts('info')).length, 1);
});

test('a chapter deleted from the list after another machine rewrote it online keeps that text as a copy, told', { skip, timeout: 120000 }, async () => {
  const chapter = chapterOf(await onService(), 'Chapitre 2');
  await app.navigate(`/book/${bookId}`);
  await app.waitFor(`li[data-chapter-id="${chapter.chapter_id}"]`, 'chapter 2 in the list', 30000);
  await bSaves(chapter.chapter_id, 'Le début, réécrit sur B.');
  await app.dismissAlerts();
  await app.click(`li[data-chapter-id="${chapter.chapter_id}"] [data-testid=chapter-delete]`);
  await app.waitFor('#chapter-delete-dialog');
  await app.click('#chapter-delete-dialog-confirm');
  await app.waitGone('#chapter-delete-dialog');
  const told = await waitIn(`const t = [...document.querySelectorAll('[data-alert="info"]')].map((a) => a.innerText); return t.length ? t : null`, 'the copy told');
  assert.equal(told.length, 1);
  assert.match(told[0], /Le chapitre « Chapitre 2 » est supprimé, mais un autre appareil y avait écrit un texte/);
  await app.shot('onlinewrites-delete-kept');

  const server = await onService();
  assert.equal(chapterOf(server, 'Chapitre 2'), undefined, 'the chapter deleted');
  const copies = copiesOf(server, 'Chapitre 2');
  assert.equal(copies.length, 1);
  assert.equal(textOf(server, copies[0].chapter_id, 2), 'Le début, réécrit sur B.');
  await driverPass(b.engine);
  assert.equal((await b.back.invoke('get_chapters', { bookId })).filter((c) => c.title === 'Chapitre 2').length, 0, 'not back on B');
});

test('on a slow network, a save made while the first refresh still sends the text typed offline makes no copy', { skip, timeout: 120000 }, async () => {
  const chapter = chapterOf(await onService(), 'Chapitre 3');
  await openChapter(chapter.chapter_id);
  await setOfflineA(true);
  await typeAtEnd(' Écrit hors ligne.');
  await saveWithKeys();
  await app.waitFor('[data-alert="success"]', 'the offline save');
  await app.dismissAlerts();
  // Every request 150 ms slow: the refresh on coming back takes several of them.
  proxy.rule = () => ({ delayMs: 150 });
  await setOfflineA(false, false);
  await waitIn(`return window.__pennoxSync.busy() ? true : null`, 'the first refresh under way', 10000);
  await typeAtEnd(' Puis en ligne.');
  await saveWithKeys();
  await app.waitFor('[data-alert="success"]', 'the online save');
  await settledA('the refresh and the save');
  proxy.rule = () => null;
  await driverPass(b.engine);

  const server = await onService();
  assert.equal(textOf(server, chapter.chapter_id, 2), 'Troisième. Écrit hors ligne. Puis en ligne.');
  assert.deepEqual(copiesOf(server, 'Chapitre 3'), [], 'one machine typed both');
  assert.deepEqual(await alerts('info'), [], 'nothing to tell');
  assert.deepEqual(b.conflicts, []);
});
