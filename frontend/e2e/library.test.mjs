// The home library in the real window against the real back end and the real writing service:
// adding books on each side, their badges, a series, deleting, a DOCX import, offline, and the
// time the screen takes with a library of 200 books and 20 series, at the start and opened from a
// book.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { E2E_OUT, Service, serviceSkipReason, servicePort, signedInAuthor } from './support.mjs';
import { fetchBounded, runBounded } from './bounded.mjs';

const skip = await serviceSkipReason();
if (skip) console.log(`e2e library: skipped: ${skip}`);
const author = { email: 'odile@example.org', username: 'Odile', password: 'Encre-de-Chine 4' };

let app;
const inPage = (body) => app.inPage(body);
const waitIn = (body, what, ms) => app.waitIn(body, what, ms);
const click = (selector) => app.click(selector);
const fill = (selector, value) => app.fill(selector, value);

/** A back-end command from the page, as the screens call it. */
async function invoke(cmd, args = {}) {
  const answer = await app.invoke(cmd, args);
  if ('err' in answer) throw new Error(`${cmd}: ${answer.err}`);
  return answer.ok;
}

/** An expression evaluated in the page, awaited. */
async function inPageAsync(expression) {
  const r = await app.inPageAsync(`Promise.resolve(${expression}).then((v) => done({ ok: v }), (e) => done({ err: String((e && e.message) || e) }));`);
  if (r.err !== undefined) throw new Error(r.err);
  return r.ok;
}

