// The everyday screens in the real window, at the default size (1200 × 800) and the smallest one
// (900 × 600), in both themes: the home tour lights what each step names and stays closed once
// done; a long book title keeps clear of the controls; the writing column keeps its width and the
// toolbar its one row with a panel open; alerts cover no control; the story plan does not scroll
// sideways; an unknown book shows the way back. One window for all of it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Service, serviceApi, serviceSkipReason, signedInAuthor } from './support.mjs';

const skip = await serviceSkipReason();
if (skip) console.log(`e2e screens: skipped: ${skip}`);
const author = { email: 'maelle@example.org', username: 'Maëlle', password: 'Plume-de-Geai 7' };
const service = new Service();
let app;
let token = '';

const js = (v) => JSON.stringify(v);
const inPage = (body) => app.inPage(body);
const waitIn = (body, what, ms) => app.waitIn(body, what, ms);
const click = (selector) => app.click(selector);
const kSizes = [
  { width: 1200, height: 800 },
  { width: 900, height: 600 },
];
const kThemes = ['dark', 'light'];

const api = (method, path, body) => serviceApi(token, method, path, body);

const resize = (size) => app.viewport(size);
const useLang = (lang) => app.useLang(lang);

/** Pictures of the window in both languages and both themes (named …-fr-dark and so on). */
async function pictures(name, langs = ['fr', 'en']) {
  // The PIN set-up is offered again after a reload; it is not what the picture is of.
  await inPage(`document.getElementById('pin-setup-later')?.click(); return true;`);
  for (const lang of langs) {
    await useLang(lang);
    for (const theme of kThemes) {
      await inPage(`document.documentElement.setAttribute('data-theme', ${js(theme)}); return true;`);
      await app.shot(`screens-${name}-${langs.length > 1 ? `${lang}-` : ''}${theme}`);
    }
  }
}

// Geometry read in the page: rectangles, overlaps, what is drawn at a point.
const kGeometry = `
  const box = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; };
  const meets = (a, b) => a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
  const inView = (b) => b.left >= -1 && b.top >= -1 && b.right <= innerWidth + 1 && b.bottom <= innerHeight + 1;
  const control = 'button, a[href], input, select, textarea, [contenteditable="true"], [role="button"]';
`;

/**
 * The tour step shown: its target is in view, drawn at the hole's centre and lying wholly inside
 * the hole, and the card keeps off it; with the card's "N of M" count.
 */
function litStep() {
  return inPage(`${kGeometry}
    const tour = document.querySelector('[id^="guided-tour-"]');
    const card = tour?.querySelector('[role="dialog"]');
    if (!tour || !card) return null;
    const selector = tour.dataset.target;
    const count = (card.querySelector('p')?.innerText.match(/(\\d+)\\D+(\\d+)/) ?? []).slice(1).map(Number);
    if (!selector) return { step: tour.dataset.step, target: null, count };
    const target = document.querySelector(selector);
    const mask = tour.querySelector('[data-testid="tour-mask"]').style.background;
    const [, x, y, r] = mask.replace(/rgba?\\([^)]*\\)/g, 'c').match(/at ([\\d.]+)px ([\\d.]+)px, \\w+ ([\\d.]+)px/) ?? [];
    const b = box(target);
    const corners = [[b.left, b.top], [b.right, b.top], [b.left, b.bottom], [b.right, b.bottom]];
    const inHole = b.width > 0 && b.height > 0 && corners.every(([cx, cy]) => Math.hypot(cx - Number(x), cy - Number(y)) <= Number(r) + 0.5);
    const under = document.elementsFromPoint(Number(x), Number(y)).find((e) => !tour.contains(e));
    return { step: tour.dataset.step, target: selector, inView: inView(b), centred: Math.abs(Number(x) - (b.left + b.width / 2)) < 2 && Math.abs(Number(y) - (b.top + b.height / 2)) < 2,
      drawn: Boolean(under && target.contains(under)), inHole, covered: meets(box(card), b), count };`);
}

/**
 * Walks the tour `id` to its end: every lit target is shown whole inside the hole, every step
 * counts the steps actually shown, and the last one finishes the tour. Answers the steps seen.
 */
