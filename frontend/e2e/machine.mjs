// A second machine for the synchronisation tests: its own data folder and credential store, the
// back end driven by JSON lines (ostrane-ipc), and the front end's own synchronisation engine
// (src/sync/engine.ts, bundled for node here) talking to the writing service over HTTP as the
// window does, and the window's data paths (src/data/runPath.ts with the mirror queue): an edit
// online is the service request and its mirror, offline the local command. Every wait is bounded.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..', '..');

/** The engine and data-path modules, built once per process from the front end's source. */
let engineModule = null;
export async function loadEngine() {
  if (engineModule) return engineModule;
  const { build } = await import('vite');
  const out = await build({
    configFile: false,
    logLevel: 'silent',
    build: { write: false, minify: false, lib: { entry: join(here, 'machine-entry.ts'), formats: ['es'], fileName: 'engine' } },
  });
  const chunk = (Array.isArray(out) ? out[0] : out).output[0];
  const file = join(mkdtempSync(join(tmpdir(), 'pennox-engine-')), 'engine.mjs');
  writeFileSync(file, chunk.code);
  engineModule = await import(pathToFileURL(file).href);
  return engineModule;
}

/**
 * What a test file of machines needs: the shared helpers of the window tests (support.mjs), the
 * service's address, the back-end harness built beside the application, and why the file
 * cannot run (false when it can).
 */
export async function machineSetup() {
  const support = await import('./support.mjs').catch(() => null);
  const base = support ? `http://localhost:${support.servicePort}/` : '';
  const ipc = join(dirname(process.env.PENNOX_BINARY ?? '.'), 'ostrane-ipc');
  let skip = support ? await (support.serviceSkipReason?.() ?? false) : 'the shared window-test helpers are missing';
  if (!skip) {
    try {
      accessSync(ipc, constants.X_OK);
    } catch {
      skip = `${ipc} is not built`;
    }
  }
  return { support, base, ipc, skip };
}

/**
 * The writing service of a file of machine tests, started before its tests with `author`'s
 * account, and removed after them with the machines `machine(options)` started.
 */
export function serviceForMachines({ support, base, ipc, skip }, author) {
  let service = null;
  const machines = [];
  before(async () => {
    if (skip) return;
    service = new support.Service();
    await service.start();
    service.createAccount(author);
  });
  after(async () => {
    for (const m of machines) await m.close();
    await service?.remove();
  });
  return { machine: (options) => writerMachine({ ipc, base, author, ...options }).then((m) => (machines.push(m), m)) };
}

/**
 * Starts a back end with a data folder of its own inside a private credential store.
 * `ipc`: the harness binary (default build/ostrane-ipc beside the given application).
 */
export function startBackEnd({ ipc, data = mkdtempSync(join(tmpdir(), 'pennox-machine-')), skew = 0, commandSeconds = 60 } = {}) {
  const program = ipc ?? join(repo, 'build', 'ostrane-ipc');
  const child = spawn(join(repo, 'scripts', 'with-test-keyring'), [program], {
    env: { ...process.env, XDG_DATA_HOME: data, HOME: data, ...(skew ? { PENNOX_IPC_CLOCK_SKEW: String(skew) } : {}) },
    stdio: ['pipe', 'pipe', 'pipe'],
    detached: true,
  });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => waiting.shift()?.(line));
  let stderr = '';
  child.stderr.on('data', (c) => (stderr = (stderr + c).slice(-4000)));
  let queue = Promise.resolve();
  /** One command, answered in order like the window's bridge: resolves `ok`, rejects with `err`. */
  function invoke(cmd, args = {}) {
    const run = () =>
      new Promise((resolveCall, reject) => {
        const timer = setTimeout(() => reject(new Error(`${cmd}: no answer in ${commandSeconds} s; ${stderr}`)), commandSeconds * 1000);
        waiting.push((line) => {
          clearTimeout(timer);
          const answer = JSON.parse(line);
          if ('ok' in answer) resolveCall(answer.ok);
          else reject(new Error(typeof answer.err === 'string' ? answer.err : JSON.stringify(answer.err)));
        });
        child.stdin.write(`${JSON.stringify({ cmd, args })}\n`);
      });
    const result = queue.then(run, run);
    queue = result.catch(() => {});
    return result;
  }
  function close() {
    if (child.exitCode !== null) return Promise.resolve();
    return new Promise((done) => {
      child.on('exit', () => done());
      child.stdin.end();
      setTimeout(() => {
        try {
          process.kill(-child.pid, 'SIGTERM');
        } catch {
          // already gone
        }
      }, 5000).unref();
    });
  }
  return { invoke, close, data };
}

