// The window on a network that fails it, behind the fault proxy on its service port: every request
// ends (a vanished peer is a failure the window reports, at start-up, at sign-in and on a save), a
// hanging sign-in whose connection is finally reset leaves the program running, one create whose
// answer is lost makes one element, and an answer past its size is refused with a message. Each
// case ends with the network whole again and the text read back on the service and on this machine.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { oversizedJson } from './faultproxy.mjs';
import { networkCase, settles } from './networkCase.mjs';
import { buildPlainPage, hidePlainPage, listenKeyTimes, removePlainPage, showPlainPage } from './plainPage.mjs';
import { blockTexts, programIn, serviceSkipReason, servicePort } from './support.mjs';

const skip = await serviceSkipReason();
const author = { email: 'reseau@example.org', username: 'Reseau', password: 'Le-train-passe-42' };
let app;
let book;
const kPin = '4321';
const { proxy, ok, serviceCall, makeBook, localText, serviceText } = networkCase(author, skip, async (ctx) => {
  app = ctx.app;
  // The PIN that a start without the service offers.
  await ok('offline_pin_set', { data: { pin: kPin } });
  book = await makeBook('Sur les rails', 'Le train part.');
});

// How long the window may take to report a request that can no longer end: the shell's bounds
// (15 s without a byte for small answers and JSON, 30 s in all for small ones) and a margin for a
// loaded machine.
const kReportedWithin = 45000;

const alive = () => programIn() !== null;

/** Whether the window says anywhere (an alert, the top bar) that the service cannot be reached. */
const saysUnreachable = () => app.inPage(`return /injoignable/.test(document.body.innerText) ? true : null`);

async function openChapter(book) {
  await app.openChapter(book.bookId, book.chapterId);
  await app.waitFor('#main-frame[data-connected="true"]', 'the main window signed in', 30000);
  await app.waitFor('#chapter-screen[data-version="2"]', 'the draft version');
  await app.waitIn(`return (document.querySelector('#chapter-editor')?.editor?.getText() ?? '') !== '' ? true : null`, 'the draft read');
}

const editorText = () => app.inPage(`return document.querySelector('#chapter-editor')?.editor?.getText() ?? null`);
/** The sign-in window's form, filled and sent. */
async function submitSignIn() {
  await app.windowWith('/login', 'the sign-in window');
  await app.waitFor('#login-form', 'the sign-in form', 30000);
  await app.fill('#login-email', author.email);
  await app.fill('#login-password', author.password);
  await app.click('#login-submit');
}


test('a start whose user/infos vanished offers the PIN, and the window opens with it', { skip }, async () => {
  proxy.when('GET user/infos', { vanish: true });
  await app.restart();
  await app.mainWindow();
  await app.waitFor('#pin-verify-dialog', 'the PIN offered', kReportedWithin);
  proxy.clear();
  proxy.release();
  await app.fill('#pin-verify', kPin);
  await app.click('#pin-verify-submit');
  await app.waitGone('#pin-verify-dialog', 'the PIN accepted');
  await app.waitFor('#main-frame', 'the main window');
  assert.ok(alive());
});

test('a save whose service vanished says it cannot be reached, keeps the text, and the next save stores it on both sides', { skip }, async () => {
  // A window whose start met the network whole again.
  await app.restart();
  await app.mainSignedIn(author.username).catch(async () => {
    await app.signIn(author.email, author.password);
    await app.mainSignedIn(author.username);
  });
  await openChapter(book);
  const typed = ' Une phrase dans le tunnel.';
  await app.inPage(`document.querySelector('#chapter-editor').editor.commands.focus('end'); return true;`);
  await app.keys('#chapter-editor', typed);
  await app.waitIn(`return document.querySelector('#chapter-editor').editor.getText().endsWith(${JSON.stringify(typed)}) ? true : null`, 'the typed text');
  const want = await editorText();
  proxy.when('POST chapter/content', { vanish: true });
  await app.dismissAlerts();
  // The top bar's word for it may last only until another request reaches the service: watched.
  await app.inPage(`window.__saidUnreachable = false;
    new MutationObserver(() => { if (document.getElementById('offline-toggle')?.dataset.state === 'unreachable') window.__saidUnreachable = true; })
      .observe(document.body, { subtree: true, attributes: true, attributeFilter: ['data-state'] });
    return true;`);
  const saves = proxy.seen('POST chapter/content');
  await app.click('#tb-save');
  const save = await proxy.waitForRequest('POST chapter/content', { count: saves + 1 });
  await app.waitIn(`return window.__saidUnreachable || null`, 'the top bar to say the service cannot be reached', kReportedWithin);
  assert.ok(save.gaveUpAfterMs > 0 && save.gaveUpAfterMs < kReportedWithin, `the save ended after ${save.gaveUpAfterMs} ms`);
  await app.waitFor('#editor-not-saved', 'the not-saved mark');
  assert.equal(await app.inPage(`return document.querySelector('[data-alert="success"]')?.innerText ?? null`), null);
  assert.equal(await editorText(), want);
  // The network whole again: the next save stores the text here and on the service.
  proxy.clear();
  proxy.release();
  await app.dismissAlerts();
  await app.click('#tb-save');
  assert.match(await app.alertText('success'), /Enregistré/);
  await settles(async () => ({ local: await localText(book), service: await serviceText(book) }), { local: want, service: want }, 'the stores after the save');
});

