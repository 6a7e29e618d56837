// The chapter editor in the real window: typing with French typography and marks, saving to the
// local store, a restart, the companion view, the corrector of the writing service, the stored
// document read back and exported, and the figures of a 40,000-word chapter.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { fetchBounded, runBounded } from './bounded.mjs';
import { buildPlainPage, hidePlainPage, listenKeyTimes, removePlainPage, showPlainPage } from './plainPage.mjs';

// The shared helpers of the browser tests; without them (an older tree) this file skips.
const support = await import('./support.mjs').catch(() => null);
const { blockTexts, E2E_OUT, fortyThousandWords, Service, serviceSkipReason, signedInAuthor } = support ?? {};

const here = dirname(fileURLToPath(import.meta.url));
const fixture = JSON.parse(readFileSync(join(here, '..', 'src', 'editor', 'testing', 'chapter-document.json'), 'utf8'));
const skip = support ? await serviceSkipReason() : 'the browser-test helpers (e2e/support.mjs) are missing';
const author = { email: 'plume@example.org', username: 'Plume', password: 'Encre-de-Chine-42' };
const NBSP = '\u00A0';
const CTRL = '\uE009';

let service;
let app;
let bookId;
let chapterId;
let scratch;

// WebDriver's "element send keys": real key events, one call per string.
async function sendKeys(css, text) {
  const s = app.session;
  const element = await s.find(css);
  const r = await fetchBounded(`${s.base}/session/${s.id}/element/${element}/value`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ text }),
    signal: AbortSignal.timeout(30000),
  });
  if (!r.ok) throw new Error(`send keys: ${await r.text()}`);
}

async function ok(cmd, args) {
  const answer = await app.invoke(cmd, args);
  assert.ok(!('err' in answer), `${cmd}: ${answer.err}`);
  return answer.ok;
}

const storedDoc = (version, id = chapterId, book = bookId) => app.storedChapter(id, book, version);

// The first-login PIN offer comes back with every load of the window until it is answered.
const closePinOffer = () =>
  app.session
    .waitFor(() => app.inPage(`const d = document.getElementById('pin-setup-dialog'); if (!d) return null;
      (d.querySelector('#pin-setup-later') ?? d.querySelector('.justify-end button')).click(); return true;`), 'the PIN offer', 4000)
    .catch(() => false);

const openChapter = async (id = chapterId) => {
  await app.navigate(`/book/${bookId}/chapter/${id}`);
  await app.waitFor('#chapter-editor', 'the chapter editor', 30000);
  await closePinOffer();
};

before(async () => {
  if (skip) return;
  scratch = mkdtempSync(join(tmpdir(), 'pennox-editor-'));
  service = new Service();
  await service.start();
  app = await signedInAuthor(service, author);
  // A book kept only on this machine: its chapters go to the local store.
  bookId = await ok('create_book', { data: { title: 'Les Veilleurs' } });
  chapterId = await ok('add_chapter', { data: { bookId, title: 'Chapitre 1', chapterOrder: 1 } });
  await openChapter();
});

