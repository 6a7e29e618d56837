// A writer's journey by keyboard alone, in English, in the real window: real key events only (the
// driver's key actions), no clicks and no focus set by script; the page is only read. The home
// tour, "Add a work", a new book opened and written in, the formatting menu, the book settings with
// the cover, characters, a group of places, a note with a new tag and the export: each dialog and
// tour keeps the focus both ways and closes on Escape, Enter submits the one-line forms, and focus
// lands on the new form's first field, the saved element or back on what opened it.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { heard, KEY, press as pressKeys } from './keys.mjs';
import { Service, serviceSkipReason, signedInAuthor } from './support.mjs';

const skip = await serviceSkipReason();
if (skip) console.log(`e2e keyboard: skipped: ${skip}`);
const author = { email: 'clavier@example.org', username: 'Clavier', password: 'Touche-de-Piano 3' };
const service = new Service();
const appEnv = JSON.parse(process.env.E2E_APP_ENV ?? '{}');
const downloads = join(appEnv.HOME ?? '/tmp', 'Downloads');
let app;

before(async () => {
  if (skip) return;
  mkdirSync(appEnv.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(appEnv.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  await service.start();
  app = await signedInAuthor(service, author);
});

after(async () => {
  await app?.end().catch(() => {});
  await service.remove();
});

const js = (v) => JSON.stringify(v);
const { SHIFT, CTRL, TAB, ENTER, ESC, SPACE, DOWN } = KEY;
const inPage = (body, args) => app.inPage(body, args);
const waitIn = (body, what, ms) => app.waitIn(body, what, ms);
const press = (...keys) => pressKeys(app.session, ...keys);
const type = (text) => press(...[...text]);
const shiftTab = () => press(`${SHIFT}+${TAB}`);

/** What has the focus: its id, test id, tag and text, for messages and checks. */
const active = () =>
  inPage(`const a = document.activeElement;
    return a ? { id: a.id, testid: a.dataset?.testid ?? '', tag: a.tagName, text: (a.innerText ?? '').slice(0, 40) } : null;`);
const focusMatches = (selector) => inPage(`return !!document.activeElement?.matches(${js(selector)})`);
const focusInside = (selector) => inPage(`const b = document.querySelector(${js(selector)}); return !!b && b.contains(document.activeElement) && document.activeElement !== b.ownerDocument.body`);

/** Presses Tab (or Shift+Tab) until the focused element matches `selector`; a bounded number of times. */
async function tabTo(selector, { back = false, max = 80 } = {}) {
  for (let i = 0; i <= max; i++) {
    if (await focusMatches(selector)) return i;
    await (back ? shiftTab() : press(TAB));
  }
  assert.fail(`${selector} never took the focus by ${back ? 'Shift+Tab' : 'Tab'} (last: ${js(await active())})`);
}

async function focusBecomes(selector, what) {
  await waitIn(`return document.activeElement?.matches(${js(selector)}) || null`, what).catch(async (e) => {
    e.message += ` (focus on ${js(await active())})`;
    throw e;
  });
}

/**
 * Both ways round the dialog `box`: Shift+Tab from its first control reaches its last, Tab from
 * its last its first, and no key of either lets the focus out.
 */
async function keepsFocus(box, what) {
  const ends = () =>
    inPage(`const b = document.querySelector(${js(box)});
      const list = [...b.querySelectorAll('button:not([disabled]), [href], input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [contenteditable="true"], [tabindex]:not([tabindex="-1"])')].filter((e) => e.getClientRects().length > 0);
      return { count: list.length, first: list[0] === document.activeElement, last: list[list.length - 1] === document.activeElement };`);
  const { count } = await ends();
  assert.ok(count > 0, `${what} has controls`);
  for (const back of [true, false]) {
    let wrapped = false;
    let was = await ends();
    for (let i = 0; i < count + 2; i++) {
      await (back ? shiftTab() : press(TAB));
      assert.ok(await focusInside(box), `${back ? 'Shift+Tab' : 'Tab'} keeps the focus in ${what} (focus on ${js(await active())})`);
      const now = await ends();
      if (back ? was.first && now.last : was.last && now.first) wrapped = true;
      was = now;
    }
    assert.ok(wrapped, `${back ? 'Shift+Tab from the first control goes to the last' : 'Tab from the last control goes to the first'} in ${what}`);
  }
}

const label = async (selector) => (await heard(app.session, await app.session.find(selector))).name;
const role = async (selector) => (await heard(app.session, await app.session.find(selector))).role;

test('the whole journey by keyboard', { skip, timeout: 15 * 60_000 }, async () => {
  // The home tour: its card has the focus, keeps it, is named by its title, and Escape ends it.
  const card = '[id^="guided-tour-"] [role="dialog"]';
  await waitIn(`return document.querySelector(${js(card)}) ? true : null`, 'the home tour', 30000);
  await focusBecomes('#tour-next', 'the tour card button focused');
  await app.shotThemes('keyboard-tour');
  assert.equal(await label(card), await inPage(`return document.querySelector('${card} h2').innerText`), 'the card is named by its title');
  const theme = await inPage(`return document.documentElement.dataset.theme`);
  for (let i = 0; i < 6; i++) {
    await press(TAB);
    assert.ok(await focusInside(card), 'Tab stays in the tour card');
  }
  for (let i = 0; i < 6; i++) {
    await shiftTab();
    assert.ok(await focusInside(card), 'Shift+Tab stays in the tour card');
  }
  await press(ENTER);
  await waitIn(`const t = document.querySelector('[id^="guided-tour-"]'); return t && t.dataset.step !== 'welcome' && document.querySelector(${js(card)}) ? true : null`, 'the second step');
  await focusBecomes('#tour-next, #tour-finish', "the next card's button focused");
  assert.equal(await role(card), 'dialog');
  assert.equal(await label(card), await inPage(`return document.querySelector('${card} h2').innerText`), 'the card is named by its title');
  await press(ENTER);
  await waitIn(`const t = document.querySelector('[id^="guided-tour-"]'); return t && document.querySelector(${js(card)}) && t.dataset.step !== 'library' ? true : null`, 'the third step');
  await focusBecomes('#tour-next, #tour-finish, #tour-previous', 'a card button focused again');
  await press(ESC);
  await waitIn(`return document.querySelector('[id^="guided-tour-"]') ? null : true`, 'Escape ends the tour');
  assert.equal(await inPage(`return document.documentElement.dataset.theme`), theme, 'no key reached the controls under the tour');

  // English, through the language switch.
  await tabTo('#lang-switch');
  await press(ENTER);
  await waitIn(`return document.documentElement.lang === 'en' || null`, 'the interface in English');

  // "Add a work": the dialog keeps the focus both ways; Enter in the new book's title submits.
  await tabTo('#add-work');
  await press(ENTER);
  await waitIn(`return document.getElementById('add-work-dialog')?.contains(document.activeElement) || null`, 'focus in "Add a work"');
  await keepsFocus('#add-work-dialog', '"Add a work"');
  await tabTo('#add-work-createBook');
  await press(ENTER);
  await focusBecomes('#new-book-title', 'the new book form opens on its title');
  await type('Carnet');
  await press(TAB);
  assert.ok(await focusMatches('#new-book-subtitle'));
  await type('Tome/2');
  await shiftTab();
  await press(ENTER);
  await waitIn(`return document.getElementById('createBook-dialog') ? null : true`, 'Enter in the title creates the book');
  await waitIn(`return [...document.querySelectorAll('[data-testid="book-card"]')].some((c) => c.innerText.includes('Carnet')) || null`, 'the new book in the library');
  await focusBecomes('#add-work', 'focus back on "Add a work"');

  // The book opened: its introduction's first choice, then the page of the new chapter.
  await tabTo('[data-testid="book-card"]');
  await press(ENTER);
  await focusBecomes('#intro-create-chapter', 'the opened book focuses its first choice');
  assert.equal(await inPage(`return [...document.querySelectorAll('h1')].map((h) => h.innerText).includes('Carnet')`), true, 'the book screen has its title as a first-level heading');
  await press(ENTER);
  await focusBecomes('#chapter-editor', 'the new chapter focuses its page');
  await type('Once upon a time. ');
  assert.match(await inPage(`return document.getElementById('chapter-editor').innerText`), /Once upon a time/);
  await press(`${CTRL}+s`);
  await waitIn(`return [...document.querySelectorAll('[data-alert="success"]')].some((a) => /saved/i.test(a.innerText)) || null`, 'Ctrl+S saves the chapter');
  assert.equal(await role('#chapter-editor'), 'textbox');
  assert.equal(await label('#chapter-editor'), 'Chapter page');
  assert.equal(await inPage(`return document.getElementById('chapter-editor').getAttribute('aria-multiline')`), 'true');
  await app.shotThemes('keyboard-book');

  // The indent notice's "Got it" gives the focus back to the page.
  if (await inPage(`return !!document.getElementById('indent-notice')`)) {
    await tabTo('#indent-notice-ok', { back: true });
    await press(ENTER);
    await waitIn(`return document.getElementById('indent-notice') ? null : true`, 'the notice gone');
    await focusBecomes('#chapter-editor', '"Got it" gives the focus back to the page');
  }

  // The formatting menu (a narrow window folds part of the toolbar into it).
  const wide = await inPage(`return [outerWidth, outerHeight]`);
  await app.session.setWindowRect({ width: 900, height: 640 });
  await waitIn(`return document.getElementById('tb-more') ? true : null`, 'the "More formatting" button');
  await tabTo('#tb-more', { back: true });
  await press(ENTER);
  await waitIn(`return document.getElementById('tb-more-menu') ? true : null`, 'the menu open');
  await press(ESC);
  await waitIn(`return document.getElementById('tb-more-menu') ? null : true`, 'Escape closes the menu');
  assert.ok(await focusMatches('#tb-more'), 'focus back on its button');
  await press(ENTER);
  await waitIn(`return document.getElementById('tb-more-menu') ? true : null`, 'the menu open again');
  for (let i = 0; i < 20 && (await inPage(`return !!document.getElementById('tb-more-menu')`)); i++) await press(TAB);
  assert.equal(await inPage(`return !!document.getElementById('tb-more-menu')`), false, 'the menu closes once focus leaves it');
  await app.session.setWindowRect({ width: wide[0], height: wide[1] });

  // The book settings: the focus kept both ways; the cover by keyboard.
  await tabTo('#open-book-settings', { back: true });
  await press(ENTER);
  const settings = '[data-testid="book-settings"] [role="dialog"]';
  await waitIn(`return document.querySelector(${js(settings)})?.contains(document.activeElement) || null`, 'focus in the book settings');
  await keepsFocus(settings, 'the book settings');
  await inPage(`window.__coverAsked = 0;
    document.getElementById('book-cover-file').addEventListener('click', (e) => { e.preventDefault(); window.__coverAsked++; });
    return true;`);
  await tabTo('[data-testid="cover-drop"]');
  assert.ok((await label('[data-testid="cover-drop"]')).length > 0, 'the cover drop zone is named');
  await app.shotThemes('keyboard-cover');
  await press(ENTER);
  assert.equal(await inPage(`return window.__coverAsked`), 1, 'Enter on the cover opens the file picker');

  /** Opens a side-list panel, its tool switched on first when it has one. */
  async function openPanel(id) {
    if (await inPage(`return !!document.getElementById('tool-${id}')`)) {
      await tabTo(`#tool-${id}`);
      if ((await inPage(`return document.getElementById('tool-${id}').getAttribute('aria-checked')`)) !== 'true') {
        await press(SPACE);
        await waitIn(`return document.getElementById('tool-${id}').getAttribute('aria-checked') === 'true' || null`, `the ${id} tool on`);
      }
    }
    await tabTo(`[data-panel="${id}"]`, { back: true });
    await press(ENTER);
    await waitIn(`return document.querySelector('[data-panel="${id}"]').getAttribute('aria-current') === 'page' || null`, `the ${id} panel`);
  }

  // Characters: "New character" opens on the first field; saving shows the character, focused.
  await openPanel('characters');
  await tabTo('[data-testid="characters-new"]');
  await press(ENTER);
  await focusBecomes('[data-testid="character-edit-view"] input', 'the new character form opens on its first field');
  assert.ok(await focusMatches('[data-testid="character-name"]'), 'the first field is the name');
  await type('Odile');
  const plus = await inPage(`return [...document.querySelectorAll('[data-testid^="character-"][data-testid$="-add"]')].map((b) => b.getAttribute('aria-label'))`);
  assert.ok(plus.length > 0 && plus.every((n) => n && n !== '+'), `the "+" buttons are named in words: ${js(plus)}`);
  // A character needs a role: the select's keys choose one.
  await tabTo('[data-testid="character-category"]');
  await press(DOWN);
  await waitIn(`return document.querySelector('[data-testid="character-category"]').value !== 'none' || null`, 'a role chosen by the arrow key');
  await tabTo('[data-testid="character-save"]', { back: true });
  await press(ENTER);
  await focusBecomes('[data-testid="character-detail"]', 'the saved character has the focus');

  // A group of places: Enter in its name creates it.
  await openPanel('locations');
  await tabTo('[data-testid="locations-new-name"]');
  await type('The harbour');
  await press(ENTER);
  await waitIn(`return [...document.querySelectorAll('[data-testid="location-row"]')].some((r) => r.innerText.includes('The harbour')) || null`, 'Enter creates the group of places');

  // A note: its form opens on the title; Enter in the tag field makes the tag and keeps the field.
  await openPanel('notes');
  await tabTo('[data-testid="notes-new"]');
  await press(ENTER);
  await focusBecomes('[data-testid="note-title"]', 'the new note opens on its title');
  await type('Harbour');
  await tabTo('[data-testid="note-tags-input"]');
  await type('backstory');
  await waitIn(`return document.querySelector('[data-testid="note-tags-create"]') ? true : null`, 'the offer to create the tag');
  assert.equal(await inPage(`return document.querySelector('[data-testid="note-tags-create"]').innerText`), 'Create the tag “backstory”');
  const swatches = await inPage(`return [...document.querySelectorAll('[data-testid="note-tags"] [data-color]')].map((b) => [b.getAttribute('aria-label'), b.getAttribute('aria-pressed')])`);
  assert.equal(swatches.length, 16);
  assert.ok(swatches.every(([n]) => n && !n.startsWith('#')), `the swatches are named in words: ${js(swatches)}`);
  assert.equal(swatches.filter(([, p]) => p === 'true').length, 1, 'one swatch is pressed');
  await app.shotThemes('keyboard-note-tag');
  await press(ENTER);
  await waitIn(`return [...document.querySelectorAll('[data-testid="note-tags"] [data-testid="tag-chip"]')].some((c) => c.innerText.includes('backstory')) || null`, 'Enter creates the tag');
  assert.ok(await focusMatches('[data-testid="note-tags-input"]'), 'the tag field keeps the focus');
  await tabTo('[data-testid="note-save"]', { back: true });
  await press(ENTER);
  await focusBecomes('[data-testid="note-detail"]', 'the saved note has the focus');

  // The export: the chosen format says so; after the file is made the button has the focus again.
  await openPanel('export');
  await waitIn(`return document.querySelector('[data-testid^="export-chapter-"]') ? true : null`, 'the chapters to export');
  await tabTo('[data-testid="export-format-pdf"]');
  await press(ENTER);
  assert.equal(await inPage(`return document.querySelector('[data-testid="export-format-pdf"]').getAttribute('aria-pressed')`), 'true');
  assert.equal(await inPage(`return document.querySelector('[data-testid="export-format-epub"]').getAttribute('aria-pressed')`), 'false');
  await tabTo('#export-go');
  await press(ENTER);
  const saved = 'Exported to Downloads as "Carnet - Tome-2.pdf".';
  await waitIn(`return [...document.querySelectorAll('[data-alert="success"]')].some((a) => a.innerText.includes(${js(saved)})) || null`, 'the export done');
  await focusBecomes('#export-go', 'the export button has the focus back');
  const file = join(downloads, 'Carnet - Tome-2.pdf');
  await app.session.waitFor(() => existsSync(file) || null, `${file}: the whole name, the slash made safe`, 20000);

  // Escape closes the settings and gives the focus back to their button.
  await press(ESC);
  await waitIn(`return document.querySelector('[data-testid="book-settings"]') ? null : true`, 'Escape closes the settings');
  await focusBecomes('#open-book-settings', 'focus back on the settings button');

  // With the service away, the export says it cannot be reached, where the chapters would be and
  // when its button is pressed, as a failed save does; it never asks for a chapter then.
  await service.stop();
  await press(ENTER);
  await waitIn(`return document.querySelector(${js(settings)})?.contains(document.activeElement) || null`, 'the settings open again');
  await tabTo('[data-panel="export"]');
  await press(ENTER);
  const unreachable = "The writing service can't be reached right now.";
  await waitIn(`return document.querySelector('[data-testid="export-panel"]')?.innerText.includes(${js(unreachable)}) || null`, 'the export says the service cannot be reached');
  assert.equal(await inPage(`return document.querySelector('[data-testid="export-panel"]').innerText.includes('The service could not produce the file.')`), false);
  await app.dismissAlerts();
  await tabTo('#export-go');
  await press(ENTER);
  assert.equal((await app.alertText('error')).trim(), unreachable, 'the export button says the same');
  await app.shotThemes('keyboard-export-unreachable');
});
