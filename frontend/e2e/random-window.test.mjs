// Seeded random schedules of the real window beside a second machine (the front end's engine on a
// back end of its own, through the window's own data paths) on one writing service, the window
// behind the fault proxy: typing, saves, chapter and version switches, the offline switch, cuts
// and stalls of the network, the window killed with SIGKILL and started again, the other
// machine's online saves and deletions of the open chapter and book, refreshes on both sides.
// At the end: every sentence the window said was saved, or brought back after a kill, and every
// sentence the other machine saved, is on every machine (a text or a copy); no copy of a chapter
// only one machine typed in; every copy told once; the window's store, the other machine's and
// the service hold the same chapters and texts; a further pass moves nothing. The seed is
// printed at the start and in a failure: `E2E_SEED=N` plays the schedule again (randomSchedule.mjs).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { FaultProxy } from './faultproxy.mjs';
import { KEY, press } from './keys.mjs';
import { dataPaths, loadEngine, machineEngine, machineSetup, openMachine, serviceClient, startBackEnd, writeBook } from './machine.mjs';
import { drawSchedule, seedsToRun } from './randomSchedule.mjs';
import { programIn, Service, servicePort, signedInAuthor } from './support.mjs';

const { ipc, skip } = await machineSetup();
const seeds = seedsToRun();
const kSteps = Number(process.env.E2E_RANDOM_STEPS ?? 24);
const behind = servicePort + 1;
const base = `http://localhost:${behind}/`;
const js = (v) => JSON.stringify(v);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const copyTitle = /\((copie en conflit|conflicting copy), /;
// The window's messages that tell of a copy kept (a chapter, a note, a book of its own).
const kToldCopy = /copie en conflit|livre à part|est gardé dans «|gardé sur cet ordinateur, dans le livre/;

const author = { email: 'au.hasard@example.fr', username: 'auhasard', password: 'Au-hasard-2026' };
const service = new Service({ port: behind });
const proxy = new FaultProxy(behind);
let app = null;
let other = null;

// One window and one other machine for every seed; each seed writes a book of its own, and only
// that book (and the copies made of it) is judged.
before(async () => {
  if (skip) return;
  await service.start();
  await proxy.start();
  app = await signedInAuthor(service, author);
  await app.waitIn('return window.__pennoxSync ? true : null', 'the synchronisation driver');
  const back = startBackEnd({ ipc });
  const { client } = await openMachine(back, base, author);
  const conflicts = [];
  const { engine } = await machineEngine(back, client, { conflicts });
  other = { back, client, engine, conflicts, paths: await dataPaths(back, client) };
});
after(async () => {
  await other?.back.close();
  await app?.end();
  await proxy.stop();
  await service.remove();
});

// Every alert the window draws, read from the page as it appears (an alert fades after a while).
const kWatchAlerts = `
  if (!window.__told) {
    window.__told = [];
    const seen = new WeakMap();
    const note = () => {
      for (const a of document.querySelectorAll('[data-alert]')) {
        const lines = (a.innerText || '').split('\\n').map((l) => l.trim()).filter(Boolean);
        const had = seen.get(a) ?? new Set();
        for (const l of lines) if (!had.has(l)) { had.add(l); window.__told.push(a.dataset.alert + ': ' + l); }
        seen.set(a, had);
      }
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
    note();
  }
  return true;`;

/** A stored text as its words, one line a block (the sides order a document's keys differently). */
function plainOf(content) {
  let doc = content;
  for (let i = 0; i < 3 && typeof doc === 'string'; i++) {
    try {
      doc = JSON.parse(doc);
    } catch {
      return doc;
    }
  }
  if (doc && typeof doc === 'object' && 'text' in doc && !('type' in doc)) return plainOf(doc.text);
  const words = (n) => (typeof n?.text === 'string' ? n.text : (n?.content ?? []).map(words).join(''));
  return (doc?.content ?? []).map(words).join('\n');
}

for (const seed of seeds) {
  test(`seed ${seed}: the window beside another machine, at random`, { skip, timeout: 15 * 60000 }, async () => {
    console.log(`# random window: seed ${seed} (E2E_SEED=${seed} plays it again)`);
    const told = [];
    const log = [];
    const { back, client, engine, paths } = other;
    const bConflicts = other.conflicts;
    bConflicts.splice(0);
    const ops = await loadEngine();
    const mark = `Hasard [${seed}]`;
    try {
      proxy.clear();
      proxy.release();

      const invokeA = async (cmd, args = {}) => {
        const answer = await app.invoke(cmd, args);
        if ('err' in answer) throw new Error(`${cmd}: ${answer.err}`);
        return answer.ok;
      };
      const drain = async () => {
        const lines = await app.inPage('const t = window.__told ?? []; window.__told = []; return t;').catch(() => []);
        told.push(...lines);
        return lines;
      };
      const watch = () => app.inPage(kWatchAlerts);
      const settledA = () =>
        app.waitIn(
          `const s = window.__pennoxSync; if (!s || s.busy()) return null;
           const { books } = s.lists(); return books.toSyncToServer.length + books.toSyncFromServer.length === 0 ? true : null;`,
          'the window’s driver to settle',
          45000,
        );
      const refreshA = async () => {
        await app.inPageAsync('window.__pennoxSync.refresh().then(() => done(true), () => done(false));');
        await settledA();
      };
      const refreshB = async () => {
        await engine.refreshAll();
        await engine.syncAll();
      };

      // The book, written in the window, sent, and taken by the other machine.
      if (await app.inPage('return window.__pennoxSync.offline()')) await app.click('#offline-toggle');
      await app.waitIn('return window.__pennoxSync.offline() === false ? true : null', 'the window online');
      const ids = await writeBook(invokeA, { title: mark, chapters: 3, wordsPerChapter: 12, series: false });
      assert.equal(await app.inPage(`return window.__pennoxSync.books.upload(${js(ids.bookId)})`), true);
      await refreshA();
      await refreshB();
      assert.equal(await engine.books.download(ids.bookId), true);
      await refreshB();
      const bookId = ids.bookId;
      let bookGone = false;
      const chapters = ids.chapterIds.map((id, i) => ({ id, title: `Chapitre ${i + 1}`, gone: false }));
      const typedIn = new Map(chapters.map((c) => [c.title, new Set()]));
      const deletedByOther = new Set();

      // What must be everywhere at the end, and what the window typed that no one said was kept.
      const mustStay = new Map(); // sentence → where it was typed
      const unsaid = []; // { sentence, chapterId, version }
      let n = 0;
      let open = null; // { chapterId, version }
      let offline = false;

      const editorText = () => app.inPage(`return document.querySelector('#chapter-editor')?.editor?.getText() ?? null`);
      const shownVersion = () => app.inPage(`return Number(document.getElementById('version-selector')?.value ?? 0) || null`);
      const openChapter = async (chapterId) => {
        await drain();
        await app.openChapter(bookId, chapterId);
        await watch();
        await app.waitIn('const s = window.__pennoxSync; return s && s.refreshes() > 0 && !s.busy() ? true : null', 'the first refresh', 45000).catch(() => {});
        // The page loaded anew starts online: the switch as it now stands.
        offline = await app.inPage('return window.__pennoxSync.offline()');
        const where = await app.inPage('return location.pathname');
        open = where.includes(chapterId) ? { chapterId, version: await shownVersion() } : null;
      };
      /** After a save or a leave: the window's next success or error, if it comes. */
      const answerOfSave = async () => {
        for (const end = Date.now() + 20000; Date.now() < end; await sleep(100)) {
          const lines = await drain();
          if (lines.some((l) => l.startsWith('success'))) return 'saved';
          if (lines.some((l) => l.startsWith('error'))) return 'failed';
        }
        return 'none';
      };
      /** The sentences typed in the open version that its editor holds now count as said saved. */
      const markSaved = (text, where) => {
        for (let i = unsaid.length - 1; i >= 0; i--) {
          const u = unsaid[i];
          if (u.chapterId === where.chapterId && u.version === where.version && text.includes(u.sentence)) {
            mustStay.set(u.sentence, `window, ${u.chapterId}:${u.version}`);
            unsaid.splice(i, 1);
          }
        }
      };
      // A sentence the other machine held when it deleted its chapter (or book) goes with it.
      const seenGone = new Set();
      const sentencesHeldByOther = async () => {
        const whole = await back.invoke('upload_book_to_server', { bookId }).catch(() => null);
        const out = [];
        for (const c of whole?.chapterContents ?? []) {
          const text = plainOf(c.content);
          for (const m of text.matchAll(/p[ab]\d+x\d+q/g)) out.push({ chapterId: c.chapter_id, text: m[0] });
        }
        return out;
      };
      /** Typing this computer's store holds as a draft is the writer's too: it must reach every machine. */
      const noteDrafts = async () => {
        const slots = new Map(unsaid.map((u) => [`${u.chapterId}:${u.version}`, u]));
        for (const u of slots.values()) {
          const draft = await app.invoke('get_chapter_draft', { data: { chapterId: u.chapterId, version: u.version } });
          const text = JSON.stringify(draft?.ok ?? '');
          for (let k = unsaid.length - 1; k >= 0; k--)
            if (unsaid[k].chapterId === u.chapterId && unsaid[k].version === u.version && text.includes(unsaid[k].sentence)) {
              mustStay.set(unsaid[k].sentence, `window, a draft of ${u.chapterId}:${u.version}`);
              unsaid.splice(k, 1);
            }
        }
      };
      // Every copy any side held at some point, by id: one may go later with its book, deleted by a
      // machine that held it, and was told all the same.
      const copiesEver = new Map();
      const noteCopies = async () => {
        const summaries = [
          ...(await app.invoke('get_synced_books').then((a) => a.ok ?? [], () => [])),
          ...(await back.invoke('get_synced_books').catch(() => [])),
        ];
        for (const b of summaries) {
          if (!String(b.title ?? '').includes(mark)) continue;
          // A book of its own is one copy, told as one, whatever copies it holds.
          if (copyTitle.test(b.title)) copiesEver.set(b.id, `book ${b.title}`);
          else for (const c of b.chapters ?? []) if (copyTitle.test(c.name)) copiesEver.set(c.id, `chapter ${c.name}`);
        }
        // A copy the service kept may go with its book before either machine took it.
        const held = bookGone ? null : await client.request('GET book/sync/download', { bookId }).catch(() => null);
        for (const c of held?.chapters ?? []) if (copyTitle.test(c.title ?? '')) copiesEver.set(c.chapter_id, `chapter ${c.title}`);
      };
      const titleOf = (chapterId) => chapters.find((c) => c.id === chapterId)?.title;
      const live = () => chapters.filter((c) => !c.gone);

      await openChapter(chapters[0].id);
      const steps = drawSchedule(seed, kSteps);
      for (const [i, step] of steps.entries()) {
        log.push(`${i} ${step.kind} ${step.pick.toFixed(3)}`);
        await noteDrafts();
        // The window may have left the chapter (deleted elsewhere).
        if (open && !(await app.inPage('return location.pathname')).includes(open.chapterId)) open = null;
        if (!open && !bookGone && live().length && ['type', 'save', 'switchChapter', 'switchVersion'].includes(step.kind))
          await openChapter(live()[Math.floor(step.pick * live().length)].id);
        switch (step.kind) {
          case 'type': {
            if (!open) break;
            const sentence = `pa${seed}x${++n}q`;
            await app.typeAtEnd(` Phrase ${sentence}.`);
            unsaid.push({ sentence, ...open });
            typedIn.get(titleOf(open.chapterId))?.add('window');
            break;
          }
          case 'save': {
            if (!open) break;
            const text = await editorText();
            await press(app.session, `${KEY.CTRL}+s`);
            if ((await answerOfSave()) === 'saved' && text) markSaved(text, open);
            break;
          }
          case 'switchChapter':
          case 'switchVersion': {
            if (!open) break;
            const text = await editorText();
            const was = open;
            if (step.kind === 'switchChapter') {
              // A book deleted elsewhere lists no chapter once the window has heard of it.
              const to = bookGone ? [] : live().filter((c) => c.id !== open.chapterId);
              if (!to.length) break;
              const target = to[Math.floor(step.pick * to.length)];
              await app.click(`[data-testid="chapter-item"][data-chapter-id="${target.id}"] button`);
              await app.waitIn(`return location.pathname.includes(${js(target.id)}) && document.querySelector('#chapter-editor')?.editor ? true : null`, 'the other chapter', 20000).catch(() => {});
            } else {
              const versions = await app.inPage(`return [...document.querySelectorAll('#version-selector option')].map((o) => Number(o.value)).filter((v) => v !== ${open.version})`);
              if (!versions?.length) break;
              await app.fill('#version-selector', String(versions[Math.floor(step.pick * versions.length)]));
            }
            if ((await answerOfSave()) === 'saved' && text) markSaved(text, was);
            const where = await app.inPage('return location.pathname');
            const at = live().find((c) => where.includes(c.id));
            open = at ? { chapterId: at.id, version: await shownVersion() } : null;
            break;
          }
          case 'offline': {
            await app.click('#offline-toggle');
            offline = !offline;
            await app.waitIn(`return window.__pennoxSync.offline() === ${offline} ? true : null`, 'the offline switch');
            break;
          }
          case 'cut': {
            // The network gone for a while: requests are read and never answered, then the
            // connections found dead.
            proxy.when(() => true, { vanish: true });
            await sleep(1000 + Math.floor(step.pick * 3000));
            proxy.clear();
            proxy.release();
            break;
          }
          case 'stall': {
            proxy.when(() => true, { latencyMs: 500 + Math.floor(step.pick * 2500) }, { times: 6 });
            break;
          }
          case 'kill': {
            await drain();
            await noteDrafts();
            const pid = programIn();
            if (!pid) break;
            process.kill(pid, 'SIGKILL');
            proxy.clear();
            proxy.release();
            await app.restart();
            await app.mainSignedIn(author.username).catch(async () => {
              await app.signIn(author.email, author.password);
              await app.mainSignedIn(author.username);
            });
            await watch();
            offline = await app.waitIn('return window.__pennoxSync ? window.__pennoxSync.offline() : null', 'the driver after the start').catch(() => false);
            const was = open;
            open = null;
            if (was && !bookGone && live().some((c) => c.id === was.chapterId)) {
              await openChapter(was.chapterId);
              // What the editor brings back of the killed window's typing counts as kept.
              if (open) {
                const text = (await editorText()) ?? '';
                for (let k = unsaid.length - 1; k >= 0; k--)
                  if (unsaid[k].chapterId === was.chapterId && text.includes(unsaid[k].sentence)) {
                    mustStay.set(unsaid[k].sentence, `window, brought back in ${was.chapterId}`);
                    unsaid.splice(k, 1);
                  }
              }
            }
            break;
          }
          case 'otherSave': {
            if (bookGone) break;
            const target = open && live().some((c) => c.id === open.chapterId) && step.pick < 0.7 ? open : { chapterId: live()[Math.floor(step.pick * live().length)]?.id, version: 2 };
            if (!target.chapterId) break;
            const version = target.version ?? 2;
            // Read as its editor would, then saved on what it read.
            const read = await client.request('GET chapter/content', { chapterid: target.chapterId, version }).catch(() => null);
            if (read === null) break;
            const readText = typeof read === 'string' ? read : JSON.stringify(read ?? '');
            const doc = readText ? JSON.parse(readText) : { type: 'doc', content: [] };
            const sentence = `pb${seed}x${++n}q`;
            doc.content = [...(doc.content ?? []), { type: 'paragraph', content: [{ type: 'text', text: `Phrase ${sentence}.` }] }];
            const keptHere = engine.getLists().books.localSynced.some((x) => x.id === bookId);
            const saved = await paths
              .edit(ops.chapterSaveOp({ chapterId: target.chapterId, version, content: doc, totalWordCount: 3, currentTime: 1, read: readText }, { invoke: back.invoke, send: (k, input) => client.request(k, input), tell: (c) => bConflicts.push(...c) }), { side: 'books', id: bookId, keptHere })
              .catch(() => false);
            await paths.settled();
            if (saved) {
              mustStay.set(sentence, `other machine, ${target.chapterId}:${version}`);
              typedIn.get(titleOf(target.chapterId))?.add('other');
            }
            break;
          }
          case 'otherDeleteChapter': {
            if (bookGone || live().length < 2) break;
            const target = step.pick < 0.6 && open ? chapters.find((c) => c.id === open.chapterId) : live()[Math.floor(step.pick * live().length)];
            if (!target || target.gone) break;
            const keptHere = engine.getLists().books.localSynced.some((x) => x.id === bookId);
            const heldByOther = await sentencesHeldByOther();
            const gone = await paths
              .edit(ops.chapterRemoveOp(target.id, bookId, Math.floor(Date.now() / 1000), { api: (k, input) => client.request(k, input), invoke: back.invoke, tell: (c) => bConflicts.push(...c) }), { side: 'books', id: bookId, keptHere })
              .catch(() => false);
            await paths.settled();
            if (gone) {
              target.gone = true;
              deletedByOther.add(target.title);
              for (const sentence of heldByOther) if (sentence.chapterId === target.id) seenGone.add(sentence.text);
              // Its own texts it held when it typed them, wherever they went since (a copy).
              for (const [sentence, where] of mustStay) if (where.startsWith(`other machine, ${target.id}:`)) seenGone.add(sentence);
            }
            break;
          }
          case 'otherDeleteBook': {
            if (bookGone) break;
            for (const sentence of await sentencesHeldByOther()) seenGone.add(sentence.text);
            for (const [sentence, where] of mustStay) if (where.startsWith('other machine')) seenGone.add(sentence);
            const deletedAt = Math.floor(Date.now() / 1000);
            const seenTexts = await ops.seenTextsOf(back.invoke, { bookId }, []);
            await client.request('DELETE book/delete', seenTexts ? { id: bookId, seenTexts } : { id: bookId }).then(
              (answer) => bConflicts.push(...((answer?.keptCopies ?? []).map((c) => ({ kind: c.kind, name: c.name, deleted: true })))),
            );
            await back.invoke('delete_book', { data: { id: bookId, deletedAt } });
            bookGone = true;
            for (const c of chapters) deletedByOther.add(c.title);
            break;
          }
          case 'refreshWindow':
            if (!offline) await refreshA().catch(() => {});
            break;
          case 'refreshOther':
            await refreshB();
            break;
        }
        await drain();
        await noteCopies();
      }

      // The network whole again, the window online, and both sides refreshed until settled.
      proxy.clear();
      proxy.release();
      if (open) {
        const text = await editorText();
        await press(app.session, `${KEY.CTRL}+s`);
        if ((await answerOfSave()) === 'saved' && text) markSaved(text, open);
      }
      if (offline) {
        await app.click('#offline-toggle');
        await app.waitIn('return window.__pennoxSync.offline() === false ? true : null', 'the window online');
      }
      for (let round = 0; round < 3; round++) {
        await refreshA();
        await refreshB();
      }
      await drain();

      // What each side holds: every book, its chapters and texts.
      const bookIdsA = (await invokeA('get_synced_books')).map((x) => x.id);
      const bookIdsB = (await back.invoke('get_synced_books')).map((x) => x.id);
      const svc = serviceClient(base, await invokeA('get_token'));
      const bookIdsS = (await svc.request('GET books', {})).map((x) => x.bookId);
      const whole = async (side) => {
        const ids_ = side === 'window' ? bookIdsA : side === 'other' ? bookIdsB : bookIdsS;
        const out = [];
        for (const id of ids_) {
          const b = side === 'window' ? await invokeA('upload_book_to_server', { bookId: id }) : side === 'other' ? await back.invoke('upload_book_to_server', { bookId: id }) : await svc.request('GET book/sync/download', { bookId: id });
          const title = b.zorvBooks?.[0]?.title ?? '';
          const chaptersOf = (b.chapters ?? []).map((c) => `${c.chapter_id} ${c.title}`).sort();
          const texts = (b.chapterContents ?? [])
            .map((c) => `${c.chapter_id}:${c.version} ${plainOf(c.content)}`)
            .sort();
          // This seed's book and the books of its own made of it.
          if (title.includes(mark)) out.push({ id, title, chapters: chaptersOf, texts });
        }
        return out.sort((x, y) => x.id.localeCompare(y.id));
      };
      // What each machine's writer sees: the books its store keeps, and those kept only on the
      // service (a book of its own the service made of a deletion), read from there online.
      const seen = async () => {
        const service = await whole('service');
        const withService = (own) => [...own, ...service.filter((b) => !own.some((x) => x.id === b.id))].sort((x, y) => x.id.localeCompare(y.id));
        return { window: withService(await whole('window')), other: withService(await whole('other')), service };
      };
      const sides = await seen();
      const problems = [];
      const all = (side) => JSON.stringify(sides[side]);
      for (const [sentence, where] of mustStay)
        if (!seenGone.has(sentence))
          for (const side of Object.keys(sides)) if (!all(side).includes(sentence)) problems.push(`${sentence} (${where}) is not on ${side}`);
      const textsOnly = (side) => js(sides[side].map((b) => ({ id: b.id, title: b.title, chapters: b.chapters, texts: b.texts.map((t) => t.replace(/"(time_on_it|words_count)":\d+,?/g, '')) })));
      // Where two sides differ: the lines (a book's title, a chapter, a text) one holds and the other lacks.
      const lines = (side) => new Set(JSON.parse(textsOnly(side)).flatMap((b) => [`book ${b.id} ${b.title}`, ...b.chapters.map((c) => `chapter ${c}`), ...b.texts.map((t) => `text ${t.slice(0, 160)}`)]));
      for (const side of ['window', 'other']) {
        if (textsOnly(side) === textsOnly('service')) continue;
        const here = lines(side);
        const there = lines('service');
        problems.push(`${side} and the service differ: only on ${side}: ${[...here].filter((l) => !there.has(l)).join(' ; ')}; only on the service: ${[...there].filter((l) => !here.has(l)).join(' ; ')}`);
      }
      // Copies: none of a chapter only one machine typed in (and no machine deleted); each told once.
      const copies = [];
      const counted = new Set();
      for (const b of [...sides.window, ...sides.other]) {
        if (counted.has(b.id)) continue;
        counted.add(b.id);
        if (copyTitle.test(b.title)) copies.push(`book ${b.title}`);
        for (const c of b.chapters) {
          const title = c.slice(c.indexOf(' ') + 1);
          if (!copyTitle.test(title) || counted.has(c)) continue;
          counted.add(c);
          copies.push(`chapter ${title}`);
          const original = title.replace(/ \((copie en conflit|conflicting copy), .*$/, '');
          const by = typedIn.get(original) ?? new Set();
          if (by.size < 2 && !deletedByOther.has(original)) problems.push(`a copy of ${original}, which only ${[...by].join(' and ') || 'no machine'} typed in`);
        }
      }
      await noteCopies();
      for (const b of [...sides.window, ...sides.other, ...sides.service]) {
        if (copyTitle.test(b.title)) copiesEver.set(b.id, `book ${b.title}`);
        else for (const c of b.chapters) if (copyTitle.test(c)) copiesEver.set(c.slice(0, c.indexOf(' ')), `chapter ${c.slice(c.indexOf(' ') + 1)}`);
      }
      copies.splice(0, copies.length, ...copiesEver.values());
      const toldCopies = told.filter((l) => kToldCopy.test(l)).length + bConflicts.filter((c) => c.kind !== 'field').length;
      // E2E_DEBUG_COPIES=1: what each side holds, when the copies and what was told of them differ.
      if (toldCopies !== copies.length && process.env.E2E_DEBUG_COPIES) console.log('# sides', JSON.stringify(sides, null, 1));
      if (toldCopies !== copies.length) problems.push(`${copies.length} copies (${copies.join('; ')}), ${toldCopies} told (${told.filter((l) => kToldCopy.test(l)).join(' | ')}; other machine: ${js(bConflicts)})`);
      // A further pass moves nothing.
      await refreshA();
      await refreshB();
      const again = await seen();
      if (js(again) !== js(sides)) problems.push('a further pass moved something');
      assert.deepEqual(problems, [], `seed ${seed} (E2E_SEED=${seed}): ${problems.length} problems\nsteps: ${log.join(', ')}`);
    } catch (e) {
      e.message = `${e.message.startsWith(`seed ${seed}`) ? "" : `seed ${seed} (E2E_SEED=${seed}): `}${e.message}\nsteps: ${log.join(', ')}\ntold: ${told.join(' | ')}`;
      throw e;
    } finally {
      proxy.clear();
      proxy.release();
    }
  });
}