test('a chapter add whose answer is lost on a kept-alive connection makes one chapter, also when the writer clicks again', { skip }, async () => {
  await openChapter(book);
  if (!(await app.inPage(`return Boolean(document.getElementById('add-chapter'))`))) await app.click('#tool-structure');
  await app.waitFor('#add-chapter', 'the chapter list');
  // The service makes it; the connection dies before the first byte of the answer.
  proxy.when('POST chapter/add', { reset: { answer: 0 }, forward: true }, { times: 1 });
  await app.dismissAlerts();
  await app.fill('#new-chapter-title', 'Le quai');
  const adds = proxy.seen('POST chapter/add');
  await app.click('#add-chapter');
  await proxy.waitForRequest('POST chapter/add', { count: adds + 1 });
  const said = await app.alertText('error');
  // The writer tries again: the same create, answered with the first one's chapter.
  const named = async () => (await serviceCall('GET', 'book/chapters', { id: book.bookId })).filter((c) => c.title === 'Le quai').length;
  if (await app.inPage(`return document.getElementById('new-chapter-title').value === 'Le quai'`)) {
    await app.dismissAlerts();
    await app.click('#add-chapter');
  }
  await app.waitIn(
    `const item = [...document.querySelectorAll('[data-testid=chapter-item]')].find((li) => li.querySelector('[data-testid=chapter-title]')?.innerText === 'Le quai');
     return item && location.pathname.endsWith('/chapter/' + item.dataset.chapterId) ? true : null`,
    'the new chapter open',
  );
  assert.doesNotMatch(said, /existe déjà/);
  assert.equal(await named(), 1);
  await settles(async () => (await ok('get_chapters', { bookId: book.bookId })).filter((c) => c.title === 'Le quai').length, 1, 'the chapter here');
});

test('a book list past its size is refused with a message, the book kept here stays shown, and the library comes back once the network is whole', { skip }, async () => {
  proxy.when('GET books', { respond: oversizedJson(6 * 1024 * 1024) });
  await app.navigate('/');
  await app.waitFor('#main-frame', 'the main window', 30000);
  await app.waitIn(`return /trop volumineuse/.test(document.body.innerText) ? true : null`, 'the refusal said', 30000);
  assert.ok(alive());
  // The book kept on this machine stays in the library while the service's list is refused.
  await app.waitIn(`return [...document.querySelectorAll('#home-screen [data-testid="book-card"]')].some((c) => c.innerText.includes('Sur les rails')) ? true : null`, 'the book kept here shown', 10000);
  await app.shotThemes('network-books-refused');
  proxy.clear();
  await app.dismissAlerts();
  await app.navigate('/');
  await app.waitIn(`return document.body.innerText.includes('Sur les rails') ? true : null`, 'the library with its book', 30000);
});

