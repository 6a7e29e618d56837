// A serial of three million words goes to the service from one machine and comes down whole on
// another, through the window's own synchronisation engine: its record is larger than the service
// takes in one request, so it travels in parts, and the second machine ends with every chapter
// text the first wrote.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { canonical, machineSetup, serviceForMachines } from './machine.mjs';

const author = { email: 'feuilleton@example.fr', username: 'feuilleton', password: 'Un-feuilleton-sans-fin-2026' };
const setup = await machineSetup();
const { machine } = serviceForMachines(setup, author);

const kChapters = 500;
const kWordsPerChapter = 6000;
// Short lines of dialogue and narration, some words in bold or italics: about as much record per word as
// a writer's serial holds.
const kWords = ['murmura', 'l’inspectrice', 'au-dessus', 'des', 'quais', 'brumeux', 'de', 'Saint-Malo', 'cependant', 'qu’elle'];
function chapterDocument(chapter) {
  const paragraphs = [];
  for (let w = 0; w < kWordsPerChapter; w += 12) {
    const words = Array.from({ length: 12 }, (_, i) => kWords[(chapter + w + i) % kWords.length]);
    paragraphs.push({
      type: 'paragraph',
      content: [
        { type: 'text', text: `— ${words.slice(0, 6).join(' ')} ` },
        { type: 'text', marks: [{ type: 'bold' }], text: `${words.slice(6, 8).join(' ')} ` },
        { type: 'text', marks: [{ type: 'italic' }], text: words.slice(8).join(' ') },
        { type: 'text', text: ` (${chapter}.${w})` },
      ],
    });
  }
  return { type: 'doc', content: paragraphs };
}

test('a three-million-word serial goes up from one machine and comes down whole on another', { timeout: 900000 }, async (t) => {
  if (setup.skip) return t.skip(setup.skip);
  // Reading or saving the whole serial is one command: on a slow machine it takes minutes.
  const first = await machine({ commandSeconds: 300 });
  const second = await machine({ commandSeconds: 300 });
  const bookId = await first.back.invoke('create_book', { data: { title: 'Le feuilleton', subTitle: 'Intégrale', summary: 'Sans fin.' } });
  for (let i = 1; i <= kChapters; i++) {
    const chapterId = await first.back.invoke('add_chapter', { data: { bookId, title: `Épisode ${i}`, chapterOrder: i } });
    await first.back.invoke('save_chapter_content', { data: { chapterId, version: 2, content: chapterDocument(i), totalWordCount: kWordsPerChapter } });
  }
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
