// What a write of the window was made on is what its writer saw, beside a second machine on the
// real service: after any refresh of the window (the offline switch, the network back behind the
// fault proxy, the driver's own refresh) another machine's newer text of the open chapter or note
// is shown at once where nothing typed is unsaved, so the next save is typed on it; a text a
// refresh stored here while the form held typing, never shown, is kept as a copy and told when the
// save lands, never counted as seen; and the local copy of an online save never replaces a stored
// text the editor was not typed on.
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';
import { FaultProxy } from './faultproxy.mjs';
import { doc } from './networkCase.mjs';
import { driverPass, loadEngine, machineSetup, writerMachine } from './machine.mjs';

const { support, ipc, skip } = await machineSetup();
const author = { email: 'vu.ecrit@example.fr', username: 'vuecrit', password: 'Vu-ecrit-2026' };
const portBehind = support ? support.servicePort + 1 : 0;
let service = null;
let proxy = null;
let app = null;
let b = null;
let ops = null;
let bookId = '';
const chapters = [];
const notes = [];

// A stored version's text (its JSON text, or none) as its sentences.
const plain = (content) => (support ? support.blockTexts(typeof content === 'string' ? (content ? JSON.parse(content) : null) : content).join('\n') : '');

async function ok(cmd, args = {}) {
  const answer = await app.invoke(cmd, args);
  assert.ok(answer && !('err' in answer), `${cmd}: ${answer?.err}`);
  return answer.ok;
}
const inPage = (body) => app.inPage(body);
const waitIn = (body, what, ms) => app.waitIn(body, what, ms);
const tid = (id) => `[data-testid="${id}"]`;

const onService = () => b.client.request('GET book/sync/download', { bookId });
const textOf = (whole, chapterId) => plain(whole.chapterContents.find((v) => v.chapter_id === chapterId && v.version === 2)?.content ?? '');
const copiesOf = (list, title) => list.filter((c) => c.title.startsWith(`${title} (copie en conflit, `));
const infos = () => inPage(`return [...document.querySelectorAll('[data-alert="info"]')].map((a) => a.innerText.replace(/\\s+/g, ' ').trim())`);
const editorText = () => inPage(`return document.querySelector('#chapter-editor')?.editor?.getText() ?? null`);
const refreshesA = () => inPage('return window.__pennoxSync.refreshes()');

async function setOfflineA(offline, waitRefresh = true) {
  const before = await refreshesA();
  if ((await inPage('return window.__pennoxSync.offline()')) !== offline) await app.click('#offline-toggle');
  await waitIn(`return window.__pennoxSync.offline() === ${offline} ? true : null`, `A ${offline ? 'offline' : 'online'}`);
  if (!offline && waitRefresh) await waitIn(`return window.__pennoxSync.refreshes() > ${before} && !window.__pennoxSync.busy() ? true : null`, 'A’s refresh on coming back');
}

// The refreshes of the window, each ending once A has stored what the service held.
const refreshKinds = {
  'the offline switch': async () => {
    await setOfflineA(true);
    await setOfflineA(false);
  },
  'the network back': async () => {
    // Every request reset before its answer: the window finds the service out of reach, then
    // finds it again by itself once the network is whole.
    proxy.when(() => true, { reset: { answer: 0 } });
    await inPage('void window.__pennoxSync.refresh().catch(() => {}); return true');
    await waitIn(`return document.getElementById('offline-toggle')?.dataset.state === 'unreachable' ? true : null`, 'the service out of reach');
    await waitIn('return window.__pennoxSync.busy() ? null : true', 'the failed refresh over');
    const before = await refreshesA();
    proxy.clear();
    proxy.release();
    await waitIn(`return window.__pennoxSync.refreshes() > ${before} && !window.__pennoxSync.busy() ? true : null`, 'the refresh when the service is back', 30000);
  },
  'the driver’s refresh': () => app.inPageAsync('window.__pennoxSync.refresh().then(() => done(true), () => done(false));'),
};

