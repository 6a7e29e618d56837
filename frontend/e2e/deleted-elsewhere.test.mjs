// The real window beside a second machine (the front end's engine on a back end of its own) on one
// writing service, a book kept on both machines: the other machine deletes the chapter open here,
// or its whole book, or a chapter the window is about to open, or rewrites two chapters the window
// rewrote offline. What the writer typed here is kept (a copy of the chapter, or a book of its
// own), the window says so at once and promises nothing it cannot keep; a chapter that cannot be
// opened leaves the open one as it stands; every copy a refresh makes is told.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { KEY, press } from './keys.mjs';
import { chapterDocument, machineSetup, sleepPastSecond, writeBook, writerMachine } from './machine.mjs';

const author = { email: 'ailleurs@example.fr', username: 'ailleurs', password: 'Supprime-ailleurs-2026' };
const { support, base, ipc, skip } = await machineSetup();

let service = null;
let app = null;
let b = null;

before(async () => {
  if (skip) return;
  service = new support.Service();
  await service.start();
  app = await support.signedInAuthor(service, author);
  await app.waitIn('return window.__pennoxSync ? true : null', 'the synchronisation driver of the window');
  b = await writerMachine({ ipc, base, author });
});

after(async () => {
  await b?.close();
  await app?.end();
  await service?.remove();
});

const inPage = (body) => app.inPage(body);
const nowSeconds = () => Math.floor(Date.now() / 1000);
const copyTitle = (name) => new RegExp(`^${name} \\((copie en conflit|conflicting copy), `);

async function invokeA(cmd, args = {}) {
  const answer = await app.invoke(cmd, args);
  if ('err' in answer) throw new Error(`${cmd}: ${answer.err}`);
  return answer.ok;
}

/** A book written in the window, sent, and taken by machine B: kept on both machines. */
async function sharedBook(title, chapters = 2) {
  const ids = await writeBook(invokeA, { title, chapters, wordsPerChapter: 12, series: false });
  assert.equal(await inPage(`return window.__pennoxSync.books.upload(${JSON.stringify(ids.bookId)})`), true);
  await inPage('return window.__pennoxSync.refresh()');
  await app.settled('the window to send the book');
  await b.online();
  assert.equal(await b.engine.books.download(ids.bookId), true, b.errors.join('; '));
  b.bookId = ids.bookId;
  return ids;
}

/** Opens a chapter in the window, its first refresh over (a fresh page starts one). */
async function openChapter(bookId, chapterId) {
  await app.openChapter(bookId, chapterId);
  await app.waitIn('const s = window.__pennoxSync; return s && s.refreshes() > 0 && !s.busy() ? true : null', 'the window’s first refresh');
  await app.waitFor(`[data-chapter-id="${chapterId}"]`, 'the chapter in the list');
  await app.dismissAlerts();
}

const typeAtEnd = (text) => app.typeAtEnd(text);
const saveWithKeys = () => press(app.session, `${KEY.CTRL}+s`);
const editorText = () => inPage(`return document.querySelector('#chapter-editor')?.editor?.getText() ?? null`);
const alertTexts = () => inPage(`return [...document.querySelectorAll('[data-alert]')].map((a) => a.dataset.alert + ': ' + a.innerText)`);

/** Machine B deletes a chapter or a book online, as its screens do (the service, then its own copy). */
function removeOnB(bookId, chapterId) {
  const deletedAt = nowSeconds();
  const data = chapterId ? { bookId, chapterId, deletedAt } : { id: bookId, deletedAt };
  return b.edit(
    {
      local: () => b.back.invoke(chapterId ? 'remove_chapter' : 'delete_book', { data }),
      service: () => (chapterId ? b.client.request('DELETE chapter/remove', data) : b.client.request('DELETE book/delete', data)),
      mirror: { channel: chapterId ? 'remove_chapter' : 'delete_book', data },
    },
    bookId,
  );
}

