// A serial of three million words goes to the service from one machine and comes down whole on
// another, through the window's own synchronisation engine: its record is larger than the service
// takes in one request, so it travels in parts, and the second machine ends with every chapter
// text the first wrote.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { canonical, machineSetup, serviceForMachines, writeSerial } from './machine.mjs';

const author = { email: 'feuilleton@example.fr', username: 'feuilleton', password: 'Un-feuilleton-sans-fin-2026' };
const setup = await machineSetup();
const { machine } = serviceForMachines(setup, author);

const kChapters = 500;
const kWordsPerChapter = 6000;

test('a three-million-word serial goes up from one machine and comes down whole on another', { timeout: 900000 }, async (t) => {
  if (setup.skip) return t.skip(setup.skip);
  // Reading or saving the whole serial is one command: on a slow machine it takes minutes.
  const first = await machine({ commandSeconds: 300 });
  const second = await machine({ commandSeconds: 300 });
  const bookId = await writeSerial(first.back.invoke, { chapters: kChapters, words: kWordsPerChapter });
  const written = await first.back.invoke('upload_book_to_server', { bookId });
  // Past what one request to the service may carry.
  const bytes = Buffer.byteLength(JSON.stringify({ book: written }));
  assert.ok(bytes > 64 * 1024 * 1024, `the record is ${bytes} bytes`);

  // The writer moves the book by its card on each machine.
  await first.online();
  assert.equal(await first.engine.books.upload(bookId), true, first.errors.join('; '));
  await second.online();
  assert.equal(await second.engine.books.download(bookId), true, second.errors.join('; '));
  assert.deepEqual([...first.errors, ...second.errors], []);
  const arrived = await second.back.invoke('upload_book_to_server', { bookId });
  assert.equal(arrived.chapterContents.length, kChapters);
  assert.deepEqual(canonical(arrived).chapterContents, canonical(written).chapterContents);
  assert.deepEqual(canonical(arrived).chapters, canonical(written).chapters);

  // A further pass on each machine moves nothing.
  for (const m of [first, second]) {
    await m.online();
    const lists = m.engine.getLists().books;
    assert.deepEqual([lists.toSyncToServer.length, lists.toSyncFromServer.length, lists.localOnly.length, lists.serverOnly.length], [0, 0, 0, 0]);
  }
});
