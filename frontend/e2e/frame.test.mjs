// The application frame in the real window against the real back end and the real writing
// service: the home tour, About and feedback; a book kept on both sides edited online, its local
// copy following through the mirror queue; a book kept only here edited offline.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Service, serviceSkipReason, servicePort, signedInAuthor } from './support.mjs';

const skip = await serviceSkipReason();
if (skip) console.log(`e2e frame: skipped: ${skip}`);
const api = `http://localhost:${servicePort}/`;
const author = { email: 'odile@example.org', username: 'Odile', password: 'Encre-de-Chine 4' };
const service = new Service();
let app;

before(async () => {
  if (skip) return;
  await service.start();
  app = await signedInAuthor(service, author);
});

after(async () => {
  await app?.end().catch(() => {});
  await service.remove();
});

const js = (value) => JSON.stringify(value);
async function invoke(cmd, args) {
  const answer = await app.invoke(cmd, args);
  assert.ok(!('err' in answer), `${cmd}: ${answer.err}`);
  return answer.ok;
}
const inPage = (body) => app.inPage(body);
const waitIn = (body, what, ms) => app.waitIn(body, what, ms);
const click = (selector) => app.click(selector);
const fill = (selector, value) => app.fill(selector, value);
const shot = (name) => app.shot(name);

/** The numbered chapters as the list shows them, in its order. */
const shownChapters = () =>
  inPage(`return [...document.querySelectorAll('#numbered-list [data-testid=chapter-item]')].map((li) => ({
    id: li.dataset.chapterId, title: li.querySelector('[data-testid=chapter-title]').innerText, order: Number(li.dataset.order) }));`);

const rowOf = async (title) => (await shownChapters()).find((c) => c.title === title);

async function openFromSelector(bookId) {
  await waitIn(`return document.querySelector('#book-selector option[value=${js(bookId)}]') ? true : null`, 'the book in the selector', 20000);
  await fill('#book-selector', bookId);
  await waitIn(`return document.getElementById('book-introduction') ? true : null`, 'the introduction');
}

async function addChapter(title) {
  await fill('#new-chapter-title', title);
  await click('#add-chapter');
  await waitIn(
    // Through once the new chapter is open and the field empty: a title filled before that is lost.
    `const item = [...document.querySelectorAll('[data-testid=chapter-item]')]
       .find((li) => li.querySelector('[data-testid=chapter-title]')?.innerText === ${js(title)});
     return item && location.pathname.endsWith('/chapter/' + item.dataset.chapterId)
       && document.getElementById('new-chapter-title').value === '' ? true : null`,
    `the chapter ${title}`,
  );
}

async function editChapter(title, { rename, up = 0 }) {
  const row = await rowOf(title);
  await click(`li[data-chapter-id=${js(row.id)}] [data-testid=chapter-edit]`);
  await waitIn(`return document.getElementById('chapter-edit-title') ? true : null`, 'the edit fields');
  if (rename) await fill('#chapter-edit-title', rename);
  for (let i = 0; i < up; i++) await click('#chapter-order-up');
  await click('#chapter-edit-save');
  await waitIn(`return document.getElementById('chapter-edit-title') ? null : true`, 'the edit saved');
}

async function removeChapter(title) {
  const row = await rowOf(title);
  await click(`li[data-chapter-id=${js(row.id)}] [data-testid=chapter-delete]`);
  await click('#chapter-delete-dialog-confirm');
  await waitIn(`return document.querySelector('li[data-chapter-id=${js(row.id)}]') ? null : true`, 'the chapter gone');
}

/** The local store's chapters of the book, by order, once they equal `expected` (or the last read). */
async function localChaptersBecome(bookId, expected) {
  const deadline = Date.now() + 15000;
  let local;
  do {
    local = (await invoke('get_chapters', { bookId })).map((c) => ({ id: c.chapterId, title: c.title, order: c.chapterOrder })).sort((a, b) => a.order - b.order);
    if (JSON.stringify(local) === JSON.stringify(expected)) break;
    await new Promise((r) => setTimeout(r, 250));
  } while (Date.now() < deadline);
  return local;
}

test('the home tour runs to its end and is remembered', { skip }, async () => {
  await waitIn(`return document.getElementById('guided-tour-home-basic') ? true : null`, 'the home tour', 20000);
  await waitIn(`return document.querySelector('#tour-next') ? true : null`, 'the first card');
  await shot('frame-tour-welcome');
  // The writing tools are beside a book only: on the home screen their step is left out.
  for (const step of ['library', 'add-work']) {
    await click('#tour-next');
    await waitIn(`const t = document.getElementById('guided-tour-home-basic'); return t && t.dataset.step === ${js(step)} && document.querySelector('#tour-next, #tour-finish') ? true : null`, `the step ${step}`);
  }
  await shot('frame-tour-end');
  await click('#tour-finish');
  await waitIn(`return localStorage.getItem('guide-tour-home-basic') === 'true' ? true : null`, 'the tour recorded');
});

