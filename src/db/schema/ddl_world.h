// Table and index statements of the characters, locations, worlds, spells and notes of a book,
// verbatim. Every statement carries IF NOT EXISTS so that it can run on every start.
#pragma once

#include <string_view>

namespace pennox::db::schema {

// SQL text for the tables that hang from a book, one statement per constant; migrations.cpp runs
// some of them. Characters, locations, worlds and spells form trees under zorv_books, and deleting
// a book cascades down through them, provided foreign keys are enabled on the connection, as
// SQLite requires. Notes and their tags sit outside these trees and name their owner by type and
// id. IF NOT EXISTS leaves an existing table as it is, so a column added to a statement here
// reaches older stores only through an add_column_if_missing step as well.
inline constexpr std::string_view kCreateBookCharacters = R"sql(
CREATE TABLE IF NOT EXISTS book_characters (
    character_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    first_name TEXT NOT NULL,
    last_name TEXT,
    nickname TEXT,
    age TEXT,
    gender TEXT,
    species TEXT,
    nationality TEXT,
    status TEXT,
    category TEXT NOT NULL,
    title TEXT,
    image TEXT,
    role TEXT,
    biography TEXT,
    history TEXT,
    speech_pattern TEXT,
    catchphrase TEXT,
    residence TEXT,
    notes TEXT,
    color TEXT,
    series_character_id TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE,
    FOREIGN KEY (series_character_id) REFERENCES series_characters(character_id) ON DELETE SET NULL
))sql";

// SQLite does not index the referencing side of a foreign key by itself. Without this index, the
// cascade from a deleted book would scan all of book_characters.
inline constexpr std::string_view kIndexCharactersBook =
    "CREATE INDEX IF NOT EXISTS idx_characters_book ON book_characters(book_id)";

// An attribute knows its book only through its character, so deleting a book clears it in two
// cascades: book, character, attribute. Nothing makes attribute_name unique within a character.
inline constexpr std::string_view kCreateBookCharactersAttributes = R"sql(
CREATE TABLE IF NOT EXISTS book_characters_attributes (
    attr_id TEXT PRIMARY KEY,
    character_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    attribute_name TEXT NOT NULL,
    attribute_value TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (character_id) REFERENCES book_characters(character_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kIndexCharacterAttrsCharacter =
    "CREATE INDEX IF NOT EXISTS idx_character_attrs_character "
    "ON book_characters_attributes(character_id)";

// As INTEGER PRIMARY KEY, rel_id is an alias of SQLite's rowid: an insert that leaves it out gets
// a number assigned, unlike the TEXT keys of the other tables here.
inline constexpr std::string_view kCreateBookCharactersRelations = R"sql(
CREATE TABLE IF NOT EXISTS book_characters_relations (
    rel_id INTEGER PRIMARY KEY,
    character_id INTEGER NOT NULL,
    char_name TEXT NOT NULL,
    type TEXT NOT NULL,
    description TEXT NOT NULL,
    history TEXT NOT NULL,
    last_update INTEGER DEFAULT 0
))sql";

// The ON DELETE SET NULL on series_location_id exists only in tables created by this statement.
// Where add_series_link_columns adds the column, it is plain TEXT DEFAULT NULL with no reference,
// so there a deleted series location leaves its id behind in the link.
inline constexpr std::string_view kCreateBookLocation = R"sql(
CREATE TABLE IF NOT EXISTS book_location (
    loc_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    loc_name TEXT NOT NULL,
    loc_original_name TEXT NOT NULL,
    series_location_id TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE,
    FOREIGN KEY (series_location_id) REFERENCES series_locations(loc_id) ON DELETE SET NULL
))sql";

// Also run on every open through kReadByBookIndexes. IF NOT EXISTS covers only the index name: a
// missing book_location is still an error and stops the open steps.
inline constexpr std::string_view kIndexLocationsBook =
    "CREATE INDEX IF NOT EXISTS idx_locations_book ON book_location(book_id)";

// The location column holds a loc_id of book_location, not a name.
inline constexpr std::string_view kCreateLocationElement = R"sql(
CREATE TABLE IF NOT EXISTS location_element (
    element_id TEXT PRIMARY KEY,
    location TEXT NOT NULL,
    user_id TEXT NOT NULL,
    element_name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    element_description TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (location) REFERENCES book_location(loc_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kIndexLocationElementsLocation =
    "CREATE INDEX IF NOT EXISTS idx_location_elements_location ON location_element(location)";

// Third level below the book: a deleted book reaches these rows through book_location and then
// location_element. There is no book_id here, so finding a book's sub-elements means going through
// both parents.
inline constexpr std::string_view kCreateLocationSubElement = R"sql(
CREATE TABLE IF NOT EXISTS location_sub_element (
    sub_element_id TEXT PRIMARY KEY,
    element_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    sub_elem_name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    sub_elem_description TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (element_id) REFERENCES location_element(element_id) ON DELETE CASCADE
))sql";

// Serves both the cascade from location_element and the step from an element to its sub-elements
// when a book is read.
inline constexpr std::string_view kIndexLocationSubElementsElement =
    "CREATE INDEX IF NOT EXISTS idx_location_sub_elements_element ON location_sub_element(element_id)";

inline constexpr std::string_view kCreateBookWorld = R"sql(
CREATE TABLE IF NOT EXISTS book_world (
    world_id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    hashed_name TEXT NOT NULL,
    author_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    history TEXT,
    politics TEXT,
    economy TEXT,
    religion TEXT,
    languages TEXT,
    series_world_id TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE,
    FOREIGN KEY (series_world_id) REFERENCES series_worlds(world_id) ON DELETE SET NULL
))sql";

