// The window at the desktop's large text (GDK_DPI_SCALE=1.5, which run.mjs gives this file's
// window): a 1200 × 800 window is then some 800 CSS px across. Each side panel opens beside a
// chapter and leaves at least 480 px of the page, every toolbar control is within reach of the
// pointer and of the keyboard (the overflow menu included) and the top bar keeps every control in
// the window; the book settings keep their side heading and their fields whole. Then the contrast
// of the chapter list's small headings, of the placeholders and of the focus outline, computed
// from the page's own colours, in both themes.
import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';
import { after, before, test } from 'node:test';
import { Service, serviceApi, serviceSkipReason, signedInAuthor } from './support.mjs';

const skip = await serviceSkipReason();
if (skip) console.log(`e2e largetext: skipped: ${skip}`);
const author = { email: 'ysolde@example.org', username: 'Ysolde', password: 'Loupe-de-Lecture 3' };
const service = new Service();
let app;
let token = '';
let bookId = '';

const js = (v) => JSON.stringify(v);
const inPage = (body) => app.inPage(body);
const waitIn = (body, what, ms) => app.waitIn(body, what, ms);
const click = (selector) => app.click(selector);
const TAB = '\uE004';
const ENTER = '\uE007';
const kThemes = ['dark', 'light'];

const api = (method, path, body) => serviceApi(token, method, path, body);

// Geometry read in the page: rectangles, whether a rectangle lies in the window, and whether the
// point at its centre reaches the element (nothing drawn over it there).
const kGeometry = `
  const box = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; };
  const inView = (b) => b.width > 0 && b.height > 0 && b.left >= -1 && b.top >= -1 && b.right <= innerWidth + 1 && b.bottom <= innerHeight + 1;
  const reachable = (el) => { const b = box(el); const at = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2); return inView(b) && !!at && (at === el || el.contains(at)); };
  const shown = (el) => el.getClientRects().length > 0;
  const name = (el) => el.id || el.getAttribute('aria-label') || el.outerHTML.slice(0, 60);
`;

/** The ids that Tab reaches from `start` on, while focus stays inside `within` (once it got there). */
async function tabWalk(start, within, steps = 60) {
  const reached = [];
  await app.keys(start, TAB);
  let entered = false;
  for (let i = 0; i < steps; i++) {
    const where = await inPage(`const a = document.activeElement; return { id: a?.id ?? '', inside: Boolean(a && document.querySelector(${js(within)})?.contains(a)) };`);
    if (where.inside) {
      entered = true;
      reached.push(where.id);
    } else if (entered) break;
    await app.keys(':focus', TAB);
  }
  return reached;
}

before(async () => {
  if (skip) return;
  await service.start();
  app = await signedInAuthor(service, author);
  token = await api('POST', 'login', { email: author.email, password: author.password });
  bookId = await api('POST', 'book/add', { title: 'Les Lettres de la Grande Ourse', subTitle: 'Tome deux' });
  for (const toolName of ['worlds', 'locations', 'characters', 'spells', 'notes']) await api('PATCH', 'book/tool-setting', { bookId, toolName, enabled: true });
  await api('POST', 'chapter/add', { bookId, chapterOrder: 1, title: 'La veille' });
  // The window the writer has: 1200 × 800 on the screen, whatever that makes in CSS pixels.
  const rect = await app.session.setWindowRect({ width: 1200, height: 800 });
  // The page sees the new size a little after the driver has set it.
  await app.session.waitFor(
    async () => (await inPage(`return window.outerWidth === ${rect.width} && window.outerHeight === ${rect.height};`)) || null,
    'the page to see the window at its new size', 10000);
  await app.navigate(`/book/${bookId}`);
  await waitIn(`return document.getElementById('chapter-editor') && document.getElementById('editor-toolbar') ? true : null`, 'the chapter screen', 30000);
  await inPage(`document.getElementById('pin-setup-later')?.click(); return true;`);
});

after(async () => {
  await app?.end().catch(() => {});
  await service.remove();
});