async function walkTour(id, each = async () => {}) {
  const tour = `document.getElementById('guided-tour-${id}')`;
  const seen = [];
  const counts = [];
  for (;;) {
    const step = await waitIn(`return ${tour}?.querySelector('[role="dialog"]') ? ${tour}.dataset.step : null`, 'a tour card');
    const lit = await litStep();
    if (lit.target) {
      assert.deepEqual(
        { ...lit, covered: !lit.covered, count: undefined },
        { step, target: lit.target, inView: true, centred: true, drawn: true, inHole: true, covered: true, count: undefined },
        `the step ${step} lights ${lit.target}`,
      );
    }
    seen.push(lit.target ? `${step}:${lit.target}` : step);
    counts.push(lit.count);
    await each(step);
    // The card's forward button as it is when pressed (the last step's finishes): read apart
    // from the press, it could be read from a card on its way out.
    const pressed = await waitIn(
      `const b = ${tour}?.querySelector('[role="dialog"] #tour-finish, [role="dialog"] #tour-next');
       if (!b || b.disabled) return null; b.click(); return b.id;`,
      `the button of the step ${step}`,
    );
    if (pressed === 'tour-finish') break;
    await waitIn(`const t = ${tour}; return !t || t.dataset.step !== ${js(step)} || null`, 'the next step');
  }
  await waitIn(`return ${tour} ? null : true`, 'the tour closed');
  assert.deepEqual(
    counts,
    seen.map((_, i) => [i + 1, seen.length]),
    `each step of ${id} counts the ${seen.length} steps shown (${seen.join(', ')})`,
  );
  return seen;
}

before(async () => {
  if (skip) return;
  await service.start();
  app = await signedInAuthor(service, author);
  token = await api('POST', 'login', { email: author.email, password: author.password });
});

after(async () => {
  await app?.end().catch(() => {});
  await service.remove();
});

test('the home tour lights what each step names, in both languages, and stays closed after a reload', { skip }, async () => {
  await resize(kSizes[0]);
  await waitIn(`return document.getElementById('guided-tour-home-basic') ? true : null`, 'the home tour', 20000);
  const seen = await walkTour('home-basic', async (step) => {
    for (const lang of ['fr', 'en']) {
      await useLang(lang);
      // The card stays and follows the language.
      await waitIn(`return document.querySelector('#guided-tour-home-basic [role="dialog"]') ? true : null`, 'the card again');
      await pictures(`tour-${step}-${lang}`, [lang]);
    }
  });
  // The writing tools are beside a book only: on the home screen their step is left out.
  assert.deepEqual(seen, ['welcome', 'library:[data-guide="library"]', 'add-work:[data-guide="add-work"]']);
  await waitIn(`return localStorage.getItem('guide-tour-home-basic') === 'true' || null`, 'the tour recorded');
  // A reload asks the author's record again: the tour is not offered a second time.
  await app.navigate('/');
  await app.mainSignedIn(author.username);
  await new Promise((r) => setTimeout(r, 3000));
  assert.equal(await inPage(`return Boolean(document.getElementById('guided-tour-home-basic'))`), false, 'no tour after the reload');
  await pictures('library');
});

test('the first-book tour lights the first card and its delete button, counts its steps and finishes', { skip }, async () => {
  await api('POST', 'book/add', { title: 'Le Veilleur', subTitle: '' });
  await app.navigate('/');
  await app.mainSignedIn(author.username);
  // The tour waits for a PIN: the set-up is offered again after the reload.
  await waitIn(`return document.getElementById('pin-setup-dialog') ? true : null`, 'the PIN set-up', 20000);
  await app.fill('#pin-setup', '4827');
  await app.fill('#pin-confirm', '4827');
  await click('#pin-setup-submit');
  await waitIn(`return document.getElementById('guided-tour-new-first-book') ? true : null`, 'the first-book tour', 20000);
  const seen = await walkTour('new-first-book', async (step) => {
    for (const theme of kThemes) {
      await inPage(`document.documentElement.setAttribute('data-theme', ${js(theme)}); return true;`);
      await app.shot(`screens-first-book-tour-${step}-${theme}`);
    }
  });
  assert.deepEqual(seen, ['welcome', 'book-card:[data-guide="book-card"]', 'delete:[data-guide="bottom-book-card"]']);
  await waitIn(`return localStorage.getItem('guide-tour-new-first-book') === 'true' || null`, 'the tour recorded');
  // Once the tour is gone the delete button is drawn on hover only again.
  assert.equal(await inPage(`return document.querySelector('[data-tour-lit]') ? true : false`), false);
});

