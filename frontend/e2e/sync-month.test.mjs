// A writer's month on a laptop and a desktop, seeded: 30 days, each a session on one machine,
// online, offline, or online and then offline when the network drops; the machines' clocks
// minutes apart. Chapter texts in two versions, book and series notes, characters' fields and a
// series character's fields, each edited through the window's own data paths (machine.mjs). The
// writer never works on two machines at once: a machine that ended offline comes online before
// the other is used, and offline the writer edits only what that machine holds in its newest
// version. At the end every text and field is the last one typed, on both machines and the
// service, with no conflict copy and no conflict message. SYNC_MONTH_SEED picks another month.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { characterForm, machineSetup, serviceForMachines, writeBook } from './machine.mjs';

const author = { email: 'un.mois@example.fr', username: 'unmois', password: 'Un-mois-d-ecriture-2026' };
const { support, base, ipc, skip } = await machineSetup();
const seed = Number(process.env.SYNC_MONTH_SEED ?? 20261218);

const { machine } = serviceForMachines({ support, base, ipc, skip }, author);

/** A small seeded generator (mulberry32). */
function random(s) {
  return () => {
    s = (s + 0x6d2b79f5) | 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const copyTitle = /\((copie en conflit|conflicting copy), /;

test('a month on two machines: the last text and field typed everywhere, no copy the writer did not cause', { timeout: 600000 }, async (t) => {
  if (skip) return t.skip(skip);
  const rnd = random(seed);
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const laptop = await machine({ skew: 170 });
  const desktop = await machine({ skew: -130 });
  const machines = [laptop, desktop];
  const names = new Map([
    [laptop, 'laptop'],
    [desktop, 'desktop'],
  ]);

  // Day 0 on the laptop: the book, its series, notes and a series character, sent; the desktop takes them.
  const ids = await writeBook(laptop.back.invoke, { title: 'Le mois', chapters: 4, wordsPerChapter: 60, series: true });
  const noteIds = [];
  for (const title of ['Carte', 'Chronologie', 'Idées']) noteIds.push(await laptop.back.invoke('create_note', { data: { ownerType: 'book', ownerId: ids.bookId, title, content: `${title} : début.`, tags: [] } }));
  const seriesNote = await laptop.back.invoke('create_note', { data: { ownerType: 'series', ownerId: ids.seriesId, title: 'Cycle', content: 'Le cycle : début.', tags: [] } });
  const hero = await laptop.back.invoke('add_series_character', { data: { seriesId: ids.seriesId, character: { ...characterForm('Ilse'), category: 'principal', physical: [], psychological: [] } } });
  await laptop.online();
  assert.equal(await laptop.engine.books.upload(ids.bookId), true, laptop.errors.join('; '));
  await laptop.online();
  await desktop.online();
  assert.equal(await desktop.engine.books.download(ids.bookId), true, desktop.errors.join('; '));
  await desktop.online();
  for (const m of machines) m.bookId = ids.bookId;

  // What is typed, by key: its last value and which machine holds that value (the writer's view).
  const last = new Map();
  const holds = new Map([
    [laptop, new Map()],
    [desktop, new Map()],
  ]);
  const typed = (m, key, value) => {
    last.set(key, value);
    holds.get(m).set(key, value);
  };
  // A machine that exchanged everything holds every last value.
  const exchangedAll = (m) => {
    for (const [k, v] of last) holds.get(m).set(k, v);
  };
  const current = (m, key) => !last.has(key) || holds.get(m).get(key) === last.get(key);
  const texts = ids.chapterIds.flatMap((chapterId) => [2, 3].map((version) => ({ key: `text:${chapterId}:${version}`, chapterId, version })));
  const notes = [...noteIds.map((id) => ({ key: `note:${id}`, id })), { key: `note:${seriesNote}`, id: seriesNote }];
  const fields = ids.characterIds.flatMap((id) => ['name', 'nickname', 'role'].map((field) => ({ key: `character:${id}:${field}`, id, field })));
  const seriesFields = ['name', 'role'].map((field) => ({ key: `series-character:${hero}:${field}`, id: hero, field }));

  // The form a panel holds: the element as this machine reads it now (the service online, the
  // local store offline), with one field changed.
  const characterFormOf = async (m, id) => {
    const list = m.offline ? await m.back.invoke('get_character_list', { data: { bookId: ids.bookId } }) : await m.client.request('GET character/list', { bookid: ids.bookId });
    const c = list.characters.find((x) => x.id === id);
    return { ...characterForm(c.name), id, lastName: c.lastName ?? '', nickname: c.nickname ?? '', role: c.role ?? '', category: c.category ?? '', physical: [], psychological: [] };
  };
  const seriesFormOf = async (m, id) => {
    const list = m.offline
      ? await m.back.invoke('get_series_character_list', { data: { seriesId: ids.seriesId } })
      : await m.client.request('GET series/character/list', { seriesid: ids.seriesId });
    const c = list.find((x) => x.id === id);
    return { ...characterForm(c.name), id, nickname: c.nickname ?? '', role: c.role ?? '', category: c.category || 'principal', physical: [], psychological: [] };
  };

  let edits = 0;
  const edit = async (m, day, n) => {
    // Offline, only what this machine holds in its newest version: the writer never types on a
    // text whose newer version is on the other machine.
    const mine = (list) => (m.offline ? list.filter((x) => current(m, x.key)) : list);
    const kind = pick(['text', 'text', 'text', 'note', 'field', 'series']);
    const stamp = `${names.get(m)}d${day}e${n}`;
    if (kind === 'text') {
      const x = pick(mine(texts));
      if (!x) return;
      // Each word is the stamp, a mark and a number: no text holds another one's stamp.
      assert.equal(await m.saveText(x.chapterId, x.version, 20 + Math.floor(rnd() * 40), `${stamp}w`), true);
      typed(m, x.key, `${stamp}w`);
    } else if (kind === 'note') {
      const x = pick(mine(notes));
      if (!x) return;
      const content = `Note ${stamp}.`;
      const title = x.id === seriesNote ? 'Cycle' : ['Carte', 'Chronologie', 'Idées'][noteIds.indexOf(x.id)];
      assert.equal(await m.edit(m.notes.update(x.id, { title, content, tags: [] }), ids.bookId), true);
      typed(m, x.key, content);
    } else if (kind === 'field') {
      const x = pick(mine(fields));
      if (!x) return;
      const form = await characterFormOf(m, x.id);
      form[x.field] = `${x.field}-${stamp}`;
      assert.equal(await m.edit(m.characters.update(form), ids.bookId), true);
      typed(m, x.key, form[x.field]);
    } else {
      const x = pick(mine(seriesFields));
      if (!x) return;
      const form = await seriesFormOf(m, x.id);
      form[x.field] = `${x.field}-${stamp}`;
      assert.equal(await m.edit(m.seriesCharacters(ids.seriesId).update(form), ids.seriesId, 'series'), true);
      typed(m, x.key, form[x.field]);
    }
    edits++;
  };

  let pendingOffline = null;
  for (let day = 1; day <= 30; day++) {
    const m = pick(machines);
    // The other machine's offline work reaches the service before this one is used.
    if (pendingOffline && pendingOffline !== m) {
      await pendingOffline.online();
      exchangedAll(pendingOffline);
      pendingOffline = null;
    }
    const session = pick(['online', 'online', 'offline', 'online-then-offline']);
    if (session === 'offline') m.goOffline();
    else {
      // Online, the machine takes everything the service holds.
      await m.online();
      exchangedAll(m);
      pendingOffline = null;
    }
    const count = 6 + Math.floor(rnd() * 5);
    for (let n = 0; n < count; n++) {
      if (session === 'online-then-offline' && n === Math.floor(count / 2)) m.goOffline();
      await edit(m, day, n);
    }
    if (m.offline) pendingOffline = m;
  }
  for (const m of [...machines, ...machines]) await m.online();

  // Every text and field the last typed, on both machines and the service.
  const wholes = await Promise.all([
    laptop.back.invoke('upload_book_to_server', { bookId: ids.bookId }),
    desktop.back.invoke('upload_book_to_server', { bookId: ids.bookId }),
    laptop.client.request('GET book/sync/download', { bookId: ids.bookId }),
  ]);
  const serieses = await Promise.all([
    laptop.back.invoke('upload_series_to_server', { seriesId: ids.seriesId }),
    desktop.back.invoke('upload_series_to_server', { seriesId: ids.seriesId }),
    laptop.client.request('GET series/sync/download', { seriesId: ids.seriesId }),
  ]);
  const wrong = [];
  const wrongFields = [];
  for (const [i, whole] of wholes.entries()) {
    const where = ['laptop', 'desktop', 'service'][i];
    const series = serieses[i];
    const copies = [...whole.chapters.filter((c) => copyTitle.test(c.title)).map((c) => c.title), ...[...whole.notes, ...series.notes].filter((n) => copyTitle.test(n.title)).map((n) => n.title)];
    if (copies.length) wrong.push(`${where}: conflict copies ${copies.join(', ')}`);
    for (const [key, value] of last) {
      const [kind, id, a] = key.split(':');
      let now;
      if (kind === 'text') now = whole.chapterContents.filter((c) => c.chapter_id === id && c.version === Number(a)).map((c) => JSON.stringify(c.content)).join();
      else if (kind === 'note') now = [...whole.notes, ...series.notes].filter((n) => n.note_id === id).map((n) => n.content).join();
      else if (kind === 'character') {
        const c = whole.characters.find((x) => x.character_id === id);
        now = { name: c?.first_name, nickname: c?.nickname, role: c?.role }[a];
      } else {
        const c = series.seriesCharacters.find((x) => x.characterId === id);
        now = { name: c?.firstName, role: c?.role }[a];
      }
      if (!String(now ?? '').includes(value)) (kind === 'text' || kind === 'note' ? wrong : wrongFields).push(`${where}: ${key} is ${String(now).slice(0, 60)}, last typed ${value}`);
    }
  }
  assert.ok(edits >= 200, `the month typed ${edits} edits`);
  assert.deepEqual(wrong, [], 'every text is the last one typed, with no conflict copy');
  const told = (m, fields) => m.conflicts.filter((c) => (c.kind === 'field') === fields);
  assert.deepEqual([told(laptop, false), told(desktop, false)], [[], []], 'no conflict message');
  assert.deepEqual([laptop.errors, desktop.errors, laptop.failed, desktop.failed], [[], [], [], []]);
  assert.deepEqual(wrongFields, [], 'every field of a character is the last one typed');
  assert.deepEqual([told(laptop, true), told(desktop, true)], [[], []], 'no field message');
});
