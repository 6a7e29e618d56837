// A long book beside a short one in the real window: two books alike but for their number of
// chapters (LONGBOOK_SIZES, "20,200" by default; e2e/longbook-bench.mjs runs "200,2000" for the
// figures), each built through the back end's own commands (chapters in 2 to 5 versions, one
// incident per 20 chapters, one plot point per 10, every chapter linked to an act, an incident or a
// plot point) and sent to the writing service, so that both sides keep them. Reported to
// e2e/out/longbook.json, each figure beside its baseline as a ratio:
//  - the story plan: the time from the click to the whole plan drawn, and its elements, long ÷
//    short, with the longest gap between frames while it opens;
//  - a chapter switch between two 1,000-word chapters through the chapter list, long ÷ short, and
//    beside a plain editable page showing the same text; opening the chapter list beside a plain
//    list of the same titles;
//  - the web processes' anonymous memory over 40 switches in the long book, and 10 s after;
//  - a serial written on another machine (LONGBOOK_SERIAL chapters of 6,000 words; the bench's 500
//    make a record past what the service takes in one request) downloaded from the library: the longest
//    gap between frames meanwhile, and its time beside the same calls made by hand (the service's
//    answers fetched outside the page and saved by a back end of their own).
// Asserted: only what does not depend on the machine's speed: the plan's elements grow at most as
// the book, and a chapter chooser is built only when it is opened, offering a bounded number of
// chapters; the chapter list draws no more rows for the long book than for the short one, and its
// headings come right under the book's title.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { downloadByHand, loadEngine, openMachine, startBackEnd, writeSerial } from './machine.mjs';
import { E2E_OUT, kChapterSwitch, kPlainPageMount, PENNOX_BINARY, programIn, programPss, Service, servicePort, serviceSkipReason, signedInAuthor } from './support.mjs';

const skip = await serviceSkipReason();
const author = { email: 'feuilleton@example.org', username: 'Feuilleton', password: 'Mille-Chapitres-26' };
const kSizes = (process.env.LONGBOOK_SIZES ?? '20,200').split(',').map(Number);
const kSwitchRounds = Number(process.env.LONGBOOK_SWITCHES ?? 12);
const kMemorySwitches = 40;
const kSettleMs = 10000;
// LONGBOOK_CASES=plan,switch,memory runs only those cases (the books are built all the same).
const kCases = process.env.LONGBOOK_CASES?.split(',');
const runs = (name) => (skip ? skip : kCases && !kCases.includes(name) ? `not among LONGBOOK_CASES` : false);

let service;
let app;
const books = new Map(); // size → { bookId, chapterIds }
const figures = { sizes: kSizes };

async function ok(cmd, args) {
  const answer = await app.invoke(cmd, args);
  assert.ok(!('err' in answer), `${cmd}: ${answer.err}`);
  return answer.ok;
}

// Runs a list of back-end calls in the page, one after the other, in a single driver call;
// answers their results (a failure ends the batch with its text).
const kBatch = `
  const [calls] = arguments;
  (async () => {
    const out = [];
    for (const [cmd, args] of calls) out.push(await window.__PENNOX__.invoke(cmd, args));
    return out;
  })().then((ok) => done({ ok }), (err) => done({ err: String(err) }));`;
async function batch(calls) {
  const out = [];
  for (let i = 0; i < calls.length; i += 300) {
    const answer = await app.inPageAsync(kBatch, [calls.slice(i, i + 300)]);
    assert.ok(!('err' in answer), answer.err);
    out.push(...answer.ok);
  }
  return out;
}

// A chapter version's text: `words` words in paragraphs of 100, under a heading.
function chapterDoc(heading, words, seed) {
  const content = [{ type: 'heading', attrs: { level: 1, textAlign: null }, content: [{ type: 'text', text: heading }] }];
  for (let left = words; left > 0; left -= 100) {
    const n = Math.min(100, left);
    content.push({ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text: Array.from({ length: n }, (_, i) => `${seed}${(i * 7) % 89}`).join(' ') }] });
  }
  return { type: 'doc', content };
}

