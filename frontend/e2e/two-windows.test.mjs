// Two real windows of one writer (two computers, each with its own store and credential store) on
// one writing service, a book kept on both: the same chapter renamed in both within one second
// settles on one title everywhere, told as a field changed on both; the same chapter deleted in
// both, the second before it heard of the first, is simply gone from the second too.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { machineSetup, writeBook } from './machine.mjs';

const author = { email: 'deux-fenetres@example.fr', username: 'deuxfenetres', password: 'Deux-fenetres-2026' };
const { support, skip } = await machineSetup();
const js = (v) => JSON.stringify(v);

let service = null;
let second = null;
const w = { a: null, b: null };

before(async () => {
  if (skip) return;
  service = new support.Service();
  await service.start();
  w.a = await support.signedInAuthor(service, author);
  second = await support.secondComputer();
  w.b = await support.App.start(second.driver);
  await w.b.signIn(author.email, author.password);
  await w.b.mainSignedIn(author.username);
  await w.b.pastFirstDialogs();
  for (const app of [w.a, w.b]) await app.waitIn('return window.__pennoxSync ? true : null', 'the synchronisation driver');
});

after(async () => {
  await w.b?.end();
  await second?.end();
  await w.a?.end();
  await service?.remove();
});

async function invoke(app, cmd, args = {}) {
  const answer = await app.invoke(cmd, args);
  if ('err' in answer) throw new Error(`${cmd}: ${answer.err}`);
  return answer.ok;
}

/** One refresh of a window's driver, and what it then runs. */
async function refresh(app, what) {
  await app.inPageAsync('window.__pennoxSync.refresh().then(() => done(true), () => done(false));');
  await app.settled(what);
}

/** A book written in window A, sent, and taken by window B; both show its chapter list. */
async function sharedBook(title) {
  const ids = await writeBook((cmd, args) => invoke(w.a, cmd, args), { title, chapters: 2, wordsPerChapter: 12, series: false });
  assert.equal(await w.a.inPage(`return window.__pennoxSync.books.upload(${js(ids.bookId)})`), true);
  await refresh(w.a, 'A to send the book');
  await refresh(w.b, 'B to list the book');
  assert.equal(await w.b.inPage(`return window.__pennoxSync.books.download(${js(ids.bookId)})`), true);
  await w.b.settled('B to take the book');
  for (const app of [w.a, w.b]) {
    await app.openChapter(ids.bookId, ids.chapterIds[0]);
    await app.waitIn('const s = window.__pennoxSync; return s && s.refreshes() > 0 && !s.busy() ? true : null', 'the window’s first refresh');
    await app.waitFor(`[data-chapter-id="${ids.chapterIds[1]}"]`, 'the chapter list');
    await app.dismissAlerts();
  }
  return ids;
}

/** The chapter as a window's store holds it: its title and time, from its summary. */
async function storedChapter(app, bookId, chapterId) {
  const book = (await invoke(app, 'get_synced_books')).find((x) => x.id === bookId);
  const c = book?.chapters.find((x) => x.id === chapterId);
  return c ? { title: c.name, at: c.lastUpdate } : null;
}

/** The chapter as the service holds it. */
async function serviceChapter(bookId, chapterId) {
  const token = await invoke(w.a, 'get_token');
  const whole = await support.serviceApi(token, 'GET', `book/sync/download?bookId=${bookId}`);
  const c = whole.chapters.find((x) => x.chapter_id === chapterId);
  return c ? { title: c.title, at: c.last_update } : null;
}

const shownTitle = (app, chapterId) => app.inPage(`return document.querySelector('li[data-chapter-id=${js(chapterId)}] [data-testid=chapter-title]')?.innerText ?? null`);
const alerts = (app) => app.inPage(`return [...document.querySelectorAll('[data-alert]')].map((a) => a.dataset.alert + ': ' + a.innerText.trim())`);

/** Until a window's store holds `title` for the chapter (its mirror queue landed). */
async function storedBecomes(app, bookId, chapterId, title) {
  for (const end = Date.now() + 15000; Date.now() < end; await new Promise((r) => setTimeout(r, 100)))
    if ((await storedChapter(app, bookId, chapterId))?.title === title) return;
  assert.fail(`the store never held “${title}”`);
}

