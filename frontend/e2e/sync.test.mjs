// Two machines and one writing service: machine A is the real window with its own driver, machine
// B a second back end (own data folder and credential store) run by the same engine code. Books,
// chapters, characters, locations, spells and series written, edited and deleted on both sides,
// series notes, offline and online, end the same in both stores and on the service; then again with the
// service stopped in the middle of a transfer.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { canonical, chapterDocument, characterForm, driverPass, machineEngine, machineSetup, openMachine, serviceClient, sleepPastSecond, startBackEnd, writeBook } from './machine.mjs';

// The shared helpers of the window tests, the service and machine B's back end (the harness
// built beside the application); without them this file is skipped.
const author = { email: 'deux.machines@example.fr', username: 'deuxmachines', password: 'Deux-machines-2026' };
const { support, base, ipc, skip } = await machineSetup();

// The window and its service through the shared helpers, in either of their forms (a Service and
// an App object, or module functions).
function windowHarness() {
  if (support.Service) {
    const service = new support.Service();
    let app = null;
    return {
      startService: () => service.start(),
      stopService: () => service.stop('SIGKILL'),
      signIn: async () => (app = await support.signedInAuthor(service, author)),
      inPage: (body) => app.inPage(body),
      waitIn: (body, what, ms) => app.waitIn(body, what, ms),
      click: (selector) => app.click(selector),
      fill: (selector, value) => app.fill(selector, value),
      shot: (name) => app.shot(name),
      end: async () => {
        await app?.end();
        await service.remove();
      },
    };
  }
  return {
    startService: () => support.startService(),
    stopService: () => support.stopService(),
    signIn: () => support.signedInAuthor(author),
    inPage: (body) => support.inPage(body),
    waitIn: (body, what, ms) => support.waitIn(body, what, ms),
    click: (selector) => support.click(selector),
    fill: (selector, value) => support.fill(selector, value),
    shot: (name) => support.shot?.(name),
    end: async () => {
      await support.endApp?.();
      await support.stopService();
    },
  };
}

let win = null;
let machineB = null;

before(async () => {
  if (skip) return;
  win = windowHarness();
  await win.startService();
  await win.signIn();
  await win.waitIn('return window.__pennoxSync ? true : null', 'the synchronisation driver of the window');
});

after(async () => {
  await machineB?.close();
  await win?.end();
});

const inPage = (body) => win.inPage(body);
const waitIn = (body, what, ms) => win.waitIn(body, what, ms);

/** A command on machine A, through the window's own bridge (the driver awaits the promise). */
async function invokeA(cmd, args = {}) {
  const answer = await inPage(
    `return window.__PENNOX__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}).then((ok) => ({ ok }), (err) => ({ err: String(err) }));`,
  );
  if (answer && 'err' in answer) throw new Error(`${cmd}: ${answer.err}`);
  return answer?.ok;
}

/** Waits until A's driver has nothing left to move and nothing under way. */
async function settledA(what) {
  await settledOrExplain(what);
}
async function settledOrExplain(what) {
  try {
    await settledOnce(what);
  } catch (e) {
    const left = await inPage(`const s = window.__pennoxSync; const { books, series } = s.lists();
      return JSON.stringify({ busy: s.busy(), books: [books.toSyncToServer, books.toSyncFromServer], series: [series.toSyncToServer, series.toSyncFromServer, series.localOnly.map((x) => x.id), series.serverOnly.map((x) => x.id)], alerts: [...document.querySelectorAll('[data-alert]')].map((a) => a.innerText) });`);
    throw new Error(`${e.message}: ${left}`);
  }
}
async function settledOnce(what) {
  await waitIn(
    `const s = window.__pennoxSync;
     if (!s || s.busy()) return null;
     const { books, series } = s.lists();
     const left = [books.toSyncToServer, books.toSyncFromServer, series.toSyncToServer, series.toSyncFromServer, series.localOnly, series.serverOnly];
     return left.every((l) => l.length === 0) ? true : null;`,
    what,
    30000,
  );
}

