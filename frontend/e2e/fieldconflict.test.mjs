// A field of one character changed on two machines while they were apart, in the real window: the
// window (machine A, offline) and a second back end run by the same engine (machine B) each change
// it; B syncs first, then the window comes online and refreshes. The later value stays on both
// machines and the service, and the window tells the writer which character and which field, in
// French and in English: read, seen in both themes, closed from the keyboard, and heard.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { characterForm, driverPass, machineEngine, machineSetup, openMachine, startBackEnd } from './machine.mjs';
import { heard, KEY, press } from './keys.mjs';

const author = { email: 'champs@example.fr', username: 'champs', password: 'Deux-champs-2026' };
const { support, base, ipc, skip } = await machineSetup();

let service = null;
let app = null;
let b = null;
let bookId = '';
const characters = {};

async function invokeA(cmd, args = {}) {
  const answer = await app.invoke(cmd, args);
  assert.ok(answer && !('err' in answer), `${cmd}: ${answer?.err}`);
  return answer.ok;
}
const inPage = (body, args) => app.inPage(body, args);
const waitIn = (body, what, ms) => app.waitIn(body, what, ms);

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

/** A's connection switched by hand; going online waits for the refresh it starts. */
async function setOfflineA(offline) {
  const before = await inPage('return window.__pennoxSync.refreshes()');
  if ((await inPage('return window.__pennoxSync.offline()')) !== offline) await app.click('#offline-toggle');
  await waitIn(`return window.__pennoxSync.offline() === ${offline} ? true : null`, `A ${offline ? 'offline' : 'online'}`);
  if (!offline) await waitIn(`return window.__pennoxSync.refreshes() > ${before} ? true : null`, 'A’s driver to refresh');
}

const useLang = (lang) => app.useLang(lang);

/** The character form a panel holds, as `list` (a character list answer) gives the character. */
function formOf(list, id) {
  const c = list.characters.find((x) => x.id === id);
  assert.ok(c, `character ${id} in ${JSON.stringify(list.characters.map((x) => x.id))}`);
  return { ...characterForm(c.name), id, lastName: c.lastName ?? '', nickname: c.nickname ?? '', role: c.role ?? '', category: c.category ?? '', physical: [], psychological: [] };
}

/**
 * The first sign-in's PIN question (answered "later") and the library's first tour (closed), if
 * they are there or come within `ms`: each holds the keyboard in itself while it shows.
 */
async function pastFirstOverlays(ms) {
  const deadline = Date.now() + ms;
  const closed = new Set();
  do {
    const found = await inPage(`const pin = document.getElementById('pin-setup-later'); pin?.click();
      const mask = document.querySelector('[data-testid="tour-mask"]'); mask?.click();
      return [pin ? 'pin' : '', mask ? 'tour' : ''].filter(Boolean);`);
    for (const f of found) closed.add(f);
    if (closed.size === 2) break;
    await new Promise((r) => setTimeout(r, 200));
  } while (Date.now() < deadline);
  await app.waitGone('#pin-setup-dialog');
  await app.waitGone('[data-testid="tour-mask"]');
}

before(async () => {
  if (skip) return;
  try {
    await setUp();
  } catch (e) {
    console.log(`# set-up failed: ${e.stack}`);
    throw e;
  }
});

async function setUp() {
  service = new support.Service();
  await service.start();
  app = await support.signedInAuthor(service, author);
  await waitIn('return window.__pennoxSync ? true : null', 'the synchronisation driver of the window');
  bookId = await invokeA('create_book', { data: { title: 'Le champ de foire', subTitle: '', summary: '' } });
  for (const name of ['Alma', 'Bruno']) characters[name] = await invokeA('create_character', { data: { bookId, character: characterForm(name) } });
  assert.equal(await inPage(`return window.__pennoxSync.books.upload(${JSON.stringify(bookId)})`), true);
  await settledA('the book sent');
  // Machine B takes the book from the service.
  const back = startBackEnd({ ipc });
  const { client } = await openMachine(back, base, author);
  const { engine, conflicts } = await machineEngine(back, client);
  b = { back, client, engine, conflicts };
  await engine.refreshAll();
  assert.equal(await engine.books.download(bookId), true);
  await driverPass(engine);
  await app.navigate('/');
  await app.waitFor('#main-frame[data-connected="true"]', 'the main window signed in', 30000);
  await pastFirstOverlays(10000);
}

