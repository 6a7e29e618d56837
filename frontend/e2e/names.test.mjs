// What a screen reader hears of every control, in both languages, in the real window: the role and
// the name WebKit computes (WebDriver's computed role and computed label of WebKitWebDriver, which
// read the engine's own accessibility tree) for every visible control of the home screen and its
// dialogs, the book screen with each of its side panels, each panel of the book settings and of
// the series settings with their forms, and the chapter delete confirmation. A control named with
// nothing, with a glyph alone or with a colour code fails. The whole list is written to
// e2e/out/names-<lang>.json.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { heard, KEY, press } from './keys.mjs';
import { E2E_OUT, Service, serviceApi, serviceSkipReason, signedInAuthor } from './support.mjs';

const skip = await serviceSkipReason();
if (skip) console.log(`e2e names: skipped: ${skip}`);
const author = { email: 'lecteur@example.org', username: 'Lecteur', password: 'Voix-Haute 9' };
const service = new Service();
let app;
let token = '';
let bookId = '';
let chapterId = '';

const js = (v) => JSON.stringify(v);
const inPage = (body, args) => app.inPage(body, args);
const waitIn = (body, what, ms) => app.waitIn(body, what, ms);
const click = (selector) => app.click(selector);
const settle = (ms = 700) => new Promise((r) => setTimeout(r, ms));

const api = (method, path, body) => serviceApi(token, method, path, body);

before(async () => {
  if (skip) return;
  // The runner names a failed hook without its reason: the reason is printed here.
  await prepare().catch((e) => {
    console.log(`# names: the set-up failed: ${e.message}`);
    throw e;
  });
});

async function prepare() {
  await service.start();
  app = await signedInAuthor(service, author);
  token = await api('POST', 'login', { email: author.email, password: author.password });
  token = typeof token === 'string' ? token : token.token;
  bookId = await api('POST', 'book/add', { title: 'Le Sémaphore', subTitle: 'Roman' });
  chapterId = await api('POST', 'chapter/add', { bookId, chapterOrder: 1, title: 'Signaux' });
  await api('POST', 'chapter/add', { bookId, chapterOrder: 2, title: 'Brume' });
  for (const toolName of ['characters', 'worlds', 'locations', 'spells', 'notes']) await api('PATCH', 'book/tool-setting', { bookId, toolName, enabled: true });
  const other = await api('POST', 'book/add', { title: 'La Vigie', subTitle: '' });
  await api('POST', 'series/add', { name: 'Les Phares', description: 'Deux livres', bookIds: [other] });
  // The lists of the frame hear of these at their next read: a reload.
  await inPage(`setTimeout(() => location.reload(), 0); return true;`);
  await app.mainSignedIn(author.username);
  await app.pastFirstDialogs();
}

after(async () => {
  await app?.end().catch(() => {});
  await service.remove();
});

// The visible controls a screen reader reaches: inside the topmost modal dialog when one is open.
const kVisibleControls = `
  const control = 'button, a[href], input:not([type="hidden"]), select, textarea, [contenteditable="true"], [role="button"], [role="switch"], [role="checkbox"], [role="radio"], [role="tab"], [role="menuitem"], [role="textbox"], [role="combobox"], [role="dialog"], [tabindex]:not([tabindex="-1"])';
  const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden' && !e.closest('[aria-hidden="true"], [hidden], [inert]');
  const modals = [...document.querySelectorAll('[aria-modal="true"]')].filter(shown);
  const scope = modals.length ? modals[modals.length - 1] : document.body;
  const list = [scope, ...scope.querySelectorAll(control)].filter((e) => e.matches(control) && shown(e));
  return list.map((e) => ({ el: e, what: e.id ? '#' + e.id : e.dataset.testid ? '[data-testid=' + e.dataset.testid + ']' : e.tagName.toLowerCase() + (e.className && typeof e.className === 'string' ? '.' + e.className.split(' ')[0] : '') }));
`;
const kElementKey = 'element-6066-11e4-a52e-4f735466cecf';

