// Memory over a writer's session: 500 chapter switches through the chapter list of a book of four
// chapters of a few thousand words, with 20,000 keys typed along the way (40 after each switch),
// beside a plain page that mounts and drops the same paragraphs 500 times in the same window (each
// chapter's as the editor shows it at the time, typed text included), driven the same way (a script
// call per mount, one to put the caret at the end, the same 40 keys, which it puts in itself as the
// editor does), so that what the harness and the engine keep shows on both sides. The two go in
// turns, 50 switches then 50 plain mounts, so that both meet the same machine; the proportional set
// of the program with its web processes is read after each block, with their anonymous memory: the
// two sets move as other programs of the machine start and end, what the processes allocated
// themselves does not. Reported, never asserted (but
// that the switches and the keys were done). MEMORY_BLOCKS sets the number of pairs: 10 for the
// figure of 500 switches (MEMORY_BLOCKS=10, release build); 3 by default, which the test run's
// sanitizer build only needs to show that the run works. Where the page can force a
// full garbage collection (the shell's automation extension), each reading is taken a second time
// after one, so that garbage the engine has not yet collected is told apart from what is kept, with
// the collector's own size of the JavaScript heap beside it.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { blockTexts, E2E_OUT, kChapterSwitch, kPlainPageMount, isWebProcess, processTree, programIn, programPss, Service, serviceSkipReason, signedInAuthor } from './support.mjs';

const skip = await serviceSkipReason();
const author = { email: 'veille@example.org', username: 'Veille', password: 'Longue-Journee-42' };
const kChapters = 4;
const kBlocks = Number(process.env.MEMORY_BLOCKS ?? 3);
const kPerBlock = 50;
const kKeysPerSwitch = 40;
const kSettleMs = 8000;
// After the settled reading, under the program's automation extension: full collections, then
// time for the allocator's idle scavenger to give the freed pages back.
const kCollections = 3;
const kAfterCollectMs = 3000;
// What the author types after each switch: a sentence of kKeysPerSwitch keys, a new paragraph now and then.
const ENTER = '\uE007';
const kSentences = [' Le vent tourne et la pluie revient.', ' Elle se tait et regarde la rue vide.', ' Personne ne sait ce que la nuit cache.'];

// A few thousand words of prose per chapter: sentences of varied length from a small vocabulary,
// the same for every run (a seeded generator).
function chapterText(n) {
  const words = ('la nuit tombait sur le port quand elle revint vers la maison des veilleurs où rien ne bougeait plus depuis ' +
    'longtemps les lampes restaient éteintes et le vent portait au loin les voix de ceux qui attendaient encore un signe ' +
    'du large mais personne ne parlait de la lettre ni du bateau perdu que chacun croyait voir à chaque marée').split(' ');
  let seed = 7919 * (n + 1);
  const next = (m) => {
    seed = (seed * 48271) % 2147483647;
    return seed % m;
  };
  const paragraphs = [];
  let count = 0;
  while (count < 3000) {
    const sentences = [];
    for (let s = 3 + next(5); s > 0; s--) {
      const length = 8 + next(14);
      const sentence = Array.from({ length }, () => words[next(words.length)]);
      count += length;
      sentence[0] = sentence[0][0].toUpperCase() + sentence[0].slice(1);
      sentences.push(`${sentence.join(' ')}${['.', '.', '.', ' ?', ' !', '…'][next(6)]}`);
    }
    paragraphs.push(sentences.join(' '));
  }
  return { heading: `Chapitre ${n + 1} : la veille`, paragraphs };
}

const chapters = Array.from({ length: kChapters }, (_, n) => chapterText(n));
const docOf = ({ heading, paragraphs }) => ({
  type: 'doc',
  content: [
    { type: 'heading', attrs: { level: 1, textAlign: null }, content: [{ type: 'text', text: heading }] },
    ...paragraphs.map((text) => ({ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text }] })),
  ],
});

