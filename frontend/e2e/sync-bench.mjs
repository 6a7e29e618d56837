// The synchronisation benchmark, run by hand (node e2e/sync-bench.mjs [service] [ipc]): a writing
// service on loopback and machines of the engine (machine.mjs).
//  1. A full refresh with nothing to send for a library of 100 books, beside the sum of the
//     back-end and service calls it makes, those calls made one after the other by hand.
//  2. Bringing a 150,000-word novel from the service to an empty machine (download and save),
//     beside the same two calls by hand.
// Figures to e2e/out/sync-bench.json.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadEngine, machineEngine, openMachine, startBackEnd, writeBook } from './machine.mjs';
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
  const timer = setTimeout(() => fail(new Error('the service did not start')), 15000);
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
  // A library of 100 books, each with its chapters, characters, locations and a series per ten.
  const one = startBackEnd({ ipc });
  machines.push(one);
  const m = await openMachine(one, base, author);
  for (let i = 0; i < 100; i++) {
    const ids = await writeBook(one.invoke, { title: `Livre ${i}`, chapters: 5, wordsPerChapter: 200, series: i % 10 === 0 });
    const whole = await one.invoke('upload_book_to_server', { bookId: ids.bookId });
    await m.client.request('POST book/sync/upload', { book: whole });
  }
  for (const s of await one.invoke('get_synced_series')) {
    await m.client.request('POST series/sync/upload', { series: await one.invoke('upload_series_to_server', { seriesId: s.id }) });
  }

  const timed = [];
  const { engine } = await machineEngine(one, m.client, { timed });
  await engine.refreshAll(); // warm
  const driver = [];
  const calls = [];
  const raw = [];
  for (let run = 0; run < kRuns; run++) {
    timed.length = 0;
    const start = performance.now();
    await engine.refreshAll();
    await engine.syncAll();
    driver.push(performance.now() - start);
    calls.push(timed.reduce((sum, c) => sum + c.ms, 0));
    // The same calls by hand, one after the other.
    const t0 = performance.now();
    for (const [cmd, key, summaries] of [
      ['apply_book_tombstones', 'POST books/synced', 'get_synced_books'],
      ['apply_series_tombstones', 'POST series/synced', 'get_synced_series'],
    ]) {
      const mine = await one.invoke('get_tombstones_since', { since: 0 });
      const answer = await m.client.request(key, { lastOnlineTimestamp: 0, tombstones: mine });
      await one.invoke(cmd, { tombstones: answer.tombstones ?? [] });
      await one.invoke(summaries);
    }
    raw.push(performance.now() - t0);
  }
  const lists = engine.getLists();
  const left = lists.books.toSyncToServer.length + lists.books.toSyncFromServer.length + lists.books.localOnly.length + lists.books.serverOnly.length;
  if (left !== 0) throw new Error(`the library is not in sync (${left} entries)`);
  // The driver's own work on the same lists: the compare and the derived lists.
  const { createSyncEngine } = await loadEngine();
  const server = lists.books.serverSynced;
  const local = lists.books.localSynced;
  const still = createSyncEngine({ invoke: async () => null, request: async () => null, isOffline: () => true, isDatabaseReady: () => false, showError() {}, nowSeconds: () => 0, readLastOnline: () => null, writeLastOnline() {} });
  const derive = [];
  for (let run = 0; run < kRuns; run++) {
    const t0 = performance.now();
    still.setList('books', 'serverSynced', () => [...server]);
    still.setList('books', 'localSynced', () => [...local]);
    derive.push(performance.now() - t0);
  }

  // A 150,000-word novel: 50 chapters of 3,000 words, brought to an empty machine.
  const novel = await writeBook(one.invoke, { title: 'Le long roman', chapters: 50, wordsPerChapter: 3000, series: false });
  await m.client.request('POST book/sync/upload', { book: await one.invoke('upload_book_to_server', { bookId: novel.bookId }) });
  const downloads = [];
  const rawDownloads = [];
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
    const t1 = performance.now();
    const whole = await byHand.e.client.request('GET book/sync/download', { bookId: novel.bookId });
    await byHand.empty.invoke('sync_save_book', { data: whole });
    rawDownloads.push(performance.now() - t1);
    await viaDriver.empty.close();
    await byHand.empty.close();
  }

  const figures = {
    refresh100: {
      books: 100,
      driverMs: median(driver),
      callsInsideDriverMs: median(calls),
      sameCallsByHandMs: median(raw),
      ratioToCallsByHand: median(driver) / median(raw),
      compareAndDeriveMs: median(derive),
      addedShare: median(derive) / median(raw),
    },
    novel150k: { words: 150000, downloadMs: median(downloads), sameCallsByHandMs: median(rawDownloads), ratio: median(downloads) / median(rawDownloads) },
  };
  mkdirSync(join(here, 'out'), { recursive: true });
  writeFileSync(join(here, 'out', 'sync-bench.json'), `${JSON.stringify(figures, null, 2)}\n`);
  console.log(JSON.stringify(figures, null, 2));
} finally {
  for (const machine of machines) await machine.close();
  service.kill();
}