/** The writing-service client of the window, for one token: the same URL rule and bodies. */
export function serviceClient(base, token = '') {
  async function request(key, input) {
    const space = key.indexOf(' ');
    const method = key.slice(0, space);
    const url = new URL(key.slice(space + 1), base);
    url.searchParams.set('lang', 'fr');
    url.searchParams.set('plateforme', 'linux');
    const headers = { 'content-type': 'application/json' };
    if (token) headers.authorization = `Bearer ${token}`;
    let body;
    if (method === 'GET') {
      for (const [k, v] of Object.entries(input ?? {})) if (v !== null && v !== undefined) url.searchParams.set(k, String(v));
    } else body = JSON.stringify(input ?? {});
    const response = await fetch(url, { method, headers, body, signal: AbortSignal.timeout(60000) });
    const type = response.headers.get('content-type') ?? '';
    const answer = type.includes('application/json') ? await response.json() : await response.text();
    if (!response.ok) throw new Error(answer?.message ?? response.statusText);
    return answer;
  }
  return { request };
}

/** Signs in on the service and opens the author's store on this back end, as start-up does. */
export async function openMachine(backEnd, base, { email, password }) {
  const token = await serviceClient(base).request('POST login', { email, password });
  const client = serviceClient(base, token);
  const user = await client.request('GET user/infos', {});
  await backEnd.invoke('init_user', { data: { userId: user.id } });
  const key = await backEnd.invoke('get_user_encryption_key', { userId: user.id });
  await backEnd.invoke('db_initialize', { userId: user.id, encryptionKey: key });
  await backEnd.invoke('sync_user', { data: { userId: user.id, username: user.username ?? '', email: user.email ?? '' } });
  return { token, user, client };
}

/**
 * The engine of one machine: the driver's ports over this back end and service (its exchange
 * state lives in the author's store of that back end). `timed` (optional) collects the time of every call, by kind.
 */
export async function machineEngine(backEnd, client, { offline = () => false, timed = null, errors = [], skew = 0, conflicts = [] } = {}) {
  const { createSyncEngine } = await loadEngine();
  const measure = (kind, fn) => async (...args) => {
    const start = performance.now();
    try {
      return await fn(...args);
    } finally {
      if (timed) timed.push({ kind, name: args[0], ms: performance.now() - start });
    }
  };
  const engine = createSyncEngine({
    invoke: measure('command', backEnd.invoke),
    // Looked up at each call, so that a test can stand in front of the client's requests.
    request: measure('request', (...args) => client.request(...args)),
    isOffline: offline,
    isDatabaseReady: () => true,
    showError: (e, key) => errors.push(e instanceof Error && e.message ? e.message : key),
    // A machine's clock `skew` seconds off (its back end's too, when started with the same skew):
    // the offset it learns from the service corrects both.
    nowSeconds: () => Math.floor(Date.now() / 1000) + skew,
    showConflict: (c) => conflicts.push(c),
  });
  return { engine, errors, conflicts };
}

/**
 * The window's data paths on one machine: `edit(op)` runs a screen's operation as the window does
 * (offline: the local command; online: the service request, then its mirror and the read back
 * of the rows it changed through the mirror queue, when the book or series is kept here too).
 * `settled()` waits for the queue; `failed` collects the items whose command failed.
 */
export async function dataPaths(backEnd, client, { offline = () => false } = {}) {
  const { runPathOp, MirrorQueueStore } = await loadEngine();
  const failed = [];
  const queue = new MirrorQueueStore((channel, args) =>
    backEnd.invoke(channel, args).catch((e) => {
      failed.push(`${channel}: ${e.message}`);
      throw e;
    }),
  );
  return {
    failed,
    /** `target` {side: 'books' | 'series', id, keptHere: boolean}. */
    edit: (op, { side = 'books', id, keptHere = true }) =>
      runPathOp(op, offline(), () => keptHere, queue.addToQueue, { side, id, request: (key, input) => client.request(key, input) }),
    settled: () => withTimeout(queue.whenSettled(), 60000, 'the mirror queue'),
  };
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([promise, new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`${what}: not settled in ${ms} ms`)), ms)))]).finally(() => clearTimeout(timer));
}