before(async () => {
  if (skip) return;
  service = new support.Service({ port: portBehind });
  await service.start();
  proxy = new FaultProxy(portBehind);
  await proxy.start();
  app = await support.signedInAuthor(service, author);
  await waitIn('return window.__pennoxSync ? true : null', 'the synchronisation driver of the window');
  bookId = await ok('create_book', { data: { title: 'Le registre', subTitle: '', summary: '' } });
  await ok('update_book_tool_setting', { data: { bookId, toolName: 'notes', enabled: true } });
  const kinds = Object.keys(refreshKinds);
  for (let i = 1; i <= kinds.length; i++) {
    const chapterId = await ok('add_chapter', { data: { bookId, title: `Chapitre ${i}`, chapterOrder: i } });
    await ok('save_chapter_content', { data: { chapterId, version: 2, content: doc(`Texte ${i}.`), totalWordCount: 8, contentId: '' } });
    chapters.push(chapterId);
    notes.push(await ok('create_note', { data: { ownerType: 'book', ownerId: bookId, title: `Note ${i}`, content: `Note ${i}.`, tags: [] } }));
  }
  // The chapter whose stored text the editor does not show.
  const fourth = await ok('add_chapter', { data: { bookId, title: 'Chapitre 4', chapterOrder: 4 } });
  await ok('save_chapter_content', { data: { chapterId: fourth, version: 2, content: doc('Texte 4.'), totalWordCount: 8, contentId: '' } });
  chapters.push(fourth);
  assert.equal(await app.inPageAsync(`window.__pennoxSync.books.upload(${JSON.stringify(bookId)}).then(done, () => done(false));`), true);
  b = await writerMachine({ ipc, base: `http://localhost:${portBehind}/`, author });
  b.bookId = bookId;
  ops = await loadEngine();
  await b.engine.refreshAll();
  assert.equal(await b.engine.books.download(bookId), true);
  await driverPass(b.engine);
  await app.navigate('/');
  await app.waitFor('#main-frame[data-connected="true"]', 'the main window signed in', 30000);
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

/** B saves `text` online over the version as it reads it there, as its editor would. */
async function bSaves(chapterId, text) {
  const read = await b.client.request('GET chapter/content', { chapterid: chapterId, version: 2 });
  const op = ops.chapterSaveOp(
    { chapterId, version: 2, content: doc(text), totalWordCount: text.length, currentTime: 1, read: typeof read === 'string' ? read : JSON.stringify(read) },
    { invoke: (cmd, args) => b.back.invoke(cmd, args), send: (key, input) => b.client.request(key, input), tell: (c) => b.conflicts.push(...c) },
  );
  await b.edit(op, bookId);
}

/** B changes the note's text online over the note as it reads it there. */
async function bWritesNote(noteId, title, content) {
  const read = await b.client.request('GET note/detail', { noteid: noteId });
  await b.edit(b.notes.update(noteId, { title, content, tags: [] }, { title: read.title, content: read.content }), bookId);
}

Object.keys(refreshKinds).forEach((kind, i) => {
  const n = i + 1;

  test(`a chapter open with nothing unsaved shows another machine's newer text after ${kind}, and the next save is typed on it`, { skip, timeout: 120000 }, async () => {
    const chapterId = chapters[i];
    await app.openChapter(bookId, chapterId);
    await inPage(`document.querySelector('[data-testid="tour-mask"]')?.click(); return true;`);
    await app.waitFor('#chapter-screen[data-version="2"]', 'the draft version');
    assert.equal(await editorText(), `Texte ${n}.`);
    // The caret in the first word: it stays there.
    await inPage(`document.querySelector('#chapter-editor').editor.commands.setTextSelection(3); return true;`);
    await bSaves(chapterId, `Texte ${n}. Phrase de B.`);
    await app.dismissAlerts();
    await refreshKinds[kind]();
    await waitIn(`return document.querySelector('#chapter-editor').editor.getText() === ${JSON.stringify(`Texte ${n}. Phrase de B.`)} ? true : null`, 'B’s text in the editor', 15000);
    assert.equal(await inPage(`return document.querySelector('#chapter-editor').editor.state.selection.from`), 3);
    if (i === 0) await app.shotThemes('seen-texts-chapter-refreshed');
    await app.typeAtEnd(' Phrase de A.');
    await app.typeAtEnd('\uE009s');
    assert.match(await app.alertText('success'), /Enregistré/);
    await driverPass(b.engine);

    const server = await onService();
    assert.equal(textOf(server, chapterId), `Texte ${n}. Phrase de B. Phrase de A.`);
    assert.deepEqual(copiesOf(server.chapters, `Chapitre ${n}`), [], 'typed on B’s text: no copy');
    assert.deepEqual(await infos(), [], 'nothing to tell');
  });

  test(`a note's text another machine saved, stored here by ${kind} while the form holds typing, is kept as a copy, told once; then a newer one is shown`, { skip, timeout: 120000 }, async () => {
    const noteId = notes[i];
    await app.openChapter(bookId, chapters[i]);
    if (!(await inPage(`return document.querySelector('#right-panel[data-panel="notes"]') ? true : false`))) await app.click('#panel-button-notes');
    await app.click(`#right-panel ${tid('note-row')}[data-row-key="${noteId}"]`);
    await app.waitFor(`#right-panel ${tid('note-detail')}`, 'the note open');
    await app.dismissAlerts();
    // Typing in the form, unsaved, while B writes and a refresh stores that here.
    await app.click(`#right-panel ${tid('note-edit')}`);
    await app.fill(`#right-panel ${tid('note-content')}`, `Note ${n}. De A.`);
    await bWritesNote(noteId, `Note ${n}`, `Note ${n}. De B.`);
    await refreshKinds[kind]();
    assert.equal(await inPage(`return document.querySelector('#right-panel [data-testid="note-content"]').value`), `Note ${n}. De A.`, 'the typing stays');
    await app.click(`#right-panel ${tid('note-save')}`);
    const told = await waitIn(`const t = [...document.querySelectorAll('[data-alert="info"]')].map((a) => a.innerText); return t.length ? t : null`, 'the copy told');
    assert.equal(told.length, 1);
    assert.match(told[0], new RegExp(`« Note ${n} »`));
    await driverPass(b.engine);
    let server = await onService();
    const note = (title) => server.notes.find((x) => x.title === title);
    assert.equal(note(`Note ${n}`)?.content, `Note ${n}. De A.`);
    const copies = copiesOf(server.notes, `Note ${n}`);
    assert.equal(copies.length, 1, 'B’s text kept beside A’s');
    assert.equal(copies[0].content, `Note ${n}. De B.`);
    assert.equal((await infos()).length, 1, 'told once');

    // Nothing unsaved: B's next text is shown as soon as a refresh stores it, and typed on.
    await bWritesNote(noteId, `Note ${n}`, `Note ${n}. De A. Puis B.`);
    await app.dismissAlerts();
    await refreshKinds[kind]();
    await waitIn(`return document.querySelector('#right-panel [data-testid="note-detail"]')?.innerText.includes('Puis B.') ? true : null`, 'B’s newer note text shown', 15000);
    if (i === 0) await app.shotThemes('seen-texts-note-refreshed');
    await app.click(`#right-panel ${tid('note-edit')}`);
    await app.fill(`#right-panel ${tid('note-content')}`, `Note ${n}. De A. Puis B. Puis A.`);
    await app.click(`#right-panel ${tid('note-save')}`);
    await app.waitFor(`#right-panel ${tid('note-detail')}`, 'the note saved');
    await driverPass(b.engine);
    server = await onService();
    assert.equal(note(`Note ${n}`)?.content, `Note ${n}. De A. Puis B. Puis A.`);
    assert.equal(copiesOf(server.notes, `Note ${n}`).length, 1, 'no second copy');
    assert.deepEqual(await infos(), [], 'nothing more told');
  });
});

// A text stored here the editor never showed (as after a read from the service that lacked a text
// saved here offline and not sent yet): the local copy of the online save typed on the editor's
// read keeps it as a copy, told, and it reaches the service.
test('the local copy of an online save keeps a stored text the editor was not typed on as a copy, told', { skip, timeout: 150000 }, async () => {
  const [shown] = chapters.slice(3);
  if (await inPage(`return document.querySelector('#right-panel') ? true : false`)) await app.click('#panel-button-notes');
  await app.openChapter(bookId, shown);
  await app.waitFor('#chapter-screen[data-version="2"]', 'the draft version');
  assert.equal(await editorText(), 'Texte 4.');
  // Not sent before the save: every send of the refresh stalls.
  proxy.when('PATCH book/sync/client-to-server', { vanish: true });
  await ok('save_chapter_content', { data: { chapterId: shown, version: 2, content: doc('Texte 4. Hors ligne.'), totalWordCount: 20, contentId: '' } });
  await app.dismissAlerts();
  await app.typeAtEnd(' Phrase de A.');
  await app.typeAtEnd('\uE009s');
  assert.match(await app.alertText('success'), /Enregistré/);
  const told = await waitIn(`const t = [...document.querySelectorAll('[data-alert="info"]')].map((a) => a.innerText); return t.length ? t : null`, 'the copy told');
  assert.equal(told.length, 1);
  assert.match(told[0], /« Chapitre 4 »/);
  proxy.clear();
  proxy.release();
  await waitIn('return window.__pennoxSync.busy() ? null : true', 'no refresh under way', 90000);
  await app.inPageAsync('window.__pennoxSync.refresh().then(() => done(true), () => done(false));');
  await driverPass(b.engine);

  const server = await onService();
  assert.equal(textOf(server, shown), 'Texte 4. Phrase de A.');
  const copies = copiesOf(server.chapters, 'Chapitre 4');
  assert.equal(copies.length, 1, 'the text saved here kept beside');
  assert.equal(textOf(server, copies[0].chapter_id), 'Texte 4. Hors ligne.');
  assert.equal((await infos()).length, 1, 'told once');
});