let bookId = '';
const kTitle = 'Les Chroniques interminables de la vallée des brumes éternelles et du dernier veilleur';

test('a book screen: the long title keeps clear of the controls, the column and the toolbar keep their room with each panel open', { skip }, async () => {
  bookId = await api('POST', 'book/add', { title: kTitle, subTitle: 'Tome premier' });
  await api('POST', 'chapter/add', { bookId, chapterOrder: 1, title: '東京の夜 🌙' });
  await app.navigate(`/book/${bookId}`);
  await waitIn(`return document.getElementById('chapter-editor') && document.getElementById('version-selector') ? true : null`, 'the chapter screen', 30000);
  await inPage(`document.getElementById('pin-setup-later')?.click(); return true;`);
  // A never-written version says it is empty.
  const empty = await inPage(`const p = document.getElementById('chapter-editor'); return [p.dataset.empty, getComputedStyle(p, '::before').content];`);
  assert.equal(empty[0], 'true');
  assert.match(empty[1], /vide|empty/);
  if (!(await inPage(`return Boolean(document.querySelector('[data-testid="chapter-item"]'))`))) await click('#tool-structure');
  const panels = await inPage(`return [...document.querySelectorAll('[id^="panel-button-"]')].map((b) => b.id.slice('panel-button-'.length))`);
  assert.ok(panels.length > 0, 'the right bar offers panels');
  for (const size of kSizes) {
    await resize(size);
    for (const panel of [null, ...panels]) {
      if (panel) await click(`#panel-button-${panel}`);
      if (panel) await waitIn(`return document.querySelector('#right-panel[data-panel="${panel}"]') ? true : null`, `the ${panel} panel`);
      await new Promise((r) => setTimeout(r, 150));
      const layout = await inPage(`${kGeometry}
        const title = document.getElementById('top-bar-title');
        const t = box(title);
        const others = ['#version-selector', '#book-selector', '#go-home', '#open-book-settings', '#theme-switch', '#lang-switch'].map((s) => document.querySelector(s)).filter(Boolean);
        const buttons = [...document.querySelectorAll('#editor-toolbar > div > button, #editor-toolbar > div > div > button')].map(box);
        const page = box(document.querySelector('.page-scroll'));
        const right = document.getElementById('right-panel');
        const list = document.getElementById('chapter-list');
        const listShown = Boolean(list && list.getClientRects().length);
        // What is drawn across the column's middle is the column's own.
        const column = document.querySelector('.page-scroll');
        const overlaid = [0.05, 0.5, 0.95].some((f) => { const at = document.elementFromPoint(page.left + page.width * f, page.top + page.height / 2); return !at || !column.contains(at); });
        // Nothing in the panel runs out of its sides (a field too wide for a narrowed panel).
        const panelSpill = right ? [...right.querySelectorAll(control)].filter((e) => { const r = box(e), p = box(right); return r.width > 0 && (r.left < p.left - 1 || r.right > p.right + 1); }).map((e) => e.id || e.tagName) : [];
        const panelSideways = right ? [right, ...right.querySelectorAll('*')].some((e) => e.scrollWidth > e.clientWidth + 1 && ['auto', 'scroll'].includes(getComputedStyle(e).overflowX)) : false;
        return {
          panelSpill,
          panelSideways,
          titleClear: others.every((o) => !meets(t, box(o))),
          ellipsis: title.scrollWidth > title.clientWidth && title.title === ${js(kTitle)},
          selectorTip: document.getElementById('book-selector').title === ${js(kTitle)},
          rows: new Set(buttons.map((b) => Math.round(b.top))).size,
          toolbarInView: buttons.every(inView),
          column: page.width,
          overlay: right?.dataset.overlay === 'true',
          overlaid: overlaid || (right ? meets(box(right), page) : false) || (listShown ? meets(box(list), page) : false),
          listShown,
          sideways: document.getElementById('frame-screen').scrollWidth > document.getElementById('frame-screen').clientWidth + 1,
        };`);
      const where = `${size.width}×${size.height}, panel ${panel ?? 'none'}`;
      assert.ok(layout.titleClear, `the title covers no control (${where})`);
      assert.ok(layout.ellipsis, `the long title ends in an ellipsis with its tooltip (${where})`);
      assert.ok(layout.selectorTip, `the book choice, which clips the title, holds it in its tooltip (${where})`);
      assert.equal(layout.rows, 1, `the toolbar keeps one row (${where})`);
      assert.ok(layout.toolbarInView, `every toolbar button is in view (${where})`);
      assert.ok(layout.column >= 480, `the writing column keeps 480 px (${where}: ${layout.column})`);
      assert.ok(!layout.overlay && !layout.overlaid, `nothing lies over the writing column (${where})`);
      // The list gives way to a panel only where both do not fit beside the column.
      assert.equal(layout.listShown, !panel || size.width >= 1200, `the chapter list is shown (${where})`);
      assert.ok(!layout.sideways, `nothing scrolls sideways (${where})`);
      assert.deepEqual(layout.panelSpill, [], `every control of the panel is inside it (${where})`);
      assert.ok(!layout.panelSideways, `the panel does not scroll sideways (${where})`);
      await pictures(`book-${panel ?? 'no-panel'}-${size.width}`);
      if (panel) await click(`#panel-button-${panel}`);
      // Closing the panel brings a folded list back.
      if (panel) await waitIn(`const l = document.getElementById('chapter-list'); return l && l.getClientRects().length ? true : null`, `the chapter list after the ${panel} panel`);
    }
  }
  await resize(kSizes[0]);
});

