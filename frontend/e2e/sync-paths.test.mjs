// Two machines and one writing service, each machine a back end of its own (ostrane-ipc) run by the
// front end's engine, editing through the window's own data paths (machine.mjs `dataPaths`):
// online, the service request with its mirror and the read back of the rows it changed through
// the mirror queue; offline, the local command. What a writer does on one machine and then on the
// other makes no conflict copy and loses nothing typed online; a book downloaded into a series
// is listed in it at once.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { characterForm, machineSetup, serviceForMachines, sleepPastSecond, writeBook } from './machine.mjs';

const author = { email: 'chemins@example.fr', username: 'chemins', password: 'Chemins-de-donnees-2026' };
const { support, base, ipc, skip } = await machineSetup();

const { machine } = serviceForMachines({ support, base, ipc, skip }, author);

const texts = (whole, chapterId, version) =>
  (whole?.chapterContents ?? []).filter((c) => c.chapter_id === chapterId && c.version === version).map((c) => (typeof c.content === 'string' ? c.content : JSON.stringify(c.content)));

/** A, then B, then A online again; answers the book on each and on the service, with its place. */
async function exchangedCopies(a, b, bookId) {
  await a.online();
  await b.online();
  await a.online();
  const wholes = await Promise.all([
    a.back.invoke('upload_book_to_server', { bookId }),
    b.back.invoke('upload_book_to_server', { bookId }),
    a.client.request('GET book/sync/download', { bookId }),
  ]);
  return wholes.map((whole, i) => [whole, ['A', 'B', 'the service'][i]]);
}

