// Two desktops and the service of the last release, built from its commit, exchange a book and a
// series; then all three are upgraded in place (today's service on the same data folder, today's
// back end on each store, with its key) and today's driver runs on both. Untouched texts must
// come out with no copy and no message, and a further pass must move nothing.
//   node tests/service/sync/last_release/upgrade.mjs DIR IPC [STORE_OUT]
// (DIR: that release's worktree, built; IPC: today's ostrane-ipc beside today's ostrane-service;
// STORE_OUT: a folder to keep the first desktop's store in, as that release left it)
import { spawn, spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const old = resolve(process.argv[2]);
const ipc = resolve(process.argv[3]);
const oldM = await import(pathToFileURL(join(old, 'frontend', 'e2e', 'machine.mjs')).href);
const m = await import(pathToFileURL(join(here, '..', '..', '..', '..', 'frontend', 'e2e', 'machine.mjs')).href);

// The services end with this script, whatever fails.
const started = [];
process.on('exit', () => started.forEach((x) => x.kill('SIGTERM')));
async function startService(program, data) {
  const service = spawn(program, ['--listen', '127.0.0.1:0', '--data', data], { stdio: ['ignore', 'pipe', 'ignore'] });
  started.push(service);
  const line = await new Promise((done) => createInterface({ input: service.stdout }).once('line', done));
  return { service, base: line.split('listening on ')[1].trim() };
}
const data = mkdtempSync(join(tmpdir(), 'pennox-upgrade-service-'));
const author = { email: 'upgrade@example.org', password: 'Secret-pass-123' };
let s = await startService(join(old, 'build', 'ostrane-service'), data);
spawnSync(join(old, 'build', 'ostrane-service'), ['account', '--data', data, 'create', '--email', author.email, '--username', 'up', '--password-stdin'], { input: `${author.password}\n` });

// The last release: A writes and uploads, B downloads; both pass again (nothing left to move).
const stores = [], keys = [];
const oldMachines = [];
for (let i = 0; i < 2; i++) {
  const back = oldM.startBackEnd({ ipc: join(old, 'build', 'ostrane-ipc') });
  const { client, user } = await oldM.openMachine(back, s.base, author);
  keys.push(await back.invoke('get_user_encryption_key', { userId: user.id }));
  stores.push(back.data);
  oldMachines.push({ back, client, user, ...(await oldM.machineEngine(back, client)) });
}
const [oa, ob] = oldMachines;
const ids = await oldM.writeBook(oa.back.invoke, { chapters: 3, wordsPerChapter: 20 });
await oa.back.invoke('create_note', { data: { ownerType: 'book', ownerId: ids.bookId, title: 'Idées', content: 'Des idées', tags: [] } });
await oa.back.invoke('create_note', { data: { ownerType: 'series', ownerId: ids.seriesId, title: 'Chronologie', content: 'Premier jet', tags: [] } });
await oa.engine.refreshAll();
await oa.engine.books.upload(ids.bookId);
await oldM.driverPass(oa.engine);
await ob.engine.refreshAll();
await ob.engine.books.download(ids.bookId);
await oldM.driverPass(ob.engine);
for (const x of oldMachines) await oldM.driverPass(x.engine);
const userId = oa.user.id;
for (const x of oldMachines) await x.back.close();
s.service.kill('SIGTERM');
await new Promise((r) => s.service.once('exit', r));
if (process.argv[4]) cpSync(stores[0], resolve(process.argv[4]), { recursive: true });

// Today's, in place.
s = await startService(join(dirname(ipc), 'ostrane-service'), data);
const machines = [];
for (let i = 0; i < 2; i++) {
  const back = m.startBackEnd({ ipc, data: stores[i] });
  const token = await m.serviceClient(s.base).request('POST login', author);
  const client = m.serviceClient(s.base, token);
  // The store's own key first (this keyring is new): the sign-in then finds it.
  await back.invoke('db_initialize', { userId, encryptionKey: keys[i] });
  await back.invoke('init_user', { data: { userId } });
  const user = await client.request('GET user/infos', {});
  await back.invoke('sync_user', { data: { userId, username: user.username ?? '', email: user.email ?? '' } });
  machines.push({ back, client, ...(await m.machineEngine(back, client)) });
}
const failures = [];
const requests = [];
for (const x of machines) {
  const inner = x.client.request;
  x.client.request = (key, input) => (requests.push(key), inner(key, input));
}
for (const x of machines) await m.driverPass(x.engine);
for (const x of machines) await m.driverPass(x.engine);
for (const [i, x] of machines.entries()) {
  const book = await x.back.invoke('upload_book_to_server', { bookId: ids.bookId });
  const copies = [...book.chapters.map((c) => c.title), ...book.notes.map((n) => n.title)].filter((t) => / \((copie en conflit|conflicting copy), /.test(t));
  if (copies.length) failures.push(`machine ${i}: copies ${JSON.stringify(copies)}`);
  if (x.conflicts.length) failures.push(`machine ${i} told: ${JSON.stringify(x.conflicts)}`);
  if (x.errors.length) failures.push(`machine ${i} errors: ${JSON.stringify(x.errors)}`);
}
const before = requests.length;
for (const x of machines) await m.driverPass(x.engine);
const moved = requests.slice(before).filter((k) => !/synced$/.test(k));
if (moved.length) failures.push(`a further pass moved: ${moved.join(', ')}`);
for (const x of machines) await x.back.close();
s.service.kill('SIGTERM');
console.log(failures.length ? `FAILED\n${failures.join('\n')}` : 'no copy, no message, nothing left to move');
process.exit(failures.length ? 1 : 0);