test('About and the feedback form on the home screen', { skip }, async () => {
  await click('#open-about');
  const version = await waitIn(`const v = document.getElementById('about-version'); return v ? v.innerText : null;`, 'About');
  assert.match(version, /Ostrane Pennox/);
  await shot('frame-about');
  await click('#about-close');
  await click('#open-feedback');
  await click('#feedback-send');
  assert.equal(await waitIn(`const e = document.getElementById('feedback-error'); return e ? e.innerText : null;`, 'the missing fields'), 'Veuillez remplir le sujet et le message.');
  await fill('#feedback-subject', 'Le plan');
  await fill('#feedback-message', 'Les actes se lisent bien.');
  await shot('frame-feedback');
  await click('#feedback-send');
  await waitIn(`return document.getElementById('feedback-dialog') ? null : document.querySelector('[data-alert=success]')?.innerText ?? null`, 'the thanks');
});

test('online, a book kept on both sides: chapters added, reordered, renamed, removed, and the same in the local store', { skip }, async () => {
  // Made as the library makes a book kept on both sides: locally, then its complete record uploaded.
  const made = await app.inPageAsync(`(async () => {
    const bridge = window.__PENNOX__;
    const token = await bridge.invoke('get_token', {});
    const bookId = await bridge.invoke('create_book', { data: { title: 'Les Marées', subTitle: 'Roman', summary: '' } });
    const book = await bridge.invoke('upload_book_to_server', { bookId });
    const response = await bridge.http.fetch({
      method: 'POST', url: ${js(api)} + 'book/sync/upload?lang=fr&plateforme=linux',
      headers: [['content-type', 'application/json'], ['authorization', 'Bearer ' + token]],
      body: new TextEncoder().encode(JSON.stringify({ book })),
    });
    await response.cancel();
    return { bookId, status: response.status };
  })().then(done, (e) => done({ error: String(e) }));`);
  assert.equal(made.status, 200);
  // A reload lists the book on both sides.
  await inPage(`setTimeout(() => location.reload(), 0); return true;`);
  await app.mainSignedIn(author.username);
  await app.pastFirstDialogs();
  await openFromSelector(made.bookId);
  await shot('frame-introduction');
  await click('#intro-create-chapter');
  await waitIn(`return document.getElementById('chapter-editor') ? true : null`, 'the first chapter open');
  for (const title of ['Aube', 'Midi', 'Soir', 'Brouillon']) await addChapter(title);
  await editChapter('Chapitre 1', { up: 4 });
  await editChapter('Aube', { rename: 'Aurore' });
  await removeChapter('Brouillon');

  const shown = await shownChapters();
  assert.deepEqual(shown.map(({ title, order }) => ({ title, order })), [
    { title: 'Aurore', order: 2 },
    { title: 'Midi', order: 3 },
    { title: 'Soir', order: 4 },
    { title: 'Chapitre 1', order: 5 },
  ]);
  // Same ids on both sides: the mirrored adds carry the service's ids.
  const expected = [...shown].sort((a, b) => a.order - b.order);
  assert.deepEqual(await localChaptersBecome(made.bookId, expected), expected);
  assert.equal(await inPage(`return document.getElementById('top-bar-title').innerText`), 'Les Marées');
  const footer = await inPage(`return document.getElementById('footer-place').innerText`);
  assert.match(footer, /Les Marées[\s\S]*Brouillon|Les Marées/);

  await shot('frame-book-dark');
  await click('#theme-switch');
  await waitIn(`return document.documentElement.dataset.theme === 'light' ? true : null`, 'the light theme');
  await shot('frame-book-light');
  await click('#theme-switch');
});

test('offline, a book kept only here: the same through the local store alone', { skip }, async () => {
  await click('#go-home');
  const bookId = await invoke('create_book', { data: { title: 'Carnet du phare', subTitle: '', summary: '' } });
  // Made behind the lists' back: the frame's lists hear of it at their next refresh.
  await app.inPageAsync(`window.__pennoxSync.refresh().then(() => done(true));`);
  await click('#offline-toggle');
  await openFromSelector(bookId);
  await click('#intro-create-sheet');
  await waitIn(`return document.getElementById('chapter-editor') ? true : null`, 'the sheet open');
  for (const title of ['Un', 'Deux', 'Trois']) await addChapter(title);
  await editChapter('Un', { up: 3 });
  await editChapter('Deux', { rename: 'Deux bis' });

  const sheet = await inPage(`return [...document.querySelectorAll('#sheet-list [data-testid=chapter-title]')].map((e) => e.innerText)`);
  assert.deepEqual(sheet, ['Carnet du phare']);
  const shown = await shownChapters();
  assert.deepEqual(shown.map(({ title, order }) => ({ title, order })), [
    { title: 'Deux bis', order: 2 },
    { title: 'Trois', order: 3 },
    { title: 'Un', order: 4 },
  ]);
  // Offline nothing waits in a queue: the local store already holds it all.
  const local = (await invoke('get_chapters', { bookId })).map((c) => ({ title: c.title, order: c.chapterOrder })).sort((a, b) => a.order - b.order);
  assert.deepEqual(local, [{ title: 'Carnet du phare', order: -1 }, ...shown.map(({ title, order }) => ({ title, order }))]);
  await shot('frame-offline-book');
  await click('#offline-toggle');
});