/**
 * Switches A's connection by hand, as the top bar's switch does. Going online starts the driver
 * from an effect, a moment after the switch: it waits for that refresh to end, or a wait for A to
 * settle could see the lists of before it and go on while A has not sent a thing.
 */
async function setOfflineA(offline) {
  const before = await inPage('return window.__pennoxSync.refreshes()');
  const switched = (await inPage('return window.__pennoxSync.offline()')) !== offline;
  if (switched) await win.click('#offline-toggle');
  await waitIn(`return window.__pennoxSync.offline() === ${offline} ? true : null`, `A ${offline ? 'offline' : 'online'}`);
  if (switched && !offline) await waitIn(`return window.__pennoxSync.refreshes() > ${before} ? true : null`, 'A’s driver to refresh');
}


/** The three copies of the book and the series: A's store, B's store and the service's. */
async function threeCopies(ids, server) {
  const [a, b, s] = await Promise.all([
    invokeA('upload_book_to_server', { bookId: ids.bookId }),
    machineB.invoke('upload_book_to_server', { bookId: ids.bookId }),
    server.request('GET book/sync/download', { bookId: ids.bookId }),
  ]);
  const [sa, sb, ss] = await Promise.all([
    invokeA('upload_series_to_server', { seriesId: ids.seriesId }),
    machineB.invoke('upload_series_to_server', { seriesId: ids.seriesId }),
    server.request('GET series/sync/download', { seriesId: ids.seriesId }),
  ]);
  return { book: [a, b, s], series: [sa, sb, ss] };
}

function assertSame(copies, gone) {
  const [a, b, s] = copies.book.map(canonical);
  assert.deepEqual(b, a, 'machine B holds the rows of machine A');
  assert.deepEqual(s, a, 'the service holds the rows of machine A');
  const [sa, sb, ss] = copies.series.map(canonical);
  assert.deepEqual(sb, sa, 'the series on B');
  assert.deepEqual(ss, sa, 'the series on the service');
  for (const [name, rows] of Object.entries(copies.book[0])) {
    if (!Array.isArray(rows)) continue;
    const keys = rows.map((r) => JSON.stringify(Object.entries(r).filter(([k]) => /_id$/.test(k) && k !== 'book_id' && k !== 'user_id')));
    assert.equal(new Set(keys).size, keys.length, `no row of ${name} is duplicated`);
  }
  const text = JSON.stringify(copies);
  for (const id of gone) assert.ok(!text.includes(id), `${id} is gone everywhere`);
}

const content = (words, seed) => ({ content: chapterDocument(words, seed), totalWordCount: words });

