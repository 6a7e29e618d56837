// Table and index statements of the series tables, the assistant conversations and the deletion
// records, verbatim. Every statement carries IF NOT EXISTS so that it can run on every start.
#pragma once

#include <string_view>

namespace pennox::db::schema {

// The root of the series tables: deleting a row removes its book links, characters, worlds,
// locations, spells and tags, and their own children in turn. SQLite does this only on a
// connection with foreign_keys=ON, which DatabaseManager sets when it opens one. IF NOT EXISTS
// leaves an existing table as it is, so a column added here reaches new databases only. Names are
// not unique, so one user may have two series of the same name.
inline constexpr std::string_view kCreateBookSeries = R"sql(
CREATE TABLE IF NOT EXISTS book_series (
    series_id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    hashed_name TEXT NOT NULL,
    description TEXT,
    cover_image TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (user_id) REFERENCES zorv_users(user_id) ON DELETE CASCADE
))sql";

// SQLite does not index a foreign key's column by itself; without this, deleting a user would scan
// the whole table for their series.
inline constexpr std::string_view kIndexBookSeriesUser =
    "CREATE INDEX IF NOT EXISTS idx_book_series_user ON book_series(user_id)";

// Links books to series. The two-column key lets a book appear once in a series but in several
// series. Deleting either side removes the link, never the row on the other side. Nothing makes
// book_order unique, so two books can share position 1, which is also the default.
inline constexpr std::string_view kCreateSeriesBooks = R"sql(
CREATE TABLE IF NOT EXISTS series_books (
    series_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    book_order INTEGER NOT NULL DEFAULT 1,
    last_update INTEGER DEFAULT 0,
    PRIMARY KEY (series_id, book_id),
    FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

// The primary key starts with series_id and already serves lookups by series; finding the series
// of a book, or the links of a deleted book, needs this index.
inline constexpr std::string_view kIndexSeriesBooksBook =
    "CREATE INDEX IF NOT EXISTS idx_series_books_book ON series_books(book_id)";

// Besides the ids, only first_name and category are required. age is text, so it can hold words
// but sorts as text: "10" comes before "9". user_id has no foreign key here; deleting a user
// reaches these rows through book_series.
inline constexpr std::string_view kCreateSeriesCharacters = R"sql(
CREATE TABLE IF NOT EXISTS series_characters (
    character_id TEXT PRIMARY KEY,
    series_id TEXT NOT NULL,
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
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE
))sql";

// Serves the listing of a series' characters and the cascade when the series is deleted.
inline constexpr std::string_view kIndexSeriesCharactersSeries =
    "CREATE INDEX IF NOT EXISTS idx_series_characters_series ON series_characters(series_id)";

// No foreign key needs this one; it serves queries by user.
inline constexpr std::string_view kIndexSeriesCharactersUser =
    "CREATE INDEX IF NOT EXISTS idx_series_characters_user ON series_characters(user_id)";

// One row for each attribute of a character. The pair of character_id and attribute_name is not
// unique, so a character can have several values under one name.
inline constexpr std::string_view kCreateSeriesCharactersAttributes = R"sql(
CREATE TABLE IF NOT EXISTS series_characters_attributes (
    attr_id TEXT PRIMARY KEY,
    character_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    attribute_name TEXT NOT NULL,
    attribute_value TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (character_id) REFERENCES series_characters(character_id) ON DELETE CASCADE
))sql";

// Also used by the cascade: each deleted character looks up its attributes here.
inline constexpr std::string_view kIndexSeriesCharAttrsCharacter =
    "CREATE INDEX IF NOT EXISTS idx_series_char_attrs_character "
    "ON series_characters_attributes(character_id)";

inline constexpr std::string_view kIndexSeriesCharAttrsUser =
    "CREATE INDEX IF NOT EXISTS idx_series_char_attrs_user "
    "ON series_characters_attributes(user_id)";

