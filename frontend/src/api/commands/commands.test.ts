import { afterEach, expect, it } from 'vitest';
import * as commands from './index';
import { installFakeBridge, removeFakeBridge } from '../../test/fakeBridge';

afterEach(removeFakeBridge);

type Wrapper = (...args: unknown[]) => Promise<unknown>;
interface Case {
  wrapper: keyof typeof commands;
  params: unknown[];
  command: string;
  /** The argument object as it travels (JSON: a parameter left out is no key at all). */
  sent: Record<string, unknown>;
}

const record = { id: 'r1', title: 'Le Titre', nested: { list: [1, 2] } };
const character = { name: 'Ana', lastName: 'Kova' };

const cases: Case[] = [
  // Sign-in, offline mode and start-up
  { wrapper: 'initUser', params: ['u1'], command: 'init_user', sent: { data: { userId: 'u1' } } },
  { wrapper: 'dbInitialize', params: ['u1', 'KEY'], command: 'db_initialize', sent: { userId: 'u1', encryptionKey: 'KEY' } },
  { wrapper: 'getToken', params: [], command: 'get_token', sent: {} },
  { wrapper: 'setToken', params: ['tok'], command: 'set_token', sent: { token: 'tok' } },
  { wrapper: 'removeToken', params: [], command: 'remove_token', sent: {} },
  { wrapper: 'getUserEncryptionKey', params: ['u1'], command: 'get_user_encryption_key', sent: { userId: 'u1' } },
  { wrapper: 'getPlatform', params: [], command: 'get_platform', sent: {} },
  { wrapper: 'setLanguage', params: ['en'], command: 'set_language', sent: { lang: 'en' } },
  { wrapper: 'getUserInfo', params: [], command: 'get_user_info', sent: {} },
  {
    wrapper: 'syncUser',
    params: [{ userId: 'u1', username: 'ana', email: 'a@b.c' }],
    command: 'sync_user',
    sent: { data: { userId: 'u1', username: 'ana', email: 'a@b.c' } },
  },
  { wrapper: 'offlinePinSet', params: ['1234'], command: 'offline_pin_set', sent: { data: { pin: '1234' } } },
  { wrapper: 'offlinePinVerify', params: ['1234'], command: 'offline_pin_verify', sent: { data: { pin: '1234' } } },
  { wrapper: 'offlineModeGet', params: [], command: 'offline_mode_get', sent: {} },
  { wrapper: 'takeStorageNotice', params: [], command: 'take_storage_notice', sent: {} },
  { wrapper: 'offlineModeSet', params: [true, 30], command: 'offline_mode_set', sent: { data: { enabled: true, syncIntervalDays: 30 } } },
  { wrapper: 'autoMigrateElectron', params: [], command: 'auto_migrate_electron', sent: {} },

  // Books, story and chapters
  { wrapper: 'getBooks', params: [], command: 'get_books', sent: {} },
  { wrapper: 'createBook', params: [record], command: 'create_book', sent: { data: record } },
  { wrapper: 'updateBookBasicInfo', params: [record], command: 'update_book_basic_info', sent: { data: record } },
  { wrapper: 'deleteBook', params: ['b1', 1700000000], command: 'delete_book', sent: { data: { id: 'b1', deletedAt: 1700000000 } } },
  {
    wrapper: 'updateBookToolSetting',
    params: ['b1', 'spells', false],
    command: 'update_book_tool_setting',
    sent: { data: { bookId: 'b1', toolName: 'spells', enabled: false } },
  },
  { wrapper: 'getBookStory', params: ['b1'], command: 'get_book_story', sent: { data: { bookId: 'b1' } } },
  { wrapper: 'updateBookStory', params: [record], command: 'update_book_story', sent: { data: record } },
  { wrapper: 'addIncident', params: ['b1', 'Fire', 'i1'], command: 'add_incident', sent: { data: { bookId: 'b1', name: 'Fire', incidentId: 'i1' } } },
  { wrapper: 'addIncident', params: ['b1', 'Fire'], command: 'add_incident', sent: { data: { bookId: 'b1', name: 'Fire' } } },
  {
    wrapper: 'removeIncident',
    params: ['b1', 'i1', 5],
    command: 'remove_incident',
    sent: { data: { bookId: 'b1', incidentId: 'i1', deletedAt: 5 } },
  },
  {
    wrapper: 'addPlotPoint',
    params: ['b1', 'Twist', 'i1', 'p1'],
    command: 'add_plot_point',
    sent: { data: { bookId: 'b1', name: 'Twist', incidentId: 'i1', plotId: 'p1' } },
  },
  {
    wrapper: 'removePlotPoint',
    params: ['p1', 'b1', 5],
    command: 'remove_plot_point',
    sent: { data: { plotId: 'p1', bookId: 'b1', deletedAt: 5 } },
  },
  { wrapper: 'addIssue', params: ['b1', 'Gap', 's1'], command: 'add_issue', sent: { data: { bookId: 'b1', name: 'Gap', issueId: 's1' } } },
  { wrapper: 'removeIssue', params: ['b1', 's1', 5], command: 'remove_issue', sent: { data: { bookId: 'b1', issueId: 's1', deletedAt: 5 } } },
  { wrapper: 'getBookBasicInformation', params: ['b1'], command: 'get_book_basic_information', sent: { bookId: 'b1' } },
  { wrapper: 'getBookExportInfo', params: ['b1'], command: 'get_book_export_info', sent: { data: { bookId: 'b1' } } },
  {
    wrapper: 'exportBook',
    params: ['b1', 'pdf', [{ chapterId: 'c1', version: 3 }]],
    command: 'export_book',
    sent: { data: { bookId: 'b1', format: 'pdf', selections: [{ chapterId: 'c1', version: 3 }] } },
  },
  { wrapper: 'getGuideline', params: ['b1'], command: 'get_guideline', sent: { data: { id: 'b1' } } },
  { wrapper: 'updateGuideline', params: [record], command: 'update_guideline', sent: { data: record } },
  { wrapper: 'getChapters', params: ['b1'], command: 'get_chapters', sent: { bookId: 'b1' } },
  { wrapper: 'getWholeChapter', params: ['c1', 2, 'b1'], command: 'get_whole_chapter', sent: { data: { id: 'c1', version: 2, bookId: 'b1' } } },
  { wrapper: 'getCompanionContent', params: ['c1', 3], command: 'get_companion_content', sent: { data: { chapterId: 'c1', version: 3 } } },
  { wrapper: 'saveChapterContent', params: [record], command: 'save_chapter_content', sent: { data: record } },
  { wrapper: 'saveChapterDraft', params: [record], command: 'save_chapter_draft', sent: { data: record } },
  { wrapper: 'getChapterDraft', params: ['c1', 4], command: 'get_chapter_draft', sent: { data: { chapterId: 'c1', version: 4 } } },
  { wrapper: 'deleteChapterDraft', params: ['c1', 4], command: 'delete_chapter_draft', sent: { data: { chapterId: 'c1', version: 4 } } },
  { wrapper: 'getLastChapter', params: ['b1'], command: 'get_last_chapter', sent: { bookId: 'b1' } },
  { wrapper: 'addChapter', params: [record], command: 'add_chapter', sent: { data: record } },
  {
    wrapper: 'removeChapter',
    params: ['c1', 'b1', 5],
    command: 'remove_chapter',
    sent: { data: { chapterId: 'c1', bookId: 'b1', deletedAt: 5 } },
  },
  {
    wrapper: 'updateChapter',
    params: ['c1', 'Prologue', 0],
    command: 'update_chapter',
    sent: { data: { chapterId: 'c1', title: 'Prologue', chapterOrder: 0 } },
  },
  { wrapper: 'addChapterInformation', params: [record], command: 'add_chapter_information', sent: { data: record } },
  {
    wrapper: 'removeChapterInformation',
    params: ['ci1', 'b1', 5],
    command: 'remove_chapter_information',
    sent: { data: { chapterInfoId: 'ci1', bookId: 'b1', deletedAt: 5 } },
  },
  { wrapper: 'getBookTags', params: ['b1'], command: 'get_book_tags', sent: { bookId: 'b1' } },

  // Characters
  { wrapper: 'getCharacterList', params: ['b1'], command: 'get_character_list', sent: { data: { bookId: 'b1' } } },
  { wrapper: 'getCharacterAttributes', params: ['ch1'], command: 'get_character_attributes', sent: { data: { characterId: 'ch1' } } },
  {
    wrapper: 'createCharacter',
    params: [character, 'b1', 'ch1'],
    command: 'create_character',
    sent: { data: { character, bookId: 'b1', id: 'ch1' } },
  },
  {
    wrapper: 'addCharacterAttribute',
    params: ['ch1', 'skills', 'Swim', 'a1'],
    command: 'add_character_attribute',
    sent: { data: { characterId: 'ch1', type: 'skills', name: 'Swim', id: 'a1' } },
  },
  {
    wrapper: 'deleteCharacterAttribute',
    params: ['a1', 'b1', 5],
    command: 'delete_character_attribute',
    sent: { data: { attributeId: 'a1', bookId: 'b1', deletedAt: 5 } },
  },
  { wrapper: 'updateCharacter', params: [character], command: 'update_character', sent: { data: { character } } },
  {
    wrapper: 'deleteCharacter',
    params: ['ch1', 'b1', 5],
    command: 'delete_character',
    sent: { data: { characterId: 'ch1', bookId: 'b1', deletedAt: 5 } },
  },

  // Locations
  { wrapper: 'getAllLocations', params: ['b1'], command: 'get_all_locations', sent: { data: { bookId: 'b1' } } },
  {
    wrapper: 'addLocationSection',
    params: ['North', 'b1', 'l1', 'sl1'],
    command: 'add_location_section',
    sent: { data: { locationName: 'North', bookId: 'b1', id: 'l1', seriesLocationId: 'sl1' } },
  },
  {
    wrapper: 'addLocationSection',
    params: ['North', 'b1'],
    command: 'add_location_section',
    sent: { data: { locationName: 'North', bookId: 'b1' } },
  },
  {
    wrapper: 'addLocationElement',
    params: ['l1', 'Port', 'e1'],
    command: 'add_location_element',
    sent: { data: { locationId: 'l1', elementName: 'Port', id: 'e1' } },
  },
  {
    wrapper: 'addLocationSubElement',
    params: ['e1', 'Dock', 'se1'],
    command: 'add_location_sub_element',
    sent: { data: { elementId: 'e1', subElementName: 'Dock', id: 'se1' } },
  },
  { wrapper: 'updateLocations', params: [[record]], command: 'update_locations', sent: { data: { locations: [record] } } },
  {
    wrapper: 'deleteLocationSection',
    params: ['l1', 'b1', 5],
    command: 'delete_location_section',
    sent: { data: { locationId: 'l1', bookId: 'b1', deletedAt: 5 } },
  },
  {
    wrapper: 'deleteLocationElement',
    params: ['e1', 'b1', 5],
    command: 'delete_location_element',
    sent: { data: { elementId: 'e1', bookId: 'b1', deletedAt: 5 } },
  },
  {
    wrapper: 'deleteLocationSubElement',
    params: ['se1', 'b1', 5],
    command: 'delete_location_sub_element',
    sent: { data: { subElementId: 'se1', bookId: 'b1', deletedAt: 5 } },
  },

  // Spells
  { wrapper: 'getSpellList', params: ['b1'], command: 'get_spell_list', sent: { data: { bookId: 'b1' } } },
  { wrapper: 'getSpellDetail', params: ['sp1'], command: 'get_spell_detail', sent: { data: { spellId: 'sp1' } } },
  { wrapper: 'createSpell', params: ['b1', record], command: 'create_spell', sent: { data: { bookId: 'b1', spell: record } } },
  { wrapper: 'updateSpell', params: ['sp1', record], command: 'update_spell', sent: { data: { spellId: 'sp1', spell: record } } },
  { wrapper: 'deleteSpell', params: ['sp1', 'b1', 5], command: 'delete_spell', sent: { data: { spellId: 'sp1', bookId: 'b1', deletedAt: 5 } } },
  {
    wrapper: 'createSpellTag',
    params: ['b1', 'Fire', '#ff0000', 't1'],
    command: 'create_spell_tag',
    sent: { data: { bookId: 'b1', name: 'Fire', color: '#ff0000', id: 't1' } },
  },
  {
    wrapper: 'updateSpellTag',
    params: ['t1', 'Ice', '#0000ff'],
    command: 'update_spell_tag',
    sent: { data: { tagId: 't1', name: 'Ice', color: '#0000ff' } },
  },
  { wrapper: 'deleteSpellTag', params: ['t1', 'b1', 5], command: 'delete_spell_tag', sent: { data: { tagId: 't1', bookId: 'b1', deletedAt: 5 } } },

  // Notes
  { wrapper: 'getNoteList', params: ['b1', 's1'], command: 'get_note_list', sent: { data: { bookId: 'b1', seriesId: 's1' } } },
  { wrapper: 'getNoteList', params: ['b1'], command: 'get_note_list', sent: { data: { bookId: 'b1', seriesId: null } } },
  { wrapper: 'getNoteList', params: ['b1', null], command: 'get_note_list', sent: { data: { bookId: 'b1', seriesId: null } } },
  { wrapper: 'getNoteDetail', params: ['n1'], command: 'get_note_detail', sent: { data: { noteId: 'n1' } } },
  {
    wrapper: 'createNote',
    params: ['book', 'b1', 'Idea', 'text', ['t1']],
    command: 'create_note',
    sent: { data: { ownerType: 'book', ownerId: 'b1', title: 'Idea', content: 'text', tags: ['t1'] } },
  },
  {
    wrapper: 'updateNote',
    params: ['n1', 'Idea', 'text', []],
    command: 'update_note',
    sent: { data: { noteId: 'n1', title: 'Idea', content: 'text', tags: [] } },
  },
  {
    wrapper: 'moveNote',
    params: ['n1', 'series', 's1'],
    command: 'move_note',
    sent: { data: { noteId: 'n1', ownerType: 'series', ownerId: 's1' } },
  },
  { wrapper: 'deleteNote', params: ['n1', 'b1', 5], command: 'delete_note', sent: { data: { noteId: 'n1', bookId: 'b1', deletedAt: 5 } } },
  {
    wrapper: 'createNoteTag',
    params: ['book', 'b1', 'Todo', '#00ff00'],
    command: 'create_note_tag',
    sent: { data: { ownerType: 'book', ownerId: 'b1', name: 'Todo', color: '#00ff00' } },
  },
  {
    wrapper: 'updateNoteTag',
    params: ['nt1', 'Done', '#000000'],
    command: 'update_note_tag',
    sent: { data: { tagId: 'nt1', name: 'Done', color: '#000000' } },
  },
  {
    wrapper: 'deleteNoteTag',
    params: ['nt1', 'series', 's1', 5],
    command: 'delete_note_tag',
    sent: { data: { tagId: 'nt1', ownerType: 'series', ownerId: 's1', deletedAt: 5 } },
  },

  // Worlds
  { wrapper: 'getWorlds', params: ['b1'], command: 'get_worlds', sent: { data: { bookId: 'b1' } } },
  {
    wrapper: 'addWorld',
    params: ['b1', 'Aster', 'w1', 'sw1'],
    command: 'add_world',
    sent: { data: { bookId: 'b1', worldName: 'Aster', id: 'w1', seriesWorldId: 'sw1' } },
  },
  {
    wrapper: 'addWorldElement',
    params: ['w1', 'Guild', 'factions', 'we1'],
    command: 'add_world_element',
    sent: { data: { worldId: 'w1', elementName: 'Guild', elementType: 'factions', id: 'we1' } },
  },
  {
    wrapper: 'removeWorldElement',
    params: ['we1', 'b1', 5],
    command: 'remove_world_element',
    sent: { data: { elementId: 'we1', bookId: 'b1', deletedAt: 5 } },
  },
  { wrapper: 'updateWorld', params: [record], command: 'update_world', sent: { data: { world: record } } },

  // Series
  { wrapper: 'getSeriesList', params: [], command: 'get_series_list', sent: {} },
  { wrapper: 'getSeriesDetail', params: ['s1'], command: 'get_series_detail', sent: { data: { seriesId: 's1' } } },
  { wrapper: 'createSeries', params: [record], command: 'create_series', sent: { data: record } },
  { wrapper: 'updateSeries', params: [record], command: 'update_series', sent: { data: record } },
  { wrapper: 'deleteSeries', params: ['s1', 5], command: 'delete_series', sent: { data: { seriesId: 's1', deletedAt: 5 } } },
  { wrapper: 'getSeriesBooks', params: ['s1'], command: 'get_series_books', sent: { data: { seriesId: 's1' } } },
  { wrapper: 'addBookToSeries', params: ['s1', 'b1'], command: 'add_book_to_series', sent: { data: { seriesId: 's1', bookId: 'b1' } } },
  {
    wrapper: 'removeBookFromSeries',
    params: ['s1', 'b1', 5],
    command: 'remove_book_from_series',
    sent: { data: { seriesId: 's1', bookId: 'b1', deletedAt: 5 } },
  },
  {
    wrapper: 'reorderSeriesBooks',
    params: ['s1', ['b2', 'b1']],
    command: 'reorder_series_books',
    sent: { data: { seriesId: 's1', bookIds: ['b2', 'b1'] } },
  },

  // Synchronisation and deletion records
  { wrapper: 'getSyncedBooks', params: [], command: 'get_synced_books', sent: {} },
  { wrapper: 'getSyncedSeries', params: [], command: 'get_synced_series', sent: {} },
  { wrapper: 'uploadBookToServer', params: ['b1'], command: 'upload_book_to_server', sent: { bookId: 'b1' } },
  { wrapper: 'syncSaveBook', params: [record], command: 'sync_save_book', sent: { data: record } },
  { wrapper: 'syncBookToClient', params: [record], command: 'sync_book_to_client', sent: { data: record } },
  { wrapper: 'syncBookToServer', params: [record], command: 'sync_book_to_server', sent: { data: record } },
  { wrapper: 'uploadSeriesToServer', params: ['s1'], command: 'upload_series_to_server', sent: { seriesId: 's1' } },
  { wrapper: 'syncSaveSeries', params: [record], command: 'sync_save_series', sent: { data: record } },
  { wrapper: 'syncSeriesToClient', params: [record], command: 'sync_series_to_client', sent: { data: record } },
  { wrapper: 'syncSeriesToServer', params: ['s1'], command: 'sync_series_to_server', sent: { seriesId: 's1' } },
  { wrapper: 'getTombstonesSince', params: [1700000000], command: 'get_tombstones_since', sent: { since: 1700000000 } },
  { wrapper: 'applyBookTombstones', params: [[record]], command: 'apply_book_tombstones', sent: { tombstones: [record] } },
  { wrapper: 'applySeriesTombstones', params: [[]], command: 'apply_series_tombstones', sent: { tombstones: [] } },
  { wrapper: 'getSyncState', params: [], command: 'get_sync_state', sent: {} },
  { wrapper: 'setSyncState', params: [{ clockOffset: -60 }], command: 'set_sync_state', sent: { data: { clockOffset: -60 } } },
  { wrapper: 'getPendingTombstones', params: [true], command: 'get_pending_tombstones', sent: { all: true } },
];

it('each wrapper sends its command with the argument object of its form', async () => {
  for (const { wrapper, params, command, sent } of cases) {
    const fake = installFakeBridge();
    fake.invoke.mockResolvedValueOnce({ answer: wrapper });
    const result = await (commands[wrapper] as Wrapper)(...params);
    expect(result, wrapper).toStrictEqual({ answer: wrapper });
    expect(fake.invoke, wrapper).toHaveBeenCalledTimes(1);
    const [name, args] = fake.invoke.mock.calls[0];
    expect(name, wrapper).toBe(command);
    expect(JSON.parse(JSON.stringify(args)), wrapper).toStrictEqual(sent);
  }
});

it('every wrapper has a case and is named after its command in lower camel case', () => {
  const wrappers = Object.entries(commands).filter(([, value]) => typeof value === 'function').map(([name]) => name);
  const covered = new Map(cases.map((c) => [c.wrapper as string, c.command]));
  expect([...covered.keys()].sort()).toStrictEqual(wrappers.sort());
  for (const [wrapper, command] of covered) {
    expect(command.replace(/_([a-z])/g, (_, letter: string) => letter.toUpperCase()), command).toBe(wrapper);
  }
});