test('two machines converge on one service copy, deletions included, also after a failed transfer', { timeout: 85000 }, async (t) => {
  if (skip) return t.skip(skip);
  const token = await serviceClient(base).request('POST login', { email: author.email, password: author.password });
  const server = serviceClient(base, token);

  // A writes a book with its world and a series, and sends it from its card; the driver moves the
  // series, which has no card.
  const ids = await writeBook(invokeA);
  assert.equal(await inPage(`return window.__pennoxSync.books.upload(${JSON.stringify(ids.bookId)})`), true);
  await inPage('return window.__pennoxSync.refresh()');
  await settledA('A to send its series');

  // B signs in on its own store, syncs, and takes the book from its card.
  machineB = startBackEnd({ ipc });
  const b = await openMachine(machineB, base, author);
  const B = await machineEngine(machineB, b.client);
  await driverPass(B.engine);
  assert.deepEqual(B.engine.getLists().books.serverOnly.map((x) => x.id), [ids.bookId]);
  assert.equal(await B.engine.books.download(ids.bookId), true);
  await driverPass(B.engine);
  const chapters = await machineB.invoke('get_chapters', { bookId: ids.bookId });
  assert.equal(chapters.length, 3);
  assert.equal((await machineB.invoke('get_character_list', { data: { bookId: ids.bookId } })).characters.length, 2);
  assert.deepEqual(B.errors, []);

  // Both offline: A edits a chapter and deletes a character, B edits another chapter and adds a spell.
  await setOfflineA(true);
  await sleepPastSecond();
  await invokeA('save_chapter_content', { data: { chapterId: ids.chapterIds[0], version: 2, ...content(130, 'aEdit') } });
  await invokeA('delete_character', { data: { characterId: ids.characterIds[0], bookId: ids.bookId, deletedAt: Math.floor(Date.now() / 1000) } });
  await machineB.invoke('save_chapter_content', { data: { chapterId: ids.chapterIds[1], version: 2, ...content(140, 'bEdit') } });
  const spell = { name: 'Brume', description: 'Un voile.', appearance: 'gris', tags: [] };
  await machineB.invoke('create_spell', { data: { bookId: ids.bookId, spell } });
  await machineB.invoke('create_note', { data: { ownerType: 'series', ownerId: ids.seriesId, title: 'Carte du cycle', content: 'Le nord.', tags: [] } });

  // Both online: A's driver runs, then B's, then A's again when it next comes online.
  await setOfflineA(false);
  await settledA('A to send its edits');
  await driverPass(B.engine);
  await setOfflineA(true);
  await setOfflineA(false);
  await settledA('A to take B’s edits');
  assert.deepEqual(B.errors, []);
  const first = await threeCopies(ids, server);
  assertSame(first, [ids.characterIds[0]]);
  assert.ok(JSON.stringify(first.book[0]).includes('Brume'), 'B’s spell reached A');
  assert.ok(JSON.stringify(first.book[1]).includes('aEdit'), 'A’s chapter reached B');
  assert.ok(JSON.stringify(first.book[0]).includes('bEdit'), 'B’s chapter reached A');
  assert.ok(JSON.stringify(first.series[0]).includes('Carte du cycle'), 'B’s series note reached A');

  // Again, with the service stopped while B sends its rows: the transfer fails, stays listed, and
  // the next refresh after the service is back completes it.
  await setOfflineA(true);
  await sleepPastSecond();
  const { subElementId } = ids;
  await invokeA('save_chapter_content', { data: { chapterId: ids.chapterIds[2], version: 2, ...content(90, 'aAgain') } });
  await invokeA('delete_location_sub_element', { data: { subElementId, bookId: ids.bookId, deletedAt: Math.floor(Date.now() / 1000) } });
  await machineB.invoke('save_chapter_content', { data: { chapterId: ids.chapterIds[0], version: 3, ...content(60, 'bAgain') } });
  await machineB.invoke('add_character_attribute', { data: { characterId: ids.characterIds[1], type: 'fears', name: 'le noir' } });

  await setOfflineA(false);
  await settledA('A to send its second edits');
  const request = b.client.request;
  let stopped = false;
  b.client.request = async (key, input) => {
    if (!stopped && key === 'PATCH book/sync/client-to-server') {
      stopped = true;
      await win.stopService();
    }
    return request(key, input);
  };
  const failing = B;
  failing.errors.length = 0;
  await driverPass(failing.engine);
  assert.ok(stopped, 'the service was stopped during a transfer');
  assert.notDeepEqual(failing.errors, [], 'the transfer failed');
  assert.ok(failing.engine.getLists().books.toSyncToServer.length > 0, 'the failed transfer stays listed');
  await win.startService();
  await driverPass(failing.engine);
  assert.equal(failing.engine.getLists().books.toSyncToServer.length, 0);
  await setOfflineA(true);
  await setOfflineA(false);
  await settledA('A to take B’s second edits');
  const second = await threeCopies(ids, server);
  assertSame(second, [ids.characterIds[0], subElementId]);
  assert.ok(JSON.stringify(second.book[0]).includes('le noir'));
  assert.ok(JSON.stringify(second.book[1]).includes('aAgain'));
});