// A world needs a name and its hash; the five descriptive texts may be NULL, so readers must
// handle that.
inline constexpr std::string_view kCreateSeriesWorlds = R"sql(
CREATE TABLE IF NOT EXISTS series_worlds (
    world_id TEXT PRIMARY KEY,
    series_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    hashed_name TEXT NOT NULL,
    history TEXT,
    politics TEXT,
    economy TEXT,
    religion TEXT,
    languages TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kIndexSeriesWorldsSeries =
    "CREATE INDEX IF NOT EXISTS idx_series_worlds_series ON series_worlds(series_id)";

inline constexpr std::string_view kIndexSeriesWorldsUser =
    "CREATE INDEX IF NOT EXISTS idx_series_worlds_user ON series_worlds(user_id)";

// Elements hang from a world and hold no series_id, so finding those of a series takes a join
// through series_worlds. element_type is a bare integer with no CHECK: the schema accepts any
// number, and its meaning is kept by the code that writes it.
inline constexpr std::string_view kCreateSeriesWorldElements = R"sql(
CREATE TABLE IF NOT EXISTS series_world_elements (
    element_id TEXT PRIMARY KEY,
    world_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    element_type INTEGER NOT NULL,
    name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    description TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (world_id) REFERENCES series_worlds(world_id) ON DELETE CASCADE
))sql";

// Serves both that join and the cascade from a deleted world.
inline constexpr std::string_view kIndexSeriesWorldElementsWorld =
    "CREATE INDEX IF NOT EXISTS idx_series_world_elements_world ON series_world_elements(world_id)";

inline constexpr std::string_view kIndexSeriesWorldElementsUser =
    "CREATE INDEX IF NOT EXISTS idx_series_world_elements_user ON series_world_elements(user_id)";