after(async () => {
  await app?.end();
  await service?.remove();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

test('typing French quotes, bold and italic saves non-breaking spaces and marks', { skip }, async () => {
  // This engine draws no first-line indent: the notice says so once, until dismissed.
  await app.waitFor('#indent-notice', 'the indent notice');
  await app.shot('editor-indent-notice');
  await app.click('#indent-notice-ok');
  await app.waitGone('#indent-notice');
  await app.inPage(`document.querySelector('#chapter-editor').focus(); return true;`);
  await sendKeys('#chapter-editor', '« Bonjour », dit-elle. ');
  // Modifiers are released at the end of each call: one chord per call.
  for (const keys of [`${CTRL}b`, 'gras', `${CTRL}b`, ' et ', `${CTRL}i`, 'penché', `${CTRL}i`, '.', `${CTRL}s`]) await sendKeys('#chapter-editor', keys);
  assert.equal((await app.alertText('success')).trim(), 'Enregistré avec succès');
  const doc = await storedDoc(2);
  const texts = doc.content[0].content;
  assert.equal(texts.map((n) => n.text).join(''), `«${NBSP}Bonjour${NBSP}», dit-elle. gras et penché.`);
  assert.deepEqual(texts.find((n) => n.text === 'gras').marks, [{ type: 'bold' }]);
  assert.deepEqual(texts.find((n) => n.text === 'penché').marks, [{ type: 'italic' }]);
  await app.dismissAlerts();
  await app.shot('editor-dark');
  await app.useTheme('light');
  await app.shot('editor-light');
  await app.useTheme('dark');
  // The sepia page, from the display preferences, kept across the restart below.
  await app.click('#tb-preferences');
  await app.click('#pref-theme-sepia');
  await app.waitFor('#chapter-screen[data-page-theme="sépia"]', 'the sepia page');
  await app.shot('editor-preferences');
  await app.click('#tb-preferences');
});

test('after a restart the chapter is there', { skip }, async () => {
  await app.restart();
  await app.mainSignedIn(author.username).catch(async () => {
    await app.signIn(author.email, author.password);
    await app.mainSignedIn(author.username);
  });
  await openChapter();
  const text = await app.waitIn(`const t = document.querySelector('#chapter-editor')?.innerText ?? ''; return t.includes('Bonjour') ? t : null;`, 'the saved text');
  assert.match(text, new RegExp(`«${NBSP}Bonjour${NBSP}»`));
  assert.ok(await app.inPage(`return document.querySelector('#chapter-screen[data-page-theme="sépia"]') !== null`), 'the page theme was kept');
  await app.click('#tb-preferences');
  await app.click('#pref-reset');
  await app.click('#tb-preferences');
});

test('switching to the refine version shows the draft beside the page', { skip }, async () => {
  await app.fill('#version-selector', '3');
  await app.waitFor('#chapter-screen[data-version="3"]', 'the refine version');
  await app.click('#tb-companion');
  const words = await app.waitIn(`return document.querySelector('#companion-words')?.innerText ?? null`, 'the companion');
  assert.match(words, /^\d+ mots?$/);
  const shown = await app.waitIn(`const t = document.querySelector('#companion-page')?.innerText ?? ''; return t.trim() ? t : null;`, 'the draft in the companion view');
  assert.match(shown, /Bonjour/);
  await app.shot('editor-companion');
});

test('the corrector marks a misspelt word; its entry selects it and a correction clears the mark', { skip }, async () => {
  await app.click('#tb-corrector');
  await app.inPage(`
    const ed = document.querySelector('#chapter-editor').editor;
    ed.chain().focus('end').insertContent(' La maisson est grande.').run();
    return true;`);
  await app.waitFor('.correction-underline.correction-O', 'a spelling mark', 30000);
  assert.equal(await app.text('.correction-underline.correction-O'), 'maisson');
  await app.shot('editor-corrector');
  await app.click('.corrector-entry[data-code="O"]');
  const selected = await app.inPage(`const ed = document.querySelector('#chapter-editor').editor;
    const { from, to } = ed.state.selection; return ed.state.doc.textBetween(from, to);`);
  assert.equal(selected, 'maisson');
  await sendKeys('#chapter-editor', 'maison');
  await app.waitGone('.correction-underline.correction-O', 'the mark to go', 30000);
});

test('the stored document: saved through the editor, read back, exported, loaded back unchanged', { skip }, async () => {
  // Version 4 of the same chapter holds the fixture, saved by the editor's own save.
  await app.fill('#version-selector', '4');
  await app.waitFor('#chapter-screen[data-version="4"]', 'the review version');
  // The version is put into the editor after the screen shows its number: a frame later it is in.
  await app.inPageAsync(`requestAnimationFrame(() => setTimeout(() => done(true), 50));`);
  await app.inPage(`document.querySelector('#chapter-editor').editor.commands.setContent(arguments[0]); return true;`, [fixture]);
  await app.dismissAlerts();
  await app.click('#tb-save');
  assert.equal((await app.alertText('success')).trim(), 'Enregistré avec succès');
  const stored = await storedDoc(4);
  assert.deepEqual(stored, fixture);

  const texts = ['Chapitre premier', `«${NBSP}Bonjour${NBSP}», dit-elle.`, 'gras', 'italique', 'souligné', 'Une citation.', 'trois', 'ligne 2', 'Fin.', 'personne ne savait encore'];
  const selections = [{ chapterId, version: 4 }];
  for (const format of ['docx', 'pdf', 'epub']) {
    const bytes = await ok('export_book', { data: { bookId, format, selections } });
    const file = join(scratch, `book.${format}`);
    writeFileSync(file, Buffer.from(bytes));
    const read =
      format === 'docx'
        ? runBounded('/usr/bin/python3', ['-c', 'import docx,sys; print("\\n".join(p.text for p in docx.Document(sys.argv[1]).paragraphs))', file], { encoding: 'utf8' })
        : format === 'pdf'
          ? runBounded('pdftotext', ['-enc', 'UTF-8', file, '-'], { encoding: 'utf8' })
          : runBounded('sh', ['-c', `unzip -p "${file}" '*.xhtml' | sed -e 's/<[^>]*>//g' -e 's/&#160;/\u00A0/g' -e 's/&nbsp;/\u00A0/g'`], { encoding: 'utf8' });
    assert.equal(read.status, 0, `${format}: ${read.stderr}`);
    // PDF text extraction may break lines and turn the non-breaking space into a plain one.
    const flat = format === 'pdf' ? read.stdout.replace(/\s+/g, ' ') : read.stdout.replace(/[ \t\r\n]+/g, ' ');
    for (const t of texts) {
      const want = format === 'pdf' ? t.replace(/\u00A0/g, ' ') : t;
      const have = format === 'pdf' ? flat.replace(/\u00A0/g, ' ') : flat;
      assert.ok(have.includes(want), `${format} lacks ${JSON.stringify(t)}`);
    }
  }

  // The stored text loads back into the editor as the same JSON.
  await openChapter();
  await app.waitFor('#chapter-screen[data-version="4"]', 'the review version again');
  const back = await app.inPage(`return document.querySelector('#chapter-editor').editor.getJSON();`);
  assert.deepEqual(back, fixture);
});

test('a 40,000-word chapter: key press to page, opening, saving', { skip }, async () => {
  const { paragraphs, doc: big } = fortyThousandWords();
  const median = (list) => {
    const s = [...list].sort((a, b) => a - b);
    return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
  };
  const medianSteps = (list) => Object.fromEntries(Object.keys(list[0]).map((k) => [k, +median(list.map((s) => s[k])).toFixed(1)]));
  const spread = (list, digits = 1) => {
    const round = (v) => +v.toFixed(digits);
    return { median: round(median(list)), min: round(Math.min(...list)), max: round(Math.max(...list)), runs: list.map(round) };
  };
  // The final version of the chapter holds it.
  const bigId = chapterId;
  const count = paragraphs.join('\n\n').length;
  await ok('save_chapter_content', { data: { chapterId: bigId, version: 5, content: big, totalWordCount: count } });

  // Opening: choosing the version until the page holds the text and the frame showing it is drawn
  // (the next task after that frame's rendering). Its baseline is what any page does to open the
  // stored text: the read through the bridge, the parse of the stored JSON, one <p> per paragraph,
  // the blocks from the same one on skipped while out of sight as the editor's are, to the same
  // point after the frame. In alternated turns (which goes first alternates too), each from another
  // version (the editor) and with the whole chapter drawn, so that no turn meets the other's work.
  const afterFrame = `requestAnimationFrame(() => { const ch = new MessageChannel(); ch.port1.onmessage = () => finish(); ch.port2.postMessage(0); });`;
  const openOurs = async () => {
    await app.fill('#version-selector', '4');
    await app.waitIn(`return document.querySelector('#chapter-screen[data-version="4"]') && document.querySelector('#chapter-editor').editor.state.doc.childCount < 400 || null;`, 'another version');
    await app.inPageAsync(`requestAnimationFrame(() => setTimeout(() => done(true), 100));`);
    const ms = await app.inPageAsync(`
      const t0 = performance.now();
      window.__openStart = t0;
      const select = document.getElementById('version-selector');
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, '5');
      select.dispatchEvent(new Event('change', { bubbles: true }));
      const finish = () => { window.__openEnd = performance.now(); done(window.__openEnd - t0); };
      const probe = () => {
        const ed = document.querySelector('#chapter-editor')?.editor;
        if (ed && ed.state.doc.childCount >= 400) {
          window.__lastBlockAtOpen = getComputedStyle(ed.view.dom.lastElementChild).contentVisibility;
          ${afterFrame}
        } else setTimeout(probe, 5);
      };
      probe();`);
    // The steps of the load (the marks of loadDocument).
    const steps = await app.inPage(`
      const last = (n) => { const e = performance.getEntriesByName(n); return e.length ? e[e.length - 1].startTime : NaN; };
      const names = ['start', 'built', 'checked', 'state', 'view', 'heard'].map((n) => last('chapter-load-' + n));
      return { readAndScreenMs: names[0] - window.__openStart, buildMs: names[1] - names[0], checkMs: names[2] - names[1], stateMs: names[3] - names[2], viewMs: names[4] - names[3], listenersMs: names[5] - names[4], afterLoadToFrameMs: window.__openEnd - names[5] };`);
    // The chapter opens with the blocks out of sight skipped (neither laid out nor painted), then
    // draws the whole text between keys, as the engine's typing walks every skipped block.
    assert.equal(await app.inPage(`return window.__lastBlockAtOpen`), 'auto');
    await app.waitIn(`return getComputedStyle(document.querySelector('#chapter-editor').lastElementChild).contentVisibility === 'visible' || null;`, 'the whole chapter drawn', 15000);
    return { ms, steps };
  };
  const openPlain = () =>
    app.inPageAsync(`
      const t0 = performance.now();
      const sheet = document.createElement('style');
      sheet.textContent = '#plain-open > :nth-child(n + 1) { content-visibility: auto; contain-intrinsic-block-size: auto 10em; }';
      document.head.appendChild(sheet);
      window.__PENNOX__.invoke('get_whole_chapter', { data: { id: arguments[0], bookId: arguments[1], version: 5 } }).then((answer) => {
        const read = performance.now();
        const doc = JSON.parse(answer.chapterContent.content);
        const page = document.createElement('div');
        page.id = 'plain-open';
        page.style.cssText = 'position:fixed;inset:0;overflow:auto;background:#fff;color:#000;z-index:100;white-space:pre-wrap';
        for (const block of doc.content) { const p = document.createElement('p'); p.textContent = block.content?.[0]?.text ?? ''; page.appendChild(p); }
        document.body.appendChild(page);
        const built = performance.now();
        const finish = () => {
          const end = performance.now();
          const ok = page.childElementCount >= 400 && getComputedStyle(page.lastElementChild).contentVisibility === 'auto';
          page.remove();
          sheet.remove();
          done({ ms: end - t0, ok, steps: { readMs: read - t0, parseAndBuildMs: built - read, afterBuildToFrameMs: end - built } });
        };
        ${afterFrame}
      }, (e) => done({ ok: false, error: String(e) }));`, [bigId, bookId]);
  const kOpenPairs = 9;
  const opened = { ours: [], plain: [], steps: [], plainSteps: [] };
  for (let pair = 0; pair < kOpenPairs; pair++) {
    for (const which of pair % 2 ? ['plain', 'ours'] : ['ours', 'plain']) {
      if (which === 'ours') {
        const { ms, steps } = await openOurs();
        opened.ours.push(ms);
        opened.steps.push(steps);
      } else {
        const { ms, ok: built, steps, error } = await openPlain();
        assert.ok(built, `the plain page held the chapter with its blocks skipped ${error ?? ''}`);
        opened.plain.push(ms);
        opened.plainSteps.push(steps);
        await app.inPageAsync(`requestAnimationFrame(() => setTimeout(() => done(true), 100));`);
      }
    }
  }
  // The text and JSON of the whole document (what a save makes of it), and the parse of that JSON.
  const costs = await app.inPage(`
    const ed = document.querySelector('#chapter-editor').editor;
    const t0 = performance.now();
    ed.getText();
    ed.getJSON();
    const count = performance.now() - t0;
    const json = JSON.stringify(ed.getJSON());
    const t1 = performance.now();
    JSON.parse(json);
    return { textAndJsonMs: count, jsonParseMs: performance.now() - t1 };`);
  const read = await app.inPageAsync(`
    const t0 = performance.now();
    window.__PENNOX__.invoke('get_whole_chapter', { data: { id: arguments[0], bookId: arguments[1], version: 5 } }).then(() => done(performance.now() - t0));`, [bigId, bookId]);

  // Key press to page: real keys in the middle of the chapter, beside a plain editable page of the
  // same text in the same place and type (plainPage.mjs, the baseline), in turns of a few keys each
  // so that both meet the same moments of a loaded machine. "work" ends when the key's own handling
  // is over (the next task), "frame" when the next frame can show it.
  await app.inPage(buildPlainPage, [paragraphs]);
  await app.inPage(listenKeyTimes);
  await app.inPage(`
    // The engine's own insertion of the typed character, from beforeinput to input.
    window.addEventListener('beforeinput', () => { window.__inputAt = performance.now(); }, true);
    window.addEventListener('input', () => {
      const list = window.__lat[window.__typing];
      const entry = list?.[list.length - 1];
      if (entry && entry.native === undefined) entry.native = performance.now() - window.__inputAt;
    }, true);
    // Where our key's time goes: the new state (plugins, decorations' mapping), the page drawn
    // from it, and the listeners of the transaction (the toolbar) and of the changed text (the
    // unsaved mark, the empty mark, the footer's recount, the corrector), added up per key.
    const ed = document.querySelector('#chapter-editor').editor;
    const proto = Object.getPrototypeOf(ed.state);
    const originals = { apply: proto.applyTransaction, view: ed.view.updateState, emit: ed.emit, flush: ed.view.domObserver.flush, scroll: ed.view.scrollToSelection };
    const timed = (key, fn) => function (...args) {
      const t = performance.now();
      try {
        return fn.apply(this, args);
      } finally {
        const e = window.__lat.ours[window.__lat.ours.length - 1];
        if (e && window.__typing === 'ours') e[key] = (e[key] ?? 0) + performance.now() - t;
      }
    };
    proto.applyTransaction = timed('state', originals.apply);
    ed.view.updateState = timed('view', originals.view);
    ed.view.domObserver.flush = timed('flush', originals.flush);
    ed.view.scrollToSelection = timed('scroll', originals.scroll);
    ed.emit = function (name, ...rest) {
      return (name === 'transaction' || name === 'update' ? timed(name, originals.emit) : originals.emit).call(this, name, ...rest);
    };
    window.__unsplit = () => {
      proto.applyTransaction = originals.apply;
      delete ed.view.updateState;
      delete ed.view.domObserver.flush;
      delete ed.view.scrollToSelection;
      delete ed.emit;
    };
    return true;`);
  // Each turn puts its page in front with the caret in its middle, then lets a frame or two pass.
  const toOurs = `
    ${hidePlainPage}
    const ed = document.querySelector('#chapter-editor').editor;
    ed.chain().focus().setTextSelection(Math.floor(ed.state.doc.content.size / 2)).run();
    window.__typing = 'ours';
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(true), 50)));`;
  const toPlain = `
    window.__typing = 'plain';
    ${showPlainPage}
    const page = document.getElementById('plain-page');
    page.focus();
    const range = document.createRange();
    range.setStart(page.children[200].firstChild, 50); range.collapse(true);
    const sel = getSelection(); sel.removeAllRanges(); sel.addRange(range);
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(true), 50)));`;
  const kTurns = 8;
  const keys = 'la nuit tombe doucement';
  // A first turn on each page not counted: the first keys after the window opens run code not yet
  // warm, on both pages.
  for (const which of ['ours', 'plain']) {
    await app.inPageAsync(which === 'ours' ? toOurs : toPlain);
    for (const ch of keys) await sendKeys(which === 'ours' ? '#chapter-editor' : '#plain-page', ch);
  }
  await app.inPage(`window.__lat.ours.length = 0; window.__lat.plain.length = 0; return true;`);
  for (let turn = 0; turn < kTurns; turn++) {
    // Which page goes first alternates too.
    for (const which of turn % 2 ? ['plain', 'ours'] : ['ours', 'plain']) {
      await app.inPageAsync(which === 'ours' ? toOurs : toPlain);
      for (const ch of keys) await sendKeys(which === 'ours' ? '#chapter-editor' : '#plain-page', ch);
    }
  }
  await new Promise((r) => setTimeout(r, 100));
  const typed = await app.inPage(`
    ${removePlainPage}
    window.__unsplit();
    const done = (list) => list.filter((e) => e.work !== undefined && e.frame !== undefined);
    return { ours: done(window.__lat.ours), plain: done(window.__lat.plain) };`);
  const ours = typed.ours;
  const plain = typed.plain;
  // Far into the chapter the text is drawn where the author scrolls (blocks out of sight are drawn
  // only once they come into view).
  const far = await app.inPage(`
    const p = document.querySelector('#chapter-editor').children[300];
    p.scrollIntoView({ block: 'center' });
    const r = p.getBoundingClientRect();
    const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return { shown: p.contains(at), height: r.height };`);
  assert.ok(far.shown && far.height > 20, JSON.stringify(far));
  // A key with the caret out of sight brings it back into the page's scroller.
  await app.inPage(`
    const ed = document.querySelector('#chapter-editor').editor;
    ed.view.focus();
    ed.commands.setTextSelection(ed.view.posAtDOM(ed.view.dom.children[340], 0));
    return true;`);
  await sendKeys('#chapter-editor', 'x');
  // The caret is brought into sight in the frame after the key.
  await app.inPageAsync(`requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
  const caret = await app.inPage(`
    const ed = document.querySelector('#chapter-editor').editor;
    const c = ed.view.coordsAtPos(ed.state.selection.head);
    const box = document.querySelector('.page-scroll').getBoundingClientRect();
    return { caret: c.top, top: box.top, bottom: box.bottom };`);
  assert.ok(caret.caret >= caret.top && caret.caret <= caret.bottom, JSON.stringify(caret));
  await app.shotThemes('editor-long-chapter');

  // Saving: the editor's save until its answer, beside the back end's own save of the same text.
  const save = await app.inPageAsync(`
    const t0 = performance.now();
    document.getElementById('tb-save').click();
    const probe = () => document.querySelector('#chapter-screen[data-saving]') ? setTimeout(probe, 1) : done(performance.now() - t0);
    setTimeout(probe, 1);`);
  const rawSave = await app.inPageAsync(`
    const ed = document.querySelector('#chapter-editor').editor;
    const data = { chapterId: arguments[0], version: 5, content: ed.getJSON(), totalWordCount: ed.getText().length, contentId: '' };
    const t0 = performance.now();
    window.__PENNOX__.invoke('save_chapter_content', { data }).then(() => done(performance.now() - t0));`, [bigId]);

  assert.ok(ours.length >= kTurns * keys.length * 0.9 && plain.length >= kTurns * keys.length * 0.9, 'every key was measured');
  const figures = {
    words: 40000,
    keyToPage: {
      samples: ours.length,
      medianWorkMs: +median(ours.map((e) => e.work)).toFixed(2),
      medianFrameMs: +median(ours.map((e) => e.frame)).toFixed(2),
      plainEditableMedianWorkMs: +median(plain.map((e) => e.work)).toFixed(2),
      plainEditableMedianFrameMs: +median(plain.map((e) => e.frame)).toFixed(2),
      // Means per key of what the editor's own steps took (ms; means, as the page's clock is coarse).
      // dispatch: the key's wait for the window; handlers: the page's keydown handlers; native: the
      // engine inserting the character; flush: the editor reading the typed text back (holding
      // state, view and the listeners); scroll: bringing the caret into view (a layout read).
      split: Object.fromEntries(['dispatch', 'handlers', 'native', 'flush', 'state', 'view', 'scroll', 'transaction', 'update'].map((k) => [k, +(ours.reduce((sum, e) => sum + (e[k] ?? 0), 0) / ours.length).toFixed(2)])),
      plainSplit: Object.fromEntries(['dispatch', 'handlers', 'native'].map((k) => [k, +(plain.reduce((sum, e) => sum + (e[k] ?? 0), 0) / plain.length).toFixed(2)])),
    },
    opening: {
      pairs: kOpenPairs,
      ours: spread(opened.ours),
      plainPage: spread(opened.plain),
      // The median of each step over the turns: ours (the marks of loadDocument), the plain page's.
      steps: medianSteps(opened.steps),
      plainSteps: medianSteps(opened.plainSteps),
      ...Object.fromEntries(Object.entries(costs).map(([k, v]) => [k, +v.toFixed(1)])),
    },
    backEndReadMs: +read.toFixed(1),
    saveMs: +save.toFixed(1),
    backEndSaveMs: +rawSave.toFixed(1),
  };
  figures.keyToPage.workRatio = +(figures.keyToPage.medianWorkMs / figures.keyToPage.plainEditableMedianWorkMs).toFixed(2);
  figures.keyToPage.frameRatio = +(figures.keyToPage.medianFrameMs / figures.keyToPage.plainEditableMedianFrameMs).toFixed(2);
  // The page's clock counts whole milliseconds or so: the means say more than the medians.
  const meanOf = (list, key) => list.reduce((sum, e) => sum + e[key], 0) / list.length;
  for (const [key, name] of [['work', 'Work'], ['frame', 'Frame']]) {
    figures.keyToPage[`mean${name}Ms`] = [+meanOf(ours, key).toFixed(2), +meanOf(plain, key).toFixed(2)];
    figures.keyToPage[`mean${name}Ratio`] = +(meanOf(ours, key) / meanOf(plain, key)).toFixed(2);
  }
  figures.opening.ratio = +(figures.opening.ours.median / figures.opening.plainPage.median).toFixed(2);
  // Each turn of ours over the plain turn of its pair, as a check on the ratio of the medians.
  figures.opening.pairRatios = spread(opened.ours.map((ms, i) => ms / opened.plain[i]), 2);
  figures.openToReadRatio = +(figures.opening.ours.median / figures.backEndReadMs).toFixed(2);
  figures.saveRatio = +(figures.saveMs / figures.backEndSaveMs).toFixed(2);
  writeFileSync(join(E2E_OUT, 'editor-bench.json'), `${JSON.stringify(figures, null, 2)}\n`);
  console.log('editor bench', JSON.stringify(figures));
  const { ours: o, plainPage: p, ratio, pairRatios: r } = figures.opening;
  console.log(`opening: ${o.median} ms [${o.min}–${o.max}] beside a plain page's ${p.median} ms [${p.min}–${p.max}], ${ratio}× (per pair ${r.median}× [${r.min}–${r.max}], ${kOpenPairs} pairs)`);
});

// A click on a chapter of the list; with `first`, until the editor shows the chapter starting with
// it, else only until the page has taken the click (the open chapter's editor gone, or the chapter
// current): a click answered before the page drew it would leave that drawing to come after the
// next click's.
const kOpenFromList = `
  const [id, first] = arguments;
  document.querySelector('[data-testid="chapter-item"][data-chapter-id="' + id + '"] button').click();
  const current = () => document.querySelector('[data-testid="chapter-item"][aria-current="true"]')?.dataset.chapterId;
  if (!first) {
    const taken = () => (!document.querySelector('#chapter-editor') || current() === id ? done(true) : setTimeout(taken, 1));
    return taken();
  }
  const probe = () => {
    const page = document.querySelector('#chapter-editor');
    const item = document.querySelector('[data-testid="chapter-item"][aria-current="true"]');
    if (page?.editor && page.firstElementChild?.textContent.startsWith(first) && item?.dataset.chapterId === id) done(true);
    else setTimeout(probe, 5);
  };
  probe();`;

// The stored text of a chapter's version 2, paragraphs a line each, once `saved` holds of it: the
// back end's save is on its way, so it is read again for up to 10 s, then answered as it is.
async function storedOnceSaved(bookId, chapterId, saved) {
  const read = async () => blockTexts(await storedDoc(2, chapterId, bookId)).join('\n');
  let text = '';
  await app.session.waitFor(async () => saved((text = await read())), 'the save', 10000).catch(() => {});
  return text;
}

// A book of two chapters of 60 paragraphs each, long enough that the page opens with the blocks out
// of sight skipped (the end among them), open at the first one; answers the chapters' ids.
async function openTwoLongChapters(title, names, phrase) {
  const para = (text) => ({ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text }] });
  const long = (name) => ({ type: 'doc', content: Array.from({ length: 60 }, (_, i) => para(`${name}, bloc ${i + 1} : ${phrase.repeat(10)}`)) });
  const id = await ok('create_book', { data: { title } });
  const ids = [];
  for (const [n, name] of names.entries()) {
    const chapter = await ok('add_chapter', { data: { bookId: id, title: name, chapterOrder: n + 1 } });
    await ok('save_chapter_content', { data: { chapterId: chapter, version: 2, content: long(name), totalWordCount: 3600 } });
    ids.push(chapter);
  }
  await app.navigate(`/book/${id}/chapter/${ids[0]}`);
  await app.waitFor(`[data-testid="chapter-item"][data-chapter-id="${ids[1]}"]`, 'the chapter list', 30000);
  await closePinOffer();
  return { id, ids };
}

test('a sentence typed the moment a long chapter is back from another one follows the sentences typed on the earlier visits', { skip }, async () => {
  const { id, ids } = await openTwoLongChapters('Les Allers-Retours', ['Aller', 'Retour'], 'la nuit tombait sur le port ');
  const text = () => app.inPage(`return document.querySelector('#chapter-editor').editor.getText()`);
  const stored = await app.waitIn(`const t = document.querySelector('#chapter-editor')?.editor?.getText() ?? ''; return t.startsWith('Aller') ? t : null;`, 'the first chapter');
  let typed = '';
  for (let visit = 1; visit <= 6; visit++) {
    // Away and back, the second click at once or once the other chapter shows.
    await app.inPageAsync(kOpenFromList, [ids[1], visit % 2 ? 'Retour' : null]);
    await app.inPageAsync(kOpenFromList, [ids[0], 'Aller']);
    await app.inPage(`document.querySelector('#chapter-editor').editor.commands.focus('end'); return true;`);
    const sentence = ` Marque ${visit}.`;
    await sendKeys('#chapter-editor', sentence);
    typed += sentence;
    assert.equal((await text()).slice(stored.length), typed, `visit ${visit}: the sentences at the end, in the order typed`);
  }
  // Leaving stores it so.
  await app.inPageAsync(kOpenFromList, [ids[1], 'Retour']);
  const back = await storedOnceSaved(id, ids[0], (t) => t.endsWith(typed));
  assert.equal(back.slice(-typed.length), typed, 'the stored chapter ends with the sentences in the order typed');
});

test('another chapter opens in the same screen at its start; the one left stays in every frame until it comes in', { skip }, async () => {
  const { ids } = await openTwoLongChapters('Les Deux Rives', ['Rive gauche', 'Rive droite'], 'la pluie battait les volets ');
  await app.waitIn(`return document.querySelector('#chapter-editor')?.editor?.getText().startsWith('Rive gauche') ? true : null;`, 'the first chapter');
  // Read far down the first chapter, then the second from the list, watching every frame.
  const seen = await app.inPageAsync(`
    const [id] = arguments;
    const scroller = document.querySelector('.page-scroll');
    scroller.scrollTop = scroller.scrollHeight;
    const screen = document.getElementById('chapter-screen');
    const left = scroller.scrollTop;
    const frames = [];
    document.querySelector('[data-testid="chapter-item"][data-chapter-id="' + id + '"] button').click();
    const watch = () => {
      const page = document.querySelector('#chapter-editor');
      frames.push(page ? page.firstElementChild?.textContent.slice(0, 11) ?? '' : 'none');
      if (page?.firstElementChild?.textContent.startsWith('Rive droite'))
        return done({ left, frames, sameScreen: document.getElementById('chapter-screen') === screen, top: document.querySelector('.page-scroll').scrollTop });
      requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);`, [ids[1]]);
  assert.ok(seen.left > 1000, `the first chapter was read far down (${seen.left})`);
  assert.ok(seen.frames.every((f) => f === 'Rive gauche' || f === 'Rive droite'), `a page in every frame: ${seen.frames.join(', ')}`);
  assert.ok(seen.sameScreen, 'the screen is the one the first chapter was in');
  assert.equal(seen.top, 0, 'the second chapter shows its start');
  await app.shotThemes('editor-chapter-switched');
});

test('deleting as the author does: a character back, one ahead, a word back, then undone and kept', { skip }, async () => {
  const BACKSPACE = '\uE003';
  const DELETE = '\uE017';
  const LEFT = '\uE012';
  const id = await ok('create_book', { data: { title: 'Les Ratures' } });
  const chapter = await ok('add_chapter', { data: { bookId: id, title: 'Brouillon', chapterOrder: 1 } });
  await app.navigate(`/book/${id}/chapter/${chapter}`);
  await app.waitFor('#chapter-editor', 'the chapter editor', 30000);
  await closePinOffer();
  const text = () => app.inPage(`return document.querySelector('#chapter-editor').editor.getText()`);
  await app.inPage(`document.querySelector('#chapter-editor').editor.commands.focus('end'); return true;`);
  await sendKeys('#chapter-editor', 'Un été chaud œx');
  assert.equal(await text(), 'Un été chaud œx');
  await sendKeys('#chapter-editor', `${BACKSPACE}${BACKSPACE}`);
  assert.equal(await text(), 'Un été chaud ', 'Backspace takes the character before the caret');
  await sendKeys('#chapter-editor', `${LEFT.repeat(8)}${DELETE}`);
  assert.equal(await text(), 'Un ét chaud ', 'Delete takes the character after the caret');
  await sendKeys('#chapter-editor', `${CTRL}${BACKSPACE}`);
  assert.equal(await text(), 'Un  chaud ', 'Ctrl+Backspace takes the word before the caret');
  // The editor's own history undoes what was deleted.
  await sendKeys('#chapter-editor', `${CTRL}z`);
  assert.notEqual(await text(), 'Un  chaud ', 'Ctrl+Z brings back what was deleted');
  await sendKeys('#chapter-editor', `${CTRL}s`);
  const shown = await text();
  const kept = await storedOnceSaved(id, chapter, (t) => t === shown);
  assert.equal(kept, shown, 'what the page shows is what is stored');
});