/** The lists of A's driver after one more refresh: what it would send, in each direction. */
async function leftAfterRefreshA() {
  await inPage('return window.__pennoxSync.refresh()');
  return inPage(`const { books, series } = window.__pennoxSync.lists();
    return [books.toSyncToServer, books.toSyncFromServer, series.toSyncToServer, series.toSyncFromServer, series.localOnly, series.serverOnly].map((l) => l.length);`);
}

const kDay = 24 * 60 * 60;
const nowSeconds = () => Math.floor(Date.now() / 1000);

test('a week on two machines: offline edits, a late deletion, a conflict, a shared series, a book kept on A, a killed upload', { timeout: 180000 }, async (t) => {
  if (skip) return t.skip(skip);
  const token = await serviceClient(base).request('POST login', { email: author.email, password: author.password });
  const server = serviceClient(base, token);
  if (!machineB) {
    machineB = startBackEnd({ ipc });
    await openMachine(machineB, base, author);
  }
  const b = { client: serviceClient(base, token) };
  const B = await machineEngine(machineB, b.client);

  // Monday. A writes two books of one series and a third kept here only, also in the series.
  const ids = await writeBook(invokeA, { title: 'La semaine' });
  const second = await writeBook(invokeA, { title: 'Le dimanche', chapters: 1, series: false });
  const kept = await invokeA('create_book', { data: { title: 'Carnet de A', subTitle: 'ici seulement' } });
  await invokeA('add_book_to_series', { data: { seriesId: ids.seriesId, bookId: second.bookId } });
  await invokeA('add_book_to_series', { data: { seriesId: ids.seriesId, bookId: kept } });
  for (const id of [ids.bookId, second.bookId]) assert.equal(await inPage(`return window.__pennoxSync.books.upload(${JSON.stringify(id)})`), true);
  await inPage('return window.__pennoxSync.refresh()');
  await settledA('A to send the series');
  await driverPass(B.engine);
  for (const id of [ids.bookId, second.bookId]) assert.equal(await B.engine.books.download(id), true);
  await driverPass(B.engine);
  assert.deepEqual(B.errors, []);
  assert.deepEqual(
    (await machineB.invoke('get_synced_series')).find((s) => s.id === ids.seriesId).books.map((x) => x.bookId).sort(),
    [ids.bookId, second.bookId].sort(),
    'B’s series lists both shared books once they have come',
  );

  // Tuesday to Friday, A offline (its last exchange four days back). B edits the first
  // character, renames the first chapter and adds a spell; A renames the same chapter later,
  // deletes the character B edited, and deletes a location element dated three days back.
  await setOfflineA(true);
  await inPage(`localStorage.setItem('lastOnlineTimestamp', '${nowSeconds() - 4 * kDay}'); return true;`);
  const [characterId, otherCharacter] = ids.characterIds;
  await machineB.invoke('update_character', { data: { character: { ...characterForm('Alma'), id: characterId, role: 'la sœur' } } });
  await machineB.invoke('update_chapter', { data: { chapterId: ids.chapterIds[0], title: 'Renommé sur B', chapterOrder: 1 } });
  await machineB.invoke('create_spell', { data: { bookId: ids.bookId, spell: { name: 'Givre', description: 'Le froid.', appearance: 'blanc', tags: [] } } });
  await driverPass(B.engine);
  // A renames later than B by the service's clock as each machine stamps it (its own clock
  // corrected by an offset known to the second), not only later by this test's clock.
  const renamedOnB = (await machineB.invoke('get_synced_books')).find((x) => x.id === ids.bookId).chapters.find((c) => c.id === ids.chapterIds[0]).lastUpdate;
  const offsetA = (await invokeA('get_sync_state')).clockOffset ?? 0;
  for (const bound = Date.now() + 10000; nowSeconds() + offsetA <= renamedOnB && Date.now() < bound; ) await new Promise((r) => setTimeout(r, 100));
  await invokeA('update_chapter', { data: { chapterId: ids.chapterIds[0], title: 'Renommé sur A', chapterOrder: 1 } });
  await invokeA('delete_character', { data: { characterId, bookId: ids.bookId, deletedAt: nowSeconds() } });
  const { elementId } = ids;
  await invokeA('delete_location_element', { data: { elementId, bookId: ids.bookId, deletedAt: nowSeconds() - 3 * kDay } });
  await machineB.invoke('save_chapter_content', { data: { chapterId: ids.chapterIds[1], version: 2, ...content(80, 'bFriday') } });

  // Saturday: A comes online, then B, then A again.
  await setOfflineA(false);
  await settledA('A to send its week');
  await driverPass(B.engine);
  await setOfflineA(true);
  await setOfflineA(false);
  await settledA('A to take B’s last edit');

  // Sunday: B writes a new book and sends it; the service is killed during the upload and
  // started again. The book is there whole or not at all, and the next exchange completes it.
  const sunday = await writeBook(machineB.invoke, { title: 'Le long dimanche', chapters: 12, wordsPerChapter: 2500, series: false });
  const request = b.client.request;
  let killed = false;
  b.client.request = (key, input) => {
    const answer = request(key, input);
    if (!killed && key === 'POST book/sync/upload') {
      killed = true;
      setTimeout(() => win.stopService(), 5);
    }
    return answer;
  };
  await B.engine.refreshAll();
  const uploaded = await B.engine.books.upload(sunday.bookId);
  assert.ok(killed, 'the service was killed during the upload');
  await win.stopService();
  await win.startService();
  B.errors.length = 0;
  await B.engine.refreshAll();
  if (!uploaded && B.engine.getLists().books.localOnly.some((x) => x.id === sunday.bookId)) assert.equal(await B.engine.books.upload(sunday.bookId), true, B.errors.join('; '));
  await driverPass(B.engine);
  await setOfflineA(true);
  await setOfflineA(false);
  await settledA('A to see the Sunday book');
  assert.equal(await inPage(`return window.__pennoxSync.books.download(${JSON.stringify(sunday.bookId)})`), true);
  await settledA('A to take the Sunday book');
  await driverPass(B.engine);
  assert.deepEqual(B.errors, []);

  // The three copies are equal: nothing lost, duplicated or brought back.
  const copies = await threeCopies(ids, server);
  // A's series also lists the book kept on A, which B and the service never hold: a link is kept
  // only where its book is.
  const ownLink = copies.series[0].seriesBooks.findIndex((l) => l.bookId === kept);
  assert.ok(ownLink >= 0, 'the series on A lists the book kept on A');
  copies.series[0].seriesBooks.splice(ownLink, 1);
  assertSame(copies, [characterId, elementId, ids.subElementId, kept]);
  const chapter = copies.book[0].chapters.find((c) => c.chapter_id === ids.chapterIds[0]);
  assert.equal(chapter.title, 'Renommé sur A', 'the later rename wins');
  assert.ok(JSON.stringify(copies.book[0]).includes('Givre'), 'B’s spell reached A');
  assert.ok(JSON.stringify(copies.book[0]).includes('bFriday'), 'B’s last edit reached A');
  assert.ok(copies.book[0].characters.some((c) => c.character_id === otherCharacter), 'the other character stays');
  for (const id of [second.bookId, sunday.bookId]) {
    const [a, bb, s] = await Promise.all([
      invokeA('upload_book_to_server', { bookId: id }),
      machineB.invoke('upload_book_to_server', { bookId: id }),
      server.request('GET book/sync/download', { bookId: id }),
    ]);
    assert.deepEqual(canonical(bb), canonical(a), `${id} on B`);
    assert.deepEqual(canonical(s), canonical(a), `${id} on the service`);
  }
  const sundayOnService = await server.request('GET book/sync/download', { bookId: sunday.bookId });
  assert.equal(sundayOnService.chapters.length, 12, 'the killed upload left the book whole');
  // A's own book never left it, and stays in its series there only.
  assert.ok(!(await machineB.invoke('get_synced_books')).some((x) => x.id === kept));
  assert.ok(!(await server.request('POST books/synced', { lastOnlineTimestamp: 0, tombstones: [] })).books.some((x) => x.id === kept));
  assert.ok((await invokeA('get_synced_series')).find((s) => s.id === ids.seriesId).books.some((x) => x.bookId === kept));

  // One more refresh on each machine sends nothing.
  assert.deepEqual(await leftAfterRefreshA(), [0, 0, 0, 0, 0, 0], 'A has nothing left to send or fetch');
  const timed = [];
  const again = await machineEngine(machineB, b.client, { timed });
  await driverPass(again.engine);
  const transfers = timed.filter((c) => /sync\/|^sync_|^upload_/.test(c.name));
  assert.deepEqual(transfers.map((c) => c.name), [], 'B sends nothing');
  const leftB = again.engine.getLists();
  assert.deepEqual([leftB.books.toSyncToServer, leftB.books.toSyncFromServer, leftB.series.toSyncToServer, leftB.series.toSyncFromServer].map((l) => l.length), [0, 0, 0, 0]);
});