/**
 * The book of its own `bookId` this window made of a book deleted elsewhere, sent by the window's
 * driver: the service holds `texts`, and the other machine, online again, lists it there to take.
 */
async function copyBookSent(bookId, texts) {
  await inPage('return window.__pennoxSync.refresh()');
  let held = '';
  for (const until = Date.now() + 30000; Date.now() < until; await new Promise((r) => setTimeout(r, 250))) {
    held = JSON.stringify(await b.client.request('GET book/sync/download', { bookId }).catch(() => null));
    if (texts.every((t) => held.includes(t))) break;
  }
  for (const t of texts) assert.ok(held.includes(t), `the service holds the book of its own with ${t}: ${held.slice(0, 300)}`);
  await app.settled('the window to have sent the book of its own');
  await b.online();
  assert.ok(b.engine.getLists().books.serverOnly.some((x) => x.id === bookId), 'the other machine sees the book of its own');
}

const versionText = (whole, chapterId, version) =>
  (whole?.chapterContents ?? []).filter((c) => c.chapter_id === chapterId && c.version === version).map((c) => (typeof c.content === 'string' ? c.content : JSON.stringify(c.content))).join();

/** A book of two chapters kept on the service only, written there by machine B. */
async function serviceBook(title) {
  const bookId = await b.client.request('POST book/add', { title, subTitle: '', summary: '' });
  const chapterIds = [];
  for (const n of [1, 2]) {
    const chapterId = await b.client.request('POST chapter/add', { bookId, title: `Chapitre ${n}`, chapterOrder: n });
    await b.client.request('POST chapter/content', { chapterId, version: 2, content: chapterDocument(12, `s${n}w`), totalWordCount: 12, currentTime: 0 });
    chapterIds.push(chapterId);
  }
  await b.online();
  return { bookId, chapterIds };
}

const kCases = [
  { name: 'the chapter deleted, then a save answered that it is gone', gone: 'chapter', learns: 'save', kept: 'both' },
  { name: 'the chapter deleted, then a refresh between the typing and the save', gone: 'chapter', learns: 'refresh', kept: 'both' },
  { name: 'the whole book deleted, then a save answered that it is gone', gone: 'book', learns: 'save', kept: 'both' },
  { name: 'the chapter of a book kept on the service only deleted, then a save', gone: 'chapter', learns: 'save', kept: 'service' },
];