/** What the window's driver does when it comes online: refresh, then the sync-all run. */
export async function driverPass(engine) {
  await engine.refreshAll();
  await engine.syncAll();
}

/**
 * One machine: its back end, its engine (the driver's refresh and sync-all run when it comes
 * online), and the screens' edits on the window's data paths. `skew`: its clock, in seconds;
 * `commandSeconds`: the bound on one back-end command (a whole serial takes a while to read).
 * `close()` ends its back end.
 */
export async function writerMachine({ ipc, base, author, skew = 0, commandSeconds }) {
  const back = startBackEnd({ ipc, skew, commandSeconds });
  const { client } = await openMachine(back, base, author);
  const net = { offline: false };
  const { engine, errors, conflicts } = await machineEngine(back, client, { offline: () => net.offline, skew });
  const paths = await dataPaths(back, client, { offline: () => net.offline });
  const ops = await loadEngine();
  const deps = { api: (key, input) => client.request(key, input), invoke: (cmd, args) => back.invoke(cmd, args) };
  const m = {
    back,
    client,
    engine,
    errors,
    conflicts,
    failed: paths.failed,
    get offline() {
      return net.offline;
    },
    /** Online again: the driver refreshes and runs what the lists hold. */
    async online() {
      net.offline = false;
      await driverPass(engine);
    },
    goOffline() {
      net.offline = true;
    },
    /** A screen's edit of book `bookId` (or series, `side` "series"), the queue settled after it. */
    async edit(op, id, side = 'books') {
      const lists = engine.getLists()[side];
      const keptHere = lists.localSynced.some((x) => x.id === id);
      const answer = await paths.edit(op, { side, id, keptHere });
      await paths.settled();
      return answer;
    },
    saveText: (chapterId, version, words, seed) =>
      m.edit(ops.chapterSaveOp({ chapterId, version, content: chapterDocument(words, seed), totalWordCount: words, currentTime: 3 }, { invoke: deps.invoke, send: deps.api }), m.bookId),
    characters: ops.characterOps(deps),
    notes: ops.noteOps(deps),
    seriesCharacters: (seriesId) => ops.seriesCharacterOps(seriesId, deps),
    bookId: null,
    close: () => back.close(),
  };
  return m;
}

/** The character form of the panel, as create_character and update_character take it. */
// The service orders changes by its clock's whole seconds: a step that must read as later than
// the one before waits past one.
export const sleepPastSecond = () => new Promise((r) => setTimeout(r, 1100));

export const characterForm = (name) => ({
  name, lastName: '', nickname: '', gender: '', species: '', nationality: '', status: '', category: '', title: '', image: '', role: '',
  physical: [{ name: 'tall' }], psychological: [{ name: 'brave' }], relations: [], skills: [], weaknesses: [], strengths: [], goals: [],
  motivations: [], arc: [], secrets: [], fears: [], flaws: [], beliefs: [], conflicts: [], quotes: [], distinguishingMarks: [], items: [],
  affiliations: [],
});

/** A chapter document of `words` words in paragraphs of about 150. */
export function chapterDocument(words, seed = 'mot') {
  const paragraphs = [];
  for (let left = words; left > 0; left -= 150) {
    const n = Math.min(150, left);
    paragraphs.push({ type: 'paragraph', content: [{ type: 'text', text: Array.from({ length: n }, (_, i) => `${seed}${i % 97}`).join(' ') }] });
  }
  return { type: 'doc', content: paragraphs };
}

// Short lines of dialogue and narration, some words in bold or italics: about as much record per
// word as a writer's serial holds.
const kSerialWords = ['murmura', 'l’inspectrice', 'au-dessus', 'des', 'quais', 'brumeux', 'de', 'Saint-Malo', 'cependant', 'qu’elle'];
/** Chapter `chapter` of a serial: `words` words in lines of twelve. */
export function serialChapter(chapter, words) {
  const paragraphs = [];
  for (let w = 0; w < words; w += 12) {
    const line = Array.from({ length: 12 }, (_, i) => kSerialWords[(chapter + w + i) % kSerialWords.length]);
    paragraphs.push({
      type: 'paragraph',
      content: [
        { type: 'text', text: `— ${line.slice(0, 6).join(' ')} ` },
        { type: 'text', marks: [{ type: 'bold' }], text: `${line.slice(6, 8).join(' ')} ` },
        { type: 'text', marks: [{ type: 'italic' }], text: line.slice(8).join(' ') },
        { type: 'text', text: ` (${chapter}.${w})` },
      ],
    });
  }
  return { type: 'doc', content: paragraphs };
}