/** Why a computed name is no name: empty, a glyph (no letter or digit, or one character), a colour. */
function badName(name) {
  const text = (name ?? '').trim();
  if (!text) return 'no name';
  if (/#[0-9a-f]{3,8}\b|rgba?\(/i.test(text)) return 'a colour code';
  if (text.length < 2 || !/[\p{L}\p{N}]/u.test(text)) return 'a glyph';
  return null;
}

const seen = { fr: [], en: [] };
const problems = [];

/** Every visible control of the screen now shown, with WebKit's role and name for it. */
async function audit(where, lang) {
  await settle(300);
  if (where !== 'tour') await closeTour(lang);
  const controls = await inPage(kVisibleControls);
  assert.ok(controls.length > 0, `${where} (${lang}) shows controls`);
  for (const { el, what } of controls) {
    const id = el?.[kElementKey];
    assert.ok(id, `an element reference for ${what}: ${js(el)}`);
    let role;
    let name;
    try {
      ({ role, name } = await heard(app.session, id));
    } catch (e) {
      // Gone between the listing and the question (a toast that faded): nothing to hear.
      if (/stale element/i.test(e.message)) continue;
      throw e;
    }
    seen[lang].push({ where, what, role, name });
    const bad = badName(name);
    if (bad) problems.push(`${lang} ${where}: ${what} (${role}) has ${bad}: ${js(name)}`);
    if (!role) problems.push(`${lang} ${where}: ${what} has no role`);
  }
  return controls.length;
}

async function useLang(lang) {
  const now = await inPage(`return document.documentElement.lang`);
  if (now === lang) return;
  await click('#lang-switch');
  await waitIn(`return document.documentElement.lang === ${js(lang)} || null`, `the interface in ${lang}`);
  await settle();
}

const escape = () => press(app.session, KEY.ESC);

/** The PIN set-up offered at each start of the page: heard, then put off. */
async function putOffPin(lang) {
  const pin = await app.session.waitFor(() => inPage(`return document.getElementById('pin-setup-dialog') ? true : null`), 'the PIN set-up', 5000).catch(() => false);
  if (!pin) return;
  await audit('PIN set-up', lang);
  await click('#pin-setup-later');
  await app.waitGone('#pin-setup-dialog');
}

/**
 * A tour due is a dialog of its own, offered whenever the home screen has none open: heard, then
 * closed (by Escape, or by its mask where Escape does not close it: this is not the keyboard's test).
 */
async function closeTour(lang) {
  if (!(await inPage(`return !!document.querySelector('[id^="guided-tour-"]')`))) return;
  await waitIn(`return document.querySelector('[id^="guided-tour-"] [role="dialog"]') ? true : null`, 'the tour card');
  await audit('tour', lang);
  await escape();
  const gone = () => inPage(`return document.querySelector('[id^="guided-tour-"]') ? null : true`);
  if (!(await app.session.waitFor(gone, 'the tour closed by Escape', 2000).catch(() => false))) await click('[data-testid="tour-mask"]');
  await waitIn(`return document.querySelector('[id^="guided-tour-"]') ? null : true`, 'the tour closed');
}

async function visitHome(lang) {
  await app.navigate('/');
  await app.waitFor('#library', 'the library', 30000);
  await putOffPin(lang);
  await waitIn(`return document.querySelector('[data-testid="book-card"]') ? true : null`, 'the books');
  await app.session.waitFor(() => inPage(`return document.querySelector('[id^="guided-tour-"] [role="dialog"]') ? true : null`), 'a tour', 3000).catch(() => false);
  await closeTour(lang);
  await audit('home', lang);
  await click('#user-menu-button');
  await waitIn(`return document.getElementById('user-menu').hidden ? null : true`, 'the user menu');
  await audit('user menu', lang);
  await escape();
  await click('#open-about');
  await app.waitFor('#about-version');
  await audit('About', lang);
  await escape();
  await click('#open-feedback');
  await app.waitFor('#feedback-subject');
  await audit('feedback', lang);
  await escape();
  await click('#add-work');
  await app.waitFor('#add-work-dialog');
  await audit('Add a work', lang);
  for (const choice of ['createBook', 'importBook', 'createSeries']) {
    await click(`#add-work-${choice}`);
    await app.waitFor(`#${choice}-dialog`);
    await settle();
    await audit(`Add a work: ${choice}`, lang);
    await escape();
    await app.waitGone(`#${choice}-dialog`);
    await click('#add-work');
    await app.waitFor('#add-work-dialog');
  }
  // The short-story generator, opened from the same dialog.
  await click('#add-work-generateShortStory');
  await waitIn(`return document.querySelector('[role="dialog"][aria-modal="true"]:not(#add-work-dialog)') ? true : null`, 'the short-story generator');
  await settle();
  await audit('short-story generator', lang);
  await escape();
  await app.waitGone('[data-testid="short-story-generator"]', 'the generator closed');
  // A book's delete question.
  await click('[data-testid="book-card"] [data-testid="delete-book"]');
  await app.waitFor('#delete-book-dialog');
  await audit('delete a book', lang);
  await escape();
  await app.waitGone('#delete-book-dialog');
  // The series: its view, then each panel of its settings.
  await click('[data-testid="series-card"]');
  await app.waitFor('#series-view');
  await audit('series view', lang);
  await click('#series-settings');
  await app.waitFor('[data-testid="series-settings"] [role="dialog"]', 'the series settings');
  await settingsPanels('series settings', lang);
  await click('#settings-close');
  await app.waitGone('[data-testid="series-settings"]');
  await inPage(`document.querySelector('#series-view [data-testid="dialog-close"]')?.click(); return true;`);
}

/** Each panel of the settings dialog open, with the new-element form of those that have one. */
async function settingsPanels(where, lang) {
  const panels = await inPage(`return [...document.querySelectorAll('[role="dialog"] [data-panel]')].map((p) => p.dataset.panel)`);
  for (const panel of panels) {
    await click(`[role="dialog"] [data-panel="${panel}"]`);
    await waitIn(`return document.querySelector('[data-panel="${panel}"]').getAttribute('aria-current') === 'page' || null`, `the ${panel} panel`);
    await settle(900);
    await audit(`${where}: ${panel}`, lang);
    const add = await inPage(`const b = document.querySelector('[data-testid="panel-${panel}"] [data-testid$="-new"]:not(input)'); if (!b) return false; b.click(); return true;`);
    if (add) {
      await settle();
      // The tag picker shows its colours once a new tag's name is typed.
      const tags = await inPage(`return !!document.querySelector('[data-testid$="-tags-input"]')`);
      if (tags) await app.fill('[data-testid$="-tags-input"]', 'nouvelle');
      await settle(300);
      await audit(`${where}: ${panel}, new`, lang);
    }
    // The tag manager of the panels that have tags, from their list.
    if (add) await click(`[data-testid="panel-${panel}"] [data-testid="panel-back"]`);
    if (await inPage(`const b = document.querySelector('[data-testid="panel-${panel}"] [data-testid$="-manage-tags"]'); if (!b) return false; b.click(); return true;`)) {
      await app.waitFor('[data-testid="tag-manager"]');
      await app.fill('[data-testid="tag-manager-name"]', 'nouvelle');
      await audit(`${where}: ${panel}, tags`, lang);
    }
  }
}

async function visitBook(lang) {
  await app.navigate(`/book/${bookId}/chapter/${chapterId}`);
  await app.waitFor('#chapter-editor', 'the chapter', 30000);
  await putOffPin(lang);
  if (!(await inPage(`return !!document.querySelector('[data-testid="chapter-item"]')`))) await click('#tool-structure');
  await settle();
  await audit('book screen', lang);
  for (const button of await inPage(`return ['tb-preferences', 'tb-corrector', 'tb-companion'].filter((id) => document.getElementById(id))`)) {
    await click(`#${button}`);
    await settle();
    await audit(`book screen: ${button}`, lang);
    await click(`#${button}`);
  }
  for (const button of await inPage(`return [...document.querySelectorAll('[id^="panel-button-"]')].map((b) => b.id)`)) {
    await click(`#${button}`);
    await app.waitFor('#right-panel');
    await settle(900);
    await audit(`side panel ${button.replace('panel-button-', '')}`, lang);
    await click(`#${button}`);
    await app.waitGone('#right-panel');
  }
  await click('[data-testid="chapter-delete"]');
  await app.waitFor('#chapter-delete-dialog');
  await audit('chapter delete confirmation', lang);
  await escape();
  await app.waitGone('#chapter-delete-dialog');
  await click('#open-book-settings');
  await app.waitFor('[data-testid="book-settings"] [role="dialog"]');
  await settingsPanels('book settings', lang);
  await click('#settings-close');
  await app.waitGone('[data-testid="book-settings"]');
}

test('every visible control has a name in words, in both languages', { skip, timeout: 20 * 60_000 }, async () => {
  for (const lang of ['fr', 'en']) {
    await useLang(lang);
    await visitHome(lang);
    await visitBook(lang);
    writeFileSync(join(E2E_OUT, `names-${lang}.json`), `${JSON.stringify(seen[lang], null, 1)}\n`);
  }
  assert.deepEqual(problems, []);
});