for (const c of kCases) {
  test(`${c.name}: what was typed is kept as a copy, told at once, and the deleted chapter is left`, { timeout: 150000 }, async (t) => {
    if (skip) return t.skip(skip);
    const title = `Supprimé ailleurs (${c.gone}, ${c.learns}, ${c.kept})`;
    const ids = c.kept === 'both' ? await sharedBook(title) : await serviceBook(title);
    const [open] = ids.chapterIds;
    // A draft of another version, typed and never saved (the program was killed meanwhile).
    await invokeA('save_chapter_draft', { data: { chapterId: open, version: 3, content: chapterDocument(6, 'brouillonOublie') } });
    await openChapter(ids.bookId, open);

    await removeOnB(ids.bookId, c.gone === 'chapter' ? open : null);
    await typeAtEnd(' Une phrase tapée ici.');
    if (c.learns === 'save') await saveWithKeys();
    else {
      // Kept as the version's draft at the pause, then the refresh.
      const drafted = async () => JSON.stringify(await invokeA('get_chapter_draft', { data: { chapterId: open, version: 2 } }) ?? '');
      let draft = '';
      for (const until = Date.now() + 15000; Date.now() < until && !/Une phrase tapée ici/.test(draft); await new Promise((r) => setTimeout(r, 100))) draft = await drafted();
      assert.match(draft, /Une phrase tapée ici/, 'the typed text kept as the version’s draft');
      await inPage('return window.__pennoxSync.refresh()');
    }

    const told = await app.waitIn(
      `const a = [...document.querySelectorAll('[data-alert]')].map((x) => x.innerText);
       return a.some((x) => /supprimé|deleted/.test(x)) ? a : null`,
      'the window to say the chapter is gone',
      40000,
    );
    assert.ok(!told.some((x) => /reviendra|comes back/.test(x)), `no promise that the text comes back: ${told.join(' | ')}`);
    await app.shotThemes(`deleted-elsewhere-${c.gone}-${c.learns}-${c.kept}`);
    await app.waitIn(`return location.pathname.includes(${JSON.stringify(open)}) ? null : true`, 'the window to leave the deleted chapter');

    // The copy holds the editor's text and the other version's draft, on this machine...
    let copy;
    const escaped = title.replace(/[()]/g, '\\$&');
    if (c.kept === 'service') {
      // Not kept on this computer: the texts are kept here in a book of their own.
      const books = await invokeA('get_synced_books');
      const found = books.find((x) => copyTitle(escaped).test(x.title));
      assert.ok(found, `a book of its own in ${books.map((x) => x.title).join(', ')}`);
      const whole = JSON.stringify(await invokeA('upload_book_to_server', { bookId: found.id }));
      assert.match(whole, /Une phrase tapée ici/);
      assert.match(whole, /brouillonOublie/);
      assert.match(whole, /Chapitre 1/);
    } else if (c.gone === 'chapter') {
      const chapters = await invokeA('get_chapters', { bookId: ids.bookId });
      const found = chapters.find((x) => copyTitle('Chapitre 1').test(x.title));
      assert.ok(found, `a copy of the chapter in ${chapters.map((x) => x.title).join(', ')}`);
      assert.equal(chapters.filter((x) => copyTitle('Chapitre 1').test(x.title)).length, 1, 'one copy');
      copy = await invokeA('upload_book_to_server', { bookId: ids.bookId });
      assert.match(versionText(copy, found.chapterId, 2), /Une phrase tapée ici/);
      assert.match(versionText(copy, found.chapterId, 3), /brouillonOublie/);
      assert.ok(!copy.chapters.some((x) => x.chapter_id === open), 'the deleted chapter is gone here');
      // ... and, sent, on the service and on the other machine.
      await app.settled('the window to send the copy');
      await b.online();
      const onB = JSON.stringify(await b.back.invoke('upload_book_to_server', { bookId: ids.bookId }));
      assert.match(onB, /Une phrase tapée ici/);
      assert.match(onB, /brouillonOublie/);
    } else {
      const books = await invokeA('get_synced_books');
      const found = books.find((x) => copyTitle(escaped).test(x.title));
      assert.ok(found, `a book of its own in ${books.map((x) => x.title).join(', ')}`);
      const whole = JSON.stringify(await invokeA('upload_book_to_server', { bookId: found.id }));
      assert.match(whole, /Une phrase tapée ici/);
      assert.match(whole, /brouillonOublie/);
      assert.ok(!books.some((x) => x.id === ids.bookId), 'the deleted book is gone here');
      await copyBookSent(found.id, ['Une phrase tapée ici', 'brouillonOublie']);
    }
    // Nothing of the deleted chapter's drafts is left to come back anywhere.
    for (const version of [2, 3]) assert.equal(await invokeA('get_chapter_draft', { data: { chapterId: open, version } }), null);
    assert.deepEqual(b.errors, []);
  });
}

test('a chapter deleted elsewhere with nothing typed in it here: the window says so and leaves it, with no copy', { timeout: 120000 }, async (t) => {
  if (skip) return t.skip(skip);
  const ids = await sharedBook('Rien de tapé');
  const [open] = ids.chapterIds;
  await openChapter(ids.bookId, open);
  await removeOnB(ids.bookId, open);
  await inPage('return window.__pennoxSync.refresh()');
  const told = await app.waitIn(
    `const a = [...document.querySelectorAll('[data-alert="info"]')].map((x) => x.innerText);
     return a.some((x) => x.includes('Chapitre 1') && /supprimé|deleted/.test(x)) ? a : null`,
    'the window to say the chapter is gone',
    30000,
  );
  assert.equal(told.length, 1, told.join(' | '));
  await app.waitIn(`return location.pathname.includes(${JSON.stringify(open)}) ? null : true`, 'the window to leave the deleted chapter');
  await app.shotThemes('deleted-elsewhere-nothing-typed');
  const chapters = await invokeA('get_chapters', { bookId: ids.bookId });
  assert.deepEqual(chapters.map((x) => x.title), ['Chapitre 2'], 'no copy, the deleted chapter gone');
});