test('the same chapter renamed in both windows within one second: every machine ends on the service’s title, and the window that lost its own is told', { skip }, async () => {
  const ids = await sharedBook('Le double titre');
  const chapterId = ids.chapterIds[1];
  let typed = null;
  // Both saves must land in one second of the service's clock: tried again, with new titles,
  // when the two stamps fell apart.
  for (let attempt = 1; attempt <= 5 && !typed; attempt++) {
    const titles = { a: `Sur A ${attempt}`, b: `Sur B ${attempt}` };
    for (const k of ['a', 'b']) {
      await w[k].click(`li[data-chapter-id=${js(chapterId)}] [data-testid=chapter-edit]`);
      await w[k].waitFor('#chapter-edit-title', 'the edit fields');
      await w[k].fill('#chapter-edit-title', titles[k]);
    }
    while (Date.now() % 1000 > 150) await new Promise((r) => setTimeout(r, 10));
    await Promise.all(['a', 'b'].map((k) => w[k].click('#chapter-edit-save')));
    for (const k of ['a', 'b']) {
      await w[k].waitGone('#chapter-edit-title', 'the edit saved');
      await storedBecomes(w[k], ids.bookId, chapterId, titles[k]);
    }
    const [a, b, s] = [await storedChapter(w.a, ids.bookId, chapterId), await storedChapter(w.b, ids.bookId, chapterId), await serviceChapter(ids.bookId, chapterId)];
    if (a.at === s.at && b.at === s.at) typed = titles;
    else console.log(`# attempt ${attempt}: the renames fell in different seconds (${a.at}, ${b.at}, service ${s.at})`);
  }
  assert.ok(typed, 'the two renames never fell in one second');
  for (const app of [w.a, w.b]) await app.dismissAlerts();

  // Three rounds of refreshes, as a writer's windows make them.
  for (let round = 0; round < 3; round++) for (const k of ['a', 'b']) await refresh(w[k], `${k} to refresh`);
  const kept = await serviceChapter(ids.bookId, chapterId);
  assert.ok([typed.a, typed.b].includes(kept.title), kept.title);
  for (const k of ['a', 'b']) {
    assert.equal((await storedChapter(w[k], ids.bookId, chapterId)).title, kept.title, `${k}'s store`);
  }
  // The window whose title went is told which chapter and which field, once.
  const loser = kept.title === typed.a ? 'b' : 'a';
  const told = (await alerts(w[loser])).filter((t) => t.includes('Le champ titre'));
  assert.deepEqual(told, [`info: Le champ titre de « ${kept.title} » a été modifié sur deux appareils : la valeur la plus récente a été gardée.`], (await alerts(w[loser])).join(' | '));
  await w[loser].shotThemes('two-windows-renamed');
  // The list, read again when the book is opened again, shows it too.
  for (const k of ['a', 'b']) {
    await w[k].openChapter(ids.bookId, ids.chapterIds[0]);
    await w[k].waitIn(`return document.querySelector('li[data-chapter-id=${js(chapterId)}] [data-testid=chapter-title]')?.innerText === ${js(kept.title)} || null`, `${k}'s list to show ${kept.title}`);
  }
  // A further refresh moves nothing.
  for (const k of ['a', 'b']) {
    await refresh(w[k], `${k} to refresh again`);
    assert.deepEqual(await storedChapter(w[k], ids.bookId, chapterId), { title: kept.title, at: kept.at });
    assert.equal(await shownTitle(w[k], chapterId), kept.title);
  }
});

test('the same chapter deleted in both windows: the second deletion is done, its dialog closes and the chapter leaves its list and its store', { skip }, async () => {
  for (const app of [w.a, w.b]) await app.dismissAlerts();
  const ids = await sharedBook('La double suppression');
  const chapterId = ids.chapterIds[1];
  for (const k of ['a', 'b']) {
    await w[k].click(`li[data-chapter-id=${js(chapterId)}] [data-testid=chapter-delete]`);
    await w[k].click('#chapter-delete-dialog-confirm');
    await w[k].waitIn(
      `return document.getElementById('chapter-delete-dialog') || document.querySelector('li[data-chapter-id=${js(chapterId)}]') ? null : true`,
      `${k}: the dialog closed and the chapter gone`,
      15000,
    );
    assert.deepEqual((await alerts(w[k])).filter((t) => t.startsWith('error')), [], `${k} shows no error`);
  }
  await w.b.shotThemes('two-windows-deleted');
  // The mirror queue drops the chapter from each store.
  for (const k of ['a', 'b']) {
    let held = [];
    for (const end = Date.now() + 15000; Date.now() < end; await new Promise((r) => setTimeout(r, 100))) {
      held = (await invoke(w[k], 'get_chapters', { bookId: ids.bookId })).map((c) => c.chapterId);
      if (!held.includes(chapterId)) break;
    }
    assert.ok(!held.includes(chapterId), `${k}'s store still holds the chapter`);
  }
  for (let round = 0; round < 2; round++) for (const k of ['a', 'b']) await refresh(w[k], `${k} to refresh`);
  assert.equal(await serviceChapter(ids.bookId, chapterId), null);
  for (const k of ['a', 'b']) {
    assert.equal(await storedChapter(w[k], ids.bookId, chapterId), null, `${k}'s store`);
    assert.deepEqual((await alerts(w[k])).filter((t) => /copie|supprimé/.test(t)), [], `${k} told of nothing`);
  }
});