let service;
let app;
let bookId;
const chapterIds = [];

async function ok(cmd, args) {
  const answer = await app.invoke(cmd, args);
  assert.ok(!('err' in answer), `${cmd}: ${answer.err}`);
  return answer.ok;
}

before(async () => {
  if (skip) return;
  service = new Service();
  await service.start();
  app = await signedInAuthor(service, author);
  // A book kept on this machine: the switches read its chapters from the local store.
  bookId = await ok('create_book', { data: { title: 'La Veille' } });
  for (let n = 0; n < kChapters; n++) {
    const chapterId = await ok('add_chapter', { data: { bookId, title: `Chapitre ${n + 1}`, chapterOrder: n + 1 } });
    const doc = docOf(chapters[n]);
    await ok('save_chapter_content', { data: { chapterId, version: 2, content: doc, totalWordCount: JSON.stringify(doc).length } });
    chapterIds.push(chapterId);
  }
  await app.navigate(`/book/${bookId}/chapter/${chapterIds[0]}`);
  await app.waitFor('#chapter-editor h1', 'the first chapter', 30000);
  await app.waitFor(`[data-testid="chapter-item"][data-chapter-id="${chapterIds[kChapters - 1]}"]`, 'the chapter list');
  // The PIN offer comes back with the load until it is answered, and holds the keys while it is open.
  await app.pastFirstDialogs();
});

after(async () => {
  await app?.end();
  await service?.remove();
});

// The caret at the end of the plain page, as the editor's focus('end') puts it.
const kPlainCaretAtEnd = `
  const page = document.querySelector('#plain-page');
  page.focus();
  const range = document.createRange();
  range.selectNodeContents(page);
  range.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  return true;`;

// Where keys go to do nothing: a focused element that drops each key before the engine acts on it.
// What the program keeps for such keys is the engine's own cost of a key, whatever the page.
const kKeySink = `
  const sink = document.createElement('div');
  sink.id = 'key-sink';
  sink.tabIndex = 0;
  sink.style.cssText = 'position:fixed;inset:0;z-index:100;background:inherit';
  sink.addEventListener('keydown', (e) => e.preventDefault());
  document.body.appendChild(sink);
  sink.focus();
  return document.activeElement === sink;`;

// What is typed after the n-th switch or mount: a sentence of kKeysPerSwitch keys, every fourth
// one starting a new paragraph; `sentence` is what it leaves at the end of the text.
const typing = (n) => {
  const sentence = kSentences[n % kSentences.length].padEnd(kKeysPerSwitch).slice(0, kKeysPerSwitch);
  return { text: n % 4 === 0 ? `${ENTER}${sentence.slice(1)}` : sentence, sentence: sentence.slice(1).trim() };
};

// A chapter's document as its heading and the texts of its paragraphs.
const blocksOf = (doc) => {
  const [heading, ...paragraphs] = blockTexts(doc);
  return { heading, paragraphs };
};