/** A book of `size` chapters, kept on this machine and on the service. */
async function buildBook(size) {
  const bookId = await ok('create_book', { data: { title: `Feuilleton ${size}`, subTitle: 'Série', summary: 'Une longue histoire.' } });
  const chapterIds = await batch(Array.from({ length: size }, (_, i) => ['add_chapter', { data: { bookId, title: `Chapitre ${i + 1}`, chapterOrder: i + 1 } }]));
  // Versions 1 to 2–5 of each chapter; the two switched between hold 1,000 words, the others 150.
  // The draft (2) is saved last: the window opens the version last worked on.
  const saves = [];
  const drafts = [];
  chapterIds.forEach((chapterId, i) => {
    for (const version of [1, 3, 4, 5].filter((v) => v <= 2 + (i % 4)).concat(2)) {
      const words = i < 2 && version === 2 ? 1000 : 150;
      const doc = chapterDoc(`Chapitre ${i + 1}`, words, `m${i % 13}v${version}x`);
      (version === 2 ? drafts : saves).push(['save_chapter_content', { data: { chapterId, version, content: doc, totalWordCount: words } }]);
    }
  });
  await batch([...saves, ...drafts]);
  const incidents = await batch(Array.from({ length: Math.max(1, size / 20) }, (_, i) => ['add_incident', { data: { bookId, name: `Incident ${i + 1}` } }]));
  const plotPoints = await batch(Array.from({ length: Math.max(1, size / 10) }, (_, i) => ['add_plot_point', { data: { bookId, name: `Point ${i + 1}`, incidentId: incidents[i % incidents.length] } }]));
  const targets = [{ actId: 1 }, { actId: 4 }, { actId: 5 }, ...incidents.map((incidentId) => ({ actId: 2, incidentId })), ...plotPoints.map((plotId) => ({ actId: 3, plotId }))];
  await batch(chapterIds.map((chapterId, i) => ['add_chapter_information', { data: { chapterId, bookId, ...targets[i % targets.length] } }]));
  const sent = await app.inPageAsync(`window.__pennoxSync.books.upload(arguments[0]).then(done, (e) => done(String(e)))`, [bookId]);
  assert.equal(sent, true, `the ${size}-chapter book goes to the service`);
  return { bookId, chapterIds, targets: targets.length };
}

before(async () => {
  if (skip) return;
  service = new Service();
  await service.start();
  app = await signedInAuthor(service, author);
  for (const size of kSizes) books.set(size, await buildBook(size));
});