test('a click on a chapter the other machine deleted leaves the open one as it stands, with its latest text', { timeout: 120000 }, async (t) => {
  if (skip) return t.skip(skip);
  const ids = await sharedBook('Le clic');
  const [first, second] = ids.chapterIds;
  await openChapter(ids.bookId, first);
  await removeOnB(ids.bookId, second);

  await typeAtEnd(' Enregistrée avant le clic.');
  await saveWithKeys();
  await app.waitIn(`return [...document.querySelectorAll('[data-alert="success"]')].length ? true : null`, 'the save to be stored');
  await app.click(`[data-chapter-id="${second}"] button`);
  await app.waitIn(
    `return document.getElementById('chapter-unread') || (location.pathname.endsWith(${JSON.stringify(first)}) && document.querySelector('[data-alert="error"]')) ? true : null`,
    'the chapter not opened',
    30000,
  );
  await app.shotThemes('chapter-not-opened');
  // Back on the open chapter (by hand where the window did not stay on it).
  if (await inPage(`return !!document.getElementById('chapter-unread')`)) await app.click(`[data-chapter-id="${first}"] button`);
  await app.waitFor('#chapter-editor', 'the chapter editor');
  assert.match(await editorText(), /Enregistrée avant le clic\./, `the editor holds what was saved since the chapter was read (${(await alertTexts()).join(' | ')})`);
  await app.waitGone(`[data-chapter-id="${second}"]`, 'the deleted chapter to leave the list');

  await typeAtEnd(' Puis une autre.');
  await saveWithKeys();
  const onService = async () => {
    const c = await b.client.request('GET chapter/whole', { bookid: ids.bookId, id: first, version: 2 });
    return typeof c.chapterContent.content === 'string' ? c.chapterContent.content : JSON.stringify(c.chapterContent.content);
  };
  let text = '';
  for (const until = Date.now() + 15000; Date.now() < until && !/Puis une autre/.test(text); await new Promise((r) => setTimeout(r, 250))) text = await onService();
  assert.match(text, /Enregistrée avant le clic\. Puis une autre\./, 'the next save keeps what was saved before it');
});

