#include "db/schema/migrations.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

#include "db/schema/ddl_series.h"
#include "db/schema/ddl_story.h"
#include "db/schema/ddl_world.h"
#include "db/schema/schema.h"

namespace pennox::db::schema {

namespace {

constexpr std::string_view kCountVersionMarker =
    "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='_schema_version'";
constexpr std::string_view kReadUserVersion = "PRAGMA user_version";
constexpr std::string_view kReadVersionMarker = "SELECT version FROM _schema_version LIMIT 1";
constexpr std::string_view kDropVersionMarker = "DROP TABLE IF EXISTS _schema_version;";
constexpr std::string_view kTableInfo = "PRAGMA table_info({})";
constexpr std::string_view kAddColumn = "ALTER TABLE {} ADD COLUMN {} {}";
constexpr std::string_view kDropColumn = "ALTER TABLE {} DROP COLUMN {}";
constexpr std::string_view kWriteUserVersion = "PRAGMA user_version = {}";

constexpr std::string_view kTextNull = "TEXT DEFAULT NULL";
constexpr std::string_view kIntZero = "INTEGER DEFAULT 0";
constexpr std::string_view kIntZeroNotNull = "INTEGER NOT NULL DEFAULT 0";

// Step 0: the book tools and the book spells, in the form they had before notes and series.
constexpr std::array kBookToolsText = {
    kCreateBookToolsWithoutNotes,
    kIndexBookToolsBook,
    kIndexBookToolsUser,
    kCreateBookSpellTags,
    kIndexSpellTagsBook,
    kIndexSpellTagsUser,
    kCreateBookSpellsWithoutSeriesLink,
    kIndexSpellsBook,
    kIndexSpellsUser,
};

template <size_t A, size_t B>
constexpr std::array<std::string_view, A + B> concat(const std::array<std::string_view, A>& a,
                                                     const std::array<std::string_view, B>& b) {
  std::array<std::string_view, A + B> out{};
  for (size_t i = 0; i < A; ++i) out[i] = a[i];
  for (size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

// The eleven series tables, each followed by its indexes.
constexpr std::array kSeriesTablesBatch = {
    kCreateBookSeries,
    kIndexBookSeriesUser,
    kCreateSeriesBooks,
    kIndexSeriesBooksBook,
    kCreateSeriesCharacters,
    kIndexSeriesCharactersSeries,
    kIndexSeriesCharactersUser,
    kCreateSeriesCharactersAttributes,
    kIndexSeriesCharAttrsCharacter,
    kIndexSeriesCharAttrsUser,
    kCreateSeriesWorlds,
    kIndexSeriesWorldsSeries,
    kIndexSeriesWorldsUser,
    kCreateSeriesWorldElements,
    kIndexSeriesWorldElementsWorld,
    kIndexSeriesWorldElementsUser,
    kCreateSeriesLocations,
    kIndexSeriesLocationsSeries,
    kIndexSeriesLocationsUser,
    kCreateSeriesLocationElements,
    kIndexSeriesLocElementsLocation,
    kIndexSeriesLocElementsUser,
    kCreateSeriesLocationSubElements,
    kIndexSeriesLocSubElementsElement,
    kIndexSeriesLocSubElementsUser,
    kCreateSeriesSpells,
    kIndexSeriesSpellsSeries,
    kIndexSeriesSpellsUser,
    kCreateSeriesSpellTags,
    kIndexSeriesSpellTagsSeries,
    kIndexSeriesSpellTagsUser,
};

// The deletion records with their indexes.
constexpr std::array kRemovedItemsBatch = {
    kCreateRemovedItems,         kIndexRemovedItemsUser,   kIndexRemovedItemsBook,
    kIndexRemovedItemsDeletedAt, kIndexRemovedItemsEntity,
};

// Step 2: the series tables and the deletion records.
constexpr auto kSeriesText = concat(kSeriesTablesBatch, kRemovedItemsBatch);

// Step 4: the notes and note tags of books and series.
constexpr std::array kNotesText = {
    kCreateNoteTags, kIndexNoteTagsOwner, kIndexNoteTagsUser,
    kCreateNotes,    kIndexNotesOwner,    kIndexNotesUser,
};

// Step 5: the drafts of chapter texts not saved yet.
constexpr std::array kDraftsText = {kCreateBookChapterDrafts};

// The book spell batches of the earlier desktop version's path.
constexpr std::array kSpellTagsBatch = {kCreateBookSpellTags, kIndexSpellTagsBook,
                                        kIndexSpellTagsUser};
constexpr std::array kSpellsBatch = {kCreateBookSpellsWithoutSeriesLink, kIndexSpellsBook,
                                     kIndexSpellsUser};

struct Column {
  std::string_view table;
  std::string_view name;
};

// Step 1: the character fields that came after the first release.
constexpr std::array<std::string_view, 11> kCharacterColumns = {
    "nickname",       "age",         "gender",    "species", "nationality", "status",
    "speech_pattern", "catchphrase", "residence", "notes",   "color",
};

// Step 2: the links from book rows to series rows, in this order.
constexpr std::array<Column, 4> kSeriesLinkColumns = {{
    {"book_characters", "series_character_id"},
    {"book_world", "series_world_id"},
    {"book_location", "series_location_id"},
    {"book_spells", "series_spell_id"},
}};

// The first column of the first row as an unsigned 32-bit integer.
Result<uint32_t> read_u32(Connection& conn, std::string_view sql) {
  int64_t value = TRY(query_one(conn, sql, [](Row& r) { return r.i64(0); }));
  if (value < 0 || value > std::numeric_limits<uint32_t>::max())
    return fail(AppError::database(fmt::format("Integer {} out of range at index 0", value)));
  return static_cast<uint32_t>(value);
}

Status add_character_columns(Connection& conn) {
  for (std::string_view column : kCharacterColumns)
    TRY(add_column_if_missing(conn, "book_characters", column, kTextNull));
  return {};
}

Status add_series_link_columns(Connection& conn) {
  for (const Column& c : kSeriesLinkColumns)
    TRY(add_column_if_missing(conn, c.table, c.name, kTextNull));
  return {};
}

// The digest of a chapter version's or a note's text as this store last exchanged it with the
// service: what tells a text changed here since from one changed on both sides; and a draft's
// digest of the stored text it was typed on; and what a text held before its present one (see
// exchange/text_bases.h). In the tables of a new store; added to an earlier one on every open (no
// version of its own), so a store of either path has them.
constexpr std::array<Column, 7> kSyncBaseColumns = {{
    {"book_chapter_content", "sync_base"},
    {"notes", "sync_base"},
    {"book_chapter_drafts", "typed_on"},
    {"book_chapter_content", "sync_earlier_bases"},
    {"notes", "sync_earlier_bases"},
    {"book_chapter_content", "sync_typed_over"},
    {"notes", "sync_typed_over"},
}};

Status add_sync_base_columns(Connection& conn) {
  for (const Column& c : kSyncBaseColumns) TRY(add_column_if_missing(conn, c.table, c.name, kTextNull));
  TRY(conn.execute_batch(kCreateSyncRowBases));
  // A row base's time in clear (the row's own time is): the summaries tell a row changed here
  // since without opening its base.
  TRY(add_column_if_missing(conn, "sync_row_bases", "base_time", "INTEGER DEFAULT NULL"));
  // A deletion record's latest time of the deleted row's texts on the machine that deleted it.
  TRY(add_column_if_missing(conn, "removed_items", "seen_at", "INTEGER DEFAULT NULL"));
  // And what it held of each of them, and what it last exchanged of them.
  TRY(add_column_if_missing(conn, "removed_items", "seen_texts", "TEXT DEFAULT NULL"));
  return add_column_if_missing(conn, "removed_items", "seen_bases", "TEXT DEFAULT NULL");
}

// The indexes a summary's reads book by book need, on every open (no version of their own).
constexpr std::array kReadByBookIndexes = {kIndexLocationsBook, kIndexLocationElementsLocation,
                                           kIndexLocationSubElementsElement, kIndexIncidentsBook,
                                           kIndexPlotPointsBook};

Status add_every_open_steps(Connection& conn) {
  TRY(execute_statements(conn, kReadByBookIndexes));
  TRY(add_sync_base_columns(conn));
  TRY(conn.execute_batch(kCreateKeptTextDigests));
  TRY(conn.execute_batch(kCreateUntoldCopies));
  // The copy's own title, told with the original's (a store of the release before names none).
  TRY(add_column_if_missing(conn, "untold_copies", "copy_name", kTextNull));
  TRY(conn.execute_batch(kCreateCopiesToSend));
  // After the columns they cover.
  return create_indexes_on_added_columns(conn);
}

Status run_ladder(Connection& conn, uint32_t version) {
  if (version == 0) TRY(execute_statements(conn, kBookToolsText));
  if (version <= 1) TRY(add_character_columns(conn));
  if (version <= 2) {
    TRY(execute_statements(conn, kSeriesText));
    TRY(add_series_link_columns(conn));
  }
  if (version <= 3) TRY(drop_book_type_column(conn));
  if (version <= 4) {
    TRY(add_column_if_missing(conn, "book_tools", "notes_enabled", kIntZeroNotNull));
    TRY(execute_statements(conn, kNotesText));
  }
  if (version <= 5) {
    TRY(execute_statements(conn, kDraftsText));
    TRY(set_schema_version(conn));
  }
  return {};
}

// A database of the earlier desktop version: its own marker instead of user_version.
Status run_earlier_desktop_path(Connection& conn) {
  // An unreadable marker is no reason to refuse the database: the steps below still run, and the
  // version is left for the ladder of the next run.
  auto marker = read_u32(conn, kReadVersionMarker);
  if (marker && *marker > 2) TRY(set_schema_version(conn));

  TRY(drop_book_type_column(conn));
  TRY(add_column_if_missing(conn, "book_tools", "last_update", kIntZero));
  TRY(add_column_if_missing(conn, "book_tools", "spells_enabled", kIntZeroNotNull));
  TRY(add_column_if_missing(conn, "book_tools", "notes_enabled", kIntZeroNotNull));
  TRY(execute_statements(conn, kNotesText));
  TRY(add_character_columns(conn));
  TRY(execute_statements(conn, kSpellTagsBatch));
  TRY(execute_statements(conn, kSpellsBatch));
  TRY(execute_statements(conn, kSeriesTablesBatch));
  TRY(add_series_link_columns(conn));
  TRY(execute_statements(conn, kRemovedItemsBatch));
  TRY(execute_statements(conn, kDraftsText));
  TRY(conn.execute_batch(kDropVersionMarker));
  return {};
}

}  // namespace

Result<bool> column_exists(Connection& conn, std::string_view table, std::string_view column) {
  auto names = TRY(query_all(conn, fmt::format(fmt::runtime(kTableInfo), table),
                             [](Row& r) { return r.text(1); }));
  return std::find(names.begin(), names.end(), column) != names.end();
}

Status add_column_if_missing(Connection& conn, std::string_view table, std::string_view column,
                             std::string_view definition) {
  if (TRY(column_exists(conn, table, column))) return {};
  return conn.execute_batch(fmt::format(fmt::runtime(kAddColumn), table, column, definition));
}

Status drop_book_type_column(Connection& conn) {
  if (!TRY(column_exists(conn, "zorv_books", "type"))) return {};
  return conn.execute_batch(fmt::format(fmt::runtime(kDropColumn), "zorv_books", "type"));
}

Status set_schema_version(Connection& conn) {
  return conn.execute_batch(fmt::format(fmt::runtime(kWriteUserVersion), kSchemaVersion));
}

Status run_migrations(Connection& conn) {
  if (TRY(read_u32(conn, kCountVersionMarker)) != 0) {
    TRY(run_earlier_desktop_path(conn));
    return add_every_open_steps(conn);
  }
  uint32_t version = TRY(read_u32(conn, kReadUserVersion));
  TRY(run_ladder(conn, version));
  // A newer version's store is left alone.
  if (version > kSchemaVersion) return {};
  return add_every_open_steps(conn);
}

}  // namespace pennox::db::schema