test('the large text makes the 1200 × 800 window some 800 CSS px across', { skip }, async () => {
  const [width, height, outer] = await inPage(`return [innerWidth, innerHeight, outerWidth]`);
  console.log(`# large text: ${width} × ${height} CSS px inside a ${outer} px window`);
  assert.ok(width >= 780 && width <= 820, `the page is ${width} CSS px across`);
});

test('each side panel opens beside the chapter: 480 px of the page and every toolbar and top-bar control within reach', { skip }, async () => {
  const panels = await inPage(`return [...document.querySelectorAll('[id^="panel-button-"]')].map((b) => b.id.slice('panel-button-'.length))`);
  assert.deepEqual(panels.filter((p) => ['worlds', 'locations', 'characters', 'spells', 'notes'].includes(p)).sort(), ['characters', 'locations', 'notes', 'spells', 'worlds']);
  // The right bar's panels, then the editor's own (preferences, and the tools of this version).
  const editorPanels = await inPage(`return ['tb-preferences', 'tb-ghostwriter', 'tb-companion', 'tb-corrector'].filter((id) => document.getElementById(id))`);
  for (const panel of [...panels.map((p) => `panel-button-${p}`), ...editorPanels]) {
    await click(`#${panel}`);
    const editorPanel = !panel.startsWith('panel-button-');
    await waitIn(
      editorPanel ? `return document.querySelector('.side-panel') ? true : null` : `return document.querySelector('#right-panel[data-panel=${js(panel.slice('panel-button-'.length))}]') ? true : null`,
      `the panel of ${panel}`,
    );
    try {
      await besideThePage(panel);
    } finally {
      await click(`#${panel}`);
    }
    await waitIn(editorPanel ? `return document.querySelector('.side-panel') ? null : true` : `return document.getElementById('right-panel') ? null : true`, `the panel of ${panel} closed`);
  }
  // Closing the panel brings the chapter list back with its bar.
  await waitIn(`const l = document.getElementById('chapter-list'); return l && l.getClientRects().length ? true : null`, 'the chapter list back');
});

