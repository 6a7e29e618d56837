// The synchronisation benchmark, run by hand (node e2e/sync-bench.mjs [service] [ipc]): a writing
// service on loopback and machines of the engine (machine.mjs).
//  1. Growth: libraries of 10, 100 and 1,000 books on two machines after a complete exchange, mixed
//     as a writer's are: most books on both sides, one in ten kept only on machine A, one in ten
//     only on the service; each with chapters in two versions, a chapter link, characters with
//     attributes, places, a world, incidents, plot points, issues, acts, a guideline, spells,
//     notes and their tags; a series per ten books linking three of them (one of which A alone
//     keeps), every other series with a character of its own. A refresh with its sync-all run,
//     beside the same back-end and service calls made one after the other by hand, and the number
//     of transfers it started, which must be zero on both machines and both sides (books and
//     series); nothing may be left to send either way. With it, the second machine's first
//     download of the whole library, book by book, beside the same calls by hand.
//  2. Bringing a 150,000-word novel from the service to an empty machine (download and save),
//     beside the same calls by hand, and beside the book taken in one answer.
// Figures to e2e/out/sync-bench.json. SYNC_BENCH_SIZES (e.g. "10,100") chooses the libraries.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { characterForm, downloadByHand, driverPass, loadEngine, machineEngine, openMachine, startBackEnd, writeBook } from './machine.mjs';
import { runBounded } from './bounded.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..', '..');
const serviceBinary = resolve(process.argv[2] ?? join(repo, 'build', 'ostrane-service'));
const ipc = resolve(process.argv[3] ?? join(repo, 'build', 'ostrane-ipc'));
const author = { email: 'banc@example.fr', username: 'banc', password: 'Banc-d-essai-2026' };
const kRuns = 7;