after(async () => {
  await b?.back.close();
  await app?.end();
  await service?.remove();
});

const kCases = [
  { lang: 'fr', name: 'Alma', field: 'role', ours: 'la sœur', theirs: 'la narratrice', told: 'Le champ rôle de « Alma » a été modifié sur deux appareils : la valeur la plus récente a été gardée.' },
  { lang: 'en', name: 'Bruno', field: 'nickname', ours: 'le Roux', theirs: 'le Grand', told: 'The nickname of “Bruno” was changed on two devices: the latest value was kept.' },
];
const spaced = (s) => s.replace(/\s+/g, ' ').trim();

for (const c of kCases) {
  test(`${c.lang}: the ${c.field} of ${c.name} changed on both machines while apart is told, naming the character and the field`, { skip }, async () => {
    const id = characters[c.name];
    await useLang(c.lang);
    // The window hands its language to the back end: its messages come in it too.
    await app.session.waitFor(async () => ((await app.invoke('get_book', { bookId: 'no-such-book' })).err === (c.lang === 'fr' ? 'Livre non trouvé.' : 'Book not found.') ? true : null), `the back end in ${c.lang}`);
    await app.dismissAlerts();
    // The window offline changes the field through its local command, as the panel does offline.
    await setOfflineA(true);
    await pastFirstOverlays(1);
    const ours = formOf(await invokeA('get_character_list', { data: { bookId } }), id);
    ours[c.field] = c.ours;
    assert.equal(await invokeA('update_character', { data: { character: ours } }), true);
    // B changes it a second later, offline too, then syncs: its value is the later one.
    await new Promise((r) => setTimeout(r, 1100));
    const theirs = formOf(await b.back.invoke('get_character_list', { data: { bookId } }), id);
    theirs[c.field] = c.theirs;
    assert.equal(await b.back.invoke('update_character', { data: { character: theirs } }), true);
    await driverPass(b.engine);
    assert.deepEqual(b.conflicts, [], 'B changed the field alone as far as it can tell');

    await setOfflineA(false);
    const told = await app.alertText('info');
    assert.equal(spaced(told), c.told);
    await app.shotThemes(`fieldconflict-${c.lang}`);
    await settledA('A’s exchange on going online');

    // Heard: a status in a polite live region; its close button named in words.
    const alert = await app.session.find('[data-alert="info"]');
    assert.equal((await heard(app.session, alert)).role, 'status');
    assert.equal(await inPage(`return document.querySelector('[data-alert="info"]').closest('[aria-live]')?.getAttribute('aria-live') ?? null`), 'polite');
    const close = await app.session.find('[data-alert="info"] button');
    assert.equal((await heard(app.session, close)).name, c.lang === 'fr' ? 'Fermer' : 'Close');
    // Closed from the keyboard: Shift+Tab from the end of the page reaches its button, Enter closes it.
    await inPage(`document.activeElement?.blur(); return true;`);
    let reached = false;
    for (let i = 0; i < 30 && !reached; i++) {
      await press(app.session, `${KEY.SHIFT}+${KEY.TAB}`);
      reached = await inPage(`return !!document.activeElement?.closest('[data-alert="info"]')`);
    }
    assert.ok(reached, 'the message’s close button takes the focus by Shift+Tab');
    await press(app.session, KEY.ENTER);
    await app.waitGone('[data-alert="info"]', 'the message closed by Enter');

    // The later value everywhere.
    const fieldOf = (list) => formOf(list, id)[c.field];
    assert.equal(fieldOf(await invokeA('get_character_list', { data: { bookId } })), c.theirs);
    assert.equal(fieldOf(await b.back.invoke('get_character_list', { data: { bookId } })), c.theirs);
    assert.equal(fieldOf(await b.client.request('GET character/list', { bookid: bookId })), c.theirs);
  });
}