test('two copies made by one refresh: the window shows a message for each', { timeout: 120000 }, async (t) => {
  if (skip) return t.skip(skip);
  const ids = await sharedBook('Deux copies');
  const setOffline = async (offline) => {
    if ((await inPage('return window.__pennoxSync.offline()')) !== offline) await app.click('#offline-toggle');
    await app.waitIn(`return window.__pennoxSync.offline() === ${offline} ? true : null`, `the window ${offline ? 'offline' : 'online'}`);
  };
  await app.navigate('/');
  await app.waitIn('const s = window.__pennoxSync; return s && s.refreshes() > 0 && !s.busy() ? true : null', 'the window’s first refresh');
  await setOffline(true);
  for (const [i, chapterId] of ids.chapterIds.entries())
    await invokeA('save_chapter_content', { data: { chapterId, version: 2, content: chapterDocument(20, `aCopie${i}`), totalWordCount: 20 } });
  await sleepPastSecond();
  for (const [i, chapterId] of ids.chapterIds.entries()) assert.equal(await b.saveText(chapterId, 2, 25, `bCopie${i}`), true);
  await app.dismissAlerts();
  await setOffline(false);
  await app.waitIn(
    `const a = [...document.querySelectorAll('[data-alert]')].map((x) => x.innerText);
     return ['Chapitre 1', 'Chapitre 2'].every((n) => a.some((x) => x.includes(n) && /conflit|conflicting/.test(x))) ? a : null`,
    'a message for each copy',
    40000,
  );
  await app.shotThemes('two-copies-told');
  await app.settled('the window to take the copies');
  const here = await invokeA('get_chapters', { bookId: ids.bookId });
  assert.equal(here.filter((x) => /\((copie en conflit|conflicting copy), /.test(x.title)).length, 2, 'two copies');
});

// The writer leaves a chapter deleted elsewhere after typing in it: the save made on leaving is
// refused, and its text is kept as a copy on every machine as the save in place keeps it, told,
// with no promise that it comes back at an opening.
const kLeaves = [
  { name: 'by the home button', shot: 'home', leave: () => app.click('#go-home') },
  { name: 'for another chapter', shot: 'chapter', leave: (ids) => app.click(`[data-chapter-id="${ids.chapterIds[1]}"] button`) },
  { name: 'by the home button, its book deleted', shot: 'book', book: true, leave: () => app.click('#go-home') },
];
for (const l of kLeaves) {
  test(`typed in a chapter deleted elsewhere, then left ${l.name}: the text is kept as a copy, told, and nothing promises it back`, { timeout: 150000 }, async (t) => {
    if (skip) return t.skip(skip);
    const title = `Quitté ${l.name}`;
    const ids = await sharedBook(title);
    const [open] = ids.chapterIds;
    await openChapter(ids.bookId, open);
    await removeOnB(ids.bookId, l.book ? null : open);
    const name = l.book ? title : 'Chapitre 1';
    const typed = ` Tapé puis quitté ${l.name}.`;
    await typeAtEnd(typed);
    await l.leave(ids);

    const told = await app.waitIn(
      `const a = [...document.querySelectorAll('[data-alert]')].map((x) => x.innerText);
       return a.some((x) => x.includes(${JSON.stringify(name)}) && /conflit|conflicting/.test(x)) ? a : null`,
      'the window to tell the copy',
      40000,
    );
    await new Promise((r) => setTimeout(r, 1500));
    const all = await alertTexts();
    assert.ok(!all.some((x) => /reviendra|comes back/.test(x)), `no promise that the text comes back: ${all.join(' | ')}`);
    assert.equal(told.filter((x) => /conflit|conflicting/.test(x)).length, 1, `told once: ${all.join(' | ')}`);
    // Left for another chapter of the book: its list drops the deleted chapter and shows the copy.
    if (l.shot === 'chapter') await app.waitGone(`[data-chapter-id="${open}"]`, 'the deleted chapter to leave the list');
    await app.shotThemes(`deleted-elsewhere-left-${l.shot}`);

    if (l.book) {
      // A book of its own, holding the typed text; the deleted book gone here.
      const books = await invokeA('get_synced_books');
      const found = books.find((x) => copyTitle(title).test(x.title));
      assert.ok(found, `a book of its own in ${books.map((x) => x.title).join(', ')}`);
      assert.ok(JSON.stringify(await invokeA('upload_book_to_server', { bookId: found.id })).includes(typed.trim()), 'the book of its own holds the typed text');
      assert.ok(!books.some((x) => x.id === ids.bookId), 'the deleted book is gone here');
      assert.equal(await invokeA('get_chapter_draft', { data: { chapterId: open, version: 2 } }), null);
      await copyBookSent(found.id, [typed.trim()]);
      assert.equal((await alertTexts()).filter((x) => /conflit|conflicting/.test(x)).length, 1, 'told once, the book sent');
      await app.dismissAlerts();
      return;
    }
    const chapters = await invokeA('get_chapters', { bookId: ids.bookId });
    const found = chapters.find((x) => copyTitle('Chapitre 1').test(x.title));
    assert.ok(found, `a copy of the chapter in ${chapters.map((x) => x.title).join(', ')}`);
    const here = await invokeA('upload_book_to_server', { bookId: ids.bookId });
    assert.ok(versionText(here, found.chapterId, 2).includes(typed.trim()), 'the copy holds the typed text');
    for (const version of [2, 3]) assert.equal(await invokeA('get_chapter_draft', { data: { chapterId: open, version } }), null);
    await inPage('return window.__pennoxSync.refresh()');
    await app.settled('the window to send the copy');
    await b.online();
    assert.ok(JSON.stringify(await b.back.invoke('upload_book_to_server', { bookId: ids.bookId })).includes(typed.trim()), 'the copy on the other machine');
    await app.dismissAlerts();
    assert.deepEqual(b.errors, []);
  });
}

/** The program ended as a crash does, then started again and signed in. */
async function killed(then) {
  const pid = support.programIn();
  assert.ok(pid, 'the program the driver started');
  process.kill(pid, 'SIGKILL');
  await then?.();
  await app.restart();
  await app.mainSignedIn(author.username).catch(async () => {
    await app.signIn(author.email, author.password);
    await app.mainSignedIn(author.username);
  });
}

test('a draft typed in a chapter, the program killed, the chapter deleted elsewhere: the next start keeps the draft as a copy and tells it once', { timeout: 180000 }, async (t) => {
  if (skip) return t.skip(skip);
  const ids = await sharedBook('Tué puis supprimé');
  const [open] = ids.chapterIds;
  await openChapter(ids.bookId, open);
  const typed = ' Brouillon avant la panne.';
  await typeAtEnd(typed);
  const drafted = async () => JSON.stringify((await invokeA('get_chapter_draft', { data: { chapterId: open, version: 2 } })) ?? '');
  let draft = '';
  for (const until = Date.now() + 15000; Date.now() < until && !draft.includes(typed.trim()); await new Promise((r) => setTimeout(r, 100))) draft = await drafted();
  assert.ok(draft.includes(typed.trim()), 'the typed text kept as the version’s draft');

  await killed(() => removeOnB(ids.bookId, open));
  const told = await app.waitIn(
    `const a = [...document.querySelectorAll('[data-alert]')].map((x) => x.innerText);
     return a.some((x) => x.includes('Chapitre 1') && /conflit|conflicting/.test(x)) ? a : null`,
    'the start to tell the copy',
    40000,
  );
  assert.equal(told.filter((x) => /conflit|conflicting/.test(x)).length, 1, told.join(' | '));
  assert.ok(!told.some((x) => /reviendra|comes back/.test(x)), told.join(' | '));
  await app.shotThemes('deleted-elsewhere-after-kill');
  const chapters = await invokeA('get_chapters', { bookId: ids.bookId });
  const found = chapters.find((x) => copyTitle('Chapitre 1').test(x.title));
  assert.ok(found, `a copy of the chapter in ${chapters.map((x) => x.title).join(', ')}`);
  assert.ok(versionText(await invokeA('upload_book_to_server', { bookId: ids.bookId }), found.chapterId, 2).includes(typed.trim()), 'the copy holds the draft');
  assert.equal(await invokeA('get_chapter_draft', { data: { chapterId: open, version: 2 } }), null, 'no draft left where nothing shows it');
  await app.settled('the window to send the copy');
  await b.online();
  assert.ok(JSON.stringify(await b.back.invoke('upload_book_to_server', { bookId: ids.bookId })).includes(typed.trim()), 'the copy on the other machine');

  // Told once: the next start says nothing more of it.
  await killed();
  await app.waitIn('const s = window.__pennoxSync; return s && s.refreshes() > 0 && !s.busy() ? true : null', 'the next start’s refresh');
  await new Promise((r) => setTimeout(r, 1500));
  const again = await alertTexts();
  assert.ok(!again.some((x) => /conflit|conflicting/.test(x)), `told again: ${again.join(' | ')}`);
});