// A figure, not a check: the key's time in the chapter editor while requests to the service hang,
// beside a plain editable page of the same text in the same place and type (plainPage.mjs). What is
// measured, per real key: "work", from the key's time stamp until its own handling is over (the
// next task), and "frame", until the next frame can show it; for our page and the plain one, as
// means and medians, and their ratio ours/plain taken within this run. Both pages are typed on in
// alternating turns (the order swapped each turn) so that both meet the same moments of a loaded
// machine; first turns that are not counted, since the first keys after the window opens run code
// not yet warm (on both pages); then the turns with nothing in flight, then those with requests
// hanging (each turn starts one more). The editor's own benchmark does the same on a long chapter.
test('typing while requests hang: the key time beside a plain editable page (figures)', { skip }, async () => {
  await openChapter(book);
  proxy.when('GET hang', { vanish: true });
  const paragraphs = blockTexts(await app.storedChapter(book.chapterId, book.bookId, 2));
  await app.inPage(buildPlainPage, [paragraphs]);
  await app.inPage(listenKeyTimes);
  const hang = `window.__PENNOX__.http.fetch({ method: 'GET', url: 'http://localhost:${servicePort}/hang', headers: [], body: null }).catch(() => {});`;
  const toOurs = (hanging) => `${hanging ? hang : ''}
    ${hidePlainPage}
    document.querySelector('#chapter-editor').editor.commands.focus('end');
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(true), 50)));`;
  const toPlain = (hanging) => `${hanging ? hang : ''}
    ${showPlainPage}
    const page = document.getElementById('plain-page');
    page.focus();
    const range = document.createRange();
    range.selectNodeContents(page.lastChild); range.collapse(false);
    const sel = getSelection(); sel.removeAllRanges(); sel.addRange(range);
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(true), 50)));`;
  const keys = 'la nuit tombe';
  const turns = async (count, hanging) => {
    await app.inPage(`window.__lat.ours.length = 0; window.__lat.plain.length = 0; return true;`);
    for (let turn = 0; turn < count; turn++) {
      for (const which of turn % 2 ? ['plain', 'ours'] : ['ours', 'plain']) {
        await app.inPageAsync(which === 'ours' ? toOurs(hanging) : toPlain(hanging));
        for (const ch of keys) await app.keys(which === 'ours' ? '#chapter-editor' : '#plain-page', ch);
      }
    }
    await new Promise((r) => setTimeout(r, 100));
    return app.inPage(`
      const done = (list) => list.filter((e) => e.work !== undefined && e.frame !== undefined);
      return { ours: done(window.__lat.ours), plain: done(window.__lat.plain) };`);
  };
  await turns(2, false);
  const measured = {};
  for (const hanging of [false, true]) measured[hanging ? 'hanging' : 'quiet'] = await turns(10, hanging);
  await app.inPage(`${removePlainPage} return true;`);
  const hanging = proxy.log.filter((r) => r.path === 'hang' && r.outcome === 'vanished' && r.gaveUpAfterMs === undefined).length;
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const mean = (list) => list.reduce((a, b) => a + b, 0) / list.length;
  const figures = { requestsHanging: hanging };
  for (const [phase, typed] of Object.entries(measured)) {
    const f = { samples: typed.ours.length };
    for (const key of ['work', 'frame']) {
      const ours = typed.ours.map((e) => e[key]);
      const plain = typed.plain.map((e) => e[key]);
      f[key] = {
        medianMs: [median(ours), median(plain)],
        meanMs: [+mean(ours).toFixed(2), +mean(plain).toFixed(2)],
        meanRatio: +(mean(ours) / mean(plain)).toFixed(2),
        medianRatio: +(median(ours) / median(plain)).toFixed(2),
      };
    }
    figures[phase] = f;
  }
  // What a hanging request adds to our key: the means with and without, in the same run.
  figures.hangingOverQuiet = { work: +(figures.hanging.work.meanMs[0] / figures.quiet.work.meanMs[0]).toFixed(2), frame: +(figures.hanging.frame.meanMs[0] / figures.quiet.frame.meanMs[0]).toFixed(2) };
  const typed = measured.hanging;
  console.log(`# typing while requests hang: ${JSON.stringify(figures)}`);
  assert.ok(typed.ours.length > 0 && typed.plain.length > 0, 'keys were measured');
  assert.ok(hanging > 0, 'requests hung while the keys were typed');
});

test('a sign-in whose service vanished says it cannot be reached, keeps the form, and survives the reset of its connection', { skip }, async () => {
  // Signed out: the next start opens the sign-in window.
  await ok('remove_token');
  await app.restart();
  proxy.when('POST login', { vanish: true });
  const signIns = proxy.seen('POST login');
  await submitSignIn();
  const signIn = await proxy.waitForRequest('POST login', { count: signIns + 1 });
  // Reported within the bound, or not at all: either way the held connection is then reset, as a
  // network that comes back finds it dead.
  const said = await app
    .waitIn(`return document.querySelector('[data-alert="error"]')?.innerText ?? null`, 'the sign-in failure', kReportedWithin)
    .catch((e) => e);
  proxy.release();
  await new Promise((r) => setTimeout(r, 1000));
  assert.ok(alive(), 'the program ended when the connection of the sign-in was reset');
  assert.ok(!(said instanceof Error), said.message);
  assert.match(said, /injoignable/);
  assert.ok(signIn.gaveUpAfterMs > 0, 'the sign-in ended before its connection was reset');
  assert.equal(await app.inPage(`return document.getElementById('login-email').value`), author.email);
  assert.equal(await app.inPage(`return document.getElementById('login-submit').disabled`), false);
  await app.shotThemes('network-sign-in-unreachable');
  // The network whole again: the same form signs in.
  proxy.clear();
  await app.dismissAlerts();
  await app.click('#login-submit');
  await app.mainSignedIn(author.username);
  assert.ok(await ok('get_token'));
});

// Each answer comes after the engine behind the window's replies has been idle long enough for
// WebKit to let it go: one program that lived through several such sign-ins is what the writer on a
// bad network has (a reply that kept that engine tore it down and killed the program within a few).
test('sign-ins left hanging one after another in one program each say the service cannot be reached, and the program lives on', { skip }, async () => {
  await ok('remove_token');
  await app.restart();
  for (let i = 1; i <= 5; i++) {
    proxy.when('POST login', { vanish: true });
    const signIns = proxy.seen('POST login');
    await submitSignIn();
    await proxy.waitForRequest('POST login', { count: signIns + 1 });
    const said = await app.waitIn(`return document.querySelector('[data-alert="error"]')?.innerText ?? null`, `the failure of sign-in ${i}`, kReportedWithin);
    assert.match(said, /injoignable/, `sign-in ${i}`);
    proxy.release();
    await new Promise((r) => setTimeout(r, 1000));
    assert.ok(alive(), `the program ended after sign-in ${i}`);
    await app.dismissAlerts();
  }
  proxy.clear();
  await app.click('#login-submit');
  await app.mainSignedIn(author.username);
});