inline constexpr std::string_view kIndexWorldBook =
    "CREATE INDEX IF NOT EXISTS idx_world_book ON book_world(book_id)";

// element_type has no default, so an insert must supply it.
inline constexpr std::string_view kCreateBookWorldElements = R"sql(
CREATE TABLE IF NOT EXISTS book_world_elements (
    element_id TEXT PRIMARY KEY,
    world_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    element_type INTEGER NOT NULL,
    name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    description TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (world_id) REFERENCES book_world(world_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kIndexWorldElementsWorld =
    "CREATE INDEX IF NOT EXISTS idx_world_elements_world ON book_world_elements(world_id)";

// Step 0 and the earlier desktop path run this same text, so an edit here also changes what those
// old steps create. name_hash carries no UNIQUE constraint: the table accepts two tags of the same
// name in one book.
inline constexpr std::string_view kCreateBookSpellTags = R"sql(
CREATE TABLE IF NOT EXISTS book_spell_tags (
    tag_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    name_hash TEXT NOT NULL,
    color TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kIndexSpellTagsBook =
    "CREATE INDEX IF NOT EXISTS idx_spell_tags_book ON book_spell_tags(book_id)";

inline constexpr std::string_view kIndexSpellTagsUser =
    "CREATE INDEX IF NOT EXISTS idx_spell_tags_user ON book_spell_tags(user_id)";

// Column order depends on how the store came about. Here series_spell_id is column 13 and
// last_update 14; a table made by the older form below has last_update as 13 and gains
// series_spell_id as 14 in step 2. Read columns by name, not by their place in SELECT *.
inline constexpr std::string_view kCreateBookSpells = R"sql(
CREATE TABLE IF NOT EXISTS book_spells (
    spell_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    name_hash TEXT NOT NULL,
    description TEXT,
    appearance TEXT,
    tags TEXT,
    power_level TEXT,
    components TEXT,
    limitations TEXT,
    notes TEXT,
    series_spell_id TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE,
    FOREIGN KEY (series_spell_id) REFERENCES series_spells(spell_id) ON DELETE SET NULL
))sql";

// book_spells as the older version steps create it: before the series link.
inline constexpr std::string_view kCreateBookSpellsWithoutSeriesLink = R"sql(
CREATE TABLE IF NOT EXISTS book_spells (
    spell_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    name_hash TEXT NOT NULL,
    description TEXT,
    appearance TEXT,
    tags TEXT,
    power_level TEXT,
    components TEXT,
    limitations TEXT,
    notes TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

// Run right after the older form of book_spells in the version steps, so it may name only columns
// that both forms have.
inline constexpr std::string_view kIndexSpellsBook =
    "CREATE INDEX IF NOT EXISTS idx_spells_book ON book_spells(book_id)";

inline constexpr std::string_view kIndexSpellsUser =
    "CREATE INDEX IF NOT EXISTS idx_spells_user ON book_spells(user_id)";

// owner_id can point to a book or a series depending on owner_type, which a single foreign key
// cannot express. Deleting the owner therefore does not cascade to these rows.
inline constexpr std::string_view kCreateNoteTags = R"sql(
CREATE TABLE IF NOT EXISTS note_tags (
    tag_id TEXT PRIMARY KEY,
    owner_type TEXT NOT NULL,
    owner_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    name_hash TEXT NOT NULL,
    color TEXT,
    last_update INTEGER DEFAULT 0
))sql";

// owner_type comes first, so this serves lookups by type alone or by type and id together.
inline constexpr std::string_view kIndexNoteTagsOwner =
    "CREATE INDEX IF NOT EXISTS idx_note_tags_owner ON note_tags(owner_type, owner_id)";

inline constexpr std::string_view kIndexNoteTagsUser =
    "CREATE INDEX IF NOT EXISTS idx_note_tags_user ON note_tags(user_id)";

// The digest triggers in kCreateKeptTextDigests are attached to this table and name note_id, title
// and content, so it must exist before that batch runs, and renaming one of these columns means
// changing the triggers too. A write to tags alone keeps the stored digest. The three sync columns
// are also in kSyncBaseColumns, which adds them to a notes table created without them.
inline constexpr std::string_view kCreateNotes = R"sql(
CREATE TABLE IF NOT EXISTS notes (
    note_id TEXT PRIMARY KEY,
    owner_type TEXT NOT NULL,
    owner_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    title TEXT NOT NULL,
    title_hash TEXT NOT NULL,
    content TEXT,
    tags TEXT,
    last_update INTEGER DEFAULT 0,
    sync_base TEXT DEFAULT NULL,
    sync_earlier_bases TEXT DEFAULT NULL,
    sync_typed_over TEXT DEFAULT NULL
))sql";

inline constexpr std::string_view kIndexNotesOwner =
    "CREATE INDEX IF NOT EXISTS idx_notes_owner ON notes(owner_type, owner_id)";

inline constexpr std::string_view kIndexNotesUser =
    "CREATE INDEX IF NOT EXISTS idx_notes_user ON notes(user_id)";

}  // namespace pennox::db::schema