const data = mkdtempSync(join(tmpdir(), 'pennox-bench-service-'));
const made = runBounded(serviceBinary, ['account', '--data', data, 'create', '--email', author.email, '--username', author.username, '--password-stdin'], { input: `${author.password}\n`, encoding: 'utf8' });
if (made.status !== 0) throw new Error(made.stderr);
const service = spawn(serviceBinary, ['--listen', '127.0.0.1:0', '--data', data], { stdio: ['ignore', 'pipe', 'ignore'] });
const base = await new Promise((ok, fail) => {
  const timer = setTimeout(() => fail(new Error('the service did not start')), 60000);
  let out = '';
  service.stdout.on('data', (c) => {
    out += c;
    const m = /listening on (\S+)/.exec(out);
    if (m) {
      clearTimeout(timer);
      ok(m[1].endsWith('/') ? m[1] : `${m[1]}/`);
    }
  });
});

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const machines = [];
try {
  const kTransfers = /sync\/(upload|download|server-to-client|client-to-server)$|^(sync_save_|sync_book_to_client|sync_series_to_client|upload_book_to_server|upload_series_to_server|sync_book_to_server|sync_series_to_server)/;
  const sizes = (process.env.SYNC_BENCH_SIZES ?? '10,100,1000').split(',').map(Number);
  const { createSyncEngine } = await loadEngine();

  // One book written as an author would, copied under fresh ids for the rest of the library.
  const one = startBackEnd({ ipc });
  machines.push(one);
  const m = await openMachine(one, base, author);
  const written0 = await writeBook(one.invoke, { title: 'Modèle', chapters: 5, wordsPerChapter: 200, series: false });
  const modelId = written0.bookId;
  {
    // The rest of what a writer fills in, through the commands the panels call.
    const invoke = one.invoke;
    const b = modelId;
    const idOf = (x) => (typeof x === 'string' ? x : x.id);
    await invoke('add_character_attribute', { data: { characterId: written0.characterIds[0], type: 'skills', name: 'épée' } });
    await invoke('save_chapter_content', { data: { chapterId: written0.chapterIds[0], version: 3, content: { type: 'doc', content: [] }, totalWordCount: 0 } });
    const worldId = await invoke('add_world', { data: { bookId: b, worldName: 'Monde' } });
    await invoke('add_world_element', { data: { worldId, elementName: 'Loi', elementType: 'laws' } });
    const incidentId = await invoke('add_incident', { data: { bookId: b, name: 'Incident' } });
    await invoke('add_plot_point', { data: { bookId: b, name: 'Point', incidentId } });
    await invoke('add_issue', { data: { bookId: b, name: 'Problème' } });
    await invoke('add_chapter_information', { data: { chapterId: written0.chapterIds[1], actId: 2, bookId: b, incidentId } });
    await invoke('update_book_story', { data: { bookId: b, acts: [{ id: 1, summary: 'Début' }, { id: 2, summary: 'Milieu' }], mainChapters: [] } });
    await invoke('update_guideline', { data: { bookId: b, tone: 'sombre' } });
    await invoke('update_book_tool_setting', { data: { bookId: b, toolName: 'spells', enabled: true } });
    const spellTag = idOf(await invoke('create_spell_tag', { data: { bookId: b, name: 'Feu', color: '#f00' } }));
    await invoke('create_spell', { data: { bookId: b, spell: { name: 'Flamme', description: 'Brûle', appearance: 'Rouge', tags: [spellTag] } } });
    const noteTag = idOf(await invoke('create_note_tag', { data: { ownerType: 'book', ownerId: b, name: 'Idée', color: '#0f0' } }));
    await invoke('create_note', { data: { ownerType: 'book', ownerId: b, title: 'Note', content: 'texte', tags: [noteTag] } });
  }
  const model = await one.invoke('upload_book_to_server', { bookId: modelId });
  await one.invoke('delete_book', { data: { id: modelId, deletedAt: Math.floor(Date.now() / 1000) } });
  const uuid = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/g;
  const copyOf = (n) => JSON.parse(JSON.stringify(model).replace(uuid, (id) => `${id.slice(0, 24)}${n.toString(16).padStart(12, '0')}`));
  let written = 0;

  const growth = [];
  for (const size of sizes) {
    // Machine A gets the library up to this size; B takes it from the service with its engine.
    // Series are made on A and left to the warm exchange below, which uploads them.
    for (let cycle = []; written < size; written++) {
      const whole = copyOf(written + 1);
      const id = whole.zorvBooks[0].book_id;
      const where = written % 10 === 7 ? 'here' : written % 10 === 8 ? 'service' : 'both';
      if (where !== 'service') await one.invoke('sync_save_book', { data: whole });
      if (where !== 'here') await m.client.request('POST book/sync/upload', { book: whole });
      if (where !== 'service' && written % 10 < 8 && written % 10 % 3 === 1) cycle.push(id);
      if (cycle.length === 3 || (written === size - 1 && cycle.length)) {
        const seriesId = await one.invoke('create_series', { data: { name: `Cycle ${written}`, description: 'Trois livres.', bookIds: cycle } });
        if (written % 20 < 10) await one.invoke('add_series_character', { data: { seriesId, character: { ...characterForm('Aïeule'), category: 'secondaire' } } });
        cycle = [];
      }
    }
    await driverPass((await machineEngine(one, m.client)).engine);
    const two = startBackEnd({ ipc });
    machines.push(two);
    const n = await openMachine(two, base, author);
    const second = await machineEngine(two, n.client);
    await second.engine.refreshAll();
    // B's first download of the whole library, book by book as from their cards, beside the same
    // calls by hand on another empty machine.
    const library = second.engine.getLists().books.serverOnly;
    const d0 = performance.now();
    for (const b of library) if (!(await second.engine.books.download(b.id))) throw new Error(`download failed: ${second.errors}`);
    const firstDownloadMs = performance.now() - d0;
    await driverPass(second.engine);
    const three = startBackEnd({ ipc });
    machines.push(three);
    const o = await openMachine(three, base, author);
    const { books: onService } = await o.client.request('POST books/synced', { lastOnlineTimestamp: 0, deletionCursor: 0, tombstones: [] });
    const d1 = performance.now();
    for (const b of library) await downloadByHand(o.client, three.invoke, onService.find((x) => x.id === b.id));
    const firstDownloadByHandMs = performance.now() - d1;
    await three.close();

    const timed = [];
    const first = await machineEngine(one, m.client, { timed });
    await driverPass(first.engine); // warm, and A's own exchange
    const driver = [];
    const raw = [];
    const transfers = { a: 0, b: 0 };
    for (let run = 0; run < kRuns; run++) {
      timed.length = 0;
      const start = performance.now();
      await driverPass(first.engine);
      driver.push(performance.now() - start);
      transfers.a += timed.filter((c) => kTransfers.test(c.name)).length;
      // The same calls by hand, one after the other.
      const t0 = performance.now();
      const state = await one.invoke('get_sync_state');
      const pending = await one.invoke('get_pending_tombstones', { all: false });
      const kept = { sentBatch: pending.batch, generation: state.generation };
      for (const [cmd, key, summaries, cursor] of [
        ['apply_book_tombstones', 'POST books/synced', 'get_synced_books', 'booksCursor'],
        ['apply_series_tombstones', 'POST series/synced', 'get_synced_series', 'seriesCursor'],
      ]) {
        const at = state[cursor];
        const answer = await m.client.request(key, { lastOnlineTimestamp: at, deletionCursor: at, generation: state.generation, tombstones: pending.tombstones });
        await one.invoke('set_sync_state', { data: { clockOffset: answer.serverTime - Math.floor(Date.now() / 1000) } });
        await one.invoke(cmd, { tombstones: answer.tombstones ?? [] });
        await one.invoke(summaries);
        kept[cursor] = answer.deletionCursor;
      }
      await one.invoke('set_sync_state', { data: kept });
      raw.push(performance.now() - t0);
    }
    // B refreshes again too: nothing to send from either machine.
    const timedB = [];
    const again = await machineEngine(two, n.client, { timed: timedB });
    await driverPass(again.engine);
    transfers.b = timedB.filter((c) => kTransfers.test(c.name)).length;
    const lists = { a: first.engine.getLists(), b: again.engine.getLists() };
    // Books kept on one side stay there until moved from their card; nothing else may be left.
    const left = Object.fromEntries(
      Object.entries(lists).map(([who, l]) => [
        who,
        [...['toSyncToServer', 'toSyncFromServer'].map((k) => l.books[k].length), ...['toSyncToServer', 'toSyncFromServer', 'localOnly', 'serverOnly'].map((k) => l.series[k].length)].reduce((x, y) => x + y, 0),
      ]),
    );
    if (transfers.a || transfers.b || left.a || left.b) throw new Error(`${size} books: not settled (transfers ${JSON.stringify(transfers)}, entries left ${JSON.stringify(left)})`);

    // The driver's own work on the same lists: the compare and the derived lists.
    const still = createSyncEngine({ invoke: async () => null, request: async () => null, isOffline: () => true, isDatabaseReady: () => false, showError() {}, nowSeconds: () => 0, readLastOnline: () => null, writeLastOnline() {} });
    const derive = [];
    for (let run = 0; run < kRuns; run++) {
      const t0 = performance.now();
      still.setList('books', 'serverSynced', () => [...lists.a.books.serverSynced]);
      still.setList('books', 'localSynced', () => [...lists.a.books.localSynced]);
      still.setList('series', 'serverSynced', () => [...lists.a.series.serverSynced]);
      still.setList('series', 'localSynced', () => [...lists.a.series.localSynced]);
      derive.push(performance.now() - t0);
    }
    growth.push({
      books: size,
      onBothSides: lists.a.books.localSynced.length - lists.a.books.localOnly.length,
      onlyOnA: lists.a.books.localOnly.length,
      onlyOnTheService: lists.a.books.serverOnly.length,
      series: lists.a.series.serverSynced.length,
      driverMs: median(driver),
      sameCallsByHandMs: median(raw),
      ratioToCallsByHand: median(driver) / median(raw),
      compareAndDeriveMs: median(derive),
      transfers: transfers.a + transfers.b,
      firstDownload: { books: library.length, ms: firstDownloadMs, sameCallsByHandMs: firstDownloadByHandMs, ratioToCallsByHand: firstDownloadMs / firstDownloadByHandMs },
    });
    await two.close();
  }

  // A 150,000-word novel: 50 chapters of 3,000 words, brought to an empty machine.
  const novel = await writeBook(one.invoke, { title: 'Le long roman', chapters: 50, wordsPerChapter: 3000, series: false });
  await m.client.request('POST book/sync/upload', { book: await one.invoke('upload_book_to_server', { bookId: novel.bookId }) });
  const downloads = [];
  const rawDownloads = [];
  const wholeDownloads = [];
  const emptyMachine = async () => {
    const empty = startBackEnd({ ipc });
    machines.push(empty);
    return { empty, e: await openMachine(empty, base, author) };
  };
  for (let run = 0; run < 5; run++) {
    const viaDriver = await emptyMachine();
    const fresh = await machineEngine(viaDriver.empty, viaDriver.e.client);
    await fresh.engine.books.refresh();
    const t0 = performance.now();
    if (!(await fresh.engine.books.download(novel.bookId))) throw new Error(`download failed: ${fresh.errors}`);
    downloads.push(performance.now() - t0);
    const byHand = await emptyMachine();
    const { books: onService } = await byHand.e.client.request('POST books/synced', { lastOnlineTimestamp: 0, deletionCursor: 0, tombstones: [] });
    const t1 = performance.now();
    await downloadByHand(byHand.e.client, byHand.empty.invoke, onService.find((b) => b.id === novel.bookId));
    rawDownloads.push(performance.now() - t1);
    // The book in one answer, as it came before it came in parts.
    const inOne = await emptyMachine();
    const t2 = performance.now();
    await inOne.empty.invoke('sync_save_book', { data: await inOne.e.client.request('GET book/sync/download', { bookId: novel.bookId }) });
    wholeDownloads.push(performance.now() - t2);
    await inOne.empty.close();
    await viaDriver.empty.close();
    await byHand.empty.close();
  }

  const figures = {
    refreshWithNothingToSend: growth,
    novel150k: { words: 150000, downloadMs: median(downloads), sameCallsByHandMs: median(rawDownloads), ratio: median(downloads) / median(rawDownloads), wholeInOneAnswerByHandMs: median(wholeDownloads) },
  };
  mkdirSync(join(here, 'out'), { recursive: true });
  writeFileSync(join(here, 'out', 'sync-bench.json'), `${JSON.stringify(figures, null, 2)}\n`);
  console.log(JSON.stringify(figures, null, 2));
} finally {
  for (const machine of machines) await machine.close();
  service.kill();
}