/** With `panel` open: the page, the panel, the top bar and the toolbar as the test above says. */
async function besideThePage(panel) {
  const kFormats = ['tb-paragraph', 'tb-bold', 'tb-underline', 'tb-align-left', 'tb-align-center', 'tb-align-right', 'tb-bullet-list', 'tb-ordered-list', 'tb-h1', 'tb-h2', 'tb-h3'];
  // The panel's own content is drawn, and the layout has settled around it.
  await new Promise((r) => setTimeout(r, 400));
  const layout = await inPage(`${kGeometry}
    const page = document.querySelector('.page-scroll');
    const p = box(page);
    const side = document.getElementById('right-panel') ?? document.querySelector('.side-panel');
    const s = box(side);
    // The width of the page that the pointer reaches across its middle, point by point.
    let seen = 0;
    for (let x = Math.max(0, p.left) + 0.5; x < Math.min(innerWidth, p.right); x += 1) {
      const at = document.elementFromPoint(x, p.top + p.height / 2);
      if (at && page.contains(at)) seen += 1;
    }
    const control = 'button, a[href], input, select, textarea, [contenteditable="true"], [role="button"]';
    const toolbar = [...document.querySelectorAll('#editor-toolbar button')].filter(shown);
    const top = [...document.querySelectorAll('#top-bar button, #top-bar select, #top-bar a[href]')].filter(shown);
    return {
      seen,
      overlay: side.dataset.overlay === 'true' || getComputedStyle(side).position === 'absolute',
      panelInView: inView(s),
      apart: s.left >= p.right - 1 || s.right <= p.left + 1,
      spill: [...side.querySelectorAll(control)].filter((e) => { const r = box(e); return r.width > 0 && (r.left < s.left - 1 || r.right > s.right + 1); }).map(name),
      toolbarOut: toolbar.filter((b) => !reachable(b)).map(name),
      toolbarRow: toolbar.map((b) => b.id),
      topOut: top.filter((b) => !reachable(b)).map(name),
      sideways: document.getElementById('frame-screen').scrollWidth > document.getElementById('frame-screen').clientWidth + 1,
    };`);
  const where = `with ${panel}`;
  assert.ok(layout.seen >= 480, `at least 480 px of the page within reach (${where}: ${layout.seen})`);
  assert.ok(!layout.overlay && layout.apart, `the panel lies beside the page, not over it (${where})`);
  assert.ok(layout.panelInView, `the panel is inside the window (${where})`);
  assert.deepEqual(layout.spill, [], `every control of the panel is inside it (${where})`);
  assert.deepEqual(layout.toolbarOut, [], `every toolbar button on the row is within reach (${where})`);
  assert.deepEqual(layout.topOut, [], `every control of the top bar is within reach, the account button too (${where})`);
  assert.ok(!layout.sideways, `nothing scrolls sideways (${where})`);

  // By keyboard: Tab from the top bar's last control walks the toolbar's row; what does not fit
  // is in the overflow menu, whose items Tab reaches once Enter has opened it.
  const byTab = new Set(await tabWalk('#user-menu-button', '#editor-toolbar'));
  for (const id of layout.toolbarRow) assert.ok(byTab.has(id), `Tab reaches ${id} (${where}; reached ${[...byTab].join(', ')})`);
  let inMenu = [];
  if (byTab.has('tb-more')) {
    await app.keys('#tb-more', ENTER);
    await app.waitFor('#tb-more-menu', 'the overflow menu');
    const items = await inPage(`${kGeometry} const items = [...document.querySelectorAll('#tb-more-menu button')]; return { ids: items.map((b) => b.id), out: items.filter((b) => !reachable(b)).map(name) };`);
    assert.deepEqual(items.out, [], `every item of the overflow menu is within reach (${where})`);
    await app.shot(`largetext-${panel}-menu`);
    inMenu = await tabWalk('#tb-more', '#tb-more-menu');
    assert.deepEqual(inMenu, items.ids, `Tab walks the overflow menu's items (${where})`);
    await inPage(`if (document.getElementById('tb-more-menu')) document.getElementById('tb-more').click(); return true;`);
  }
  const missing = kFormats.filter((id) => !byTab.has(id) && !inMenu.includes(id));
  assert.deepEqual(missing, [], `every format is on the row or in the overflow menu (${where})`);

  await app.shotThemes(`largetext-${panel}`);
}

test('the book settings at large text: the side heading whole, the date and word-goal fields as wide as their placeholders', { skip }, async () => {
  await click('#open-book-settings');
  await app.waitFor('#book-publication-date', 'the basic information');
  try {
    for (const lang of ['fr', 'en']) {
      const fields = await inPage(`${kGeometry}
        const dialog = document.querySelector('[role="dialog"][aria-modal="true"]');
        const heading = dialog.querySelector('nav h2');
        const canvas = document.createElement('canvas').getContext('2d');
        const fit = (id) => {
          const el = document.getElementById(id);
          const cs = getComputedStyle(el);
          canvas.font = cs.font;
          const text = canvas.measureText(el.placeholder).width;
          const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
          return { id, placeholder: el.placeholder, text: Math.ceil(text), room: Math.floor(room) };
        };
        return {
          lang: document.documentElement.lang,
          heading: { cut: heading.scrollWidth > heading.clientWidth + 1 || heading.scrollHeight > heading.clientHeight + 1, inView: inView(box(heading)) },
          fields: ['book-publication-date', 'book-word-count'].map(fit),
          controlsOut: [...dialog.querySelectorAll('button, input, select, textarea')].filter((e) => shown(e) && !inView(box(e)) && !e.closest('[data-testid^="panel-"]')).map(name),
        };`);
      // A number field keeps room for its spin buttons too: the text needs its width, no more.
      for (const f of fields.fields) assert.ok(f.room >= f.text, `${f.id} shows its placeholder "${f.placeholder}" whole (${fields.lang}: ${f.room} px for ${f.text} px)`);
      assert.ok(!fields.heading.cut && fields.heading.inView, `the side list's heading is whole (${fields.lang})`);
      assert.deepEqual(fields.controlsOut, [], `the dialog's own controls are in the window (${fields.lang})`);
      // The picture shows the two fields, below the summary.
      await inPage(`document.getElementById('book-word-count').scrollIntoView({ block: 'center' }); return true;`);
      await app.shotThemes(`largetext-settings-${lang}`);
      if (lang === 'fr') {
        await click('#lang-switch');
        await waitIn(`return document.documentElement.lang === 'en' || null`, 'English');
      }
    }
    await click('#lang-switch');
    await waitIn(`return document.documentElement.lang === 'fr' || null`, 'French');
  } finally {
    await click('#settings-close');
  }
  await app.waitGone('#book-publication-date', 'the settings closed');
});