test('every button of the library and the book screen is named in words, with its tooltip, and the page names its language', { skip }, async () => {
  const unnamed = () => inPage(`${kGeometry}
    return [...document.querySelectorAll('button, [role="button"]')].filter((b) => { const r = box(b); return r.width > 0 && r.height > 0 && inView(r); }).flatMap((b) => {
      const text = b.innerText.trim();
      const name = b.getAttribute('aria-label') || text || b.title;
      const problems = [];
      // A symbol ("B", "¶", "×", "+1") is no name: a word of three letters at least.
      if (!/\\p{L}{3,}/u.test(name)) problems.push('name');
      if (!/\\p{L}{3,}/u.test(text) && !b.title) problems.push('tooltip');
      return problems.length ? [\`\${b.id || b.outerHTML.slice(0, 80)}: \${problems.join(', ')} (\${name})\`] : [];
    });`);
  for (const lang of ['fr', 'en']) {
    await useLang(lang);
    assert.equal(await inPage(`return document.documentElement.lang`), lang, `the page says it is in ${lang}`);
    for (const where of ['/', `/book/${bookId}`]) {
      await app.navigate(where);
      await waitIn(where === '/' ? `return document.getElementById('home-screen') ? true : null` : `return document.getElementById('editor-toolbar') ? true : null`, where, 30000);
      await inPage(`document.getElementById('pin-setup-later')?.click(); return true;`);
      if (where !== '/' && !(await inPage(`return Boolean(document.getElementById('add-chapter'))`))) await click('#tool-structure');
      assert.deepEqual(await unnamed(), [], `every button of ${where} has a worded name and a tooltip (${lang})`);
    }
    // The ghostwriter panel in this language, at the smallest size too: whole, and not sideways.
    if (await inPage(`return Boolean(document.getElementById('tb-ghostwriter'))`)) {
      for (const size of kSizes) {
        await resize(size);
        if (!(await inPage(`return Boolean(document.querySelector('[data-testid="ghostwriter-panel"]'))`))) await click('#tb-ghostwriter');
        await app.waitFor('[data-testid="ghostwriter-panel"]', 'the ghostwriter panel');
        const sideways = await inPage(`const p = document.querySelector('[data-testid="ghostwriter-panel"]'); return [p, ...p.querySelectorAll('*')].filter((e) => e.scrollWidth > e.clientWidth + 1 && ['auto', 'scroll'].includes(getComputedStyle(e).overflowX)).map((e) => e.id || e.tagName);`);
        assert.deepEqual(sideways, [], `the ghostwriter panel does not scroll sideways (${lang}, ${size.width})`);
        // Beside the page, never over it: the chapter list folds for it where all three do not fit.
        const room = await waitIn(`const side = document.querySelector('.side-panel'); const page = document.querySelector('.page-scroll').getBoundingClientRect();
          return side && getComputedStyle(side).position !== 'absolute' && page.width >= 480 ? { column: page.width, folded: document.getElementById('tool-structure').dataset.folded === 'true' } : null`, `the ghostwriter beside a readable column (${size.width})`);
        assert.equal(room.folded, size.width < 1100, `the chapter list folds only where it must (${size.width})`);
        await pictures(`ghostwriter-${size.width}-${lang}`, [lang]);
      }
      await click('#tb-ghostwriter');
      await waitIn(`return document.getElementById('tool-structure').dataset.folded === 'true' ? null : true`, 'the chapter list back once the panel closes');
      await resize(kSizes[0]);
    }
  }
  await useLang('fr');
});

