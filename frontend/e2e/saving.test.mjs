// No typed sentence is lost in the chapter editor, with a proxy in front of the writing service
// that slows or drops its saves: a fast version switch while the save made on leaving travels (on
// a 40,000-word version too, with a second core busy), a save that never answers, closing the
// window (saved first; when that fails, asked and kept for the next start), and the program killed
// right after typing (the text comes back, unsaved, from this computer's drafts). The stores are
// read back through the back end's and the service's own calls.
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';
import { blockTexts, fortyThousandWords, pressCloseButton, programIn, Service, ServiceProxy, serviceSkipReason, servicePort, signedInAuthor, withBusyCore } from './support.mjs';

const skip = await serviceSkipReason();
const author = { email: 'sauve@example.org', username: 'Sauve', password: 'Rien-ne-se-perd-42' };
const servicePortBehind = servicePort + 1;
const service = new Service({ port: servicePortBehind });
const proxy = new ServiceProxy(servicePortBehind);
let app;
let token = '';

const doc = (...texts) => ({ type: 'doc', content: texts.map((text) => ({ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text }] })) });
const plain = (doc) => blockTexts(doc).join('\n');

async function ok(cmd, args = {}) {
  const answer = await app.invoke(cmd, args);
  assert.ok(!('err' in answer), `${cmd}: ${answer.err}`);
  return answer.ok;
}

