// The book settings dialog and the story plan in the real window, against the real back end and
// the real writing service: online on a book kept on both sides (the local copy follows through
// the mirror queue), offline on a book kept only here. Each time the local store is read back
// through the back end and must hold what the screens set.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Service, serviceSkipReason, servicePort, signedInAuthor } from './support.mjs';
import { fetchBounded } from './bounded.mjs';

const skip = await serviceSkipReason();
if (skip) console.log(`e2e settings: skipped: ${skip}`);

const service = skip ? null : new Service();
let app = null;
const api = `http://127.0.0.1:${servicePort}/`;

before(async () => {
  if (skip) return;
  await service.start();
  app = await signedInAuthor(service, { email: 'plan@example.test', username: 'Maëlle', password: 'Correct-horse-9' }, { pin: '2468' });
});

after(async () => {
  await app?.end();
  await service?.remove();
});

async function ok(cmd, args) {
  const answer = await app.invoke(cmd, args);
  assert.ok(!('err' in answer), `${cmd}: ${answer.err}`);
  return answer.ok;
}

async function serviceCall(method, path, body) {
  const token = await ok('get_token');
  const url = new URL(path, api);
  const init = { method, headers: { Authorization: `Bearer ${token}` } };
  if (method === 'GET') for (const [k, v] of Object.entries(body ?? {})) url.searchParams.set(k, v);
  else {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const response = await fetchBounded(url, init);
  assert.ok(response.ok, `${method} ${path}: ${response.status} ${await response.clone().text()}`);
  return response.json();
}

/** Moves the main window's router to `path` without reloading the page (state held in memory stays). */
function route(path) {
  return app.inPage(`history.pushState({}, '', ${JSON.stringify(path)}); dispatchEvent(new PopStateEvent('popstate')); return true;`);
}

/** Closes the home screen's guided tour when it comes up (a click on its mask). */
async function closeTourIfShown() {
  const shown = await app.session
    .waitFor(() => app.inPage(`return document.querySelector('[data-testid="tour-mask"]') ? true : null`), 'the tour', 3000)
    .catch(() => false);
  if (shown) {
    await app.click('[data-testid="tour-mask"]');
    await app.waitGone('[data-testid="tour-mask"]');
  }
}

async function openSettings(panel) {
  await app.click('#open-book-settings');
  await app.waitFor('[data-testid="book-settings"]');
  await app.click(`[data-testid="book-settings"] [data-panel="${panel}"]`);
  await app.waitFor(`[data-testid="panel-${panel}"]`);
}

async function save(kind = 'success') {
  await app.dismissAlerts();
  await app.click('#settings-save');
  return app.alertText(kind);
}

const ids = (selector, attr) =>
  app.inPage(`return [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.getAttribute(${JSON.stringify(attr)}))`);

/** Links a chapter through the chooser of the list `list`: opened, then the chapter picked. */
async function linkChapter(list, chapterId) {
  await app.click(`${list} [data-action="link"]`);
  await app.click(`${list} [data-pick="${chapterId}"]`);
}

/** Lays out a plan in the story panel: two chapters, an incident, a plot point on it, links, an issue. */
async function layOutPlan(tag) {
  await openSettings('story');
  await app.waitFor('[data-testid="story-plan"][data-loaded="true"]');
  for (const title of [`Ouverture ${tag}`, `Orage ${tag}`]) {
    const before = (await ids('[data-testid="main-chapters"] [data-chapter]', 'data-chapter')).length;
    await app.fill('#plan-new-chapter', title);
    await app.click('#plan-new-chapter-add');
    await app.waitIn(`return document.querySelectorAll('[data-testid="main-chapters"] [data-chapter]').length > ${before} || null`, `chapter ${title}`);
  }
  const [first, second] = await ids('[data-testid="main-chapters"] [data-chapter]', 'data-chapter');

  await app.fill('#plan-new-incident', `Incendie ${tag}`);
  await app.click('#plan-new-incident-add');
  await app.waitFor('[data-incident]');
  const [incidentId] = await ids('[data-incident]', 'data-incident');

  await app.fill('#plan-plot-incident', incidentId);
  await app.fill('#plan-new-plot-point', `Fuite ${tag}`);
  await app.click('#plan-new-plot-point-add');
  await app.waitFor('[data-plot-point] [data-testid="plot-point-incident"]');
  await app.fill('#plan-new-plot-point', `Retour ${tag}`);
  await app.click('#plan-new-plot-point-add');
  await app.waitIn(`return document.querySelectorAll('[data-plot-point]').length === 2 || null`, 'the second plot point');
  const plotIds = await ids('[data-plot-point]', 'data-plot-point');

  await app.fill('#act-1-summary', `Le village dort ${tag}`);
  await linkChapter('[data-testid="links-act-1"]', first);
  await app.waitFor(`[data-testid="links-act-1"] [data-link="${first}"] textarea`);
  await app.fill(`[data-testid="links-act-1"] [data-link="${first}"] textarea`, `On entre au village ${tag}`);
  await linkChapter(`[data-testid="links-incident-${incidentId}"]`, second);
  await app.waitFor(`[data-testid="links-incident-${incidentId}"] [data-link="${second}"]`);

  await app.fill('#plan-new-issue', `Qui a mis le feu ${tag} ?`);
  await app.click('#plan-new-issue-add');
  await app.waitFor('[data-issue]');

  assert.ok((await save()).length > 0, 'the plan is saved');
  return { first, second, incidentId, plotIds };
}

/** The plan and settings as the local store holds them. */
async function assertLocalPlan(bookId, tag, plan) {
  const story = await ok('get_book_story', { data: { bookId } });
  const act = (id) => story.acts.find((a) => a.id === id);
  assert.equal(act(1).summary, `Le village dort ${tag}`);
  assert.deepEqual(act(1).chapters.map((c) => [c.chapterId, c.summary]), [[plan.first, `On entre au village ${tag}`]]);
  const [incident] = act(2).incidents;
  assert.equal(incident.incidentId, plan.incidentId);
  assert.equal(incident.title, `Incendie ${tag}`);
  assert.deepEqual(incident.chapters.map((c) => c.chapterId), [plan.second]);
  const points = act(3).plotPoints;
  assert.deepEqual(points.map((p) => p.plotPointId).sort(), [...plan.plotIds].sort());
  assert.equal(points.find((p) => p.title === `Fuite ${tag}`).linkedIncidentId, plan.incidentId);
  assert.ok(!points.find((p) => p.title === `Retour ${tag}`).linkedIncidentId, 'a plot point without incident carries none');
  assert.deepEqual(
    story.mainChapter.filter((c) => c.chapterOrder >= 0).map((c) => c.title),
    [`Ouverture ${tag}`, `Orage ${tag}`],
  );
  assert.deepEqual(story.issues.map((i) => i.name), [`Qui a mis le feu ${tag} ?`]);
}

async function changeBasicInformation(tag) {
  await openSettings('basic-information');
  await app.fill('#book-title', '');
  assert.ok((await save('error')).length > 0, 'an empty title is refused');
  await app.fill('#book-title', `Les Cendres ${tag}`);
  await app.fill('#book-subtitle', `Tome ${tag}`);
  await app.fill('#book-summary', `Un village, un feu ${tag}.`);
  await app.fill('#book-publication-date', '2027-05-01');
  await app.fill('#book-word-count', '85000');
  await save();
}

async function assertLocalBasicInformation(bookId, tag) {
  const book = await ok('get_book_basic_information', { bookId });
  assert.equal(book.title, `Les Cendres ${tag}`);
  assert.equal(book.subTitle, `Tome ${tag}`);
  assert.equal(book.summary, `Un village, un feu ${tag}.`);
  assert.equal(book.desiredWordCount, 85000);
  assert.match(book.publicationDate, /^2027-05-01/);
  return book;
}

async function shotsOfPanels(prefix) {
  for (const theme of ['light', 'dark']) {
    await app.useTheme(theme);
    for (const panel of ['basic-information', 'guide-line', 'story', 'lumora']) {
      await app.click(`[data-testid="book-settings"] [data-panel="${panel}"]`);
      await app.waitFor(`[data-testid="panel-${panel}"]`);
      if (panel === 'story') await app.waitFor('[data-testid="story-plan"][data-loaded="true"]');
      await app.dismissAlerts();
      await app.shot(`${prefix}-${panel}-${theme}`);
    }
  }
}

test('online, on a book kept on both sides: the plan and the settings reach the local copy', { skip }, async () => {
  // A book made here and uploaded: kept on both sides.
  const bookId = await ok('create_book', { data: { title: 'Les Cendres', subTitle: '' } });
  const complete = await ok('upload_book_to_server', { bookId });
  await serviceCall('POST', 'book/sync/upload', { book: complete });
  await app.navigate('/');
  await app.waitFor('#main-frame[data-connected="true"]');
  await app.pastFirstDialogs({ pin: '2468' });
  await route(`/book/${bookId}`);

  const plan = await layOutPlan('A');
  await changeBasicInformation('A');

  await openSettings('guide-line');
  await app.waitFor('[data-testid="guideline-form"][data-loaded="true"]');
  await app.fill('#guideline-tone', 'Sombre, retenu');
  await save();
  await app.click('#tool-characters');
  await app.waitFor('#tool-characters[aria-checked="true"]');

  await shotsOfPanels('settings-online');

  // The service holds it all, the local copy what the mirror queue carries (same ids on both sides).
  const served = await serviceCall('GET', 'book/story', { bookid: bookId });
  assert.equal(served.acts.find((a) => a.id === 1).summary, 'Le village dort A');
  assert.equal((await serviceCall('GET', 'book/guide-line', { id: bookId })).tone, 'Sombre, retenu');
  assert.equal((await serviceCall('GET', 'book/basic-information', { id: bookId })).tools.characters, true);
  await app.waitIn(
    `return window.__PENNOX__.invoke('get_book_story', { data: { bookId: ${JSON.stringify(bookId)} } })
       .then((s) => s.acts.find((a) => a.id === 1).summary === 'Le village dort A' || null)`,
    'the mirrored plan',
  );
  await assertLocalPlan(bookId, 'A', plan);
  await assertLocalBasicInformation(bookId, 'A');
  await app.click('#settings-close');
  await app.waitGone('[data-testid="book-settings"]');
});

test('offline, on a book kept only here: the same through the local store', { skip }, async () => {
  const bookId = await ok('create_book', { data: { title: 'Les Cendres', subTitle: 'locale' } });
  await route('/');
  await app.click('#offline-toggle');
  await app.waitIn(`return document.querySelector('#offline-toggle')?.innerText.match(/hors|off/i) ? true : null`, 'offline');
  await route(`/book/${bookId}`);

  const plan = await layOutPlan('B');
  await changeBasicInformation('B');
  await openSettings('guide-line');
  await app.waitFor('[data-testid="guideline-form"][data-loaded="true"]');
  await app.fill('#guideline-pacing', 'Lent puis haletant');
  await save();
  await app.click('#tool-spells');
  await app.waitFor('#tool-spells[aria-checked="true"]');
  // The assistant needs the service: refused offline, the switch stays as it was.
  const lumoraBefore = await app.inPage(`return document.querySelector('#tool-lumora').getAttribute('aria-checked')`);
  await app.dismissAlerts();
  await app.click('#tool-lumora');
  assert.ok((await app.alertText('error')).length > 0);
  assert.equal(await app.inPage(`return document.querySelector('#tool-lumora').getAttribute('aria-checked')`), lumoraBefore);

  await shotsOfPanels('settings-offline');

  await assertLocalPlan(bookId, 'B', plan);
  const book = await assertLocalBasicInformation(bookId, 'B');
  assert.equal(book.tools.spells, true);
  assert.equal((await ok('get_guideline', { data: { id: bookId } })).pacing, 'Lent puis haletant');
});

test('a series: its name, its book order renumbered 1..n, and its deletion', { skip }, async () => {
  const bookIds = [];
  for (const title of ['Tome un', 'Tome deux', 'Tome trois']) bookIds.push(await serviceCall('POST', 'book/add', { title, subTitle: '', serie: 0 }));
  const seriesId = await serviceCall('POST', 'series/add', { name: 'Cycle des cendres', description: '', bookIds });
  const order = async () => (await serviceCall('GET', 'series/book/list', { seriesid: seriesId })).sort((a, b) => a.order - b.order).map((b) => [b.bookId, b.order]);

  await app.navigate('/');
  await app.waitFor('#main-frame[data-connected="true"]');
  await app.pastFirstDialogs({ pin: '2468' });
  await closeTourIfShown();
  await app.click(`[data-series-id="${seriesId}"]`);
  await app.click('#series-settings');
  await app.waitFor('[data-testid="series-basic-form"][data-loaded="true"]');
  await app.fill('#series-name', '');
  assert.ok((await save('error')).length > 0, 'a series needs a name');
  await app.fill('#series-name', 'Le cycle des cendres');
  await app.fill('#series-description', 'Trois villages, un feu.');
  await save();
  const detail = await serviceCall('GET', 'series/detail', { seriesid: seriesId });
  assert.deepEqual([detail.name, detail.description], ['Le cycle des cendres', 'Trois villages, un feu.']);

  await app.click('[data-testid="series-settings"] [data-panel="books"]');
  await app.waitFor('[data-testid="series-books"][data-loaded="true"]');
  const disabled = (book, action) => app.inPage(`return document.querySelector('[data-book="${book}"] [data-action="${action}"]').disabled`);
  assert.equal(await disabled(bookIds[0], 'up'), true, 'the first book does not move up');
  assert.equal(await disabled(bookIds[2], 'down'), true, 'the last book does not move down');
  await app.click(`[data-book="${bookIds[0]}"] [data-action="down"]`);
  await app.waitIn(`return document.querySelector('[data-testid="series-books"] li')?.dataset.book === ${JSON.stringify(bookIds[1])} || null`, 'the new order');
  assert.deepEqual(await order(), [[bookIds[1], 1], [bookIds[0], 2], [bookIds[2], 3]]);
  await app.click(`[data-book="${bookIds[0]}"] [data-action="remove"]`);
  await app.waitGone(`[data-book="${bookIds[0]}"]`);
  assert.deepEqual(await order(), [[bookIds[1], 1], [bookIds[2], 2]]);

  for (const theme of ['light', 'dark']) {
    await app.useTheme(theme);
    for (const panel of ['basic-information', 'books']) {
      await app.click(`[data-testid="series-settings"] [data-panel="${panel}"]`);
      await app.waitFor(`[data-testid="panel-${panel}"] [data-loaded="true"]`);
      await app.dismissAlerts();
      await app.shot(`settings-series-${panel}-${theme}`);
    }
  }

  await app.click('#series-delete');
  await app.click('#confirm-yes');
  await app.waitFor('#main-frame[data-connected="true"]');
  await app.waitGone(`[data-series-id="${seriesId}"]`, 'the series to leave the library');
  const listed = await serviceCall('GET', 'series/list');
  assert.ok(!listed.some((s) => s.id === seriesId), 'the service no longer lists the series');
});