const ESC = '\uE00C';
const TAB = '\uE004';

test('Escape closes every dialog and menu, focus moves in, stays in and comes back to what opened it', { skip }, async () => {
  await app.navigate(`/book/${bookId}`);
  await app.waitFor('#editor-toolbar', 'the book screen', 30000);
  await inPage(`document.getElementById('pin-setup-later')?.click(); return true;`);
  if (!(await inPage(`return Boolean(document.querySelector('[data-testid="chapter-delete"]'))`))) await click('#tool-structure');
  const open = (opener) => inPage(`const b = document.querySelector(${js(opener)}); b.focus(); b.click(); return true;`);
  const focusIn = (box) => inPage(`const b = document.querySelector(${js(box)}); return Boolean(b && b.contains(document.activeElement) && document.activeElement !== b.ownerDocument.body);`);
  const cases = [
    { name: 'the book settings', opener: '#open-book-settings', box: '[data-testid="book-settings"] [role="dialog"]', gone: `return document.querySelector('[data-testid="book-settings"]') ? null : true` },
    { name: 'the user menu', opener: '#user-menu-button', box: '#user-menu', gone: `return document.getElementById('user-menu').hidden || null` },
    { name: 'the chapter delete confirmation', opener: '[data-testid="chapter-delete"]', box: '#chapter-delete-dialog', gone: `return document.getElementById('chapter-delete-dialog') ? null : true` },
  ];
  for (const size of kSizes) {
    await resize(size);
    for (const c of cases) {
      await open(c.opener);
      await waitIn(`const b = document.querySelector(${js(c.box)}); return b && !b.hidden && b.getClientRects().length ? true : null`, `${c.name} open`);
      await waitIn(`return document.querySelector(${js(c.box)}).contains(document.activeElement) || null`, `focus in ${c.name}`);
      await app.keys(':focus', TAB.repeat(25));
      assert.ok(await focusIn(c.box), `Tab keeps the focus in ${c.name} (${size.width}×${size.height})`);
      await app.keys(':focus', ESC);
      await waitIn(c.gone, `Escape closes ${c.name}`);
      const back = await inPage(`return document.activeElement === document.querySelector(${js(c.opener)})`);
      assert.ok(back, `focus is back on what opened ${c.name} (${size.width}×${size.height})`);
    }
  }
  assert.ok(await inPage(`return document.querySelectorAll('[data-testid="chapter-item"]').length > 0`), 'Escape deleted no chapter');
  await resize(kSizes[0]);
});

test('the story plan at both sizes: no sideways scroll, acts inside their cards, save in view', { skip }, async () => {
  await click('#open-book-settings');
  await click('[role="button"][data-panel="story"]');
  await app.waitFor('[data-testid="story-plan"][data-loaded="true"]');
  for (const size of kSizes) {
    await resize(size);
    await new Promise((r) => setTimeout(r, 200));
    const plan = await inPage(`${kGeometry}
      const scroller = document.querySelector('[data-testid="panel-story"]');
      const cards = [...document.querySelectorAll('[data-testid^="act-"]')];
      const spill = cards.flatMap((c) => { const b = box(c); return [...c.querySelectorAll('input, select, textarea, button')].filter((e) => { const r = box(e); return r.left < b.left - 1 || r.right > b.right + 1; }).map((e) => e.id || e.tagName); });
      return { sideways: scroller.scrollWidth > scroller.clientWidth + 1, spill, save: inView(box(document.getElementById('settings-save'))) };`);
    assert.deepEqual(plan, { sideways: false, spill: [], save: true }, `the story plan at ${size.width}×${size.height}`);
    if (size === kSizes[0]) await pictures('story-plan');
    else await pictures('story-plan-small');
  }
  await resize(kSizes[0]);
  await click('#settings-close');
});