after(async () => {
  writeFileSync(join(E2E_OUT, 'longbook.json'), `${JSON.stringify(figures, null, 2)}\n`);
  console.log(`# longbook: ${JSON.stringify(figures)}`);
  await app?.end();
  await service?.remove();
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ratio = (a, b) => +(a / b).toFixed(2);
const ms = (x) => +x.toFixed(1);

// The page's frames watched from now: each animation frame notes the gap since the one before.
const kWatchFrames = `
  const w = { max: 0, last: performance.now(), on: true };
  const step = (t) => { w.max = Math.max(w.max, t - w.last); w.last = t; if (w.on) requestAnimationFrame(step); };
  requestAnimationFrame(step);
  window.__frames = w;
  return true;`;
const kStopFrames = `const w = window.__frames; w.on = false; return Math.max(w.max, performance.now() - w.last);`;

async function openBook(size, chapter = 0) {
  const { bookId, chapterIds } = books.get(size);
  await app.navigate(`/book/${bookId}/chapter/${chapterIds[chapter]}`);
  await app.waitFor('#version-selector', `the ${size}-chapter book`, 60000);
  await app.pastFirstDialogs();
  // The book opens in the version last worked on in it: the switches are made in the draft.
  if ((await app.inPage(`return document.querySelector('#version-selector').value`)) !== '2') await app.fill('#version-selector', '2');
  await app.waitFor('#chapter-editor h1', `the ${size}-chapter book's draft`, 60000);
  if (!(await app.inPage(`return !!document.querySelector('[data-testid="chapter-item"]')`))) await app.click('#tool-structure');
  await app.waitFor(`[data-testid="chapter-item"][data-chapter-id="${chapterIds[1]}"]`, 'the chapter list', 60000);
}

// The plan opened from the book's settings: the click, until every main chapter and every link
// is drawn and the next frame is; answers the time, the plan's elements and the choosers in it.
const kOpenPlan = `
  const [chapters, links] = arguments;
  const t0 = performance.now();
  document.querySelector('[data-testid="book-settings"] [data-panel="story"]').click();
  // The plan says when its last part is drawn; the counts are read once then (reading them at each
  // probe would cost the page as much as the plan does).
  const probe = () => {
    const plan = document.querySelector('[data-testid="story-plan"][data-drawn="true"]');
    if (!plan) return setTimeout(probe, 10);
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const ms = performance.now() - t0;
      done({ ms, elements: plan.querySelectorAll('*').length, options: plan.querySelectorAll('option').length,
        drawn: plan.querySelectorAll('[data-chapter]').length === chapters && plan.querySelectorAll('[data-link]').length === links });
    }));
  };
  probe();`;

test('the story plan of a long book grows as the book, and the window keeps drawing while it opens', { skip: runs('plan'), timeout: 900000 }, async () => {
  const plan = {};
  for (const size of kSizes) {
    const { chapterIds } = books.get(size);
    await openBook(size);
    const runs = [];
    for (let round = 0; round < 3; round++) {
      await app.click('#open-book-settings');
      await app.waitFor('[data-testid="book-settings"] [data-panel="story"]');
      await app.inPage(kWatchFrames);
      const opened = await app.inPageAsync(kOpenPlan, [chapterIds.length, chapterIds.length]);
      opened.gap = await app.inPage(kStopFrames);
      assert.ok(opened.drawn, 'every main chapter and every link is drawn');
      runs.push(opened);
      await app.click('#settings-close');
      await app.waitGone('[data-testid="book-settings"]');
    }
    plan[size] = { ms: ms(median(runs.map((r) => r.ms))), elements: runs[0].elements, options: runs[0].options, gapMs: ms(Math.max(...runs.map((r) => r.gap))) };
  }
  const [small, large] = kSizes;
  figures.storyPlan = { ...plan, timeRatio: ratio(plan[large].ms, plan[small].ms), elementsRatio: ratio(plan[large].elements, plan[small].elements), goal: '≤ 12x, gaps ≤ 200 ms' };
  // The elements grow as the book does, and the only options drawn are the plot points' incidents.
  assert.ok(plan[large].elements / plan[small].elements <= (large / small) * 1.2, `elements ${plan[large].elements} ÷ ${plan[small].elements}`);
  assert.ok(plan[large].options <= large / 20 + 1, `${plan[large].options} options in the plan`);

  // The chooser of the first act, opened: it offers a bounded number of chapters, narrowed by
  // what is typed, and a choice links the chapter. The pictures show it with the plan.
  await app.click('#open-book-settings');
  await app.click('[data-testid="book-settings"] [data-panel="story"]');
  await app.waitFor('[data-testid="story-plan"][data-drawn="true"]', 'the whole plan');
  await app.click('[data-testid="links-act-1"] [data-action="link"]');
  await app.waitFor('[data-testid="links-act-1"] [data-testid="chapter-picker"] [data-pick]');
  await app.inPage(`document.querySelector('[data-testid="chapter-picker"]').scrollIntoView({ block: 'center' }); return true;`);
  await app.shotThemes('longbook-plan');
  const offered = await app.inPage(`return document.querySelectorAll('[data-testid="chapter-picker"] [data-pick]').length`);
  assert.ok(offered > 0 && offered <= 50, `an open chooser offers a bounded number of chapters (${offered})`);
  // One not linked to the first act yet in any of the sizes run (chapter i goes to target i mod targets).
  const wanted = `Chapitre ${large - 2}`;
  await app.fill('[data-testid="chapter-picker"] input', wanted);
  await app.waitIn(`return [...document.querySelectorAll('[data-testid="chapter-picker"] [data-pick]')].map((b) => b.innerText).join('|') === ${JSON.stringify(`${large - 2}. ${wanted}`)} || null`, 'the chooser narrowed');
  const picked = await app.inPage(`const b = document.querySelector('[data-testid="chapter-picker"] [data-pick]'); b.click(); return b.dataset.pick;`);
  await app.waitFor(`[data-testid="links-act-1"] [data-link="${picked}"]`, 'the chosen chapter linked');
  await app.click('#settings-close');
  await app.waitGone('[data-testid="book-settings"]');
});

// The baseline of the chapter list: a plain list of the same titles, each a button with its
// number, until the next frame is drawn.
const kPlainList = `
  const [titles] = arguments;
  const t0 = performance.now();
  const list = document.createElement('ul');
  list.id = 'plain-list';
  list.style.cssText = 'position:fixed;left:0;top:0;bottom:0;width:260px;overflow:auto;z-index:100;background:inherit';
  titles.forEach((title, i) => {
    const li = document.createElement('li');
    const b = document.createElement('button');
    const n = document.createElement('span');
    n.textContent = String(i + 1);
    const s = document.createElement('span');
    s.textContent = title;
    b.append(n, s);
    li.appendChild(b);
    list.appendChild(li);
  });
  document.body.appendChild(list);
  requestAnimationFrame(() => requestAnimationFrame(() => { const ms = performance.now() - t0; list.remove(); done(ms); }));`;

// The chapter list shown again from the left bar, until its rows and the next frame are drawn.
const kShowList = `
  const t0 = performance.now();
  document.querySelector('#tool-structure').click();
  const probe = () => {
    if (document.querySelector('#numbered-list [data-testid="chapter-item"]'))
      requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
    else setTimeout(probe, 5);
  };
  probe();`;

test('a chapter switch costs the same in a long book, and the chapter list opens as a plain list does', { skip: runs('switch'), timeout: 900000 }, async () => {
  const switches = {};
  const lists = {};
  let outline;
  for (const size of kSizes) {
    const { bookId, chapterIds } = books.get(size);
    await openBook(size);
    const shown = [0, 1].map(async (n) => (await app.storedChapter(chapterIds[n], bookId, 2)).content.map((b) => (b.content ?? []).map((x) => x.text).join('')));
    const texts = await Promise.all(shown);
    const ours = [];
    const plain = [];
    for (let round = 0; round < kSwitchRounds; round++) {
      const n = (round + 1) % 2;
      ours.push(await app.inPageAsync(kChapterSwitch, [chapterIds[n], `Chapitre ${n + 1}`]));
      plain.push(await app.inPageAsync(kPlainPageMount, [texts[n][0], texts[n].slice(1)]));
      await app.inPage(`document.querySelector('#plain-page')?.remove(); return true;`);
    }
    const rows = await app.inPage(`return document.querySelectorAll('#numbered-list [data-testid="chapter-item"]').length`);
    // The list's headings come right under the book's title in a screen reader's outline.
    outline = await app.inPage(`return [...document.querySelectorAll('#top-bar-title, #chapter-list :is(h1, h2, h3, h4, h5, h6)')].map((h) => h.tagName)`);
    if (size === kSizes.at(-1)) {
      await app.shotThemes('longbook-chapter-list');
      // Scrolled to its middle, the list shows the rows there.
      await app.inPage(`const l = document.getElementById('chapter-list'); l.scrollTop = l.scrollHeight / 2; return true;`);
      const middle = Math.round(size / 2);
      await app.waitIn(
        `const view = document.getElementById('chapter-list').getBoundingClientRect();
         const seen = [...document.querySelectorAll('#numbered-list [data-testid="chapter-item"]')].filter((r) => { const b = r.getBoundingClientRect(); return b.top >= view.top && b.bottom <= view.bottom; });
         return seen.some((r) => Math.abs(Number(r.dataset.order) - ${middle}) < 40) ? true : null`,
        'the rows of the middle of the list in sight',
      );
      await app.shotThemes('longbook-chapter-list-middle');
    }
    const opened = [];
    const plainList = [];
    const titles = chapterIds.map((_, i) => `Chapitre ${i + 1}`);
    for (let round = 0; round < 5; round++) {
      await app.click('#tool-structure');
      await app.waitGone('#numbered-list');
      opened.push(await app.inPageAsync(kShowList));
      plainList.push(await app.inPageAsync(kPlainList, [titles]));
    }
    switches[size] = { ms: ms(median(ours)), plainMs: ms(median(plain)), rows };
    lists[size] = { ms: ms(median(opened)), plainMs: ms(median(plainList)) };
  }
  const [small, large] = kSizes;
  figures.chapterSwitch = {
    ...switches,
    longOverShort: ratio(switches[large].ms, switches[small].ms),
    longOverPlain: ratio(switches[large].ms, switches[large].plainMs),
    goal: 'long ÷ short ≤ 1.3x, ÷ plain ≤ 3x',
  };
  figures.chapterList = { ...lists, longOverPlain: ratio(lists[large].ms, lists[large].plainMs), goal: '≤ 2x' };
  assert.deepEqual(outline, ['H1', 'H2', 'H2'], 'the book title, then the sheet and chapter headings');
  assert.ok(switches[large].rows <= Math.max(switches[small].rows, 80), `the long book's list draws ${switches[large].rows} rows`);
});

test('memory after 40 switches in the long book comes back', { skip: runs('memory'), timeout: 900000 }, async () => {
  const size = kSizes.at(-1);
  const { chapterIds } = books.get(size);
  const pid = programIn();
  assert.ok(pid, 'the program the driver started');
  await openBook(size);
  const web = () => {
    const r = programPss(pid);
    return (r.anon - r.ui.anon) / 1024;
  };
  await sleep(kSettleMs);
  const before = web();
  for (let i = 0; i < kMemorySwitches; i++) {
    const n = (i + 1) % 2;
    await app.inPageAsync(kChapterSwitch, [chapterIds[n], `Chapitre ${n + 1}`]);
  }
  const right = web();
  await sleep(kSettleMs);
  const later = web();
  figures.memory = {
    switches: kMemorySwitches,
    beforeMb: +before.toFixed(1),
    afterMb: +right.toFixed(1),
    after10sMb: +later.toFixed(1),
    perSwitchMb: +((right - before) / kMemorySwitches).toFixed(2),
    perSwitchAfter10sMb: +((later - before) / kMemorySwitches).toFixed(2),
    goal: '≤ 0.5 MB a switch, back within 10 s',
  };
});

// 60 chapters already come in parts; e2e/longbook-bench.mjs downloads the whole serial of 500.
const kSerialChapters = Number(process.env.LONGBOOK_SERIAL ?? 60);

// Starts the download of a book from the library, the window's frames watched; answers once it
// has ended: { ok, ms, gap, gapAt } (the longest gap between frames and when it began, the end of
// the download included).
const kStartDownload = `
  const [bookId] = arguments;
  const t0 = performance.now();
  const w = { max: 0, at: 0, last: t0, on: true };
  const step = (t) => { if (t - w.last > w.max) { w.max = t - w.last; w.at = w.last - t0; } w.last = t; if (w.on) requestAnimationFrame(step); };
  requestAnimationFrame(step);
  window.__download = null;
  window.__pennoxSync.books.download(bookId).then(
    (ok) => { window.__download = { ok, ms: performance.now() - t0 }; },
    (e) => { window.__download = { ok: false, error: String(e) }; });
  // The frames of the download's own end are counted too.
  const finish = () => {
    if (!window.__download) return setTimeout(finish, 50);
    requestAnimationFrame(() => requestAnimationFrame(() => { w.on = false; Object.assign(window.__download, { gap: w.max, gapAt: w.at }); window.__downloadDone = true; }));
  };
  window.__downloadDone = false;
  finish();
  return true;`;

test('a long book comes down from the library while the window keeps drawing, in the time of the same calls by hand', { skip: runs('download'), timeout: 1800000 }, async () => {
  const base = `http://localhost:${servicePort}/`;
  const ipc = join(dirname(PENNOX_BINARY), 'ostrane-ipc');
  const machines = [];
  try {
    // Another machine writes the serial and sends it; it has never been on this one.
    const writer = startBackEnd({ ipc, commandSeconds: 300 });
    machines.push(writer);
    const { client } = await openMachine(writer, base, author);
    const bookId = await writeSerial(writer.invoke, { chapters: kSerialChapters, words: 6000 });
    const { createSyncEngine } = await loadEngine();
    const sender = createSyncEngine({
      invoke: writer.invoke, request: client.request, isOffline: () => false, isDatabaseReady: () => true,
      showError: (e) => { throw e; }, nowSeconds: () => Math.floor(Date.now() / 1000),
    });
    await sender.books.refresh();
    assert.equal(await sender.books.upload(bookId), true, 'the serial goes to the service');
    const recordBytes = Buffer.byteLength(JSON.stringify(await writer.invoke('upload_book_to_server', { bookId })));

    // The window, on its library, learns of the serial and downloads it as its card does.
    await app.navigate('/');
    await app.waitIn('return window.__pennoxSync ? true : null', 'the synchronisation driver of the window');
    await app.inPageAsync(`window.__pennoxSync.refresh().then(() => done(true));`);
    await app.waitIn(`return window.__pennoxSync.lists().books.serverOnly.some((b) => b.id === ${JSON.stringify(bookId)}) || null`, 'the serial listed on the service only');
    await app.inPage(kStartDownload, [bookId]);
    await app.waitIn('return window.__downloadDone || null', 'the serial downloaded', 600000);
    const ours = await app.inPage('return window.__download');
    assert.equal(ours.ok, true, `the window downloads the serial (${ours.error ?? ''})`);

    // The same calls by hand: the service's answers fetched here, saved by an empty back end.
    const empty = startBackEnd({ ipc, commandSeconds: 300 });
    machines.push(empty);
    const other = await openMachine(empty, base, author);
    const { books: summaries } = await other.client.request('POST books/synced', { lastOnlineTimestamp: 0, deletionCursor: 0, tombstones: [] });
    const t0 = performance.now();
    const asked = await downloadByHand(other.client, empty.invoke, summaries.find((b) => b.id === bookId));
    const byHand = performance.now() - t0;
    const arrived = await app.invoke('get_chapters', { bookId });
    assert.equal(arrived.ok?.length, kSerialChapters, 'every chapter of the serial is here');
    figures.download = {
      chapters: kSerialChapters,
      recordMb: +(recordBytes / 1048576).toFixed(1),
      requests: asked,
      longestFrameGapMs: ms(ours.gap),
      // When that gap began, from the download's start.
      longestGapAtMs: ms(ours.gapAt),
      ms: ms(ours.ms),
      sameCallsByHandMs: ms(byHand),
      ratioToCallsByHand: ratio(ours.ms, byHand),
      goal: 'gap ≤ 100 ms, ≤ 1.5x the calls by hand',
    };
  } finally {
    for (const m of machines) await m.close();
  }
});
