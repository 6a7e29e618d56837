// The chapter the window shows after leaving one another machine deleted, beside that machine on
// the real service: its text saved here offline, and not yet sent when the window reads it from
// the service, is what the window shows (with a draft typed on it after a kill, the draft), and
// the save typed there keeps it, on every machine, with no copy.
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';
import { FaultProxy } from './faultproxy.mjs';
import { KEY, press } from './keys.mjs';
import { doc } from './networkCase.mjs';
import { driverPass, machineSetup, writerMachine } from './machine.mjs';

const { support, ipc, skip } = await machineSetup();
const author = { email: 'revu@example.fr', username: 'revu', password: 'Lu-de-nouveau-2026' };
const portBehind = support ? support.servicePort + 1 : 0;
let service = null;
let proxy = null;
let app = null;
let b = null;

const plain = (content) => (support ? support.blockTexts(typeof content === 'string' ? (content ? JSON.parse(content) : null) : content).join('\n') : '');

async function ok(cmd, args = {}) {
  const answer = await app.invoke(cmd, args);
  assert.ok(answer && !('err' in answer), `${cmd}: ${answer?.err}`);
  return answer.ok;
}
const inPage = (body) => app.inPage(body);
const waitIn = (body, what, ms) => app.waitIn(body, what, ms);
const editorText = () => inPage(`return document.querySelector('#chapter-editor')?.editor?.getText() ?? null`);
const infos = () => inPage(`return [...document.querySelectorAll('[data-alert="info"]')].map((a) => a.innerText.replace(/\\s+/g, ' ').trim())`);
const textOf = (whole, chapterId) => plain(whole.chapterContents.find((v) => v.chapter_id === chapterId && v.version === 2)?.content ?? '');
const copies = (chapters) => chapters.filter((c) => /\((copie en conflit|conflicting copy), /.test(c.title)).map((c) => c.title);
const mainReady = () => waitIn('const s = window.__pennoxSync; return s && s.refreshes() > 0 && !s.busy() ? true : null', 'the window’s first refresh', 30000);

// Real keys at the end of the page, past the first-run notices a page just loaded may put over it.
async function typeAtEnd(text) {
  await inPage(`document.getElementById('pin-setup-later')?.click(); document.getElementById('indent-notice-ok')?.click(); return true;`);
  await app.waitGone('#pin-setup-dialog');
  await app.typeAtEnd(text);
}

async function setOffline(offline) {
  if ((await inPage('return window.__pennoxSync.offline()')) !== offline) await app.click('#offline-toggle');
  await waitIn(`return window.__pennoxSync.offline() === ${offline} ? true : null`, `the window ${offline ? 'offline' : 'online'}`);
}

before(async () => {
  if (skip) return;
  service = new support.Service({ port: portBehind });
  await service.start();
  proxy = new FaultProxy(portBehind);
  await proxy.start();
  app = await support.signedInAuthor(service, author);
  await waitIn('return window.__pennoxSync ? true : null', 'the synchronisation driver of the window');
  b = await writerMachine({ ipc, base: `http://localhost:${portBehind}/`, author });
});

afterEach(() => {
  proxy?.clear();
  proxy?.release();
});

after(async () => {
  await b?.close();
  await app?.end();
  await proxy?.stop();
  await service?.remove();
});

/** A book of two chapters written in the window and kept on both machines. */
async function sharedBook(title) {
  const bookId = await ok('create_book', { data: { title, subTitle: '', summary: '' } });
  const ids = [];
  for (const n of [1, 2]) {
    const chapterId = await ok('add_chapter', { data: { bookId, title: `Chapitre ${n}`, chapterOrder: n } });
    await ok('save_chapter_content', { data: { chapterId, version: 2, content: doc(`Texte ${n}.`), totalWordCount: 8, contentId: '' } });
    ids.push(chapterId);
  }
  assert.equal(await app.inPageAsync(`window.__pennoxSync.books.upload(${JSON.stringify(bookId)}).then(done, () => done(false));`), true);
  await b.online();
  assert.equal(await b.engine.books.download(bookId), true, b.errors.join('; '));
  b.bookId = bookId;
  return { bookId, deleted: ids[0], shown: ids[1] };
}

/** Machine B deletes the chapter online, as its screens do. */
function removeOnB(bookId, chapterId) {
  const data = { bookId, chapterId, deletedAt: Math.floor(Date.now() / 1000) };
  return b.edit({ local: () => b.back.invoke('remove_chapter', { data }), service: () => b.client.request('DELETE chapter/remove', data), mirror: { channel: 'remove_chapter', data } }, bookId);
}

/**
 * Chapter 2 read from the service, then saved offline (the window's read is older than this store),
 * and chapter 1 open, which machine B then deletes.
 */
async function savedOffline(title) {
  const ids = await sharedBook(title);
  await app.openChapter(ids.bookId, ids.shown);
  await mainReady();
  await app.waitFor('#chapter-screen[data-version="2"]', 'the draft version');
  await app.dismissAlerts();
  await setOffline(true);
  await typeAtEnd(' Hors ligne.');
  await press(app.session, `${KEY.CTRL}+s`);
  assert.match(await app.alertText('success'), /Enregistré|Saved/);
  await app.click(`[data-chapter-id="${ids.deleted}"] button`);
  await waitIn(`return location.pathname.endsWith(${JSON.stringify(ids.deleted)}) && document.querySelector('#chapter-editor')?.editor?.getText() === 'Texte 1.' ? true : null`, 'the chapter to be deleted open');
  await removeOnB(ids.bookId, ids.deleted);
  return ids;
}

/** The window shows chapter 2 holding `text`: a save typed there keeps it on every machine, with no copy. */
async function savedThere({ bookId, shown }, text) {
  await waitIn(`return location.pathname.includes(${JSON.stringify(shown)}) && document.querySelector('#chapter-editor')?.editor?.getText() ? true : null`, 'the window on the other chapter', 40000);
  assert.equal(await editorText(), text, 'the chapter shows this machine’s last text of it');
  assert.deepEqual((await infos()).filter((x) => /conflit|conflicting/.test(x)), [], 'nothing this machine had seen kept as a copy');
  await app.dismissAlerts();
  await typeAtEnd(' En ligne.');
  await press(app.session, `${KEY.CTRL}+s`);
  assert.match(await app.alertText('success'), /Enregistré|Saved/);
  proxy.clear();
  proxy.release();
  await waitIn('return window.__pennoxSync.busy() ? null : true', 'no refresh under way', 90000);
  await app.inPageAsync('window.__pennoxSync.refresh().then(() => done(true), () => done(false));');
  await driverPass(b.engine);
  const server = await b.client.request('GET book/sync/download', { bookId });
  assert.equal(textOf(server, shown), `${text} En ligne.`, 'the service holds every sentence');
  assert.deepEqual(copies(server.chapters), [], 'one machine typed it all: no copy');
  assert.deepEqual(copies(await ok('get_chapters', { bookId })), [], 'none here either');
  const onB = await b.back.invoke('upload_book_to_server', { bookId });
  assert.equal(textOf(onB, shown), `${text} En ligne.`, 'so does the other machine');
  assert.deepEqual((await infos()).filter((x) => /conflit|conflicting/.test(x)), [], 'nothing told of a copy');
}

test('after leaving a chapter deleted elsewhere, the next chapter shown holds its text saved offline and not yet sent, and a save there keeps it', { skip, timeout: 180000 }, async () => {
  const ids = await savedOffline('Lu de nouveau (en ligne)');
  // The refresh that applies the deletion sends this machine's text after the window's read.
  proxy.when('PATCH book/sync/client-to-server', { latencyMs: 6000 });
  await app.dismissAlerts();
  await setOffline(false);
  await waitIn(`return location.pathname.includes(${JSON.stringify(ids.shown)}) && document.querySelector('#chapter-editor')?.editor?.getText() ? true : null`, 'the window on the other chapter', 40000);
  await app.shotThemes('shown-again-after-deletion');
  await savedThere(ids, 'Texte 2. Hors ligne.');
});

// A draft typed on the text saved offline, the program ended before either was sent: started again
// online, the chapter read from the service opens with that draft over this
// machine's text, and nothing this machine had seen is kept as a copy.
test('a draft typed on a text saved offline, the program started again online: the chapter shown holds the draft, with no copy, and a save keeps it', { skip, timeout: 180000 }, async () => {
  const ids = await savedOffline('Lu de nouveau (tué)');
  const offlineText = (await ok('get_whole_chapter', { data: { id: ids.shown, bookId: ids.bookId, version: 2 } })).chapterContent.content;
  await ok('save_chapter_draft', { data: { chapterId: ids.shown, version: 2, content: doc('Texte 2. Hors ligne. Brouillon.'), readContent: offlineText } });
  // Nothing of this machine reaches the service before the chapter is shown.
  proxy.when('PATCH book/sync/client-to-server', { vanish: true });
  await setOffline(false);
  await app.restart();
  await app.mainSignedIn('revu');
  if (!(await inPage(`return location.pathname.includes(${JSON.stringify(ids.shown)})`))) await app.navigate(`/book/${ids.bookId}`);
  await savedThere(ids, 'Texte 2. Hors ligne. Brouillon.');
});