// Colours read from the page: a colour over what lies under it (the first opaque background up
// the tree, the ones with alpha laid over it), and the contrast ratio of two colours.
const kColours = `
  const parse = (c) => { const m = c.match(/rgba?\\(([^)]+)\\)/); if (!m) return null; const [r, g, b, a = 1] = m[1].split(/[ ,/]+/).filter(Boolean).map(Number); return { r, g, b, a }; };
  const over = (top, under) => ({ r: top.r * top.a + under.r * (1 - top.a), g: top.g * top.a + under.g * (1 - top.a), b: top.b * top.a + under.b * (1 - top.a), a: 1 });
  const backdrop = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) {
      const c = parse(getComputedStyle(e).backgroundColor);
      if (c && c.a > 0) { layers.push(c); if (c.a >= 1) break; }
    }
    let base = { r: 255, g: 255, b: 255, a: 1 };
    for (const c of layers.reverse()) base = over(c, base);
    return base;
  };
  const lum = ({ r, g, b }) => { const f = (v) => { v /= 255; return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }; return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b); };
  const ratio = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return Math.round(((x + 0.05) / (y + 0.05)) * 100) / 100; };
  const textContrast = (el, colour) => { const c = parse(colour); const under = backdrop(el); return ratio(over(c, under), under); };
`;

/** The pixels of a PNG (8-bit RGB or RGBA, not interlaced, as the driver's snapshots are). */
function decodePng(png) {
  let width = 0, height = 0, channels = 0;
  const data = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const chunk = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = chunk.readUInt32BE(0);
      height = chunk.readUInt32BE(4);
      assert.equal(chunk[8], 8, 'an 8-bit snapshot');
      channels = { 2: 3, 6: 4 }[chunk[9]];
      assert.ok(channels && chunk[12] === 0, 'an RGB or RGBA snapshot, not interlaced');
    } else if (type === 'IDAT') data.push(chunk);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      pixels[y * stride + x] = (line[x] + [0, a, b, (a + b) >> 1, paeth][filter]) & 0xff;
    }
  }
  return { width, height, at: (x, y) => { const i = y * stride + x * channels; return { r: pixels[i], g: pixels[i + 1], b: pixels[i + 2] }; } };
}