/** A writing-service request with the author's token, straight from the test. */
let token = '';
async function service(method, path, body) {
  const url = new URL(path, `http://127.0.0.1:${servicePort}/`);
  url.searchParams.set('lang', 'fr');
  url.searchParams.set('plateforme', 'linux');
  const response = await fetchBounded(url, {
    method,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  assert.ok(response.ok, `${method} ${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

const scratch = mkdtempSync(join(tmpdir(), 'pennox-library-'));

const writingService = new Service();


before(async () => {
  if (skip) return;
  await writingService.start();
  try {
    app = await signedInAuthor(writingService, author);
    token = await invoke('get_token');
    await closeHomeTour();
  } catch (e) {
    console.error('library set-up failed:', e);
    if (app) await app.shot('library-failed-start').catch(() => {});
    throw e;
  }
});

after(async () => {
  await app?.end();
  await writingService.remove();
  rmSync(scratch, { recursive: true, force: true });
});

async function closeHomeTour() {
  await waitIn(`return document.getElementById('home-screen') ? true : null`, 'the library');
  // The home tour may come up over the library: a click on its mask closes it.
  for (let i = 0; i < 20; i++) {
    const closed = await inPage(`document.getElementById('pin-setup-later')?.click();
      const m = document.querySelector('[data-testid="tour-mask"]'); if (m) { m.click(); return true; } return false;`);
    if (closed) break;
    await new Promise((r) => setTimeout(r, 100));
  }
}

const cards = () =>
  inPage(`return [...document.querySelectorAll('#home-screen [data-testid="book-card"]')].map((c) => ({
    id: c.dataset.bookId,
    title: c.querySelector('p').innerText,
    local: c.dataset.local,
    badge: c.querySelector('[data-testid="sync-badge"]').dataset.status,
  }));`);
const cardOf = (title) =>
  waitIn(
    `const c = [...document.querySelectorAll('#home-screen [data-testid="book-card"]')].find((c) => c.querySelector('p').innerText === ${JSON.stringify(title)});
     return c ? { id: c.dataset.bookId, local: c.dataset.local, badge: c.querySelector('[data-testid="sync-badge"]').dataset.status } : null;`,
    `the card of ${title}`,
  );

async function setTheme(theme) {
  await inPage(`document.documentElement.setAttribute('data-theme', ${JSON.stringify(theme)}); return true;`);
}
async function shots(name) {
  for (const theme of ['dark', 'light']) {
    await setTheme(theme);
    await app.shot(`library-${name}-${theme}`);
  }
  await setTheme('dark');
}

async function addBook(mode, title) {
  await click('#add-work');
  await click('#add-work-createBook');
  await waitIn(`return document.getElementById('add-book-form') ? true : null`, 'the new-book form');
  await click(`#storage-${mode}`);
  await fill('#new-book-title', title);
  await fill('#new-book-subtitle', `kept ${mode}`);
  if (mode === 'both') await shots('add-book');
  await click('#add-book-submit');
  await waitIn(`return document.getElementById('add-book-form') ? null : true`, 'the form to close');
  return cardOf(title);
}

test('a book kept on both sides and one kept here only: both cards with their badges', { skip }, async () => {
  await click('#add-work');
  await waitIn(`return document.getElementById('add-work-dialog') ? true : null`, 'the add-work choices');
  await shots('add-work');
  await inPage(`document.querySelector('#add-work-dialog [data-testid="dialog-close"]').click(); return true;`);

  // The title bounds are checked before anything is sent.
  await click('#add-work');
  await click('#add-work-createBook');
  await fill('#new-book-title', 'A');
  await click('#add-book-submit');
  assert.match(await waitIn(`return document.getElementById('add-book-error')?.innerText || null`, 'the title error'), /2/);
  await inPage(`document.querySelector('#createBook-dialog [data-testid="dialog-close"]').click(); return true;`);

  const both = await addBook('both', 'Les Marées');
  const here = await addBook('local', 'Carnet secret');
  // The record joins the lists at once; the badges follow the next load.
  const badges = await waitIn(
    `const s = (t) => [...document.querySelectorAll('[data-testid="book-card"]')].find((c) => c.querySelector('p').innerText === t)?.querySelector('[data-testid="sync-badge"]').dataset.status;
     const a = s('Les Marées'), b = s('Carnet secret');
     return a === 'synced' && b === 'local-only' ? [a, b] : null;`,
    'the two badges',
  );
  assert.deepEqual(badges, ['synced', 'local-only']);
  assert.equal(both.local, 'false');
  assert.equal(here.local, 'true');

  // Both copies of the first book are one book: the same id here and on the service.
  const local = await invoke('get_books');
  const remote = await service('GET', 'books');
  assert.ok(local.some((b) => b.bookId === both.id) && local.some((b) => b.bookId === here.id));
  assert.ok(remote.some((b) => b.bookId === both.id));
  assert.ok(!remote.some((b) => b.bookId === here.id), 'the book kept here only is not on the service');
  const counts = await inPage(`return document.querySelector('[data-testid="in-progress-counts"]').innerText`);
  assert.match(counts, /1\D+1/);
  await shots('grid');
});

test('a new series gathers the book kept on both sides', { skip }, async () => {
  const both = await cardOf('Les Marées');
  await click('#add-work');
  await click('#add-work-createSeries');
  await waitIn(`return document.getElementById('add-series-form') ? true : null`, 'the series form');
  await fill('#new-series-name', 'Cycle des Îles');
  await click(`[data-testid="series-book"][data-book-id="${both.id}"]`);
  await shots('add-series');
  await click('#add-series-submit');
  const count = await waitIn(
    `const c = [...document.querySelectorAll('[data-testid="series-card"]')].find((c) => c.innerText.includes('Cycle des Îles'));
     return c ? c.querySelector('[data-testid="series-count"]').innerText : null;`,
    'the series card',
  );
  assert.match(count, /^1 /);
  // The book now shows inside its series, not on its own.
  assert.ok(!(await cards()).some((c) => c.id === both.id));
  await click('[data-testid="series-card"]');
  await waitIn(`return document.querySelector('#series-view [data-testid="book-card"]') ? true : null`, 'the series view');
  await shots('series-view');
  await inPage(`document.querySelector('#series-view [data-testid="dialog-close"]').click(); return true;`);
  const series = await service('GET', 'series/list');
  assert.deepEqual(series.find((s) => s.name === 'Cycle des Îles')?.bookIds, [both.id]);
});

test('deleting a book kept on both sides deletes it on both sides', { skip }, async () => {
  const made = await addBook('both', 'Brouillon à jeter');
  // The delete button is shown on hover only and not painted at rest, yet the keyboard still
  // reaches it.
  const reached = await inPage(`const button = document.querySelector('[data-book-id="${made.id}"] [data-testid="delete-book"]');
    button.focus();
    const focused = document.activeElement === button;
    button.blur();
    return focused;`);
  assert.equal(reached, true, 'the delete button takes the focus');
  await inPage(`document.querySelector('[data-book-id="${made.id}"] [data-testid="delete-book"]').click(); return true;`);
  const where = await waitIn(`return document.getElementById('delete-book-where')?.dataset.sides ?? null`, 'the delete dialog');
  assert.equal(where, 'both');
  await shots('delete-book');
  await click('#delete-book-confirm');
  await waitIn(`return document.querySelector('[data-book-id="${made.id}"]') ? null : true`, 'the card to go');
  assert.ok(!(await invoke('get_books')).some((b) => b.bookId === made.id), 'gone from this machine');
  assert.ok(!(await service('GET', 'books')).some((b) => b.bookId === made.id), 'gone from the service');
});

test('a DOCX manuscript imports as chapters', { skip }, async () => {
  const markdown = join(scratch, 'manuscrit.md');
  const docx = join(scratch, 'manuscrit.docx');
  writeFileSync(
    markdown,
    ['# Le départ', '', 'Il partit un matin de brume.', '', '# La traversée', '', 'La mer était grosse, très grosse.', '', '# Le retour', '', 'Enfin la côte.'].join('\n'),
  );
  const pandoc = runBounded('pandoc', [markdown, '-o', docx]);
  assert.equal(pandoc.status, 0, String(pandoc.stderr));
  const bytes = readFileSync(docx).toString('base64');

  await click('#add-work');
  await click('#add-work-importBook');
  await waitIn(`return document.getElementById('import-book-form') ? true : null`, 'the import form');
  // The file chooser of the system cannot be driven: hand the file to the input as a drop would.
  await inPage(`
    const bin = atob(${JSON.stringify(bytes)});
    const data = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) data[i] = bin.charCodeAt(i);
    const input = document.getElementById('import-file');
    const list = new DataTransfer();
    list.items.add(new File([data], 'manuscrit.docx', { type: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document' }));
    input.files = list.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    return true;`);
  const chapters = await waitIn(
    `const rows = [...document.querySelectorAll('#import-chapters li')];
     const failed = document.querySelector('[data-alert="error"]')?.innerText || document.getElementById('import-error')?.innerText;
     if (failed) return [['failed', failed]];
     return rows.length ? rows.map((r) => [r.querySelector('span').innerText, r.querySelector('input').checked]) : null;`,
    'the chapters found',
  );
  assert.deepEqual(chapters, [
    ['Le départ', true],
    ['La traversée', true],
    ['Le retour', true],
  ]);
  await fill('#import-title', '  Trois jours en mer  ');
  await shots('import');
  await click('#import-submit');
  const card = await cardOf('Trois jours en mer');
  const listed = await service('GET', `book/chapters?id=${encodeURIComponent(card.id)}`);
  assert.deepEqual(
    listed.filter((c) => c.chapterOrder >= 0).map((c) => c.title),
    ['Le départ', 'La traversée', 'Le retour'],
  );
});

test('offline, the book kept here only still shows', { skip }, async () => {
  await inPage(`window.dispatchEvent(new Event('offline')); return true;`);
  const shown = await waitIn(
    `const t = [...document.querySelectorAll('#home-screen [data-testid="book-card"]')].map((c) => c.querySelector('p').innerText);
     return t.includes('Carnet secret') && !t.includes('Trois jours en mer') ? t : null;`,
    'the local library',
  );
  assert.ok(shown.includes('Carnet secret'));
  await shots('offline');
  await inPage(`window.dispatchEvent(new Event('online')); return true;`);
  await cardOf('Trois jours en mer');
});

// The library of the benchmark: 150 books on the service, 50 kept here only, 15 series on the
// service and 5 here, on top of what the tests above made.
async function seedLibrary() {
  const serviceIds = [];
  for (let batch = 0; batch < 15; batch++) {
    const made = await Promise.all(
      Array.from({ length: 10 }, (_, i) => service('POST', 'book/add', { title: `Roman ${batch * 10 + i + 1}`, subTitle: 'du service', serie: 0 })),
    );
    serviceIds.push(...made);
  }
  const localIds = await inPageAsync(`Promise.all(Array.from({ length: 50 }, (_, i) =>
    window.__PENNOX__.invoke('create_book', { data: { title: 'Carnet ' + (i + 1), subTitle: 'de cette machine' } })))`);
  for (let s = 0; s < 15; s++) {
    await service('POST', 'series/add', { name: `Saga ${s + 1}`, description: '', bookIds: serviceIds.slice(s * 4, s * 4 + 4) });
  }
  await inPageAsync(`(async () => { for (let s = 0; s < 5; s++) await window.__PENNOX__.invoke('create_series',
    { data: { name: 'Cycle local ' + (s + 1), description: '', bookIds: ${JSON.stringify(localIds)}.slice(s * 2, s * 2 + 2) } }); return true; })()`);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

test('benchmark: a library of 200 books and 20 series opens and filters', { skip }, async () => {
  const before = await inPage(`return Number(document.getElementById('library')?.dataset.books ?? 0)`);
  await seedLibrary();
  const expected = before + 200;

  await app.navigate('/');
  await waitIn(`return Number(document.getElementById('library')?.dataset.books) === ${expected} ? true : null`, 'the seeded library', 60000);
  await closeHomeTour();
  // Let any later load finish before the marks are read.
  await new Promise((r) => setTimeout(r, 1500));
  const marks = await inPage(`return ['library-load-start', 'library-load-end', 'library-drawn', 'library-committed', 'library-complete', 'library-painted'].map((n) => performance.getEntriesByName(n).map((e) => e.startTime));`);
  const [starts, ends, drawns, commits, completes, painteds] = marks;
  const drawn = drawns[drawns.length - 1];
  const end = ends.filter((t) => t <= drawn).pop();
  const committed = commits.filter((t) => t <= drawn).pop();
  const start = starts.filter((t) => t <= end).pop();

  // Opening the library from another screen, as an author does every day (a book, then the top
  // bar's library button): five times, each from its load to its grid drawn.
  const inApp = [];
  for (let i = 0; i < 5; i++) {
    await inPage(`const card = [...document.querySelectorAll('#home-screen [data-testid="book-card"]')].find((c) => c.querySelector('[data-testid="sync-badge"]')?.dataset.status !== 'server-only');
      card.scrollIntoView({ block: 'center' }); card.click(); return true;`);
    await waitIn(`return document.getElementById('book-introduction') && !document.getElementById('home-screen') ? true : null`, 'a book opened');
    const [drawnBefore, loadsBefore] = await inPage(`return ['library-drawn', 'library-load-start'].map((n) => performance.getEntriesByName(n).length)`);
    await click('#go-home');
    await waitIn(`return performance.getEntriesByName('library-drawn').length > ${drawnBefore} ? true : null`, 'the library drawn again', 30000);
    await new Promise((r) => setTimeout(r, 300)); // a pause between samples, and a later load would be counted
    inApp.push(await inPage(`const at = (n) => performance.getEntriesByName(n).map((e) => e.startTime);
      const starts = at('library-load-start').slice(${loadsBefore});
      return { ms: at('library-drawn')[${drawnBefore}] - starts[0], loads: starts.length };`));
  }

  // The calls alone, as the screen makes them (in parallel, through the same bridge), five times.
  const base = `http://localhost:${servicePort}/`;
  const calls = [];
  for (let i = 0; i < 5; i++) {
    calls.push(
      await inPageAsync(`(async () => {
        const read = async (path) => {
          const r = await window.__PENNOX__.http.fetch({ method: 'GET', url: ${JSON.stringify(base)} + path + '?lang=fr&plateforme=linux',
            headers: [['authorization', 'Bearer ' + ${JSON.stringify(token)}]], body: null });
          while ((await r.read()) !== null);
        };
        const t0 = performance.now();
        await Promise.all([read('books'), window.__PENNOX__.invoke('get_books', {}), read('series/list'), window.__PENNOX__.invoke('get_series_list', {})]);
        return performance.now() - t0;
      })()`),
    );
  }

  // A keystroke in the search to the filtered grid drawn, beside the same keystroke in a plain
  // page filter over the same 200 titles (an input and one element per title, hidden when it does
  // not match), drawn in the same window.
  const kOneSeries = 'Saga 7';
  const kTexts = ['Roman 1', kOneSeries, 'Carnet 4', ''];
  const titles = await inPage(`return [...document.querySelectorAll('#home-screen [data-testid="book-card"] p[title]')].map((p) => p.title)`);
  // Each keystroke also splits its frame: the script's own part, the engine's style and layout
  // (asked for at once: left alone, the engine runs them on a timer of its own before the frame),
  // the wait for the frame, and the frame's painting.
  const keystroke = (input) => `new Promise((resolve) => {
    const input = ${input};
    const t0 = performance.now();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, TEXT);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    const t1 = performance.now();
    document.body.getBoundingClientRect();
    const t2 = performance.now();
    requestAnimationFrame(() => {
      const t3 = performance.now();
      setTimeout(() => { const t4 = performance.now(); resolve({ ms: t4 - t0, script: t1 - t0, style: t2 - t1, wait: t3 - t2, paint: t4 - t3, text: TEXT }); }, 0);
    });
  })`;
  const splitOf = (xs) => ({ scriptMs: median(xs.map((x) => x.script)), styleLayoutMs: median(xs.map((x) => x.style)), toFrameMs: median(xs.map((x) => x.wait)), paintMs: median(xs.map((x) => x.paint)) });
  // Style and layout by search text: hiding most cards, one series, a few books, showing them all.
  const styleByText = (xs) => Object.fromEntries(kTexts.map((text) => [text || '(all)', median(xs.filter((x) => x.text === text).map((x) => x.style))]));
  const searches = [];
  const plain = [];
  await inPage(`const box = document.createElement('div');
    box.id = 'plain-filter';
    box.style.cssText = 'position:fixed;inset:0;overflow:auto;background:#222;display:none;flex-wrap:wrap;gap:16px;z-index:9999';
    const input = document.createElement('input');
    box.append(input);
    const cards = ${JSON.stringify(titles)}.map((title) => { const c = document.createElement('div'); c.style.cssText = 'width:176px;height:290px'; c.textContent = title; box.append(c); return [title.toLowerCase(), c]; });
    input.addEventListener('input', () => { const needle = input.value.trim().toLowerCase(); for (const [t, c] of cards) c.hidden = needle !== '' && !t.includes(needle); });
    document.body.append(box);
    return true;`);
  // In turns, the first alternating, so that both meet the same moments of a loaded machine.
  const showPlain = (shown) => inPage(`document.getElementById('plain-filter').style.display = ${shown ? "'flex'" : "'none'"}; return true;`);
  // Each pair is one round of the keystrokes in our search and one in the plain filter.
  const kPairs = 7;
  for (let round = 0; round < kPairs; round++) {
    for (const which of round % 2 ? ['plain', 'ours'] : ['ours', 'plain']) {
      await showPlain(which === 'plain');
      await new Promise((r) => setTimeout(r, 100));
      const input = which === 'plain' ? `document.querySelector('#plain-filter input')` : `document.getElementById('library-search')`;
      for (const text of kTexts) (which === 'plain' ? plain : searches).push({ ...(await inPageAsync(keystroke(input).replaceAll('TEXT', JSON.stringify(text)))), round });
    }
  }
  await showPlain(false);
  // The worst keystroke: one series card left of the whole grid.
  await inPageAsync(keystroke(`document.getElementById('library-search')`).replaceAll('TEXT', JSON.stringify(kOneSeries)));
  await waitIn(
    `const left = [...document.querySelectorAll('#home-screen [data-testid="book-card"], #home-screen [data-testid="series-card"]')].filter((c) => !c.hidden);
     return left.length === 1 && left[0].dataset.testid === 'series-card' ? true : null;`,
    `${kOneSeries} to leave one series card`,
  );
  await inPageAsync(keystroke(`document.getElementById('library-search')`).replaceAll('TEXT', "''"));
  // Which of the cards' paint effects a keystroke pays for (E2E_LIBRARY_TOGGLES=1): the same
  // keystrokes with each one off.
  const toggles = {};
  if (process.env.E2E_LIBRARY_TOGGLES) {
    const kToggles = {
      none: '',
      boxShadows: '#home-screen *{box-shadow:none!important}',
      shadowFills: '#home-screen [data-testid=book-card] *::before,#home-screen [data-testid=book-card] *::after{display:none!important}',
      gradients: '#home-screen *{background-image:none!important}',
      radius: '#home-screen *{border-radius:0!important}',
      transitions: '#home-screen *{transition:none!important}',
      seriesSheets: '#home-screen [data-testid=series-card] .inset-0{display:none!important}',
      icons: '#home-screen [data-testid=book-card] svg,#home-screen [data-testid=series-card] svg{display:none!important}',
      deleteButtons: '#home-screen [data-testid=delete-book]{display:none!important}',
    };
    for (let round = 0; round < 3; round++) {
      for (const [name, css] of Object.entries(kToggles)) {
        await inPage(`let s = document.getElementById('paint-toggle'); if (!s) { s = document.createElement('style'); s.id = 'paint-toggle'; document.head.append(s); } s.textContent = ${JSON.stringify(css)}; return true;`);
        await new Promise((r) => setTimeout(r, 200));
        for (let r = 0; r < 2; r++) {
          for (const text of kTexts) (toggles[name] ??= []).push(await inPageAsync(keystroke(`document.getElementById('library-search')`).replaceAll('TEXT', JSON.stringify(text))));
        }
      }
    }
    await inPage(`document.getElementById('paint-toggle').remove(); return true;`);
    const byToggle = Object.entries(toggles).map(([name, xs]) => [name, { ms: median(xs.map((x) => x.ms)), ...splitOf(xs) }]);
    console.log('library paint toggles', JSON.stringify(Object.fromEntries(byToggle)));
  }
  await inPage(`document.getElementById('plain-filter').remove(); return true;`);
  // Our own part of each keystroke: from the input event to the grid in the page (the rest is the
  // engine's drawing of the frame).
  const searchOurs = await inPage(`const inputs = performance.getEntriesByName('search-input').map((e) => e.startTime);
    const commits = performance.getEntriesByName('search-committed').map((e) => e.startTime);
    return inputs.map((t) => commits.find((c) => c >= t) - t);`);
  // Elements of one card as drawn (the engine styles and lays out each of them).
  const elementsPerCard = await inPage(`const count = (sel) => { const c = document.querySelector(sel); return c ? c.querySelectorAll('*').length + 1 : 0; };
    return { book: count('#home-screen [data-testid="book-card"]'), series: count('#home-screen [data-testid="series-card"]') };`);
  const filtered = await inPage(`return document.querySelectorAll('#home-screen [data-testid="book-card"], #home-screen [data-testid="series-card"]').length`);
  assert.ok(filtered > 0);

  // By pair: a round's keystrokes on average, ours beside the plain filter's, and the keystroke
  // that leaves one series card.
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  const spread = (xs) => ({ median: Number(median(xs).toFixed(1)), min: Number(Math.min(...xs).toFixed(1)), max: Number(Math.max(...xs).toFixed(1)) });
  const pairs = Array.from({ length: kPairs }, (_, round) => {
    const ours = searches.filter((x) => x.round === round);
    const base = plain.filter((x) => x.round === round);
    const one = (xs) => xs.find((x) => x.text === kOneSeries);
    return { ours: mean(ours.map((x) => x.ms)), plain: mean(base.map((x) => x.ms)), oneOurs: one(ours), onePlain: one(base) };
  });
  const keystrokePairs = {
    pairs: kPairs,
    oursMs: spread(pairs.map((p) => p.ours)),
    plainMs: spread(pairs.map((p) => p.plain)),
    beyondPlainMs: spread(pairs.map((p) => p.ours - p.plain)),
    ratio: spread(pairs.map((p) => p.ours / p.plain)),
  };
  const oneSeriesLeft = {
    oursMs: spread(pairs.map((p) => p.oneOurs.ms)),
    plainMs: spread(pairs.map((p) => p.onePlain.ms)),
    beyondPlainMs: spread(pairs.map((p) => p.oneOurs.ms - p.onePlain.ms)),
    ratio: spread(pairs.map((p) => p.oneOurs.ms / p.onePlain.ms)),
    oursStyleLayoutMs: spread(pairs.map((p) => p.oneOurs.style)),
    plainStyleLayoutMs: spread(pairs.map((p) => p.onePlain.style)),
  };
  const searchSplit = splitOf(searches);
  const plainSplit = splitOf(plain);
  const searchStyleByText = styleByText(searches);
  const plainStyleByText = styleByText(plain);
  searches.splice(0, searches.length, ...searches.map((x) => x.ms));
  plain.splice(0, plain.length, ...plain.map((x) => x.ms));
  const callsAlone = median(calls);
  const figures = {
    books: expected,
    elementsPerCard,
    series: 20,
    loadsInNavigation: starts.length,
    navigationToLastCardMs: Math.round(drawn),
    screenLoadToDrawnMs: Math.round(drawn - start),
    callsInScreenMs: Math.round(end - start),
    drawingAfterCallsMs: Math.round(drawn - end),
    renderAfterCallsMs: Math.round(committed - end),
    frameAfterRenderMs: Math.round(drawn - committed),
    paintedAfterFrameStartMs: Math.round(painteds.find((t) => t >= drawn) - drawn),
    everyCardInPageAfterCallsMs: completes.length ? Math.round(completes[completes.length - 1] - end) : null,
    callsAloneMs: Math.round(callsAlone),
    screenAddsMs: Math.round(drawn - start - callsAlone),
    screenToCallsRatio: Number(((drawn - start) / callsAlone).toFixed(2)),
    inAppOpeningsMs: inApp.map((x) => Math.round(x.ms)),
    inAppLoadsPerOpening: inApp.map((x) => x.loads),
    inAppAddsMs: Math.round(median(inApp.map((x) => x.ms)) - callsAlone),
    searchKeystrokeToGridMs: searches.map((x) => Math.round(x)),
    plainFilterKeystrokeMs: plain.map((x) => Math.round(x)),
    searchMedianMs: Number(median(searches).toFixed(1)),
    searchRenderMedianMs: Number(median(searchOurs).toFixed(1)),
    plainFilterMedianMs: Number(median(plain).toFixed(1)),
    searchFrameSplit: searchSplit,
    plainFrameSplit: plainSplit,
    searchStyleLayoutByTextMs: searchStyleByText,
    plainStyleLayoutByTextMs: plainStyleByText,
    searchBeyondPlainMs: Number((median(searches) - median(plain)).toFixed(1)),
    searchToPlainRatio: Number((median(searches) / median(plain)).toFixed(2)),
    keystrokePairs,
    oneSeriesLeft,
  };
  console.log('library benchmark', JSON.stringify(figures));
  console.log(`library benchmark: screen ${figures.screenLoadToDrawnMs} ms / calls alone ${figures.callsAloneMs} ms = ${figures.screenToCallsRatio} (adds ${figures.screenAddsMs} ms); opened from a book: adds ${figures.inAppAddsMs} ms (median of ${inApp.length}); loads ${figures.loadsInNavigation}; keystroke ${figures.searchMedianMs} ms / plain filter ${figures.plainFilterMedianMs} ms = ${figures.searchToPlainRatio} (beyond: ${figures.searchBeyondPlainMs} ms; our render ${figures.searchRenderMedianMs} ms)`);
  const range = (x) => `${x.median} [${x.min}, ${x.max}]`;
  console.log(`library benchmark: keystroke by pair (median [range] of ${kPairs}): ours ${range(keystrokePairs.oursMs)} ms / plain filter ${range(keystrokePairs.plainMs)} ms = ${range(keystrokePairs.ratio)}, beyond ${range(keystrokePairs.beyondPlainMs)} ms; one series card left: ours ${range(oneSeriesLeft.oursMs)} ms / plain ${range(oneSeriesLeft.plainMs)} ms = ${range(oneSeriesLeft.ratio)}, beyond ${range(oneSeriesLeft.beyondPlainMs)} ms, style and layout ${range(oneSeriesLeft.oursStyleLayoutMs)} ms / ${range(oneSeriesLeft.plainStyleLayoutMs)} ms`);
  writeFileSync(join(E2E_OUT, 'library-bench.json'), JSON.stringify(figures, null, 2) + '\n');
  await shots('bench');
});