test('an unknown book shows the way back; its alert covers no control', { skip }, async () => {
  for (const size of kSizes) {
    await resize(size);
    await app.navigate('/book/no-such-book');
    await app.waitFor('#book-not-found', 'the not-found screen', 30000);
    const alert = await waitIn(`return document.querySelector('[data-alert]') ? true : null`, 'the alert').catch(() => false);
    if (alert) {
      const covered = await inPage(`${kGeometry}
        const a = document.querySelector('[data-alert]');
        const b = box(a);
        const hits = [];
        for (let x = b.left + 4; x < b.right; x += 24) for (let y = b.top + 4; y < b.bottom; y += 12)
          for (const e of document.elementsFromPoint(x, y)) if (!a.contains(e) && e.matches(control)) hits.push(e.id || e.tagName);
        return [...new Set(hits)];`);
      assert.deepEqual(covered, [], `the alert covers no control at ${size.width}×${size.height}`);
    }
    const words = await inPage(`const n = document.getElementById('book-not-found'); return [n.querySelector('h1').innerText, n.querySelector('p').innerText];`);
    assert.match(words[1], /autre ordinateur|another computer/, `the text under the heading "${words[0]}" says why`);
    if (size === kSizes[0]) await pictures('book-not-found');
    await click('#book-not-found-home');
    await waitIn(`return location.pathname === '/' && document.getElementById('home-screen') ? true : null`, 'the library');
  }
  await resize(kSizes[0]);
});

/** The book screen on its first chapter, the chapter list shown. */
async function bookScreen() {
  await app.navigate(`/book/${bookId}`);
  await waitIn(`return document.getElementById('chapter-editor') ? true : null`, 'the chapter screen', 30000);
  await inPage(`document.getElementById('pin-setup-later')?.click(); return true;`);
  if (!(await inPage(`const l = document.getElementById('chapter-list'); return Boolean(l && l.getClientRects().length)`))) await click('#tool-structure');
  await app.waitFor('[data-testid="chapter-item"]');
}

// The topmost thing under each point of the alert's box, other than the alert itself, that is a
// control or a dialog.
const kUnderAlert = `${kGeometry}
  const a = document.getElementById('alert-area');
  const b = box(a);
  const hits = [];
  for (let x = b.left + 2; x < b.right - 1; x += 12) for (let y = b.top + 2; y < b.bottom - 1; y += 6) {
    const e = document.elementsFromPoint(x, y).find((e) => !a.contains(e));
    const hit = e?.closest(control + ', [role="dialog"]');
    if (hit) hits.push(hit.id || hit.getAttribute('role') || hit.tagName);
  }
  return [...new Set(hits)];`;

