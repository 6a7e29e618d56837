// The world-building and note panels in the real window: online against the real writing service
// (a book of a series, its settings dialog and the right bar), offline on a book kept only here
// (read back from the local store through the back end), and the series links (export, import,
// a linked field pushed to the series and to a second book).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Service, serviceSkipReason, servicePort, signedInAuthor } from './support.mjs';
import { fetchBounded } from './bounded.mjs';

const skip = await serviceSkipReason();
if (skip) console.log(`e2e panels: skipped: ${skip}`);

const service = new Service();
const author = { email: 'ines@example.org', username: 'Inès', password: 'Encre-et-sel 42' };
let app;
let token = '';

/** One request to the service as the author (the test's own view of the server copy). */
async function api(method, path, body, query = {}) {
  const url = new URL(path, `http://127.0.0.1:${servicePort}/`);
  for (const [k, v] of Object.entries({ lang: 'fr', plateforme: 'linux', ...query })) url.searchParams.set(k, String(v));
  const response = await fetchBounded(url, {
    method,
    signal: AbortSignal.timeout(10000),
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  assert.ok(response.ok, `${method} ${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

const fill = (selector, value) => app.fill(selector, value);
const click = (selector) => app.click(selector);
/** Picks an option of a select and waits until the form holds it (a change sent to a select the
 * form had just replaced is lost, and a select, unlike a text field, is not set again by fill). */
async function choose(selector, value) {
  await waitIn(
    `const el = document.querySelector(${JSON.stringify(selector)});
     if (!el) return null;
     if (el.value === ${JSON.stringify(value)}) return true;
     el.value = ${JSON.stringify(value)};
     el.dispatchEvent(new Event('change', { bubbles: true }));
     return null;`,
    `${selector} to hold ${value}`,
  );
}
const waitIn = (body, what, ms) => app.waitIn(body, what, ms);
const inPage = (body, args) => app.inPage(body, args);
const invoke = (cmd, args) => app.invoke(cmd, args);
const tid = (id) => `[data-testid="${id}"]`;
/** The texts of every element matching the selector. */
const texts = (selector) => inPage(`return [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.innerText.trim());`);
const waitText = (selector, part) =>
  waitIn(
    `return [...document.querySelectorAll(${JSON.stringify(selector)})].some((e) => e.innerText.includes(${JSON.stringify(part)})) || null;`,
    `${selector} showing ${part}`,
  );

/** A picture of the window in each theme (the attribute alone: the stored choice stays). */
async function shot(name) {
  // The PIN set-up is offered once the first sync is over, which may be after the sign-in.
  await inPage(`document.getElementById('pin-setup-later')?.click(); return true;`);
  for (const theme of ['dark', 'light']) {
    await inPage(`document.documentElement.setAttribute('data-theme', '${theme}'); return true;`);
    await app.shot(`panels-${name}-${theme}`);
  }
  await inPage(`document.documentElement.setAttribute('data-theme', 'dark'); return true;`);
}

// The book's own screen: the previous book's bars stay until the next book is in the frame.
const bookScreen = (bookId) =>
  waitIn(
    `return document.getElementById('open-book-settings') && document.getElementById('top-bar')?.dataset.bookId === ${JSON.stringify(bookId)} ? true : null`,
    'the book screen',
    30000,
  );
/** Opens a book by its address (a reload of the page). */
async function openBook(bookId) {
  await app.navigate(`/book/${bookId}`);
  await waitIn(`const f = document.getElementById('main-frame'); return f && f.dataset.connected === 'true' ? true : null;`, 'the main window signed in', 30000);
  await bookScreen(bookId);
}
/** Opens a book inside the page, keeping its state (the offline switch). */
async function openBookInPage(bookId) {
  await inPage(`history.pushState({}, '', '/book/${bookId}'); dispatchEvent(new PopStateEvent('popstate')); return true;`);
  await bookScreen(bookId);
}
async function settingsPanel(id) {
  if (!(await inPage(`return !!document.querySelector('[data-panel="${id}"]')`))) await click('#open-book-settings');
  await click(`[role="button"][data-panel="${id}"]`);
}

before(async () => {
  if (skip) return;
  await service.start();
  app = await signedInAuthor(service, author);
  token = await api('POST', 'login', { email: author.email, password: author.password });
  assert.equal(typeof token, 'string');
});

after(async () => {
  await app?.end();
  await service.remove();
});

/** A world with elements in three lists, a location tree, a character with attributes in both
 * groups, a spell with two new tags and a note, all through the open book's settings dialog. */
async function createEverything(tag) {
  await settingsPanel('world');
  await fill(tid('worlds-new-name'), `Aube ${tag}`);
  await click(tid('worlds-create'));
  await waitIn(`return document.querySelector('[data-testid="world-edit-view"]') ? true : null`, 'the new world in the edit view');
  await fill(tid('world-history'), `Les grands âges de l'Aube ${tag}`);
  for (const [list, name] of [['laws', 'Loi du sel'], ['biomes', 'Marais'], ['kingdoms', 'Val-Clair']]) {
    await fill(tid(`world-${list}-new`), name);
    await click(tid(`world-${list}-add`));
    await waitIn(`return document.querySelector('[data-testid="world-${list}-new"]').value === '' || null`, `${name} added`);
  }
  await click(tid('world-save'));
  await waitText(tid('world-kingdoms-shown'), 'Val-Clair');
  await shot(`worlds-${tag}`);

  await settingsPanel('locations');
  await fill(tid('locations-new-name'), 'Le port');
  await click(tid('locations-create'));
  await click(tid('location-row'));
  await click(tid('location-edit'));
  await fill(tid('location-element-new'), 'Le quai');
  await click(tid('location-element-add'));
  await waitIn(`return document.querySelector('[data-testid="location-sub-new"]') ? true : null`, 'the new location');
  await fill(tid('location-sub-new'), 'La grue');
  await click(tid('location-sub-add'));
  await waitIn(`return document.querySelector('[data-testid="location-sub-delete"]') ? true : null`, 'the sub-location');
  await fill(tid('location-element-description'), 'Goudron et cordages');
  await click(tid('location-save'));
  await waitText(tid('location-sub-shown'), 'La grue');
  await shot(`locations-${tag}`);

  await settingsPanel('characters');
  await click(tid('characters-new'));
  await fill(tid('character-name'), 'Élise');
  await click(tid('character-save'));
  await waitText('[data-alert="error"]', 'rôle');
  await choose(tid('character-category'), 'main');
  await click(tid('character-advanced'));
  await fill(tid('character-physical-new'), 'Cheveux roux');
  await click(tid('character-physical-add'));
  await fill(tid('character-fears-new'), 'Le feu');
  await click(tid('character-fears-add'));
  await click(tid('character-save'));
  await waitText(tid('character-fears-shown'), 'Le feu');
  await waitText(tid('character-physical-shown'), 'Cheveux roux');
  await shot(`characters-${tag}`);

  await settingsPanel('spells');
  await click(tid('spells-new'));
  await fill(tid('spell-name'), "Voile d'ombre");
  await fill(tid('spell-description'), 'x'.repeat(151));
  for (const name of ['Ombre', 'Illusion']) {
    await fill(tid('spell-tags-input'), name);
    await click(tid('spell-tags-create'));
    await waitText(`${tid('spell-tags')} ${tid('tag-chip')}`, name);
  }
  await click(tid('spell-save'));
  await waitIn(`return document.querySelector('[data-testid="spell-detail"]') ? true : null`, 'the spell saved');
  assert.deepEqual((await texts(`${tid('spell-detail')} ${tid('tag-chip')}`)).sort(), ['Illusion', 'Ombre']);
  await click(tid('panel-back'));
  assert.deepEqual(await texts(`${tid('spell-row')} > span.text-xs`), [`${'x'.repeat(150)}...`]);
  await shot(`spells-${tag}`);

  await settingsPanel('notes');
  await click(tid('notes-new'));
  await fill(tid('note-title'), `Idée ${tag}`);
  await fill(tid('note-content'), 'Le sel ronge les murs.');
  await click(tid('note-save'));
  await waitText(tid('note-title-shown'), `Idée ${tag}`);
  await shot(`notes-${tag}`);
}

/** After a reload: every element is found again in its panel. */
async function findEverything(tag) {
  await settingsPanel('world');
  await click(tid('world-row'));
  await waitText(tid('world-laws-shown'), 'Loi du sel');
  await waitText(tid('world-biomes-shown'), 'Marais');
  await settingsPanel('locations');
  await click(tid('location-row'));
  await waitText(tid('location-element-shown'), 'Goudron et cordages');
  await waitText(tid('location-sub-shown'), 'La grue');
  await settingsPanel('characters');
  await waitText(tid('character-group-main'), 'Élise');
  await click(tid('character-row'));
  await waitText(tid('character-physical-shown'), 'Cheveux roux');
  // The advanced mode is remembered: turned on only where it is off.
  await waitIn(
    `const box = document.querySelector('[data-testid="character-advanced"]');
     if (!box) return null;
     if (!box.checked) { box.click(); return null; }
     return document.querySelector('[data-testid="character-fears-shown"]')?.innerText.includes('Le feu') || null;`,
    'the fears in the advanced mode',
  );
  await waitText(tid('character-physical-shown'), 'Cheveux roux');
  await settingsPanel('spells');
  await waitText(tid('spell-row'), "Voile d'ombre");
  assert.deepEqual((await texts(`${tid('spell-row')} ${tid('tag-chip')}`)).sort(), ['Illusion', 'Ombre']);
  await settingsPanel('notes');
  await waitText(tid('note-row'), `Idée ${tag}`);
}

/** Picks a series element in a panel's import list, once the list offers it. */
async function importFromSeries(panel, id) {
  await waitIn(`return document.querySelector('[data-testid="${panel}-import-select"] option[value="${id}"]') ? true : null`, `${id} offered to import`);
  await fill(tid(`${panel}-import-select`), id);
}

let seriesId = '';
let bookA = '';
let bookB = '';

test('online: the five panels of a book of a series, found again after a reload', { skip }, async () => {
  bookA = await api('POST', 'book/add', { title: 'Le Sel' });
  bookB = await api('POST', 'book/add', { title: 'La Cendre' });
  seriesId = await api('POST', 'series/add', { name: 'Les Phares', description: '', bookIds: [bookA, bookB] });
  for (const bookId of [bookA, bookB])
    for (const toolName of ['worlds', 'locations', 'characters', 'spells', 'notes']) await api('PATCH', 'book/tool-setting', { bookId, toolName, enabled: true });

  await openBook(bookA);
  await createEverything('en ligne');
  // The note moves to the series: a second book of the series lists it too.
  await click(tid('note-move'));
  await waitText(tid('note-scope-shown'), 'série');

  await openBook(bookA);
  await findEverything('en ligne');
  await click(tid('note-row'));
  await waitText(tid('note-scope-shown'), 'série');
  const notes = await api('GET', 'note/list', undefined, { bookid: bookB, seriesid: seriesId });
  assert.deepEqual(notes.notes.map((n) => n.title), ['Idée en ligne']);
  // ... and back to the book.
  await click(tid('note-move'));
  await waitText(tid('note-scope-shown'), 'livre');
  const back = await api('GET', 'note/list', undefined, { bookid: bookB, seriesid: seriesId });
  assert.deepEqual(back.notes, []);

  // The service holds what the panels sent.
  const worlds = await api('GET', 'book/worlds', undefined, { bookid: bookA });
  assert.deepEqual(
    ['laws', 'biomes', 'kingdoms'].map((l) => worlds.worlds[0][l].map((e) => e.name)),
    [['Loi du sel'], ['Marais'], ['Val-Clair']],
  );

  // The right bar shows the same panels in their compact form.
  await click('#settings-close');
  for (const id of ['worlds', 'locations', 'characters', 'spells', 'notes']) {
    await click(`#panel-button-${id}`);
    await waitIn(`return document.querySelector('#right-panel [data-testid="${id}-panel"]') ? true : null`, `the ${id} panel in the right bar`);
    await shot(`right-${id}`);
  }
});

test('attributes entered when a character is created can be removed at once in its edit view', { skip }, async () => {
  await openBook(bookA);
  await settingsPanel('characters');
  await click(tid('characters-new'));
  await fill(tid('character-name'), 'Aurèle');
  // Refused without a category; the category is then chosen in the view that stays open.
  await click(tid('character-save'));
  await choose(tid('character-category'), 'secondary');
  for (const name of ['Yeux gris', 'Grande']) {
    await fill(tid('character-physical-new'), name);
    await click(tid('character-physical-add'));
    await waitText(`${tid('character-list-physical')} li, ${tid('character-list-physical')} div`, name);
  }
  await click(tid('character-save'));
  await waitText(tid('character-physical-shown'), 'Grande');
  await app.dismissAlerts();
  await click(tid('character-edit'));
  await waitIn(`return document.querySelectorAll('[data-testid="character-physical-delete"]').length === 2 || null`, 'the two attributes in the edit view');
  await click(tid('character-physical-delete'));
  await waitIn(`return document.querySelectorAll('[data-testid="character-physical-delete"]').length === 1 || null`, 'one attribute left');
  assert.equal(await inPage(`return document.querySelector('[data-alert="error"]')?.innerText ?? null`), null);
  // The service holds only the one left.
  const list = await api('GET', 'character/list', undefined, { bookid: bookA });
  const aurele = list.characters.find((c) => c.name === 'Aurèle');
  const groups = await api('GET', 'character/attribute', undefined, { characterId: aurele.id });
  assert.deepEqual(groups.filter((g) => g.type === 'physical').flatMap((g) => g.values.map((v) => v.name)), ['Grande']);
  await click(tid('character-save'));
});

test('series links: a character and a world exported, imported into a second book, a linked field pushed', { skip }, async () => {
  await openBook(bookA);
  await settingsPanel('characters');
  await click(tid('character-row'));
  await click(tid('character-export'));
  await waitIn(`return document.querySelector('[data-testid="character-export"]') ? null : true`, 'the character linked');
  await settingsPanel('world');
  await click(tid('world-row'));
  await click(tid('world-export'));
  await waitIn(`return document.querySelector('[data-testid="world-export"]') ? null : true`, 'the world linked');
  const [seriesWorld] = await api('GET', 'series/world/list', undefined, { seriesid: seriesId });
  assert.equal(seriesWorld.history, "Les grands âges de l'Aube en ligne");
  const seriesCharacters = await api('GET', 'series/character/list', undefined, { seriesid: seriesId });
  assert.deepEqual(seriesCharacters.map((c) => c.name), ['Élise']);

  await openBook(bookB);
  await settingsPanel('characters');
  await importFromSeries('characters', seriesCharacters[0].id);
  await click(tid('characters-import-button'));
  await waitText(tid('character-row'), 'Élise');
  await settingsPanel('world');
  await importFromSeries('worlds', seriesWorld.id);
  await click(tid('worlds-import-button'));
  await waitText(tid('world-row'), 'Aube en ligne');

  // Book A changes the linked history and pushes it: the series and book B follow.
  await openBook(bookA);
  await settingsPanel('world');
  await click(tid('world-row'));
  await click(tid('world-edit'));
  // The field's push button comes once the edit view has the series' copy to compare with.
  await waitIn(`return document.querySelector('[data-testid="world-history-upload"]') ? true : null`, 'the linked field’s push button');
  assert.equal(await inPage(`return document.querySelector('[data-testid="world-history-upload"]').disabled`), true);
  await fill(tid('world-history'), 'Le sel a tout recouvert.');
  await shot('worlds-linked-field');
  await click(tid('world-history-upload'));
  await waitIn(`return document.querySelector('[data-alert="success"]') ? true : null`, 'the push reported');
  await waitIn(`return document.querySelector('[data-testid="world-history-upload"]').disabled || null`, 'the buttons off once equal');
  const [pushed] = await api('GET', 'series/world/list', undefined, { seriesid: seriesId });
  assert.equal(pushed.history, 'Le sel a tout recouvert.');
  const other = await api('GET', 'book/worlds', undefined, { bookid: bookB });
  assert.equal(other.worlds[0].history, 'Le sel a tout recouvert.');
  await click('#settings-close');
  await app.waitGone('#settings-close');
});

test('series links: a book character kept without a category is exported to the series all the same', { skip }, async () => {
  // One that has no category (the form asks for one; a character written elsewhere may lack it).
  const lists = ['physical', 'psychological', 'relations', 'skills', 'weaknesses', 'strengths', 'goals', 'motivations', 'arc', 'secrets',
    'fears', 'flaws', 'beliefs', 'conflicts', 'quotes', 'distinguishingMarks', 'items', 'affiliations'];
  const character = {
    name: 'Maël', lastName: '', nickname: '', age: null, gender: '', species: '', nationality: '', status: 'alive', category: '',
    title: '', image: '', role: '', seriesCharacterId: null, ...Object.fromEntries(lists.map((l) => [l, []])),
  };
  await api('POST', 'character/add', { bookId: bookB, character });
  await openBook(bookB);
  await settingsPanel('characters');
  await waitIn(
    `const row = [...document.querySelectorAll('[data-testid="character-row"]')].find((r) => r.innerText.includes('Maël'));
     if (!row) return null; row.click(); return true;`,
    'Maël in the list',
  );
  await click(tid('character-export'));
  const outcome = await waitIn(
    `if (!document.querySelector('[data-testid="character-export"]')) return 'linked';
     return document.querySelector('[data-alert="error"]')?.innerText ?? null;`,
    'Maël linked, or an error',
  );
  assert.equal(outcome, 'linked');
  const listed = await api('GET', 'series/character/list', undefined, { seriesid: seriesId });
  assert.equal(listed.find((c) => c.name === 'Maël')?.category, '', JSON.stringify(listed));
  await click('#settings-close');
  await app.waitGone('#settings-close');
});

test('offline: a book kept only here, its panels read back from the local store', { skip }, async () => {
  const created = await invoke('create_book', { data: { title: 'Carnet de bord' } });
  assert.ok(created.ok, created.err);
  const local = created.ok;
  for (const toolName of ['worlds', 'locations', 'characters', 'spells', 'notes'])
    assert.ok((await invoke('update_book_tool_setting', { data: { bookId: local, toolName, enabled: true } })).ok !== undefined);
  await click('#offline-toggle');
  await openBookInPage(local);
  await createEverything('hors ligne');

  await openBook(local);
  await findEverything('hors ligne');

  const worlds = (await invoke('get_worlds', { data: { bookId: local } })).ok;
  assert.deepEqual(
    ['laws', 'biomes', 'kingdoms'].map((l) => worlds.worlds[0][l].map((e) => e.name)),
    [['Loi du sel'], ['Marais'], ['Val-Clair']],
  );
  const locations = (await invoke('get_all_locations', { data: { bookId: local } })).ok;
  assert.equal(locations.locations[0].elements[0].subElements[0].name, 'La grue');
  const characters = (await invoke('get_character_list', { data: { bookId: local } })).ok;
  const attributes = (await invoke('get_character_attributes', { data: { characterId: characters.characters[0].id } })).ok;
  assert.deepEqual(
    attributes.filter((g) => g.values.length).map((g) => [g.type, g.values.map((v) => v.name)]).sort(),
    [['fears', ['Le feu']], ['physical', ['Cheveux roux']]],
  );
  const spells = (await invoke('get_spell_list', { data: { bookId: local } })).ok;
  assert.deepEqual(spells.spells[0].tags.map((x) => x.name).sort(), ['Illusion', 'Ombre']);
  const notes = (await invoke('get_note_list', { data: { bookId: local, seriesId: null } })).ok;
  assert.deepEqual(notes.notes.map((n) => n.title), ['Idée hors ligne']);
});