test('a chapter written on both machines offline: the window tells the writer and lists the conflict copy', { timeout: 90000 }, async (t) => {
  if (skip) return t.skip(skip);
  const token = await serviceClient(base).request('POST login', { email: author.email, password: author.password });
  if (!machineB) {
    machineB = startBackEnd({ ipc });
    await openMachine(machineB, base, author);
  }
  const B = await machineEngine(machineB, serviceClient(base, token));
  const ids = await writeBook(invokeA, { title: 'Deux plumes', chapters: 1, series: false });
  assert.equal(await inPage(`return window.__pennoxSync.books.upload(${JSON.stringify(ids.bookId)})`), true);
  await settledA('A to send the book');
  await driverPass(B.engine);
  assert.equal(await B.engine.books.download(ids.bookId), true);

  // Apart, both rewrite the draft of the one chapter; B's is the later and reaches the service first.
  await setOfflineA(true);
  await invokeA('save_chapter_content', { data: { chapterId: ids.chapterIds[0], version: 2, ...content(50, 'aPlume') } });
  await sleepPastSecond();
  await machineB.invoke('save_chapter_content', { data: { chapterId: ids.chapterIds[0], version: 2, ...content(60, 'bPlume') } });
  await driverPass(B.engine);
  assert.deepEqual(B.errors, []);
  await setOfflineA(false);
  await waitIn(
    `return [...document.querySelectorAll('[data-alert]')].some((a) => a.innerText.includes('Chapitre 1') && /conflit|conflicting/.test(a.innerText)) ? true : null`,
    'the conflict message',
  );
  await settledA('A to take the conflict copy');

  // The chapter list of the book shows the chapter and its copy, each with one of the texts.
  await waitIn(`return document.querySelector('#book-selector option[value=${JSON.stringify(ids.bookId)}]') ? true : null`, 'the book in the selector', 20000);
  await win.fill('#book-selector', ids.bookId);
  const titles = await waitIn(
    `const t = [...document.querySelectorAll('#numbered-list [data-testid=chapter-title]')].map((x) => x.innerText);
     return t.some((x) => /^Chapitre 1 \\((copie en conflit|conflicting copy), /.test(x)) ? t : null`,
    'the conflict copy in the chapter list',
  );
  assert.equal(titles.length, 2);
  await win.shot('sync-conflict-copy');
  // A's store takes the later text and the copy at its next refresh.
  await setOfflineA(true);
  await setOfflineA(false);
  await settledA('A to take the later text and the copy');
  const mine = JSON.stringify(await invokeA('upload_book_to_server', { bookId: ids.bookId }));
  assert.ok(mine.includes('aPlume') && mine.includes('bPlume'), 'both texts are on A');
});
