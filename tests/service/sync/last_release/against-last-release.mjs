// Today's desktops (today's engine over today's back end) against the last release's own service,
// built from its commit: a series note changed on two desktops, and a chapter rewritten on one
// while another deletes it. Exits non-zero when a text is lost or a kept copy is not told.
//   node tests/service/sync/last_release/against-last-release.mjs DIR IPC
// (DIR: that release's worktree, built; IPC: today's ostrane-ipc, e.g. build-test/ostrane-ipc)
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const old = resolve(process.argv[2]);
const ipc = resolve(process.argv[3]);
const m = await import(pathToFileURL(join(here, '..', '..', '..', '..', 'frontend', 'e2e', 'machine.mjs')).href);

const data = mkdtempSync(join(tmpdir(), 'pennox-last-release-service-'));
const program = join(old, 'build', 'ostrane-service');
const service = spawn(program, ['--listen', '127.0.0.1:0', '--data', data], { stdio: ['ignore', 'pipe', 'ignore'] });
// It ends with this script, whatever fails.
process.on('exit', () => service.kill('SIGTERM'));
const line = await new Promise((done) => createInterface({ input: service.stdout }).once('line', done));
const base = line.split('listening on ')[1].trim();
const author = { email: 'today@example.org', password: 'Secret-pass-123' };
spawnSync(program, ['account', '--data', data, 'create', '--email', author.email, '--username', 'today', '--password-stdin'], { input: `${author.password}\n` });

const second = () => new Promise((r) => setTimeout(r, 1100));
const a = await m.writerMachine({ ipc, base, author });
const b = await m.writerMachine({ ipc, base, author });
const ids = await m.writeBook(a.back.invoke, { chapters: 2, wordsPerChapter: 4 });
const note = await a.back.invoke('create_note', { data: { ownerType: 'series', ownerId: ids.seriesId, title: 'Chronologie', content: 'Premier jet', tags: [] } });
await a.engine.refreshAll();
await a.engine.books.upload(ids.bookId);
await a.online();
await b.engine.refreshAll();
await b.engine.books.download(ids.bookId);
await b.online();

const failures = [];
// A series note rewritten on both desktops, B's the later.
a.goOffline();
b.goOffline();
await a.back.invoke('update_note', { data: { noteId: note, title: 'Chronologie', content: 'Réécrit sur A', tags: [] } });
// A chapter B rewrites while A, which never saw it, deletes it.
await b.back.invoke('save_chapter_content', { data: { chapterId: ids.chapterIds[1], version: 2, content: m.chapterDocument(4, 'surB'), totalWordCount: 4 } });
await second();
await b.back.invoke('update_note', { data: { noteId: note, title: 'Chronologie', content: 'Réécrit sur B', tags: [] } });
await second();
await a.back.invoke('remove_chapter', { data: { chapterId: ids.chapterIds[1], bookId: ids.bookId, deletedAt: Math.floor(Date.now() / 1000) } });
await a.online();
await b.online();
await a.online();
await b.online();

const kept = (await a.client.request('GET series/sync/download', { seriesId: ids.seriesId })).notes.map((n) => n.content).sort();
if (JSON.stringify(kept) !== JSON.stringify(['Réécrit sur A', 'Réécrit sur B'])) failures.push(`series notes on the service: ${JSON.stringify(kept)}`);
if (b.conflicts.filter((c) => c.kind === 'note').length !== 1) failures.push(`B told of notes: ${JSON.stringify(b.conflicts)}`);
const book = await b.back.invoke('upload_book_to_server', { bookId: ids.bookId });
const texts = book.chapterContents.map((v) => JSON.stringify(v.content));
if (!texts.some((t) => t.includes('surB'))) failures.push("B's rewrite of the chapter A deleted is gone");
if (!b.conflicts.some((c) => c.deleted)) failures.push(`B not told of the chapter kept: ${JSON.stringify(b.conflicts)}`);
for (const x of [a, b]) await x.close();
service.kill('SIGTERM');
console.log(failures.length ? `FAILED\n${failures.join('\n')}` : 'every text kept, each copy told once');
process.exit(failures.length ? 1 : 0);
