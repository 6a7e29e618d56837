/*
 * Builds SQLite databases in the table forms of successive schema versions, fills them with a few
 * fixed rows, and reads schema and rows back as values that compare with ==. The builders create
 * tables first, insert base rows next, and then add the later changes on top, so those rows live
 * through the ALTER TABLE steps. The checks read through one query helper that turns each result
 * into text cells. SQL that fails throws with its message, so a half-built fixture stops the test
 * at once.
 */
#include "support/schema_fixtures.h"

#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "db/schema/ddl_series.h"
#include "db/schema/ddl_story.h"
#include "db/schema/ddl_world.h"

namespace pennox::test_support::schema {

namespace fs = std::filesystem;
using namespace pennox::db::schema;

ScratchDir::ScratchDir() {
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and path_ is taken from that
  // buffer only after the call has succeeded.
  std::string pattern = (fs::temp_directory_path() / "pennox-store-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // A folder without write permission would keep its entries from being removed, so the owner's
  // rights are put back first. The error_code overloads matter in a destructor: a failed cleanup
  // leaves the folder behind instead of throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

db::Connection open_test_database() {
  auto conn = db::Connection::open_memory();
  if (!conn) throw std::runtime_error(conn.error().message());
  // SQLite keeps this setting per connection, not in the database. With it off, ON DELETE CASCADE
  // would do nothing and rows without a parent would be accepted.
  exec(*conn, "PRAGMA foreign_keys=ON;");
  // *conn is not a local variable, so without std::move the return would ask for a copy of the
  // connection.
  return std::move(*conn);
}

void exec(db::Connection& conn, std::string_view sql) {
  auto r = conn.execute_batch(sql);
  if (!r) throw std::runtime_error(r.error().message() + " in: " + std::string(sql));
}

namespace {

using Cell = std::optional<std::string>;
using Rows = std::vector<std::vector<Cell>>;

// Every value read as text (NULL as nullopt), whatever its storage class.
Rows query(db::Connection& conn, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  // Only the first statement of the text is compiled, and anything after it is ignored; batches
  // belong in exec. On failure SQLite leaves s null, so there is nothing to finalize before the
  // throw.
  if (sqlite3_prepare_v2(conn.raw(), sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(conn.raw())) + " in: " + sql);
  Rows rows;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    std::vector<Cell> row;
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      // The type is asked for before the text is read, because sqlite3_column_text may convert the
      // value, and its reported type is undefined after that.
      if (sqlite3_column_type(s, i) == SQLITE_NULL) {
        row.emplace_back();
      } else {
        // The text call must come before the byte count, which then measures the converted text:
        // the integer 90000 becomes "90000", 5 bytes. Passing the length keeps any zero byte
        // inside a value.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        row.emplace_back(std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, i))));
      }
    }
    rows.push_back(std::move(row));
  }
  // The message is copied before the finalize because SQLite owns the buffer and later calls on
  // the connection may overwrite it.
  std::string err = sqlite3_errmsg(conn.raw());
  sqlite3_finalize(s);
  // The loop stops on any code other than SQLITE_ROW, and only SQLITE_DONE means that the rows ran
  // out. Without this check an error halfway would look like a shorter result.
  if (rc != SQLITE_DONE) throw std::runtime_error(err + " in: " + sql);
  return rows;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The separator goes before every part but the first: {"a", "b"} with ", " gives "a, b", one
    // part stands alone, and an empty list gives "".
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Statements run in the order given and the first failure throws, leaving the earlier ones in
// place. An index therefore has to come after its table in the list.
void exec_all(db::Connection& conn, std::initializer_list<std::string_view> statements) {
  for (std::string_view sql : statements) exec(conn, sql);
}

// ---- tables in the forms of earlier releases ------------------------------------------------

// zorv_books before its column "type" was dropped: the column sat among the others.
constexpr std::string_view kOldBooks = R"sql(
CREATE TABLE zorv_books (
    book_id TEXT PRIMARY KEY,
    author_id TEXT NOT NULL,
    title TEXT NOT NULL,
    hashed_title TEXT NOT NULL,
    sub_title TEXT,
    hashed_sub_title TEXT,
    summary TEXT,
    type TEXT,
    serie_id INTEGER,
    desired_release_date TEXT,
    desired_word_count INTEGER,
    words_count INTEGER,
    cover_image TEXT,
    last_update INTEGER DEFAULT 0
))sql";

// book_characters of the first release: no descriptive fields, no series link.
constexpr std::string_view kOldCharacters = R"sql(
CREATE TABLE book_characters (
    character_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    first_name TEXT NOT NULL,
    last_name TEXT,
    category TEXT NOT NULL,
    title TEXT,
    image TEXT,
    role TEXT,
    biography TEXT,
    history TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

// The texts before this store kept what it last exchanged of them (columns appended on open).
constexpr std::string_view kOldChapterContent = R"sql(
CREATE TABLE book_chapter_content (
    content_id TEXT PRIMARY KEY,
    chapter_id TEXT NOT NULL,
    author_id TEXT NOT NULL,
    version INTEGER NOT NULL DEFAULT 2,
    content TEXT,
    words_count INTEGER NOT NULL,
    time_on_it INTEGER NOT NULL DEFAULT 0,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (chapter_id) REFERENCES book_chapters(chapter_id) ON DELETE CASCADE
))sql";

// owner_type says what kind of thing owner_id names, for example 'book' with 'b1', so the table
// declares no foreign key on the owner.
constexpr std::string_view kOldNotes = R"sql(
CREATE TABLE notes (
    note_id TEXT PRIMARY KEY,
    owner_type TEXT NOT NULL,
    owner_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    title TEXT NOT NULL,
    title_hash TEXT NOT NULL,
    content TEXT,
    tags TEXT,
    last_update INTEGER DEFAULT 0
))sql";

// There is no series_location_id here; kVersion3Links appends it, which puts it after last_update.
constexpr std::string_view kOldLocations = R"sql(
CREATE TABLE book_location (
    loc_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    loc_name TEXT NOT NULL,
    loc_original_name TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

// Like the locations, this form has no link to a series: kVersion3Links appends series_world_id at
// the end.
constexpr std::string_view kOldWorlds = R"sql(
CREATE TABLE book_world (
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
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

// book_tools of version 1: no notes switch.
constexpr std::string_view kOldBookTools = R"sql(
CREATE TABLE book_tools (
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    characters_enabled INTEGER NOT NULL DEFAULT 0,
    worlds_enabled INTEGER NOT NULL DEFAULT 0,
    locations_enabled INTEGER NOT NULL DEFAULT 0,
    spells_enabled INTEGER NOT NULL DEFAULT 0,
    last_update INTEGER DEFAULT 0,
    UNIQUE (book_id, user_id),
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

// book_tools of the earlier desktop version: three switches, nothing else.
constexpr std::string_view kDesktopBookTools = R"sql(
CREATE TABLE book_tools (
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    characters_enabled INTEGER NOT NULL DEFAULT 0,
    worlds_enabled INTEGER NOT NULL DEFAULT 0,
    locations_enabled INTEGER NOT NULL DEFAULT 0,
    UNIQUE (book_id, user_id),
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

// tags holds a JSON array of tag ids as plain text, such as '["t1"]', so SQLite does not tie it to
// the rows of book_spell_tags.
constexpr std::string_view kOldSpells = R"sql(
CREATE TABLE book_spells (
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

// Both builders run this after creating the characters and worlds tables. Without IF NOT EXISTS a
// second run on the same database fails.
constexpr std::string_view kOldBookIndexes = R"sql(
CREATE INDEX idx_characters_book ON book_characters(book_id);
CREATE INDEX idx_world_book ON book_world(book_id);
)sql";

// It names both book_tools and book_spells, so both must exist before it runs. The earlier desktop
// form has no spells and therefore cannot use it.
constexpr std::string_view kVersion1Indexes = R"sql(
CREATE INDEX idx_book_tools_book ON book_tools(book_id);
CREATE INDEX idx_book_tools_user ON book_tools(user_id);
CREATE INDEX idx_spells_book ON book_spells(book_id);
CREATE INDEX idx_spells_user ON book_spells(user_id);
)sql";

// ADD COLUMN puts each column at the end, after last_update, and rows already there read NULL in
// it. A table created in one piece may hold the same columns elsewhere, which is why without_order
// sorts them.
constexpr std::string_view kVersion2Columns = R"sql(
ALTER TABLE book_characters ADD COLUMN nickname TEXT DEFAULT NULL;
ALTER TABLE book_characters ADD COLUMN age TEXT DEFAULT NULL;
ALTER TABLE book_characters ADD COLUMN gender TEXT DEFAULT NULL;
ALTER TABLE book_characters ADD COLUMN species TEXT DEFAULT NULL;
ALTER TABLE book_characters ADD COLUMN nationality TEXT DEFAULT NULL;
ALTER TABLE book_characters ADD COLUMN status TEXT DEFAULT NULL;
ALTER TABLE book_characters ADD COLUMN speech_pattern TEXT DEFAULT NULL;
ALTER TABLE book_characters ADD COLUMN catchphrase TEXT DEFAULT NULL;
ALTER TABLE book_characters ADD COLUMN residence TEXT DEFAULT NULL;
ALTER TABLE book_characters ADD COLUMN notes TEXT DEFAULT NULL;
ALTER TABLE book_characters ADD COLUMN color TEXT DEFAULT NULL;
)sql";

// Each column matches one entry of series_link_foreign_keys(), so a link added here without its
// foreign key needs an entry there too.
constexpr std::string_view kVersion3Links = R"sql(
ALTER TABLE book_characters ADD COLUMN series_character_id TEXT DEFAULT NULL;
ALTER TABLE book_world ADD COLUMN series_world_id TEXT DEFAULT NULL;
ALTER TABLE book_location ADD COLUMN series_location_id TEXT DEFAULT NULL;
ALTER TABLE book_spells ADD COLUMN series_spell_id TEXT DEFAULT NULL;
)sql";

// The tables that no numbered version step changes, in their first form.
void create_unchanged_tables(db::Connection& conn) {
  // SQLite looks up a foreign key's parent when rows change, not at CREATE TABLE, so a table here
  // may refer to one that the caller creates afterwards, such as zorv_books. An index has no such
  // freedom and must follow its table.
  exec_all(conn, {kCreateAiConversations,
                  kCreateAiMessagesHistory,
                  kCreateBookActs,
                  kCreateBookActSummaries,
                  kCreateBookAiGuideLine,
                  kCreateBookChapters,
                  kOldChapterContent,
                  kCreateBookChapterInfos,
                  kCreateBookCharactersAttributes,
                  kCreateBookCharactersRelations,
                  kCreateBookGuideLine,
                  kCreateBookIncidents,
                  kCreateBookIssues,
                  kCreateBookPlotPoints,
                  kCreateBookWorldElements,
                  kCreateZorvBookSeries,
                  kCreateZorvEditor,
                  kCreateZorvUsers,
                  kCreateLocationElement,
                  kCreateLocationSubElement,
                  kCreateUserKeys,
                  kCreateUserLastChapter,
                  kIndexAiConversationsBook,
                  kIndexAiConversationsUser,
                  kIndexAiMessagesConversation,
                  kIndexChaptersBook,
                  kIndexChapterContentChapter,
                  kIndexCharacterAttrsCharacter,
                  kIndexWorldElementsWorld});
}

// These definitions come from the included schema headers, not from frozen text like the kOld
// constants, so a change there also changes the fixtures of versions 3 to 5.
void create_series_tables(db::Connection& conn) {
  exec_all(conn, {kCreateBookSeries,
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
                  kCreateRemovedItems,
                  kIndexRemovedItemsUser,
                  kIndexRemovedItemsBook,
                  kIndexRemovedItemsDeletedAt,
                  kIndexRemovedItemsEntity});
}

// The rows every fixture holds, in the columns of its first release.
void insert_base_rows(db::Connection& conn, bool with_book_type) {
  // Parents go in before children. With foreign keys on, character 'ch1' is refused unless book
  // 'b1' exists, and content 'cc1' needs chapter 'c1'.
  exec(conn,
       "INSERT INTO zorv_users (user_id, username, email, origin_email, origin_username) "
       "VALUES ('u1', 'enc:user', 'enc:mail', 'h-mail', 'h-user');");
  // The flag must agree with the form of zorv_books that the caller created: an INSERT that names
  // type fails on a table without that column.
  if (with_book_type) {
    exec(conn,
         "INSERT INTO zorv_books (book_id, author_id, title, hashed_title, summary, type, "
         "desired_word_count, last_update) "
         "VALUES ('b1', 'u1', 'enc:title', 'h-title', 'enc:summary', 'novel', 90000, 111);");
  } else {
    exec(conn,
         "INSERT INTO zorv_books (book_id, author_id, title, hashed_title, summary, "
         "desired_word_count, last_update) "
         "VALUES ('b1', 'u1', 'enc:title', 'h-title', 'enc:summary', 90000, 111);");
  }
  // The attributes row lists no columns, so it depends on that table having exactly six, in this
  // order. Columns left out elsewhere take their defaults: time_on_it becomes 0 and last_name
  // NULL.
  exec(conn, R"sql(
INSERT INTO book_chapters (chapter_id, book_id, author_id, title, chapter_order, last_update)
  VALUES ('c1', 'b1', 'u1', 'enc:chapter', 1, 112);
INSERT INTO book_chapter_content (content_id, chapter_id, author_id, version, content, words_count)
  VALUES ('cc1', 'c1', 'u1', 2, 'enc:text', 42);
INSERT INTO book_characters (character_id, book_id, user_id, first_name, category, last_update)
  VALUES ('ch1', 'b1', 'u1', 'enc:ann', 'main', 113);
INSERT INTO book_characters_attributes VALUES ('a1', 'ch1', 'u1', 'skills', 'enc:sword', 114);
INSERT INTO book_location (loc_id, book_id, user_id, loc_name, loc_original_name)
  VALUES ('l1', 'b1', 'u1', 'enc:city', 'h-city');
INSERT INTO book_world (world_id, name, hashed_name, author_id, book_id)
  VALUES ('w1', 'enc:world', 'h-world', 'u1', 'b1');
)sql");
}

}  // namespace

// Reads the first cell of the first row and ignores the rest. No row and a NULL both throw, so a
// missing value cannot pass for 0; count(*) on an empty table still yields a row and returns 0.
int64_t query_int(db::Connection& conn, std::string_view sql) {
  Rows rows = query(conn, std::string(sql));
  if (rows.empty() || rows[0].empty() || !rows[0][0])
    throw std::runtime_error("no value from: " + std::string(sql));
  return std::stoll(*rows[0][0]);
}

// NULL throws just as a missing row does, while an empty text is returned as it is. A number comes
// back as its digits, 42 as "42".
std::string query_text(db::Connection& conn, std::string_view sql) {
  Rows rows = query(conn, std::string(sql));
  if (rows.empty() || rows[0].empty() || !rows[0][0])
    throw std::runtime_error("no value from: " + std::string(sql));
  return *rows[0][0];
}

// The blocks below add up: version 3 runs those for 1, 2 and 3, and version 0 stops after the base
// rows. The connection must be to an empty database, since the CREATE statements fail on a table
// that already exists.
void build_release_database(db::Connection& conn, int version) {
  if (version < 0 || version > 5) throw std::invalid_argument("no release of that version");
  create_unchanged_tables(conn);
  // Version 4 has no block of its own. Its one change is the dropped type column, so 3 gets
  // kOldBooks and 4 gets kCreateZorvBooks, and the base rows below use the same test.
  exec_all(conn, {version < 4 ? kOldBooks : kCreateZorvBooks, kOldCharacters, kOldLocations,
                  kOldWorlds, kOldBookIndexes});
  insert_base_rows(conn, version < 4);
  if (version >= 1) {
    exec_all(conn, {kOldBookTools, kCreateBookSpellTags, kIndexSpellTagsBook, kIndexSpellTagsUser,
                    kOldSpells, kVersion1Indexes});
    exec(conn, R"sql(
INSERT INTO book_tools (book_id, user_id, characters_enabled, worlds_enabled, locations_enabled,
                        spells_enabled, last_update)
  VALUES ('b1', 'u1', 1, 0, 1, 0, 115);
INSERT INTO book_spell_tags (tag_id, book_id, user_id, name, name_hash)
  VALUES ('t1', 'b1', 'u1', 'enc:fire', 'h-fire');
INSERT INTO book_spells (spell_id, book_id, user_id, name, name_hash, tags)
  VALUES ('s1', 'b1', 'u1', 'enc:spell', 'h-spell', '["t1"]');
)sql");
  }
  if (version >= 2) {
    exec(conn, kVersion2Columns);
    // Appended columns read NULL in the existing row, so one gets a value here to show whether
    // later steps keep it.
    exec(conn, "UPDATE book_characters SET nickname = 'enc:annie' WHERE character_id = 'ch1';");
  }
  if (version >= 3) {
    create_series_tables(conn);
    exec(conn, kVersion3Links);
    // The series goes in before the rows that name it. The removal record names chapter 'c0',
    // which has no row in book_chapters; the live chapter is 'c1'.
    exec(conn, R"sql(
INSERT INTO book_series (series_id, user_id, name, hashed_name) VALUES ('se1', 'u1', 'enc:saga', 'h-saga');
INSERT INTO series_books (series_id, book_id, book_order) VALUES ('se1', 'b1', 1);
INSERT INTO series_characters (character_id, series_id, user_id, first_name, category)
  VALUES ('sc1', 'se1', 'u1', 'enc:bob', 'main');
UPDATE book_characters SET series_character_id = 'sc1' WHERE character_id = 'ch1';
INSERT INTO removed_items (removal_id, table_name, entity_id, book_id, user_id, deleted_at)
  VALUES ('r1', 'book_chapters', 'c0', 'b1', 'u1', 100);
)sql");
  }
  if (version >= 5) {
    // SQLite adds a NOT NULL column only with a default that is not NULL. The existing row gets 0,
    // and the UPDATE below then sets 1, so a kept value can be told from the default.
    exec(conn, "ALTER TABLE book_tools ADD COLUMN notes_enabled INTEGER NOT NULL DEFAULT 0;");
    exec_all(conn, {kCreateNoteTags, kIndexNoteTagsOwner, kIndexNoteTagsUser, kOldNotes,
                    kIndexNotesOwner, kIndexNotesUser});
    exec(conn, R"sql(
UPDATE book_tools SET notes_enabled = 1;
INSERT INTO notes (note_id, owner_type, owner_id, user_id, title, title_hash, content)
  VALUES ('n1', 'book', 'b1', 'u1', 'enc:note', 'h-note', 'enc:body');
)sql");
  }
  exec(conn, "PRAGMA user_version = " + std::to_string(version));
}

// user_version is left alone and reads 0 in a new database, as for release 0. Without book_tools
// the _schema_version table is all that tells the two forms apart.
void build_earlier_desktop_database(db::Connection& conn, std::string_view marker,
                                    bool with_book_tools) {
  create_unchanged_tables(conn);
  exec_all(conn, {kOldBooks, kOldCharacters, kOldLocations, kOldWorlds, kOldBookIndexes});
  insert_base_rows(conn, true);
  if (with_book_tools) {
    // The index names are the ones kVersion1Indexes uses, so a later CREATE INDEX for them without
    // IF NOT EXISTS would fail on this database.
    exec_all(conn, {kDesktopBookTools, "CREATE INDEX idx_book_tools_book ON book_tools(book_id)",
                    "CREATE INDEX idx_book_tools_user ON book_tools(user_id)"});
    exec(conn,
         "INSERT INTO book_tools (book_id, user_id, characters_enabled, worlds_enabled, "
         "locations_enabled) VALUES ('b1', 'u1', 1, 1, 0);");
  }
  exec(conn, "CREATE TABLE _schema_version (version INTEGER)");
  // The marker goes in as SQL, so the caller supplies any quotes. The INTEGER column turns '3'
  // into the number 3 but keeps 'x' as text.
  if (!marker.empty())
    exec(conn, "INSERT INTO _schema_version (version) VALUES (" + std::string(marker) + ")");
}

// ---- shape -------------------------------------------------------------------------------

std::vector<std::string> column_names(db::Connection& conn, std::string_view table) {
  std::vector<std::string> names;
  for (auto& row : query(conn, "PRAGMA table_info(" + std::string(table) + ")"))
    names.push_back(*row[1]);
  return names;
}

SchemaShape describe(db::Connection& conn) {
  SchemaShape shape;
  // The filter leaves out SQLite's own tables but not _schema_version, which therefore appears in
  // the shape of an earlier desktop database.
  Rows tables = query(conn,
                      "SELECT name FROM sqlite_master WHERE type = 'table' "
                      "AND name NOT LIKE 'sqlite_%' ORDER BY name");
  for (auto& t : tables) {
    const std::string& name = *t[0];
    TableShape& ts = shape.tables[name];

    // table_info: cid, name, type, notnull, dflt_value, pk
    Rows cols = query(conn, "PRAGMA table_info(" + name + ")");
    // The pk field is 0 outside the primary key and otherwise the column's place in it, counted
    // from 1. A key of one column is written into that column's text, a longer one becomes a
    // constraint.
    size_t pk_count = std::count_if(cols.begin(), cols.end(), [](auto& c) { return *c[5] != "0"; });
    std::vector<std::pair<int, std::string>> pk_cols;
    for (auto& c : cols) {
      std::string col = *c[1] + " " + *c[2];
      if (*c[5] != "0") pk_cols.emplace_back(std::stoi(*c[5]), *c[1]);
      if (pk_count == 1 && *c[5] != "0") col += " PRIMARY KEY";
      if (*c[3] != "0") col += " NOT NULL";
      // A column without a default gives a nullopt here and one declared DEFAULT NULL gives the
      // text "NULL". Skipping both makes them equal: nickname reads "nickname TEXT" either way,
      // while last_update reads "last_update INTEGER DEFAULT 0".
      if (c[4] && *c[4] != "NULL") col += " DEFAULT " + *c[4];
      ts.columns.push_back(col);
    }
    if (pk_count > 1) {
      // Sorting by place in the key keeps its declared order: PRIMARY KEY (b, a) stays (b, a) even
      // when a comes first in the table.
      std::sort(pk_cols.begin(), pk_cols.end());
      std::vector<std::string> names;
      for (auto& [_, n] : pk_cols) names.push_back(n);
      ts.constraints.insert("PRIMARY KEY (" + join(names, ", ") + ")");
    }

    // foreign_key_list: id, seq, table, from, to, on_update, on_delete, match
    for (auto& fk : query(conn, "PRAGMA foreign_key_list(" + name + ")")) {
      // The ON UPDATE action is not part of the text, so two keys that differ only there compare
      // equal. A key without an ON DELETE clause reads "ON DELETE NO ACTION".
      ts.constraints.insert("FOREIGN KEY (" + *fk[3] + ") REFERENCES " + *fk[2] + "(" + *fk[4] +
                            ") ON DELETE " + *fk[6]);
    }

    // index_list: seq, name, unique, origin, partial
    for (auto& ix : query(conn, "PRAGMA index_list(" + name + ")")) {
      std::vector<std::string> ix_cols;
      for (auto& ic : query(conn, "PRAGMA index_info(" + *ix[1] + ")")) ix_cols.push_back(*ic[2]);
      // Origin "u" marks the index behind a UNIQUE constraint. SQLite makes up its name, so it is
      // recorded by its columns; origin "pk" is passed over because table_info already gave the
      // key.
      if (*ix[3] == "u") ts.constraints.insert("UNIQUE (" + join(ix_cols, ", ") + ")");
      if (*ix[3] == "c") {
        // For example, idx_spells_book maps to "book_spells(book_id)". Index names are unique
        // within a database, so no entry replaces another.
        shape.indexes[*ix[1]] =
            (*ix[2] != "0" ? "UNIQUE " : "") + name + "(" + join(ix_cols, ", ") + ")";
      }
    }
  }
  return shape;
}

// The shape is taken by value, so the caller's own stays as it was. Columns sort by their whole
// text, a constraint that a table lacks is skipped, and indexes are not touched.
SchemaShape without_order(SchemaShape shape, const std::set<std::string>& dropped_constraints) {
  for (auto& [_, t] : shape.tables) {
    std::sort(t.columns.begin(), t.columns.end());
    for (const auto& c : dropped_constraints) t.constraints.erase(c);
  }
  return shape;
}

// The entries must match describe()'s wording letter for letter, since without_order removes them
// by equal text.
const std::set<std::string>& series_link_foreign_keys() {
  static const std::set<std::string> keys = {
      "FOREIGN KEY (series_character_id) REFERENCES series_characters(character_id) "
      "ON DELETE SET NULL",
      "FOREIGN KEY (series_world_id) REFERENCES series_worlds(world_id) ON DELETE SET NULL",
      "FOREIGN KEY (series_location_id) REFERENCES series_locations(loc_id) ON DELETE SET NULL",
      "FOREIGN KEY (series_spell_id) REFERENCES series_spells(spell_id) ON DELETE SET NULL",
  };
  return keys;
}

std::map<std::string, std::vector<std::string>> dump_rows(db::Connection& conn,
                                                          const SchemaShape& shape) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [table, ts] : shape.tables) {
    std::vector<std::string> quoted;
    // Each column text begins with the name, so cutting at the first space turns "book_id TEXT
    // PRIMARY KEY" into "book_id".
    for (const auto& col : ts.columns)
      quoted.push_back("quote(" + col.substr(0, col.find(' ')) + ")");
    // The entry is made before any row is read, so an empty table appears with an empty list and
    // not as a missing one.
    auto& rows = out[table];
    // quote() turns NULL into the word NULL and puts text in quotes, so the two stay distinct. It
    // also keeps || from meeting a real NULL, which would make the whole row NULL. A desktop
    // book_tools row reads 'b1'|'u1'|1|1|0.
    for (auto& r : query(
             conn, "SELECT " + join(quoted, " || '|' || ") + " FROM " + table + " ORDER BY rowid"))
      rows.push_back(*r[0]);
  }
  return out;
}

}  // namespace pennox::test_support::schema