/** A serial of `chapters` chapters of `words` words each, written on this back end; answers its id. */
export async function writeSerial(invoke, { chapters, words }) {
  const bookId = await invoke('create_book', { data: { title: 'Le feuilleton', subTitle: 'Intégrale', summary: 'Sans fin.' } });
  for (let i = 1; i <= chapters; i++) {
    const chapterId = await invoke('add_chapter', { data: { bookId, title: `Épisode ${i}`, chapterOrder: i } });
    await invoke('save_chapter_content', { data: { chapterId, version: 2, content: serialChapter(i, words), totalWordCount: words } });
  }
  return bookId;
}

/**
 * Writes a book as an author would: chapters with text, characters with attributes, a location
 * with an element and a sub-element, in a series of its own. Answers the ids.
 */
export async function writeBook(invoke, { title = 'Le fleuve', chapters = 3, wordsPerChapter = 120, series = true } = {}) {
  const bookId = await invoke('create_book', { data: { title, subTitle: 'Roman', summary: 'Une histoire.' } });
  const chapterIds = [];
  for (let i = 1; i <= chapters; i++) {
    const chapterId = await invoke('add_chapter', { data: { bookId, title: `Chapitre ${i}`, chapterOrder: i } });
    await invoke('save_chapter_content', { data: { chapterId, version: 2, content: chapterDocument(wordsPerChapter, `c${i}w`), totalWordCount: wordsPerChapter } });
    chapterIds.push(chapterId);
  }
  const characterIds = [];
  for (const name of ['Alma', 'Bruno']) characterIds.push(await invoke('create_character', { data: { bookId, character: characterForm(name) } }));
  const locationId = await invoke('add_location_section', { data: { bookId, locationName: 'Lyon' } });
  const elementId = await invoke('add_location_element', { data: { locationId, elementName: 'Presqu’île' } });
  const subElementId = await invoke('add_location_sub_element', { data: { elementId, subElementName: 'Bellecour' } });
  let seriesId = null;
  if (series) seriesId = await invoke('create_series', { data: { name: `${title} (cycle)`, description: 'Trois livres.', bookIds: [bookId] } });
  return { bookId, chapterIds, characterIds, locationId, elementId, subElementId, seriesId };
}

/**
 * The calls that bring a book to a machine, made by hand one after the other: the service's
 * answers fetched from `client`, saved with `invoke`, in the parts the driver would ask for (the
 * same pacing), else whole; then its rows recorded as exchanged, as the driver records them.
 * `summary`: the service's summary of the book. Answers the requests made.
 */
export async function downloadByHand(client, invoke, summary) {
  const { downloadInParts, downloadParts } = await loadEngine();
  const parts = downloadParts(summary);
  let asked = 1;
  let whole;
  if (!parts) {
    whole = await client.request('GET book/sync/download', { bookId: summary.id });
    await invoke('sync_save_book', { data: whole });
  } else {
    asked = 0;
    const ask = (listed) => (asked++, client.request('POST book/sync/server-to-client', { bookToSync: listed }));
    whole = await downloadInParts(parts, ask, (rows) => invoke('sync_save_book', { data: rows }), (rows) => invoke('sync_book_to_client', { data: rows }));
  }
  const { chapterContents: _texts, notes: _notes, ...rows } = whole;
  await invoke('record_synced_rows', { data: rows });
  return asked;
}

/** A value with the keys of every object sorted (copies read through different bridges order them differently). */
function sortedKeys(v) {
  if (Array.isArray(v)) return v.map(sortedKeys);
  if (v && typeof v === 'object') return Object.fromEntries(Object.keys(v).sort().map((k) => [k, sortedKeys(v[k])]));
  return v;
}

/** A complete book or series with its rows in a stable order, for comparing copies. */
export function canonical(whole) {
  const out = {};
  for (const [key, rows] of Object.entries(whole ?? {}).sort(([a], [b]) => a.localeCompare(b))) {
    out[key] = Array.isArray(rows) ? rows.map((r) => JSON.stringify(sortedKeys(r))).sort() : rows;
  }
  return out;
}
