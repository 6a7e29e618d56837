// Makes the stores of an earlier release that tests/db/release_stores_test.cpp opens: that
// release's own back end and service, built from its commit, write a small library (a book in a
// series, its chapters, characters, a place, a book note and a series note), the desktop uploads
// it, and both folders are kept here as SQL text (each SQLite file as its .dump, with its
// user_version) beside the files the service keeps outside SQLite.
//   git -C REPO worktree add --detach DIR HASH && cp -a frontend/node_modules DIR/frontend/
//   cmake -S DIR -B DIR/build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPENNOX_TESTS=OFF \
//     -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
//     -DCMAKE_CXX_FLAGS='-Wno-macro-redefined -D__cpp_concepts=202002L' \
//     && cmake --build DIR/build -j 4 --target ostrane-service ostrane-ipc
//   node tests/db/release_stores/make.mjs DIR HASH
// (on a loopback of its own: it starts that release's service; a release before the build flags
// handled clang 16's <expected> needs the CXX flags above).
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, copyFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const old = resolve(process.argv[2]);
const name = process.argv[3];
const out = join(here, name);
const m = await import(pathToFileURL(join(old, 'frontend', 'e2e', 'machine.mjs')).href);

const started = [];
process.on('exit', () => started.forEach((x) => x.kill('SIGTERM')));
const serviceProgram = join(old, 'build', 'ostrane-service');
const data = mkdtempSync(join(tmpdir(), 'pennox-release-service-'));
const service = spawn(serviceProgram, ['--listen', '127.0.0.1:0', '--data', data], { stdio: ['ignore', 'pipe', 'ignore'] });
started.push(service);
const line = await new Promise((done) => createInterface({ input: service.stdout }).once('line', done));
const base = line.split('listening on ')[1].trim();
const author = { email: 'release@example.org', password: 'Secret-pass-123' };
spawnSync(serviceProgram, ['account', '--data', data, 'create', '--email', author.email, '--username', 'release', '--password-stdin'], {
  input: `${author.password}\n`,
});

const back = m.startBackEnd({ ipc: join(old, 'build', 'ostrane-ipc') });
const { client, user } = await m.openMachine(back, base, author);
const key = await back.invoke('get_user_encryption_key', { userId: user.id });
const { engine, errors } = await m.machineEngine(back, client);
const ids = await m.writeBook(back.invoke, { title: 'Le fleuve', chapters: 2, wordsPerChapter: 12 });
await back.invoke('create_note', { data: { ownerType: 'book', ownerId: ids.bookId, title: 'Idées', content: 'Des idées', tags: [] } });
await back.invoke('create_note', { data: { ownerType: 'series', ownerId: ids.seriesId, title: 'Chronologie', content: 'Premier jet', tags: [] } });
await engine.refreshAll();
await engine.books.upload(ids.bookId);
await m.driverPass(engine);
await m.driverPass(engine);
if (errors.length) throw new Error(`the release's driver failed: ${errors.join('; ')}`);
await back.close();
service.kill('SIGTERM');
await new Promise((r) => service.once('exit', r));

// SQL text of a SQLite file: its version, then its dump (the write-ahead log folded in).
function dump(file, to) {
  const version = spawnSync('sqlite3', [file, 'PRAGMA user_version;'], { encoding: 'utf8' }).stdout.trim();
  const sql = spawnSync('sqlite3', [file, '.dump'], { encoding: 'utf8', maxBuffer: 1 << 28 });
  if (sql.status !== 0) throw new Error(sql.stderr);
  writeFileSync(to, `PRAGMA user_version = ${version};\n${sql.stdout}`);
}

rmSync(out, { recursive: true, force: true });
mkdirSync(join(out, 'service', 'authors'), { recursive: true });
mkdirSync(join(out, 'service', 'keys'), { recursive: true });
const storeName = `ostrane-local-${user.id}.db`;
const storeFile = readdirSync(back.data, { recursive: true }).find((f) => String(f).endsWith(storeName));
dump(join(back.data, String(storeFile)), join(out, 'desktop.sql'));
dump(join(data, 'accounts.db'), join(out, 'service', 'accounts.sql'));
dump(join(data, 'authors', storeName), join(out, 'service', 'authors', `${storeName}.sql`));
for (const f of readdirSync(join(data, 'keys'))) copyFileSync(join(data, 'keys', f), join(out, 'service', 'keys', f));
for (const f of ['master.key', 'service.json']) if (existsSync(join(data, f))) copyFileSync(join(data, f), join(out, 'service', f));
writeFileSync(
  join(out, 'library.json'),
  `${JSON.stringify({ userId: user.id, encryptionKey: key, email: author.email, password: author.password, bookId: ids.bookId, seriesId: ids.seriesId }, null, 2)}\n`,
);
console.log(`kept in ${out}`);
process.exit(0);