/** One request straight to the service (behind the proxy), as the author. */
async function serviceCall(method, path, body) {
  const url = new URL(path, `http://127.0.0.1:${servicePortBehind}/`);
  url.searchParams.set('lang', 'fr');
  url.searchParams.set('plateforme', 'linux');
  const init = { method, headers: { Authorization: `Bearer ${token}` }, signal: AbortSignal.timeout(10000) };
  if (method === 'GET') for (const [k, v] of Object.entries(body ?? {})) url.searchParams.set(k, String(v));
  else {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const response = await fetch(url, init);
  const text = await response.text();
  assert.ok(response.ok, `${method} ${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

const localText = async (book, version) => plain(await app.storedChapter(book.chapterId, book.bookId, version));
const serviceText = async (book, version) => {
  const c = await serviceCall('GET', 'chapter/whole', { bookid: book.bookId, id: book.chapterId, version });
  const content = c.chapterContent.content;
  return content ? plain(typeof content === 'string' ? JSON.parse(content) : content) : '';
};
/** Waits until every store of the book holds `want` for the version. */
async function storesHold(book, version, want) {
  const local = !book.serviceOnly;
  const service = book.both || book.serviceOnly;
  const read = async () => ({ ...(local ? { local: await localText(book, version) } : {}), ...(service ? { service: await serviceText(book, version) } : {}) });
  const expected = { ...(local ? { local: want } : {}), ...(service ? { service: want } : {}) };
  let last;
  for (let i = 0; i < 60; i++) {
    last = await read();
    if (JSON.stringify(last) === JSON.stringify(expected)) return;
    await new Promise((r) => setTimeout(r, 250));
  }
  try {
    assert.deepEqual(last, expected);
  } catch (e) {
    // What the window asked the service meanwhile: a text lost on its way says where.
    e.message += `\nthe window's latest requests:\n${proxy.recent().join('\n')}`;
    throw e;
  }
}

const editorText = () => app.inPage(`return document.querySelector('#chapter-editor')?.editor?.getText() ?? null`);
const shownVersion = (v) => app.waitFor(`#chapter-screen[data-version="${v}"]`, `version ${v} in the editor`);

async function openChapter(book) {
  await app.navigate(`/book/${book.bookId}/chapter/${book.chapterId}`);
  await app.waitFor('#main-frame[data-connected="true"]', 'the main window signed in', 30000);
  await app.waitFor('#chapter-editor', 'the chapter editor', 30000);
  await app.inPage(`document.getElementById('pin-setup-later')?.click(); document.getElementById('indent-notice-ok')?.click(); return true;`);
}

const typeAtEnd = (text) => app.typeAtEnd(text);

/** Picks versions in the top bar one after the other in one go, as a quick author does. */
const chooseVersion = (...versions) =>
  app.inPage(`const s = document.getElementById('version-selector');
    for (const v of arguments[0]) {
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, String(v));
      s.dispatchEvent(new Event('change', { bubbles: true }));
    }
    return true;`, [versions]);

/** A book with one chapter whose draft holds `text`: kept on both sides, or only here. */
async function makeBook(title, both, text) {
  const bookId = await ok('create_book', { data: { title, subTitle: '', summary: '' } });
  const chapterId = await ok('add_chapter', { data: { bookId, title: 'Un', chapterOrder: 1 } });
  await ok('save_chapter_content', { data: { chapterId, version: 2, content: doc(text), totalWordCount: text.length, contentId: '' } });
  if (both) await serviceCall('POST', 'book/sync/upload', { book: await ok('upload_book_to_server', { bookId }) });
  return { bookId, chapterId, both };
}

/** A book with one chapter whose draft holds `text`, kept only on the service. */
async function makeServiceBook(title, text) {
  const bookId = await serviceCall('POST', 'book/add', { title, subTitle: '', summary: '' });
  const chapterId = await serviceCall('POST', 'chapter/add', { bookId, title: 'Un', chapterOrder: 1 });
  await serviceCall('POST', 'chapter/content', { chapterId, version: 2, content: doc(text), totalWordCount: text.length, currentTime: 0 });
  return { bookId, chapterId, serviceOnly: true };
}

let bothBook;
let localBook;
let serviceBook;

before(async () => {
  if (skip) return;
  await service.start();
  await proxy.start();
  app = await signedInAuthor(service, author);
  token = await ok('get_token');
  bothBook = await makeBook('Des deux côtés', true, 'Le début.');
  localBook = await makeBook('Ici seulement', false, 'Le début.');
  serviceBook = await makeServiceBook('Sur le service seulement', 'Le début.');
  // The lists of the frame learn of both books with a fresh page.
  await app.navigate('/');
  await app.waitFor('#main-frame[data-connected="true"]', 'the main window signed in', 30000);
});

afterEach(() => {
  proxy.rule = () => null;
  proxy.releaseDropped();
});

after(async () => {
  await app?.end();
  await proxy.stop();
  await service.remove();
});

const slowSaves = ({ method, path }) => (method === 'POST' && path === 'chapter/content' ? { delayMs: 1500 } : null);

for (const [name, pick] of [
  ['kept on both sides', () => bothBook],
  ['kept only here', () => localBook],
]) {
  for (const [how, waitForThird] of [
    ['once the refine version shows', true],
    ['before the refine version came in', false],
  ]) {
    test(`a book ${name}: going to the refine version and back at once ${how} keeps the typed text`, { skip }, async () => {
      const book = pick();
      await openChapter(book);
      await shownVersion(2);
      const before = await editorText();
      const typed = ` Phrase ${waitForThird ? 'une' : 'deux'}.`;
      await typeAtEnd(typed);
      const want = before + typed;
      proxy.rule = slowSaves;
      if (waitForThird) {
        await chooseVersion(3);
        await shownVersion(3);
        await chooseVersion(2);
      } else await chooseVersion(3, 2);
      await shownVersion(2);
      // Whatever the reads answered meanwhile, the editor ends with the typed text.
      await app.waitIn(`return document.querySelector('#chapter-screen[data-version="2"]') && document.querySelector('#chapter-editor').editor.getText() === ${JSON.stringify(want)} ? true : null`, 'the typed text back in the draft');
      await new Promise((r) => setTimeout(r, 2000));
      assert.equal(await editorText(), want);
      // Leaving the draft again never stores an older text over it.
      await chooseVersion(1);
      await shownVersion(1);
      await storesHold(book, 2, want);
      await chooseVersion(2);
      await shownVersion(2);
      // The version number shows before its text is in: wait for the text, which must be the typed one.
      await app.waitIn(`return (document.querySelector('#chapter-editor')?.editor?.getText() ?? '') !== '' ? true : null`, 'the draft read back');
      assert.equal(await editorText(), want);
    });
  }
}

test('a save the service never answers: said not saved after a few seconds, then stored whole by the next save', { skip }, async () => {
  await openChapter(bothBook);
  await shownVersion(2);
  await app.dismissAlerts();
  const typed = ' Une phrase que le service ne reçoit pas.';
  await typeAtEnd(typed);
  const want = await editorText();
  proxy.rule = ({ method, path }) => (method === 'POST' && path === 'chapter/content' ? 'drop' : null);
  await app.click('#tb-save');
  const said = await app.waitIn(`return document.querySelector('[data-alert="error"]')?.innerText ?? null`, 'the not-saved message', 15000);
  assert.match(said, /pas encore enregistré/);
  await app.waitFor('#editor-not-saved', 'the not-saved mark');
  // The button is free again, nothing claimed the save, the text is still there.
  await app.waitGone('#chapter-screen[data-saving]', 'the saving flag to go');
  assert.equal(await app.inPage(`return document.querySelector('[data-alert="success"]')?.innerText ?? null`), null);
  assert.equal(await editorText(), want);
  for (const theme of ['dark', 'light']) {
    await app.useTheme(theme);
    await app.shot(`saving-not-saved-${theme}`);
  }
  await app.useTheme('dark');

  proxy.rule = () => null;
  await app.dismissAlerts();
  await app.click('#tb-save');
  assert.match(await app.alertText('success'), /Enregistré/);
  await app.waitGone('#editor-not-saved', 'the not-saved mark to go');
  await storesHold(bothBook, 2, want);
});

/** The window is gone (the program ended with it); a new one is started and signed in again. */
async function windowClosedThenRestart() {
  await app.session
    .waitFor(async () => ((await app.session.windowHandles().catch(() => [])).length === 0 ? true : null), 'the window to close', 20000)
    .catch(() => {});
  await app.restart();
  await app.mainSignedIn(author.username).catch(async () => {
    await app.signIn(author.email, author.password);
    await app.mainSignedIn(author.username);
  });
}

test('closing the window saves the open chapter first', { skip }, async () => {
  await openChapter(bothBook);
  await shownVersion(2);
  const typed = ' Écrit juste avant de fermer.';
  await typeAtEnd(typed);
  const want = await editorText();
  proxy.rule = slowSaves;
  pressCloseButton('main');
  await windowClosedThenRestart();
  await storesHold(bothBook, 2, want);
});

test('closing while the service drops the save: asked first, and the text comes back at the next start', { skip }, async () => {
  await openChapter(bothBook);
  await shownVersion(2);
  const stored = await editorText();
  const typed = ' Gardé pour la prochaine fois.';
  await typeAtEnd(typed);
  const want = stored + typed;
  proxy.rule = ({ method, path }) => (method === 'POST' && path === 'chapter/content' ? 'drop' : null);
  pressCloseButton('main');
  await app.waitFor('#close-unsaved-dialog', 'the question before closing', 20000);
  // The shell's own wait is over too: the window stays while its text is unsaved.
  await new Promise((r) => setTimeout(r, 11000));
  assert.ok(await app.inPage(`return document.getElementById('close-unsaved-dialog') !== null`));
  for (const theme of ['dark', 'light']) {
    await app.useTheme(theme);
    await app.shot(`saving-close-prompt-${theme}`);
  }
  await app.useTheme('dark');
  // Clicked after the call returns: the window goes with the click.
  // A slow machine may close the window before the call's answer leaves it: that is the outcome wanted.
  await app
    .inPage(`setTimeout(() => document.getElementById('close-unsaved-dialog-confirm').click(), 200); return true;`)
    .catch(() => {});
  proxy.rule = () => null;
  proxy.releaseDropped();
  await windowClosedThenRestart();
  // The dropped save may still reach the service once the proxy lets it go; either way the
  // text must come back in the editor.
  await openChapter(bothBook);
  await shownVersion(2);
  assert.equal(await editorText(), want);
  await app.click('#tb-save');
  assert.match(await app.alertText('success'), /Enregistré/);
  await storesHold(bothBook, 2, want);
});

/** The chapter open at `version`, its text in the editor. */
async function openVersion(book, version) {
  await openChapter(book);
  if (!(await app.inPage(`return document.querySelector('#chapter-screen[data-version="${version}"]') !== null`))) await chooseVersion(version);
  await shownVersion(version);
  await app.waitIn(`return (document.querySelector('#chapter-editor')?.editor?.getText() ?? '') !== '' ? true : null`, `version ${version} read`);
}

/** Chooses `to` and, the moment it shows, `back`; answers the milliseconds from the first choice to the second. */
const toAndBackAtOnce = (to, back) =>
  app.inPageAsync(
    `const [to, back] = arguments;
     const s = document.getElementById('version-selector');
     const choose = (v) => {
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, String(v));
       s.dispatchEvent(new Event('change', { bubbles: true }));
     };
     const screen = document.getElementById('chapter-screen');
     const t0 = performance.now();
     // Heard as the page changes, before anything the change runs afterwards.
     const seen = new MutationObserver(() => {
       if (screen.dataset.version !== String(to)) return;
       seen.disconnect();
       choose(back);
       done(performance.now() - t0);
     });
     seen.observe(screen, { attributes: true, attributeFilter: ['data-version'] });
     choose(to);`,
    [to, back],
  );

for (const [name, pick] of [
  ['kept only here (the local path)', () => localBook],
  ['kept on both sides (the service path)', () => bothBook],
]) {
  test(`a book ${name}: on a 40,000-word version, a sentence typed then version 5 and at once 4 again, ten times with a second core busy, is never lost`, { skip }, async () => {
    const book = pick();
    const { paragraphs, doc: long } = fortyThousandWords();
    const count = long.content.map((p) => p.content[0].text).join('\n\n').length;
    await ok('save_chapter_content', { data: { chapterId: book.chapterId, version: 4, content: long, totalWordCount: count, contentId: '' } });
    if (book.both) await serviceCall('POST', 'chapter/content', { chapterId: book.chapterId, version: 4, content: long, totalWordCount: count, currentTime: 0 });
    await openVersion(book, 4);
    await app.waitIn(`return document.querySelector('#chapter-editor').editor.state.doc.childCount >= 400 ? true : null`, 'the long review version', 30000);
    const stored = await editorText();
    let typedSoFar = '';
    const took = [];
    await withBusyCore(async () => {
      for (let i = 1; i <= 10; i++) {
        const typed = ` Phrase ${i} tapée au bout.`;
        await typeAtEnd(typed);
        typedSoFar += typed;
        took.push(Math.round(await toAndBackAtOnce(5, 4)));
        await app.waitIn(
          `const ed = document.querySelector('#chapter-editor')?.editor;
           if (!document.querySelector('#chapter-screen[data-version="4"]') || !ed) return null;
           const text = ed.getText();
           return text.length === ${stored.length + typedSoFar.length} && text.endsWith(${JSON.stringify(typedSoFar)}) ? true : null;`,
          `switch ${i} (${took.at(-1)} ms): version 4 with every sentence typed`,
          20000,
        );
      }
    });
    console.log(`# version 5 and back to 4 took ${took.join(', ')} ms`);
    await chooseVersion(2);
    await shownVersion(2);
    await storesHold(book, 4, paragraphs.join('\n') + typedSoFar);
  });
}

/** The program ended as a crash does: no chance to save or keep anything. */
async function killProgramThenRestart() {
  const pid = programIn();
  assert.ok(pid, 'the program the driver started');
  process.kill(pid, 'SIGKILL');
  await app.restart();
  await app.mainSignedIn(author.username).catch(async () => {
    await app.signIn(author.email, author.password);
    await app.mainSignedIn(author.username);
  });
}

const storedText = (book, version) => (book.serviceOnly ? serviceText(book, version) : localText(book, version));

for (const [name, pick] of [
  ['kept only here', () => localBook],
  ['kept only on the service', () => serviceBook],
]) {
  for (const afterMs of [200, 1000]) {
    test(`a book ${name}: the program killed ${afterMs} ms after the last key brings the typed sentence back, unsaved, at the next start`, { skip }, async () => {
      const book = pick();
      await openVersion(book, 2);
      const stored = await editorText();
      const typed = ` Tapé, puis tout s'arrête à ${afterMs} ms.`;
      await typeAtEnd(typed);
      await new Promise((r) => setTimeout(r, afterMs));
      await killProgramThenRestart();

      await openChapter(book);
      await shownVersion(2);
      await app.waitIn(`return document.querySelector('#chapter-editor')?.editor?.getText() === ${JSON.stringify(stored + typed)} ? true : null`, 'the typed sentence back');
      // Only this computer's draft holds it: the stored version is as it was saved.
      assert.equal(await storedText(book, 2), stored);
      const draft = await ok('get_chapter_draft', { data: { chapterId: book.chapterId, version: 2 } });
      assert.equal(plain(JSON.parse(draft)), stored + typed);
      await app.click('#tb-save');
      assert.match(await app.alertText('success'), /Enregistré/);
      await storesHold(book, 2, stored + typed);
      // The stored save drops the draft.
      let left = draft;
      for (let i = 0; i < 40 && left !== null; i++) {
        await new Promise((r) => setTimeout(r, 250));
        left = await ok('get_chapter_draft', { data: { chapterId: book.chapterId, version: 2 } });
      }
      assert.equal(left, null);
      await app.dismissAlerts();
    });
  }
}

/** Waits until the window's driver has nothing under way and nothing left to move. */
// `after`: the number of refreshes the driver had ended when the test looked; a refresh must end
// past it (one not begun yet looks settled too).
const driverSettled = (what, after = -1) =>
  app.waitIn(
    `const s = window.__pennoxSync;
     if (!s || s.busy() || s.refreshes() <= ${after}) return null;
     const { books, series } = s.lists();
     return [books.toSyncToServer, books.toSyncFromServer, series.toSyncToServer, series.toSyncFromServer].every((l) => l.length === 0) ? true : null;`,
    what,
    30000,
  );

/** A book both sides hold as exchanged (sent by the window's own driver), its chapter "Le début.". */
async function sentBook(title, chapterTitle) {
  const bookId = await ok('create_book', { data: { title, subTitle: '', summary: '' } });
  const chapterId = await ok('add_chapter', { data: { bookId, title: chapterTitle, chapterOrder: 1 } });
  await ok('save_chapter_content', { data: { chapterId, version: 2, content: doc('Le début.'), totalWordCount: 9, contentId: '' } });
  await app.waitIn('return window.__pennoxSync ? true : null', 'the synchronisation driver');
  assert.equal(await app.inPage(`return window.__pennoxSync.books.upload(${JSON.stringify(bookId)})`), true);
  await driverSettled('the book sent');
  return { bookId, chapterId, both: true };
}

/**
 * A book sent as above, whose chapter A types `typed` at, then A is killed before it could save,
 * and the other machine rewrites the chapter online as `other`.
 */
async function typedThenKilledWhileRewritten(title, chapterTitle, typed, other) {
  const book = await sentBook(title, chapterTitle);
  const { chapterId } = book;
  await openChapter(book);
  await shownVersion(2);
  await typeAtEnd(typed);
  await new Promise((r) => setTimeout(r, 1000));
  const pid = programIn();
  assert.ok(pid, 'the program the driver started');
  process.kill(pid, 'SIGKILL');

  await serviceCall('POST', 'chapter/content', { chapterId, version: 2, content: doc(other), totalWordCount: other.length, currentTime: 0 });
  return book;
}

test('a draft typed before the program was killed, while another machine rewrote the chapter: both texts kept, and the writer told', { skip }, async () => {
  const typed = ' Écrit sur A, jamais enregistré.';
  const other = 'Réécrit sur B pendant ce temps.';
  const book = await typedThenKilledWhileRewritten('Deux machines', 'Le départ', typed, other);
  const { bookId } = book;

  // A starts: its refresh stores B's text, then the chapter opens on A's draft, B's text kept in a
  // copy, and the writer is told.
  await app.restart();
  await app.mainSignedIn(author.username).catch(async () => {
    await app.signIn(author.email, author.password);
    await app.mainSignedIn(author.username);
  });
  await driverSettled('A’s first exchange after the start', 0);
  assert.equal(await localText(book, 2), other, 'the refresh stored the other machine’s text');
  await openChapter(book);
  await shownVersion(2);
  await app.waitIn(`return document.querySelector('#chapter-editor')?.editor?.getText() === ${JSON.stringify('Le début.' + typed)} ? true : null`, 'A’s draft open');
  const told = await app.alertText('info');
  assert.match(told, /Le départ/);
  assert.match(told, /autre appareil|another device/);
  assert.match(told, /\((copie en conflit|conflicting copy), /);
  await app.shot('sync-draft-kept-both');
  const chapters = await ok('get_chapters', { bookId });
  const copy = chapters.find((c) => /^Le départ \((copie en conflit|conflicting copy), /.test(c.title));
  assert.ok(copy, `a copy chapter beside the chapter: ${chapters.map((c) => c.title).join(', ')}`);
  assert.equal(await localText({ bookId, chapterId: copy.chapterId ?? copy.id }, 2), other, 'the copy holds the other machine’s text');

  // The writer saves: the draft is the chapter's text everywhere, and the other text stays.
  await app.click('#tb-save');
  assert.match(await app.alertText('success'), /Enregistré/);
  await storesHold(book, 2, 'Le début.' + typed);
  await app.dismissAlerts();
});

test('a draft typed before the program was killed, the chapter open again before the first refresh brings the other machine’s text: both texts kept, and the writer told once', { skip }, async () => {
  const typed = ' Écrit sur A avant la panne.';
  const other = 'Réécrit sur B, arrivé après l’ouverture.';
  const book = await typedThenKilledWhileRewritten('Deux machines, un départ lent', 'Le retour', typed, other);
  const { bookId } = book;

  // A starts with a slow service: its first refresh brings the book's rows only after the chapter
  // is open.
  proxy.rule = ({ path }) => (path === 'book/sync/server-to-client' ? { delayMs: 15000 } : null);
  await app.restart();
  await app.mainSignedIn(author.username).catch(async () => {
    await app.signIn(author.email, author.password);
    await app.mainSignedIn(author.username);
  });
  await openChapter(book);
  await shownVersion(2);
  await app.waitIn(`return document.querySelector('#chapter-editor')?.editor?.getText() === ${JSON.stringify('Le début.' + typed)} ? true : null`, 'A’s draft open');
  assert.equal(await localText(book, 2), 'Le début.', 'the chapter opened before the refresh stored the other machine’s text');
  const told = await app.alertText('info');
  assert.match(told, /Le retour/);
  assert.match(told, /\((copie en conflit|conflicting copy), /);
  const copyOf = async () => (await ok('get_chapters', { bookId })).filter((c) => /^Le retour \((copie en conflit|conflicting copy), /.test(c.title));
  const [copy] = await copyOf();
  assert.ok(copy, 'a copy chapter beside the chapter');
  assert.equal(await localText({ bookId, chapterId: copy.chapterId ?? copy.id }, 2), other, 'the copy holds the other machine’s text');
  await app.waitFor(`[data-chapter-id="${copy.chapterId ?? copy.id}"]`, 'the copy the writer is told of, in the chapter list', 30000);
  await app.dismissAlerts();

  // The refresh lands under the open draft: nothing more is copied, nothing more said.
  proxy.rule = () => null;
  await driverSettled('A’s first exchange after the start', 0);
  assert.equal(await localText(book, 2), other, 'the refresh stored the other machine’s text');
  assert.equal((await copyOf()).length, 1);
  assert.equal(await app.inPage(`return document.querySelectorAll('[data-alert="info"]').length`), 0);
  assert.equal(await editorText(), 'Le début.' + typed);

  // The writer saves: the draft is the chapter's text everywhere, the other text stays in its copy.
  await app.click('#tb-save');
  assert.match(await app.alertText('success'), /Enregistré/);
  await storesHold(book, 2, 'Le début.' + typed);
  assert.equal(await localText({ bookId, chapterId: copy.chapterId ?? copy.id }, 2), other);
  await app.dismissAlerts();
});

test('unsaved text typed offline in an open chapter, the other machine’s rewrite stored by the refresh on going online: both texts kept, the writer told once', { skip }, async () => {
  const typed = ' Écrit sur A hors ligne.';
  const other = 'Réécrit sur B pendant que A était hors ligne.';
  const book = await sentBook('Hors ligne, puis en ligne', 'L’escale');
  const { bookId } = book;
  await openChapter(book);
  await shownVersion(2);
  await app.click('#offline-toggle');
  await app.waitFor('#offline-toggle[data-state="offline"]', 'the window offline');
  await typeAtEnd(typed);
  await new Promise((r) => setTimeout(r, 1000));
  // B rewrites the chapter and syncs it while A is offline.
  await serviceCall('POST', 'chapter/content', { chapterId: book.chapterId, version: 2, content: doc(other), totalWordCount: other.length, currentTime: 0 });

  const refreshed = await app.inPage('return window.__pennoxSync.refreshes()');
  await app.click('#offline-toggle');
  await app.waitFor('#offline-toggle[data-state="online"]', 'the window online', 30000);
  await driverSettled('A’s exchange on going online', refreshed);
  assert.equal(await localText(book, 2), other, 'the refresh stored the other machine’s text');
  assert.equal(await editorText(), 'Le début.' + typed, 'A’s unsaved text stays open');
  const told = await app.alertText('info');
  // Heard as the other messages: a status inside a polite live region, closed by a named button.
  const [role, live, closeName] = await app.inPage(`const a = document.querySelector('[data-alert="info"]');
    return [a.getAttribute('role'), a.closest('[aria-live]')?.getAttribute('aria-live'), a.querySelector('button')?.getAttribute('aria-label')];`);
  assert.deepEqual([role, live], ['status', 'polite']);
  assert.match(closeName, /^(Fermer|Close)$/);
  assert.match(told, /L’escale/);
  assert.match(told, /\((copie en conflit|conflicting copy), /);
  const copyOf = async () => (await ok('get_chapters', { bookId })).filter((c) => /^L’escale \((copie en conflit|conflicting copy), /.test(c.title));
  const copies = await copyOf();
  assert.equal(copies.length, 1, 'one copy chapter beside the chapter');
  const copy = { bookId, chapterId: copies[0].chapterId ?? copies[0].id, both: true };
  assert.equal(await localText(copy, 2), other, 'the copy holds the other machine’s text');
  await app.waitFor(`[data-chapter-id="${copy.chapterId}"]`, 'the copy the writer is told of, in the chapter list', 30000);
  await app.shotThemes('saving-draft-kept-both-after-refresh');
  assert.equal(await app.inPage(`return document.querySelectorAll('[data-alert="info"]').length`), 1, 'told once');
  await app.dismissAlerts();

  // The writer saves: A's text is the chapter's everywhere, B's in the copy everywhere.
  await app.click('#tb-save');
  assert.match(await app.alertText('success'), /Enregistré/);
  await storesHold(book, 2, 'Le début.' + typed);
  await app.inPageAsync(`window.__pennoxSync.refresh().then(() => done(true));`);
  await driverSettled('the copy sent');
  await storesHold(copy, 2, other);
  assert.equal((await copyOf()).length, 1);
  await app.dismissAlerts();
});

// Held: the page's first refresh answers only once the text is saved offline, so that nothing but
// the sending of the book itself told this machine what the service holds.
for (const [title, how, held] of [
  ['Ouvert hors ligne', '', false],
  ['Envoyé puis ouvert hors ligne', ' (the page’s first refresh answering after the offline save)', true],
]) {
  test(`a chapter opened offline, the network back${how}: what is saved then reaches the service with no copy, and the service’s tools come back`, { skip }, async () => {
    const book = await sentBook(title, 'Un');
    const kHeldMs = 3000;
    let asked = false;
    if (held) proxy.rule = ({ path }) => (path === 'books/synced' || path === 'series/synced' ? ((asked = true), { delayMs: kHeldMs }) : null);
    await app.navigate('/');
    await app.waitFor('#main-frame[data-connected="true"]', 'the main window signed in', 30000);
    // The page's first refresh waits for its first screen; going offline before it began would
    // call it off.
    for (const until = Date.now() + 30000; held && !asked; await new Promise((r) => setTimeout(r, 50)))
      assert.ok(Date.now() < until, 'the page’s first refresh asked the service');
    // Offline, the book is opened from its card and the chapter from its list (a page load would
    // start the window online again).
    await app.click('#offline-toggle');
    await app.waitFor('#offline-toggle[data-state="offline"]', 'the window offline');
    const card = `[data-testid="book-card"][data-book-id="${book.bookId}"]`;
    await app.waitFor(card, 'the book’s card', 30000);
    await app.inPage(`document.querySelector(arguments[0]).click(); return true;`, [card]);
    const entry = `[data-chapter-id="${book.chapterId}"]`;
    await app.waitFor(entry, 'the chapter in the list', 30000);
    await app.inPage(`document.querySelector(arguments[0]).click(); return true;`, [entry]);
    await app.waitFor('#chapter-editor', 'the chapter editor', 30000);
    await app.inPage(`document.getElementById('pin-setup-later')?.click(); document.getElementById('indent-notice-ok')?.click(); return true;`);
    await shownVersion(2);
    assert.equal(await app.inPage(`return document.querySelector('#offline-toggle').dataset.state`), 'offline');
    await typeAtEnd(' Hors ligne.');
    await app.waitIn(`return document.querySelector('#chapter-editor')?.editor?.getText() === 'Le début. Hors ligne.' ? true : null`, 'the sentence typed offline in the editor', 5000);
    await app.click('#tb-save');
    assert.match(await app.alertText('success'), /Enregistré/);
    await app.dismissAlerts();
    assert.equal(await localText(book, 2), 'Le début. Hors ligne.', 'the save offline stored the text here');
    assert.equal(await app.inPage(`return document.getElementById('panel-button-dictionary') === null`), true, 'offline, no service tool');

    if (held) {
      await app.waitIn('const s = window.__pennoxSync; return s && s.refreshes() > 0 && !s.busy() ? true : null', 'the page’s first refresh ended', kHeldMs + 30000);
      proxy.rule = () => null;
    }

    // The network returns: the refresh sends the offline text, and from then on the book is the
    // service's again.
    const refreshed = await app.inPage('return window.__pennoxSync.refreshes()');
    await app.click('#offline-toggle');
    await app.waitFor('#offline-toggle[data-state="online"]', 'the window online', 30000);
    await driverSettled('the exchange on going online', refreshed);
    await storesHold(book, 2, 'Le début. Hors ligne.');
    const copies = (await ok('get_chapters', { bookId: book.bookId })).filter((c) => /\((copie en conflit|conflicting copy), /.test(c.title));
    assert.deepEqual(copies.map((c) => c.title), [], 'no copy of the writer’s own text');
    assert.equal(await app.inPage(`return document.querySelectorAll('[data-alert="info"]').length`), 0, 'nothing to tell');
    await app.waitFor('#panel-button-dictionary', 'the service’s tools back', 30000);
    await typeAtEnd(' En ligne.');
    await app.click('#tb-save');
    assert.match(await app.alertText('success'), /Enregistré/);
    // On the service at once, as another machine reads it, without any refresh of this window.
    await storesHold(book, 2, 'Le début. Hors ligne. En ligne.');
    if (!held) await app.shotThemes('saving-online-again-after-offline-open');
    await app.dismissAlerts();
  });
}

test('a chapter rewritten offline while another machine deleted it: the text is kept in a copy, and the writer told once', { skip }, async () => {
  const book = await sentBook('Supprimé ailleurs', 'Le départ');
  await app.navigate('/');
  await app.waitFor('#main-frame[data-connected="true"]', 'the main window signed in', 30000);
  await app.click('#offline-toggle');
  await app.waitFor('#offline-toggle[data-state="offline"]', 'the window offline');
  // Offline, the chapter is rewritten here (the local command the editor saves through offline);
  // another machine, online, deletes it.
  await ok('save_chapter_content', { data: { chapterId: book.chapterId, version: 2, content: doc('Réécrit hors ligne.'), totalWordCount: 3, contentId: '' } });
  await serviceCall('DELETE', 'chapter/remove', { chapterId: book.chapterId, bookId: book.bookId, deletedAt: 0 });

  const refreshed = await app.inPage('return window.__pennoxSync.refreshes()');
  await app.click('#offline-toggle');
  await app.waitFor('#offline-toggle[data-state="online"]', 'the window online', 30000);
  await driverSettled('the exchange on going online', refreshed);
  const told = await app.alertText('info');
  assert.match(told, /Le départ/);
  assert.match(told, /supprimé sur un appareil/);
  await app.inPage(`document.getElementById('pin-setup-later')?.click(); return true;`);
  await app.shotThemes('saving-deleted-elsewhere-kept');
  assert.equal(await app.inPage(`return document.querySelectorAll('[data-alert="info"]').length`), 1, 'told once');
  await app.dismissAlerts();
  const chapters = await ok('get_chapters', { bookId: book.bookId });
  assert.equal(chapters.some((c) => (c.chapterId ?? c.id) === book.chapterId), false, 'the chapter went');
  const copies = chapters.filter((c) => /^Le départ \((copie en conflit|conflicting copy), /.test(c.title));
  assert.equal(copies.length, 1, 'one copy');
  const copy = { bookId: book.bookId, chapterId: copies[0].chapterId ?? copies[0].id, both: true };
  await storesHold(copy, 2, 'Réécrit hors ligne.');
});