const luminance = ({ r, g, b }) => [r, g, b].map((v) => (v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
const contrast = (a, b) => { const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p); return Math.round(((x + 0.05) / (y + 0.05)) * 100) / 100; };

/**
 * The placeholders of the visible, empty fields under `scope`, as drawn: in a snapshot of the
 * window, the field's commonest colour inside its padding is the background, and the pixel that
 * stands out most from it is the core of a placeholder's letter.
 */
async function placeholders(scope) {
  const fields = await inPage(`return [...document.querySelectorAll(${js(scope)})].filter((f) => f.placeholder && !f.value && f.getClientRects().length).map((f) => {
    const r = f.getBoundingClientRect(), cs = getComputedStyle(f);
    return { id: f.id || f.placeholder, left: r.left + parseFloat(cs.paddingLeft) + parseFloat(cs.borderLeftWidth), right: r.right - parseFloat(cs.paddingRight) - parseFloat(cs.borderRightWidth),
      top: r.top + parseFloat(cs.borderTopWidth) + 1, bottom: r.bottom - parseFloat(cs.borderBottomWidth) - 1 };
  });`);
  await app.inPage(`document.activeElement?.blur(); return true;`);
  const shot = decodePng(await app.session.screenshot());
  const scale = shot.width / (await inPage(`return innerWidth`));
  return fields.map((f) => {
    const counts = new Map();
    const seen = [];
    for (let y = Math.ceil(f.top * scale); y < Math.floor(f.bottom * scale); y++) {
      for (let x = Math.ceil(f.left * scale); x < Math.floor(f.right * scale); x++) {
        const c = shot.at(x, y);
        const key = `${c.r},${c.g},${c.b}`;
        counts.set(key, (counts.get(key) ?? 0) + 1);
        seen.push(c);
      }
    }
    const [r, g, b] = [...counts].sort((p, q) => q[1] - p[1])[0][0].split(',').map(Number);
    const background = { r, g, b };
    const ratio = Math.max(...seen.map((c) => contrast(c, background)));
    return { id: f.id, background, ratio };
  });
}

test('the small headings, the placeholders and the focus outline keep their contrast in both themes', { skip }, async () => {
  await waitIn(`const l = document.getElementById('chapter-list'); return l && l.getClientRects().length ? true : null`, 'the chapter list');
  const was = await inPage(`return document.documentElement.getAttribute('data-theme')`);
  const faint = [];
  for (const theme of kThemes) {
    await inPage(`document.documentElement.setAttribute('data-theme', ${js(theme)}); return true;`);
    // The outline a keyboard user sees: Shift+Tab from save onto the toolbar button before it.
    await app.keys('#tb-save', `\uE008${TAB}`);
    const read = await inPage(`${kColours}
      const headings = [...document.querySelectorAll('#chapter-list h2')].map((h) => ({ text: h.innerText, ratio: textContrast(h, getComputedStyle(h).color) }));
      const focused = document.activeElement;
      const cs = getComputedStyle(focused);
      const ring = { id: focused.id, style: cs.outlineStyle, width: parseFloat(cs.outlineWidth), colour: cs.outlineColor,
        ratio: textContrast(focused.parentElement, cs.outlineColor) };
      return { headings, ring, inToolbar: Boolean(focused.closest('#editor-toolbar')) };`);
    const fields = await placeholders('#chapter-list input');
    await click('#panel-button-notes');
    await waitIn(`return document.querySelector('#right-panel input[placeholder]') ? true : null`, 'the notes panel with its search field');
    fields.push(...(await placeholders('#right-panel input, #right-panel textarea')));
    await click('#panel-button-notes');
    await waitIn(`return document.getElementById('right-panel') ? null : true`, 'the notes panel closed');
    console.log(`# ${theme}: ${JSON.stringify({ ...read, fields })}`);
    assert.ok(read.headings.length >= 1, `the chapter list has its small headings (${theme})`);
    assert.ok(fields.length >= 2, `placeholders to measure (${theme})`);
    assert.ok(read.inToolbar, `Shift+Tab kept focus on the toolbar (${theme}: ${read.ring.id})`);
    // Every shortfall of both themes is told at once.
    for (const h of read.headings) if (h.ratio < 4.5) faint.push(`${theme}: the heading "${h.text}" at ${h.ratio}:1`);
    for (const p of fields) if (p.ratio < 4.5) faint.push(`${theme}: the placeholder of ${p.id} at ${p.ratio}:1`);
    if (read.ring.style === 'none' || read.ring.width < 2) faint.push(`${theme}: no outline on the focused ${read.ring.id} (${read.ring.style} ${read.ring.width}px)`);
    else if (read.ring.ratio < 3) faint.push(`${theme}: the focus outline at ${read.ring.ratio}:1 against the toolbar`);
  }
  await inPage(`document.documentElement.setAttribute('data-theme', ${js(was ?? 'dark')}); return true;`);
  assert.deepEqual(faint, [], 'small text at 4.5:1, the focus outline at 3:1');
});
