// Records what the last release's synchronisation engine sends (its own engine.ts, bundled by its
// own e2e/machine.mjs, over its own back end and against its own service), into
// engine_sends.json beside this script.
//   node tests/service/sync/last_release/record-engine.mjs DIR   (DIR: that release's worktree, built as
// record.py says)
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const old = resolve(process.argv[2]);
const m = await import(pathToFileURL(join(old, 'frontend', 'e2e', 'machine.mjs')).href);

const data = mkdtempSync(join(tmpdir(), 'pennox-last-release-service-'));
const program = join(old, 'build', 'ostrane-service');
const service = spawn(program, ['--listen', '127.0.0.1:0', '--data', data], { stdio: ['ignore', 'pipe', 'ignore'] });
// It ends with this script, whatever fails.
process.on('exit', () => service.kill('SIGTERM'));
const line = await new Promise((done) => createInterface({ input: service.stdout }).once('line', done));
const base = line.split('listening on ')[1].trim();
const email = 'old@example.org', password = 'Secret-pass-123';
spawnSync(program, ['account', '--data', data, 'create', '--email', email, '--username', 'old', '--password-stdin'], { input: `${password}\n` });

const backEnd = m.startBackEnd({ ipc: join(old, 'build', 'ostrane-ipc') });
const { client } = await m.openMachine(backEnd, base, { email, password });
const sent = [];
const request = client.request;
client.request = async (key, input) => {
  const answer = await request(key, input);
  if (!key.startsWith('GET')) sent.push({ key, body: input });
  return answer;
};
const { engine, errors } = await m.machineEngine(backEnd, client);
const ids = await m.writeBook(backEnd.invoke, { chapters: 2, wordsPerChapter: 4 });
const note = await backEnd.invoke('create_note', { data: { ownerType: 'series', ownerId: ids.seriesId, title: 'Note de série', content: 'Texte', tags: [] } });
// A book has a card: the writer uploads it; the series goes by the sync-all run.
await engine.refreshAll();
await engine.books.upload(ids.bookId);
await m.driverPass(engine);
sent.length = 0;
// A second later (times are whole seconds): a chapter rewritten, the series note rewritten, the
// other chapter deleted; then the driver's pass as the window runs it.
await new Promise((r) => setTimeout(r, 1100));
await backEnd.invoke('save_chapter_content', { data: { chapterId: ids.chapterIds[0], version: 2, content: m.chapterDocument(4, 'neuf'), totalWordCount: 4 } });
await backEnd.invoke('update_note', { data: { noteId: note, title: 'Note de série', content: 'Réécrit', tags: [] } });
await backEnd.invoke('remove_chapter', { data: { chapterId: ids.chapterIds[1], bookId: ids.bookId, deletedAt: Math.floor(Date.now() / 1000) } });
await m.driverPass(engine);
writeFileSync(
  join(here, 'engine_sends.json'),
  `${JSON.stringify({ book: ids.bookId, chapters: ids.chapterIds, series: ids.seriesId, seriesNote: note, errors, sent }, null, 1)}\n`,
);
await backEnd.close();
service.kill('SIGTERM');
console.log('recorded', sent.map((s) => s.key).join(', '));
