// The chapter the window shows after leaving one another machine deleted, beside that machine on
// the real service: its text saved here offline, and not yet sent when the window reads it from
// the service, is what the window shows (with a draft typed on it after a kill, the draft), and
// the save typed there keeps it, on every machine, with no copy.
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';
import { FaultProxy } from './faultproxy.mjs';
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

const kCases = [
  { name: 'saved offline, then the window online', killed: false, expect: 'Texte 2. Hors ligne.' },
];

for (const c of kCases) {
  test(`after leaving a chapter deleted elsewhere, the next chapter shown holds what this machine last had of it (${c.name}), and a save there keeps it`, { skip, timeout: 180000 }, async () => {
    const { bookId, deleted, shown } = await sharedBook(`Lu de nouveau (${c.killed ? 'tué' : 'en ligne'})`);
    // Read from the service, then saved offline: the window's first read is older than this store.
    await app.openChapter(bookId, shown);
    await mainReady();
    await app.waitFor('#chapter-screen[data-version="2"]', 'the draft version');
    await app.dismissAlerts();
    await setOffline(true);
    await app.typeAtEnd(' Hors ligne.');
    await app.typeAtEnd('\uE009s');
    assert.match(await app.alertText('success'), /Enregistré|Saved/);
    await app.click(`[data-chapter-id="${deleted}"] button`);
    await waitIn(`return location.pathname.endsWith(${JSON.stringify(deleted)}) && document.querySelector('#chapter-editor')?.editor?.getText() === 'Texte 1.' ? true : null`, 'the chapter to be deleted open');
    if (c.killed) {
      await ok('save_chapter_draft', { data: { chapterId: shown, version: 2, content: doc('Texte 2. Hors ligne. Brouillon.') } });
      await app.restart();
      await app.mainSignedIn('revu');
    }
    await removeOnB(bookId, deleted);
    // The window's sends of the refresh that applies the deletion come after its reads.
    proxy.when('PATCH book/sync/client-to-server', { latencyMs: 6000 });
    await app.dismissAlerts().catch(() => {});
    if (c.killed) await app.openChapter(bookId, deleted);
    else await setOffline(false);
    await waitIn(`return location.pathname.includes(${JSON.stringify(shown)}) && document.querySelector('#chapter-editor') ? true : null`, 'the window on the other chapter', 40000);
    await waitIn('return document.querySelector(\'#chapter-editor\')?.editor?.getText() ? true : null', 'its text');
    if (!c.killed) await app.shotThemes('shown-again-after-deletion');
    assert.equal(await editorText(), c.expect, 'the chapter shows this machine’s last text of it');
    proxy.clear();

    await app.dismissAlerts();
    await app.typeAtEnd(' En ligne.');
    await app.typeAtEnd('\uE009s');
    assert.match(await app.alertText('success'), /Enregistré|Saved/);
    await waitIn('return window.__pennoxSync.busy() ? null : true', 'no refresh under way', 60000);
    await app.inPageAsync('window.__pennoxSync.refresh().then(() => done(true), () => done(false));');
    await driverPass(b.engine);
    const server = await b.client.request('GET book/sync/download', { bookId });
    assert.equal(textOf(server, shown), `${c.expect} En ligne.`, 'the service holds every sentence');
    assert.deepEqual(copies(server.chapters), [], 'one machine typed it all: no copy');
    const onB = await b.back.invoke('upload_book_to_server', { bookId });
    assert.equal(textOf(onB, shown), `${c.expect} En ligne.`, 'so does the other machine');
    assert.deepEqual((await infos()).filter((x) => /conflit|conflicting/.test(x)), [], 'nothing told of a copy');
  });
}