const copyTitle = /\((copie en conflit|conflicting copy), /;

async function sharedBook(a, b, options) {
  const ids = await writeBook(a.back.invoke, options);
  await a.online();
  assert.equal(await a.engine.books.upload(ids.bookId), true, a.errors.join('; '));
  await a.online();
  await b.online();
  assert.equal(await b.engine.books.download(ids.bookId), true, b.errors.join('; '));
  await b.online();
  assert.deepEqual([a.errors, b.errors], [[], []]);
  if (ids.seriesId) assert.ok((await a.client.request('GET series/sync/download', { seriesId: ids.seriesId }))?.series?.length, 'the series is on the service');
  a.bookId = ids.bookId;
  b.bookId = ids.bookId;
  return ids;
}


test('a writer online on one machine, then on the other: one text everywhere, no copy and no message', { timeout: 120000 }, async (t) => {
  if (skip) return t.skip(skip);
  const a = await machine({ skew: -240 });
  const b = await machine({ skew: 180 });
  const ids = await sharedBook(a, b, { title: 'En ligne', chapters: 2, series: false });
  const [first, second] = ids.chapterIds;

  // A saves chapter 1 online; B comes online, receives it, and saves its own text online; A
  // comes online.
  await sleepPastSecond();
  assert.equal(await a.saveText(first, 2, 40, 'aEnLigne'), true);
  await b.online();
  await sleepPastSecond();
  assert.equal(await b.saveText(first, 2, 45, 'bEnLigne'), true);
  await a.online();

  // A edits chapter 2 online, the network drops, A edits it again; back online.
  await sleepPastSecond();
  assert.equal(await a.saveText(second, 2, 30, 'aAvant'), true);
  a.goOffline();
  await sleepPastSecond();
  assert.equal(await a.saveText(second, 2, 35, 'aCoupure'), true);
  for (const [whole, where] of await exchangedCopies(a, b, ids.bookId)) {
    assert.deepEqual(whole.chapters.filter((c) => copyTitle.test(c.title)).map((c) => c.title), [], `no conflict copy on ${where}`);
    assert.match(texts(whole, first, 2).join(), /bEnLigne/, `chapter 1 holds B’s text on ${where}`);
    assert.match(texts(whole, second, 2).join(), /aCoupure/, `chapter 2 holds A’s last text on ${where}`);
  }
  assert.deepEqual([a.conflicts, b.conflicts], [[], []], 'no conflict message');
  assert.deepEqual([a.errors, b.errors, a.failed, b.failed], [[], [], [], []]);
});

test('what was typed online is on the machine: offline, the next edit keeps it', { timeout: 120000 }, async (t) => {
  if (skip) return t.skip(skip);
  const a = await machine({ skew: 120 });
  const b = await machine({ skew: -60 });
  const ids = await sharedBook(a, b, { title: 'Hors ligne', chapters: 1, series: true });
  const [alma] = ids.characterIds;

  // Online: A renames Alma, adds an attribute, writes a note and a series character.
  await sleepPastSecond();
  const renamed = { ...characterForm('Alma Vérane'), id: alma };
  assert.equal(await a.edit(a.characters.update(renamed), ids.bookId), true);
  const fear = await a.edit(a.characters.addAttribute(alma, 'fears', 'les ponts'), ids.bookId);
  const noteId = await a.edit(a.notes.create('book', ids.bookId, { title: 'Carte', content: 'Le fleuve au nord.', tags: [] }), ids.bookId);
  await sleepPastSecond();
  assert.equal(await a.edit(a.notes.update(noteId, { title: 'Carte', content: 'Le fleuve au nord, puis la mer.', tags: [] }), ids.bookId), true);
  const hero = await a.edit(a.seriesCharacters(ids.seriesId).add({ ...characterForm('Ilse'), category: 'secondaire', physical: [], psychological: [] }), ids.seriesId, 'series');
  await sleepPastSecond();
  assert.equal(await a.edit(a.seriesCharacters(ids.seriesId).update({ ...characterForm('Ilse Marn'), category: 'secondaire', physical: [], psychological: [], id: hero }), ids.seriesId, 'series'), true);

  // The network drops: the panels read the local store, and show what was typed online.
  a.goOffline();
  const list = await a.back.invoke('get_character_list', { data: { bookId: ids.bookId } });
  assert.ok(JSON.stringify(list).includes('Alma Vérane'), 'offline, the character shows its online name');
  const groups = await a.back.invoke('get_character_attributes', { data: { characterId: alma } });
  assert.ok(JSON.stringify(groups).includes(fear), 'offline, the attribute added online is there');
  const note = await a.back.invoke('get_note_detail', { data: { noteId } });
  assert.ok(JSON.stringify(note).includes('puis la mer'), 'offline, the note shows its online text');
  const seriesHere = await a.back.invoke('upload_series_to_server', { seriesId: ids.seriesId });
  assert.ok(seriesHere.seriesCharacters.some((c) => c.characterId === hero && c.firstName === 'Ilse Marn'), 'offline, the series character shows its online name');

  // Offline, the writer adds a nickname on the form (which holds the name typed online) and
  // rewrites the note; then the sync.
  await sleepPastSecond();
  assert.equal(await a.edit(a.characters.update({ ...renamed, nickname: 'la Rousse' }), ids.bookId), true);
  assert.equal(await a.edit(a.notes.update(noteId, { title: 'Carte', content: 'Le fleuve au nord, puis la mer, puis l’île.', tags: [] }), ids.bookId), true);
  for (const [whole, where] of await exchangedCopies(a, b, ids.bookId)) {
    const c = whole.characters.find((x) => x.character_id === alma);
    assert.deepEqual([c?.first_name, c?.nickname], ['Alma Vérane', 'la Rousse'], `the name typed online and the nickname typed offline on ${where}`);
    assert.ok(whole.characterAttributes.some((x) => x.attr_id === fear || Object.values(x).includes(fear)), `the attribute on ${where}`);
    const notes = whole.notes.filter((n) => n.note_id === noteId || copyTitle.test(n.title));
    assert.equal(notes.length, 1, `one note, no copy, on ${where}`);
    assert.match(String(notes[0].content), /puis l’île/, `the note’s last text on ${where}`);
  }
  assert.deepEqual([a.conflicts, b.conflicts], [[], []], 'no conflict message');
  assert.deepEqual([a.errors, b.errors, a.failed, b.failed], [[], [], [], []]);
});

test('a book and its series sent before any refresh listed them, then rewritten offline: the texts reach the service, with no copy and no message', { timeout: 120000 }, async (t) => {
  if (skip) return t.skip(skip);
  const a = await machine({ skew: 75 });
  await a.online();
  // Written and sent at once, as a card's button does: no refresh has read them on this machine.
  const ids = await writeBook(a.back.invoke, { title: 'Envoyé aussitôt', chapters: 1, series: true });
  a.bookId = ids.bookId;
  const note = (ownerType, ownerId, title) => a.back.invoke('create_note', { data: { ownerType, ownerId, title, content: 'Première version.', tags: [] } });
  const bookNote = await note('book', ids.bookId, 'Carnet');
  const seriesNote = await note('series', ids.seriesId, 'Chronologie');
  assert.equal(await a.engine.books.upload(ids.bookId), true, a.errors.join('; '));
  assert.equal(await a.engine.series.upload(ids.seriesId), true, a.errors.join('; '));

  // Offline, before any refresh: the chapter and both notes rewritten; then online again.
  a.goOffline();
  await sleepPastSecond();
  assert.equal(await a.saveText(ids.chapterIds[0], 2, 30, 'aHorsLigne'), true);
  assert.equal(await a.edit(a.notes.update(bookNote, { title: 'Carnet', content: 'Réécrit hors ligne.', tags: [] }), ids.bookId), true);
  assert.equal(await a.edit(a.notes.update(seriesNote, { title: 'Chronologie', content: 'Réécrite hors ligne.', tags: [] }), ids.seriesId, 'series'), true);
  await a.online();

  const book = await a.client.request('GET book/sync/download', { bookId: ids.bookId });
  const series = await a.client.request('GET series/sync/download', { seriesId: ids.seriesId });
  assert.deepEqual(book.chapters.filter((c) => copyTitle.test(c.title)).map((c) => c.title), [], 'no chapter copy on the service');
  assert.match(texts(book, ids.chapterIds[0], 2).join(), /aHorsLigne/, 'the chapter’s offline text on the service');
  assert.deepEqual(book.notes.map((n) => [n.title, n.content]), [['Carnet', 'Réécrit hors ligne.']], 'the book note’s offline text, no copy');
  assert.deepEqual(series.notes.map((n) => [n.title, n.content]), [['Chronologie', 'Réécrite hors ligne.']], 'the series note’s offline text, no copy');
  assert.deepEqual(a.conflicts, [], 'no conflict message');
  assert.deepEqual([a.errors, a.failed], [[], []]);
});

test('a book downloaded into a series is listed in it as soon as the download has landed', { timeout: 90000 }, async (t) => {
  if (skip) return t.skip(skip);
  const a = await machine();
  const b = await machine();
  const one = await sharedBook(a, b, { title: 'Tome 1', chapters: 1, series: true });
  const two = await writeBook(a.back.invoke, { title: 'Tome 2', chapters: 1, series: false });
  await a.back.invoke('add_book_to_series', { data: { seriesId: one.seriesId, bookId: two.bookId } });
  await a.online();
  assert.equal(await a.engine.books.upload(two.bookId), true, a.errors.join('; '));
  await a.online();

  // B refreshes (the series' link to Tome 2 cannot be stored before the book is there), then takes
  // Tome 2 from its card.
  await b.engine.refreshAll();
  assert.equal(await b.engine.books.download(two.bookId), true, b.errors.join('; '));
  const series = (await b.back.invoke('get_synced_series')).find((s) => s.id === one.seriesId);
  assert.deepEqual(series.books.map((x) => x.bookId).sort(), [one.bookId, two.bookId].sort(), 'the series lists Tome 2 once the download has landed');
  assert.deepEqual(b.errors, []);
});
