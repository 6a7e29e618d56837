// A book too large for one request goes to the service in parts (the book without its texts, then
// its texts a batch at a time). Two machines and one service, each machine the front end's engine
// on a back end of its own: an upload cut after its first part leaves a book no other machine is
// offered, nor can take, until the sending machine sends it again whole; then the other machine
// takes it with every text.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { machineSetup, serviceForMachines, writeSerial } from './machine.mjs';

const author = { email: 'en.parties@example.fr', username: 'enparties', password: 'Envoi-en-parties-2026' };
const setup = await machineSetup();
const { machine } = serviceForMachines(setup, author);

// About 10 MiB of record: more than one upload holds, so it goes in parts.
const kChapters = 40;
const kWords = 10000;

const listed = (m, id) => {
  const { books } = m.engine.getLists();
  return Object.entries({ serverOnly: books.serverOnly, serverSynced: books.serverSynced }).filter(([, l]) => l.some((x) => x.id === id)).map(([name]) => name);
};

test('an upload in parts cut after its first part is offered to no other machine until its last part has come', { timeout: 300000 }, async (t) => {
  if (setup.skip) return t.skip(setup.skip);
  const a = await machine({ commandSeconds: 120 });
  const b = await machine({ commandSeconds: 120 });
  const bookId = await writeSerial(a.back.invoke, { chapters: kChapters, words: kWords });
  await a.online();
  await b.online();

  // The connection drops as the first part of texts leaves.
  const request = a.client.request;
  let cut = 0;
  a.client.request = async (key, input) => {
    if (key === 'PATCH book/sync/client-to-server' && input?.book?.chapterContents?.length && cut++ === 0) throw new Error('connexion coupée');
    return request(key, input);
  };
  assert.equal(await a.engine.books.upload(bookId), false, 'the upload did not end');
  assert.equal(cut, 1, 'cut after the first part');
  a.client.request = request;

  // The other machine is not offered the half-sent book, and cannot take it.
  await b.online();
  assert.deepEqual(listed(b, bookId), [], 'not listed to the other machine');
  const library = await b.client.request('GET books', {});
  assert.ok(!library.some((x) => x.bookId === bookId), 'not in the service’s library');
  await assert.rejects(b.client.request('GET book/sync/download', { bookId }), 'not given whole');

  // The sending machine still holds it as its own, and sends it again.
  a.errors.length = 0;
  await a.online();
  assert.ok(a.engine.getLists().books.localOnly.some((x) => x.id === bookId), 'still this machine’s only');
  assert.equal(await a.engine.books.upload(bookId), true, a.errors.join('; '));

  // Now the other machine takes it, with every text.
  await b.online();
  assert.ok(listed(b, bookId).includes('serverOnly'), 'offered to the other machine');
  assert.equal(await b.engine.books.download(bookId), true, b.errors.join('; '));
  const whole = await b.back.invoke('upload_book_to_server', { bookId });
  assert.equal(whole.chapters.length, kChapters);
  const texts = whole.chapterContents.filter((c) => c.version === 2 && String(typeof c.content === 'string' ? c.content : JSON.stringify(c.content)).includes('murmura'));
  assert.equal(texts.length, kChapters, 'every chapter holds its text');

  // A further pass moves nothing, and nothing was copied.
  await a.online();
  await b.online();
  for (const m of [a, b]) {
    const { books } = m.engine.getLists();
    assert.deepEqual([books.toSyncToServer.length, books.toSyncFromServer.length], [0, 0]);
  }
  assert.ok(!whole.chapters.some((c) => /\((copie en conflit|conflicting copy), /.test(c.title)), 'no conflict copy');
  assert.deepEqual([a.conflicts, b.conflicts, b.errors], [[], [], []]);
});