test('a toast takes its own room only: the chapter list keeps its height, no control and no dialog is covered', { skip }, async () => {
  await bookScreen();
  const listHeight = () => inPage(`return document.getElementById('chapter-list').getBoundingClientRect().height`);
  for (const size of kSizes) {
    await resize(size);
    for (const theme of kThemes) {
      await inPage(`document.documentElement.setAttribute('data-theme', ${js(theme)}); return true;`);
      await app.dismissAlerts();
      await waitIn(`return document.getElementById('alert-area') ? null : true`, 'no toast');
      const before = await listHeight();
      const where = `${size.width}×${size.height}, ${theme}`;
      // A save says so in a toast.
      await click('#tb-save');
      await waitIn(`const a = document.getElementById('alert-area'); return a && getComputedStyle(a).visibility === 'visible' ? true : null`, 'the saved toast');
      assert.equal(await listHeight(), before, `the chapter list keeps its height under a toast (${where})`);
      assert.deepEqual(await inPage(kUnderAlert), [], `the toast covers no control (${where})`);
      await app.shot(`screens-toast-frame-${size.width}-${theme}`);
      // Over a dialog: the empty title's refusal shows beside the book settings, not over them.
      await app.dismissAlerts();
      await click('#open-book-settings');
      await app.waitFor('#book-title');
      const title = await inPage(`return document.getElementById('book-title').value`);
      await app.fill('#book-title', '');
      await click('#settings-save');
      await waitIn(`const a = document.getElementById('alert-area'); return a && getComputedStyle(a).visibility === 'visible' && document.querySelector('[data-alert="error"]') ? true : null`, 'the refusal');
      // The toast moves to a free place as it shows: what is checked is where it comes to rest.
      const over = await waitIn(`${kGeometry}
        const d = box(document.querySelector('[data-testid="book-settings"] [role="dialog"]'));
        const r = { meets: meets(d, box(document.getElementById('alert-area'))), inView: inView(box(document.getElementById('alert-area'))) };
        return !r.meets && r.inView ? r : null;`, `the refusal placed beside the dialog (${where})`).catch(() => ({ meets: true, inView: false }));
      assert.deepEqual(over, { meets: false, inView: true }, `the refusal lies beside the dialog, in view (${where})`);
      assert.deepEqual(await inPage(kUnderAlert), [], `the refusal covers no control (${where})`);
      await app.shot(`screens-toast-dialog-${size.width}-${theme}`);
      await app.fill('#book-title', title);
      await click('#settings-close');
      await waitIn(`return document.querySelector('[data-testid="book-settings"]') ? null : true`, 'the settings closed');
    }
  }
  await app.dismissAlerts();
  await resize(kSizes[0]);
});

const kLongChapter = 'Où le veilleur de la vallée apprend enfin ce que les brumes avaient gardé pour lui';

test('chapter titles have the row and their tooltip; the top bar keeps a readable part of the title and the book choice; the date follows the language', { skip }, async () => {
  await api('POST', 'chapter/add', { bookId, chapterOrder: 2, title: kLongChapter });
  await api('POST', 'book/basic-information', { bookId, title: kTitle, subTitle: 'Tome premier', summary: '', publicationDate: '2026-12-16', wordCount: 0 });
  await bookScreen();
  for (const size of kSizes) {
    await resize(size);
    await new Promise((r) => setTimeout(r, 200));
    const row = await inPage(`${kGeometry}
      const li = [...document.querySelectorAll('[data-testid="chapter-item"]')].find((l) => l.innerText.includes('Où le veilleur'));
      const title = li.querySelector('[data-testid="chapter-title"]');
      const opener = title.closest('button');
      return { share: box(title).width / box(li).width, tip: opener.title };`);
    assert.ok(row.share > 0.75, `the chapter title has the row (${size.width}: ${row.share})`);
    assert.equal(row.tip, kLongChapter, 'the row holds the whole title in its tooltip');
    const bar = await inPage(`${kGeometry}
      const title = document.getElementById('top-bar-title');
      const shown = document.getElementById('book-selector-shown') ?? document.getElementById('book-selector');
      const ellipsis = (e) => e.scrollWidth > e.clientWidth && getComputedStyle(e).textOverflow === 'ellipsis';
      const controls = [...document.querySelectorAll('#top-bar button, #top-bar select')].map(box);
      return { title: box(title).width, titleEllipsis: ellipsis(title), choice: box(shown).width, choiceEllipsis: ellipsis(shown), inView: controls.every(inView) };`);
    assert.ok(bar.title >= 120 && bar.titleEllipsis, `the book title keeps a readable part and its ellipsis (${size.width}: ${bar.title} px)`);
    assert.ok(bar.choice >= 80 && bar.choiceEllipsis, `the book choice keeps a readable part and its ellipsis (${size.width}: ${bar.choice} px)`);
    assert.ok(bar.inView, `every control of the top bar is in view (${size.width})`);
  }
  await resize(kSizes[1]);
  await pictures('top-bar-small');
  await resize(kSizes[0]);
  // The book's own date, opened anew in each language.
  for (const [lang, shown] of [['fr', '16/12/2026'], ['en', '12/16/2026']]) {
    await useLang(lang);
    await click('#open-book-settings');
    await app.waitFor('#book-publication-date');
    await waitIn(`return document.getElementById('book-publication-date').value === ${js(shown)} || null`, `the date in ${lang}`, 10000).catch(() => {});
    assert.equal(await inPage(`return document.getElementById('book-publication-date').value`), shown, `the publication date in ${lang}`);
    await pictures(`basic-information-${lang}`, [lang]);
    await click('#settings-close');
    await waitIn(`return document.querySelector('[data-testid="book-settings"]') ? null : true`, 'the settings closed');
  }
  await useLang('fr');
});