// Each chapter as the author would find it now: the open one from the editor (its last keys are not
// stored until it is left), the others as stored.
async function shownChapters(open) {
  const shown = [];
  for (let n = 0; n < kChapters; n++) {
    if (n === open) {
      shown.push(blocksOf(await app.inPage(`return document.querySelector('#chapter-editor').editor.getJSON()`)));
      continue;
    }
    shown.push(blocksOf(await app.storedChapter(chapterIds[n], bookId, 2)));
  }
  return shown;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mb = (kb) => +(kb / 1024).toFixed(1);
const range = (xs) => [Math.min(...xs), Math.max(...xs)].map((x) => +x.toFixed(2));

// Whether the web process of `pid` runs the script engine's top tier: the shell turns it off unless
// the environment chose (JSC_useFTLJIT), and what a session keeps depends on it.
function scriptTopTier(pid) {
  for (const p of processTree(pid)) {
    try {
      if (!isWebProcess(p)) continue;
      const chosen = readFileSync(`/proc/${p}/environ`, 'latin1').split('\0').find((e) => e.startsWith('JSC_useFTLJIT='));
      return chosen === 'JSC_useFTLJIT=false' || chosen === 'JSC_useFTLJIT=0' ? 'off' : 'on';
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
}

test('memory over 500 chapter switches and 20,000 keys, beside a plain page mounting the same paragraphs', { skip }, async () => {
  const pid = programIn();
  assert.ok(pid, 'the program the driver started');
  // Read once the web process has had the time to collect and give back what a block left as
  // garbage on its own (its collector and allocator run on idle timers), then, where it can be
  // forced, after full collections: what stays then is what is kept.
  const canCollect = await app.inPage(`return typeof window.__pennoxCollect === 'function'`);
  const collected = []; // the second reading of each sample, in the order of `samples`
  const sample = async () => {
    await sleep(kSettleMs);
    const settled = programPss(pid);
    if (canCollect) {
      await app.inPage(`for (let i = 0; i < ${kCollections}; i++) window.__pennoxCollect(); return true;`);
      await sleep(kAfterCollectMs);
      const reading = programPss(pid);
      // The collector's own count: what the JavaScript heap holds, beside the process's memory.
      reading.js = await app.inPage(`const s = window.__pennoxHeapStats?.(); return s ? { heapKb: s.heapSize / 1024, objects: s.objectCount } : null;`);
      collected.push(reading);
    }
    return settled;
  };
  const start = await sample();
  collected.shift();
  const samples = []; // [after our block, after the plain block] per pair
  const switchMs = [];
  const plainMs = [];
  let keys = 0;
  let switches = 0;
  let open = 0;
  let lastTyped = '';
  let plainMounts = 0;
  let typedAtEnd = false;
  let typedTail = '';
  // How often each sentence went into each chapter, to tell at the end that none was lost.
  const typedInto = new Map();
  let plainTypedAtEnd = false;
  let plainKeys = 0;
  for (let block = 0; block < kBlocks; block++) {
    for (let i = 0; i < kPerBlock; i++) {
      open = (open + 1) % kChapters;
      switchMs.push(await app.inPageAsync(kChapterSwitch, [chapterIds[open], chapters[open].heading]));
      switches++;
      // The caret at the end of the chapter, then real keys.
      await app.inPage(`document.querySelector('#chapter-editor').editor.commands.focus('end'); return true;`);
      const { text, sentence } = typing(switches);
      await app.keys('#chapter-editor', text);
      keys += text.length;
      lastTyped = sentence;
      typedInto.set(`${open}|${sentence}`, (typedInto.get(`${open}|${sentence}`) ?? 0) + 1);
    }
    // The keys reached the page where the caret was: the open chapter ends with the last sentence
    // typed, and holds it as often as it was typed there.
    if (block === kBlocks - 1) {
      const typed = await app.inPage(`return document.querySelector('#chapter-editor').editor.getText()`);
      typedAtEnd = typed.trimEnd().endsWith(lastTyped) && typed.split(lastTyped).length - 1 >= typedInto.get(`${open}|${lastTyped}`);
      typedTail = `${typed.split(lastTyped).length - 1} of ${typedInto.get(`${open}|${lastTyped}`)}: ${typed.slice(-400)}`;
    }
    const ours = await sample();
    // The same calls and the same keys into the plain page, mount after mount, with the chapters'
    // paragraphs as the editor now shows them: what was typed into them lengthens their last ones.
    const shown = await shownChapters(open);
    for (let i = 0; i < kPerBlock; i++) {
      const { heading, paragraphs } = shown[(block * kPerBlock + i) % kChapters];
      plainMs.push(await app.inPageAsync(kPlainPageMount, [heading, paragraphs]));
      plainMounts++;
      await app.inPage(kPlainCaretAtEnd);
      const { text } = typing(plainMounts);
      await app.keys('#plain-page', text);
      plainKeys += text.length;
    }
    const plain = await sample();
    const plainText = await app.inPage(`const page = document.querySelector('#plain-page'); const text = page.innerText; page.remove(); return text;`);
    if (block === kBlocks - 1) plainTypedAtEnd = plainText.trimEnd().endsWith(typing(plainMounts).sentence);
    samples.push([ours, plain]);
    const part = (o) => `${mb(o.pss)} MB (private ${mb(o.private)}, anonymous ${mb(o.anon)}, program ${mb(o.ui.private)} of which anonymous ${mb(o.ui.anon)}, web heap ${mb(o.web.heap)}, anon ${mb(o.web.anon)})`;
    const line = (o, p) => `Pss ${part(o)}, after the plain mounts ${part(p)}`;
    console.log(`# memory: after ${(block + 1) * kPerBlock} switches ${line(ours, plain)}`);
    if (canCollect) console.log(`# memory: collected, after ${(block + 1) * kPerBlock} switches ${line(...collected.slice(-2))}`);
  }
  assert.equal(switches, kBlocks * kPerBlock);
  assert.equal(keys, switches * kKeysPerSwitch);
  assert.equal(plainKeys, keys);
  assert.ok(typedAtEnd, `the typed text is in the chapter (${typedTail})`);
  assert.ok(plainTypedAtEnd, 'the typed text is in the plain page');

  // The engine's own share: as many keys as a fifth of the run's into the sink, read before and after
  // as the blocks are.
  assert.ok(await app.inPage(kKeySink), 'the key sink has the focus');
  const beforeSink = await sample();
  let sinkKeys = 0;
  for (let i = 0; i < (kBlocks * kPerBlock * 2) / 5; i++) {
    const { text } = typing(i);
    await app.keys('#key-sink', text);
    sinkKeys += text.length;
  }
  const afterSink = await sample();
  const sinkReadings = canCollect ? collected.splice(-2) : [beforeSink, afterSink];

  const collectedPairs = canCollect ? samples.map((_, k) => [collected[2 * k], collected[2 * k + 1]]) : null;
  // The readings the figures are taken from: after the forced collections where there were any.
  const kept = collectedPairs ?? samples;
  // One measure (`of` reads it from a sample, in kB) after the first 50 switches and after all of
  // them (the plain mounts in between included), and what each later block of 50 added: ours
  // (from the plain sample before it) beside the plain page's (from ours). The first block also
  // holds what the first visits build once (code, fonts, caches), so it is left out of the blocks.
  // A block starts from the last state the one before it left: after the forced collection where
  // there was one (`before`), or the settle.
  const growth = (of, pairs, before = pairs) => {
    const first = pairs[0][0];
    const last = pairs[kBlocks - 1][0];
    const grew = pairs.slice(1).map(([ours, plain], k) => ({ ours: (of(ours) - of(before[k][1])) / 1024, plain: (of(plain) - of(before[k + 1][0])) / 1024 }));
    const figure = (list) => ({ sum: +list.reduce((a, b) => a + b, 0).toFixed(1), median: +median(list).toFixed(2), range: range(list) });
    return {
      afterFirst50: mb(of(first)),
      afterAll: mb(of(last)),
      grownSinceFirst50: mb(of(last) - of(first)),
      ratio: +(of(last) / of(first)).toFixed(3),
      laterBlocksOf50: { ours: figure(grew.map((g) => g.ours)), plain: figure(grew.map((g) => g.plain)) },
    };
  };
  const blockMedians = (list) => Array.from({ length: kBlocks }, (_, k) => median(list.slice(k * kPerBlock, (k + 1) * kPerBlock)));
  const oursBlockMs = blockMedians(switchMs);
  const plainBlockMs = blockMedians(plainMs);
  const measures = (pairs, before) => ({
    pssMb: growth((m) => m.pss, pairs, before),
    // Pages no other process maps, the libraries' included: it rises when another WebKit program
    // of the machine ends and leaves a library's pages to this one alone.
    privateMb: growth((m) => m.private, pairs, before),
    // What the processes allocated themselves, whatever else runs: the figure that is kept.
    anonMb: growth((m) => m.anon, pairs, before),
    // The program's own process: the shell, the back end and the engine's side of their messages.
    uiPrivateMb: growth((m) => m.ui.private, pairs, before),
    uiAnonMb: growth((m) => m.ui.anon, pairs, before),
    webMallocHeapMb: growth((m) => m.web.heap, pairs, before),
    // The web process's other anonymous memory: the JavaScript heap, WebKit's allocator.
    webAnonMb: growth((m) => m.web.anon, pairs, before),
  });
  // The program process's anonymous memory per thousand keys: over the run's later blocks (ours and
  // the plain page's keys, all that went between the two readings) beside the sink's keys alone.
  const perThousandKeys = (kb, count) => +((kb / 1024 / count) * 1000).toFixed(2);
  const programPerKeys = {
    runMb: perThousandKeys(kept[kBlocks - 1][0].ui.anon - kept[0][0].ui.anon, 2 * (kBlocks - 1) * kPerBlock * kKeysPerSwitch),
    keysAloneMb: perThousandKeys(sinkReadings[1].ui.anon - sinkReadings[0].ui.anon, sinkKeys),
    keysAlone: sinkKeys,
    webAnonKeysAloneMb: perThousandKeys(sinkReadings[1].web.anon - sinkReadings[0].web.anon, sinkKeys),
  };
  const report = {
    // The web process's memory limit the shell was given (PENNOX_WEB_MEMORY_LIMIT_MB), if any.
    webMemoryLimitMb: Number(process.env.PENNOX_WEB_MEMORY_LIMIT_MB) || null,
    scriptTopTier: scriptTopTier(pid),
    switches,
    keys,
    startMb: { pss: mb(start.pss), private: mb(start.private), anon: mb(start.anon) },
    ...measures(samples, kept),
    // MB that the program's process gained per thousand keys: the run's, and the keys' alone.
    programPerThousandKeys: programPerKeys,
    // The same readings after forced full collections (null where the page cannot force one):
    // growth that stays here is kept, growth that goes was garbage left for later.
    afterCollection: collectedPairs && {
      ...measures(collectedPairs),
      eachPair: collectedPairs.map(([ours, plain]) => [mb(ours.pss), mb(plain.pss), mb(ours.private), mb(plain.private), mb(ours.web.anon), mb(plain.web.anon)]),
      // The JavaScript heap after ours and after the plain page, per pair: [MB, objects, MB, objects].
      jsHeap: collectedPairs[0][0].js && collectedPairs.map(([ours, plain]) => [mb(ours.js.heapKb), ours.js.objects, mb(plain.js.heapKb), plain.js.objects]),
    },
    // Time of a switch (click to drawn page) beside a plain mount (build to drawn page): medians per block.
    switchMs: { median: +median(oursBlockMs).toFixed(1), range: range(oursBlockMs) },
    plainMountMs: { median: +median(plainBlockMs).toFixed(1), range: range(plainBlockMs) },
    timeRatio: {
      median: +median(oursBlockMs.map((o, k) => o / plainBlockMs[k])).toFixed(2),
      range: range(oursBlockMs.map((o, k) => o / plainBlockMs[k])),
    },
    // Each pair in the order they ran, in MB: [Pss after ours, after the plain page, private set
    // after ours, after the plain page, the web process's malloc heap after ours].
    eachPair: samples.map(([ours, plain]) => [mb(ours.pss), mb(plain.pss), mb(ours.private), mb(plain.private), mb(ours.web.heap)]),
  };
  console.log(`memory: ${JSON.stringify(report)}`);
  writeFileSync(join(E2E_OUT, 'memory.json'), `${JSON.stringify(report, null, 2)}\n`);
});