// The top of three levels: location, element, sub-element. The key is named loc_id here, while the
// elements call the same value location_id.
inline constexpr std::string_view kCreateSeriesLocations = R"sql(
CREATE TABLE IF NOT EXISTS series_locations (
    loc_id TEXT PRIMARY KEY,
    series_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    loc_name TEXT NOT NULL,
    loc_original_name TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kIndexSeriesLocationsSeries =
    "CREATE INDEX IF NOT EXISTS idx_series_locations_series ON series_locations(series_id)";

inline constexpr std::string_view kIndexSeriesLocationsUser =
    "CREATE INDEX IF NOT EXISTS idx_series_locations_user ON series_locations(user_id)";

// The join to the parent is location_id = loc_id, as the column names differ. original_name is
// required beside element_name, so an insert must give both.
inline constexpr std::string_view kCreateSeriesLocationElements = R"sql(
CREATE TABLE IF NOT EXISTS series_location_elements (
    element_id TEXT PRIMARY KEY,
    location_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    element_name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    element_description TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (location_id) REFERENCES series_locations(loc_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kIndexSeriesLocElementsLocation =
    "CREATE INDEX IF NOT EXISTS idx_series_loc_elements_location "
    "ON series_location_elements(location_id)";

inline constexpr std::string_view kIndexSeriesLocElementsUser =
    "CREATE INDEX IF NOT EXISTS idx_series_loc_elements_user ON series_location_elements(user_id)";

// The last level, reached by cascade through its element. Deleting a location with 3 elements of 2
// sub-elements each removes 1 + 3 + 6 = 10 rows.
inline constexpr std::string_view kCreateSeriesLocationSubElements = R"sql(
CREATE TABLE IF NOT EXISTS series_location_sub_elements (
    sub_element_id TEXT PRIMARY KEY,
    element_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    sub_elem_name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    sub_elem_description TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (element_id) REFERENCES series_location_elements(element_id) ON DELETE CASCADE
))sql";

// Without it, each deleted element would scan the whole table: three scans in the example above.
inline constexpr std::string_view kIndexSeriesLocSubElementsElement =
    "CREATE INDEX IF NOT EXISTS idx_series_loc_sub_elements_element "
    "ON series_location_sub_elements(element_id)";

inline constexpr std::string_view kIndexSeriesLocSubElementsUser =
    "CREATE INDEX IF NOT EXISTS idx_series_loc_sub_elements_user "
    "ON series_location_sub_elements(user_id)";

// The hash column is name_hash here, not hashed_name as in the series, worlds and tags tables, so
// queries cannot be copied across unchanged. tags is plain text with no foreign key to
// series_spell_tags: deleting a tag changes no spell.
inline constexpr std::string_view kCreateSeriesSpells = R"sql(
CREATE TABLE IF NOT EXISTS series_spells (
    spell_id TEXT PRIMARY KEY,
    series_id TEXT NOT NULL,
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
    FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kIndexSeriesSpellsSeries =
    "CREATE INDEX IF NOT EXISTS idx_series_spells_series ON series_spells(series_id)";

inline constexpr std::string_view kIndexSeriesSpellsUser =
    "CREATE INDEX IF NOT EXISTS idx_series_spells_user ON series_spells(user_id)";

// Tags belong to one series and go with it. Two tags of a series may have the same name, since
// neither name nor hashed_name is unique.
inline constexpr std::string_view kCreateSeriesSpellTags = R"sql(
CREATE TABLE IF NOT EXISTS series_spell_tags (
    tag_id TEXT PRIMARY KEY,
    series_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    hashed_name TEXT NOT NULL,
    color TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kIndexSeriesSpellTagsSeries =
    "CREATE INDEX IF NOT EXISTS idx_series_spell_tags_series ON series_spell_tags(series_id)";

inline constexpr std::string_view kIndexSeriesSpellTagsUser =
    "CREATE INDEX IF NOT EXISTS idx_series_spell_tags_user ON series_spell_tags(user_id)";

// Conversations belong to a book, not to a series: deleting the book removes them and then their
// messages. Only summary may be NULL; start_date, status and convo_meta have no default, so an
// insert must supply them.
inline constexpr std::string_view kCreateAiConversations = R"sql(
CREATE TABLE IF NOT EXISTS ai_conversations (
    conversation_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    mode TEXT NOT NULL,
    title TEXT NOT NULL,
    start_date INTEGER NOT NULL,
    status INTEGER NOT NULL,
    user_id TEXT NOT NULL,
    summary TEXT,
    convo_meta TEXT NOT NULL,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kIndexAiConversationsBook =
    "CREATE INDEX IF NOT EXISTS idx_ai_conversations_book ON ai_conversations(book_id)";

inline constexpr std::string_view kIndexAiConversationsUser =
    "CREATE INDEX IF NOT EXISTS idx_ai_conversations_user ON ai_conversations(user_id)";

// message_id is text and gives no order; message_date does, though two messages may have the same
// date.
inline constexpr std::string_view kCreateAiMessagesHistory = R"sql(
CREATE TABLE IF NOT EXISTS ai_messages_history (
    message_id TEXT PRIMARY KEY,
    conversation_id TEXT NOT NULL,
    role TEXT NOT NULL,
    message TEXT NOT NULL,
    message_date INTEGER NOT NULL,
    FOREIGN KEY (conversation_id) REFERENCES ai_conversations(conversation_id) ON DELETE CASCADE
))sql";

// Finds one conversation's messages quickly but holds no date, so ordering them by message_date
// still takes a sort.
inline constexpr std::string_view kIndexAiMessagesConversation =
    "CREATE INDEX IF NOT EXISTS idx_ai_messages_conversation "
    "ON ai_messages_history(conversation_id)";

// Has no foreign key on purpose of its role: a record has to outlast the row, book or user it
// names, and a cascade would erase it. book_id may be NULL for an item tied to no book. deleted_at
// must be given, whereas removed_time falls back to 0 and the three seen columns to NULL.
inline constexpr std::string_view kCreateRemovedItems = R"sql(
CREATE TABLE IF NOT EXISTS removed_items (
    removal_id TEXT PRIMARY KEY,
    table_name TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    book_id TEXT,
    user_id TEXT NOT NULL,
    deleted_at INTEGER NOT NULL,
    removed_time INTEGER NOT NULL DEFAULT 0,
    seen_at INTEGER DEFAULT NULL,
    seen_texts TEXT DEFAULT NULL,
    seen_bases TEXT DEFAULT NULL
))sql";

inline constexpr std::string_view kIndexRemovedItemsUser =
    "CREATE INDEX IF NOT EXISTS idx_removed_items_user ON removed_items(user_id)";

inline constexpr std::string_view kIndexRemovedItemsBook =
    "CREATE INDEX IF NOT EXISTS idx_removed_items_book ON removed_items(book_id)";

// Lets a query for deletions after a given time read only that range.
inline constexpr std::string_view kIndexRemovedItemsDeletedAt =
    "CREATE INDEX IF NOT EXISTS idx_removed_items_deleted_at ON removed_items(deleted_at)";

// Allows one record per deleted entity. A second plain INSERT for the same table_name and
// entity_id fails, so a repeated deletion has to update or replace the record. The pair is needed
// because ids are unique only within their own table.
inline constexpr std::string_view kIndexRemovedItemsEntity =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_removed_items_entity "
    "ON removed_items(table_name, entity_id)";

}  // namespace pennox::db::schema