test('a chapter that could not be read says so in its place, named in the list and the footer, and is read once the service is back', { skip }, async () => {
  await bookScreen();
  // Read once the list holds a chapter besides the open one: just after the screen opens it may not yet.
  const other = await waitIn(
    `const rows = [...document.querySelectorAll('[data-testid="chapter-item"]')]; const o = rows.find((r) => r.getAttribute('aria-current') !== 'true');
     return o ? { id: o.dataset.chapterId, title: o.querySelector('[data-testid="chapter-title"]').innerText } : null;`,
    'a chapter besides the open one',
  );
  for (const size of kSizes) {
    await resize(size);
    await service.stop();
    await inPage(`document.querySelector('[data-chapter-id=${js(other.id)}] button').click(); return true;`);
    await app.waitFor('#chapter-unread', 'the unread chapter', 30000);
    const shown = await inPage(`${kGeometry}
      const u = document.getElementById('chapter-unread');
      const retry = document.getElementById('chapter-unread-retry');
      const r = box(retry);
      const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return { marked: document.querySelector('[aria-current="true"][data-testid="chapter-item"]')?.dataset.chapterId, footer: document.getElementById('footer-place').innerText,
        says: u.innerText.length > 10, retry: Boolean(at && retry.contains(at)) };`);
    assert.equal(shown.marked, other.id, `the list marks the chapter asked for (${size.width})`);
    assert.ok(shown.footer.includes(other.title), `the footer names the chapter asked for (${size.width}: ${shown.footer})`);
    assert.ok(shown.says && shown.retry, `the failure is said in place with a way to try again (${size.width})`);
    // The top bar says the service is not reached, and its switch offers the offline mode.
    const toggle = await inPage(`${kGeometry} const t = document.getElementById('offline-toggle'); return { state: t.dataset.state, text: t.innerText, title: t.title, inView: inView(box(t)) };`);
    assert.equal(toggle.state, 'unreachable', `the switch tells the service is unreachable (${size.width})`);
    assert.match(toggle.text, /injoignable|unreachable/i);
    assert.match(toggle.title, /hors ligne|offline/i);
    assert.ok(toggle.inView, `the switch is in view (${size.width})`);
    // Trying again while the service is away keeps the failure shown.
    await click('#chapter-unread-retry');
    await new Promise((r) => setTimeout(r, 500));
    assert.ok(await inPage(`return Boolean(document.getElementById('chapter-unread'))`), 'still unread while the service is away');
    await pictures(`chapter-unread-${size.width}`);
    await service.start();
    await waitIn(`return document.getElementById('chapter-editor') && !document.getElementById('chapter-unread') ? true : null`, 'the chapter read again', 20000);
    assert.equal(await inPage(`return document.querySelector('[aria-current="true"][data-testid="chapter-item"]')?.dataset.chapterId`), other.id);
    await waitIn(`return document.getElementById('offline-toggle').dataset.state === 'online' || null`, 'the switch online again');
    await app.dismissAlerts();
    // Back to the first one for the next size.
    const first = await inPage(`return [...document.querySelectorAll('[data-testid="chapter-item"]')].find((r) => r.dataset.chapterId !== ${js(other.id)}).dataset.chapterId`);
    await inPage(`document.querySelector('[data-chapter-id=${js(first)}] button').click(); return true;`);
    await waitIn(`return document.querySelector('[aria-current="true"][data-testid="chapter-item"]')?.dataset.chapterId === ${js(first)} && document.getElementById('chapter-editor') ? true : null`, 'the first chapter');
  }
  await resize(kSizes[0]);
});
