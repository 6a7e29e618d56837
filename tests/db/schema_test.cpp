/*
 * Checks the SQLite schema that create_schema writes against a hand-written copy of the stored
 * format, then checks how the tables behave once they hold rows. The expected tables and indexes
 * are turned into one SchemaShape, the same type fx::describe returns for a live database, so the
 * two can be compared with a plain equality. The behaviour tests start from a store with one user,
 * one series and two books, change or delete a parent row and count what is left. Each test opens
 * its own connection, so no rows pass from one test to another. Parents must be inserted before
 * their children throughout, because the foreign keys are enforced as each statement runs.
 */
#include "db/schema/schema.h"

#include <gtest/gtest.h>

#include "support/schema_fixtures.h"

namespace pennox::db::schema {
namespace {

namespace fx = pennox::test_support::schema;

// One table of the expected format, held as views into string literals, so building an entry
// copies no text. The strings are compared character by character with what fx::describe reports,
// which makes the spelling and the spacing of each definition part of the check.
struct ExpectedTable {
  // Becomes the key of the table in SchemaShape, so the order in which tables are listed has no
  // effect on the comparison.
  std::string_view name;
  // Column definitions in table order. The order counts: stored_format appends them to a sequence,
  // and a column that moved would fail the test. It also matters to the INSERT statements further
  // down that give values without naming columns.
  std::vector<std::string_view> columns;
  // Table-level constraints only. A key on one column stands in its column text, as in "book_id
  // TEXT PRIMARY KEY", while a key over several columns stands here, as in "PRIMARY KEY (user_id,
  // book_id)". Their order is free, because stored_format puts them in a set.
  std::vector<std::string_view> constraints;
};

// The stored file format, table by table: columns in order, then the table constraints.
const std::vector<ExpectedTable>& stored_format_tables() {
  // Built on the first call and kept for the rest of the run. A new table needs an entry here and
  // a higher table count in the two tests that expect 48; a new column needs its text at the right
  // position. Definitions split over two source lines are joined by the compiler into one string,
  // so the space before the closing quote in "ON DELETE " is needed.
  static const std::vector<ExpectedTable> tables = {
      {"zorv_books",
       {"book_id TEXT PRIMARY KEY", "author_id TEXT NOT NULL", "title TEXT NOT NULL",
        "hashed_title TEXT NOT NULL", "sub_title TEXT", "hashed_sub_title TEXT", "summary TEXT",
        "serie_id INTEGER", "desired_release_date TEXT", "desired_word_count INTEGER",
        "words_count INTEGER", "cover_image TEXT", "last_update INTEGER DEFAULT 0"},
       {}},
      {"zorv_book_series",
       {"serie_id INTEGER PRIMARY KEY", "name TEXT NOT NULL", "author_id INTEGER NOT NULL"},
       {}},
      {"zorv_editor",
       {"user_id TEXT", "type TEXT NOT NULL", "text_size INTEGER NOT NULL",
        "text_intent INTEGER NOT NULL", "interline TEXT NOT NULL", "paper_width INTEGER NOT NULL",
        "theme TEXT NOT NULL", "focus INTEGER NOT NULL"},
       {}},
      {"zorv_users",
       {"user_id TEXT PRIMARY KEY", "username TEXT NOT NULL", "email TEXT NOT NULL",
        "origin_email TEXT NOT NULL", "origin_username TEXT NOT NULL", "author_name TEXT",
        "origin_author_name TEXT", "social_id TEXT", "user_group INTEGER NOT NULL DEFAULT 4",
        "password TEXT"},
       {}},
      {"user_keys",
       {"user_id TEXT NOT NULL", "brand TEXT NOT NULL", "key TEXT NOT NULL",
        "actif INTEGER NOT NULL DEFAULT 1"},
       {"FOREIGN KEY (user_id) REFERENCES zorv_users(user_id) ON DELETE CASCADE"}},
      {"user_last_chapter",
       {"user_id TEXT NOT NULL", "book_id TEXT NOT NULL", "chapter_id TEXT NOT NULL",
        "version INTEGER NOT NULL"},
       {"PRIMARY KEY (user_id, book_id)",
        "FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE",
        "FOREIGN KEY (chapter_id) REFERENCES book_chapters(chapter_id) ON DELETE CASCADE"}},
      {"book_tools",
       {"book_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "characters_enabled INTEGER NOT NULL DEFAULT 0",
        "worlds_enabled INTEGER NOT NULL DEFAULT 0", "locations_enabled INTEGER NOT NULL DEFAULT 0",
        "spells_enabled INTEGER NOT NULL DEFAULT 0", "notes_enabled INTEGER NOT NULL DEFAULT 0",
        "last_update INTEGER DEFAULT 0"},
       {"UNIQUE (book_id, user_id)",
        "FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE"}},
      {"book_acts",
       {"act_id INTEGER PRIMARY KEY", "title TEXT NOT NULL", "last_update INTEGER DEFAULT 0"},
       {}},
      {"book_act_summaries",
       {"act_sum_id TEXT PRIMARY KEY", "book_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "act_index INTEGER NOT NULL", "summary TEXT", "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE"}},
      {"book_chapters",
       {"chapter_id TEXT PRIMARY KEY", "book_id TEXT NOT NULL", "author_id TEXT NOT NULL",
        "title TEXT NOT NULL", "hashed_title TEXT", "words_count INTEGER", "chapter_order INTEGER",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE"}},
      {"book_chapter_content",
       {"content_id TEXT PRIMARY KEY", "chapter_id TEXT NOT NULL", "author_id TEXT NOT NULL",
        "version INTEGER NOT NULL DEFAULT 2", "content TEXT", "words_count INTEGER NOT NULL",
        "time_on_it INTEGER NOT NULL DEFAULT 0", "last_update INTEGER DEFAULT 0",
        "sync_base TEXT", "sync_earlier_bases TEXT", "sync_typed_over TEXT"},
       {"FOREIGN KEY (chapter_id) REFERENCES book_chapters(chapter_id) ON DELETE CASCADE"}},
      {"book_chapter_drafts",
       {"author_id TEXT NOT NULL", "chapter_id TEXT NOT NULL", "version INTEGER NOT NULL",
        "content TEXT NOT NULL", "last_update INTEGER NOT NULL", "typed_on TEXT"},
       {"PRIMARY KEY (author_id, chapter_id, version)"}},
      {"book_chapter_infos",
       {"chapter_info_id TEXT PRIMARY KEY", "chapter_id TEXT", "act_id INTEGER", "incident_id TEXT",
        "plot_point_id TEXT", "book_id TEXT", "author_id TEXT", "summary TEXT", "goal TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (chapter_id) REFERENCES book_chapters(chapter_id) ON DELETE CASCADE",
        "FOREIGN KEY (incident_id) REFERENCES book_incidents(incident_id) ON DELETE CASCADE",
        "FOREIGN KEY (plot_point_id) REFERENCES book_plot_points(plot_point_id) ON DELETE "
        "CASCADE"}},
      {"book_incidents",
       {"incident_id TEXT PRIMARY KEY", "author_id TEXT NOT NULL", "book_id TEXT NOT NULL",
        "title TEXT NOT NULL", "hashed_title TEXT NOT NULL", "summary TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE"}},
      {"book_plot_points",
       {"plot_point_id TEXT PRIMARY KEY", "title TEXT NOT NULL", "hashed_title TEXT NOT NULL",
        "summary TEXT", "linked_incident_id TEXT", "author_id TEXT NOT NULL",
        "book_id TEXT NOT NULL", "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE"}},
      {"book_issues",
       {"issue_id TEXT PRIMARY KEY", "author_id TEXT NOT NULL", "book_id TEXT NOT NULL",
        "name TEXT NOT NULL", "hashed_issue_name TEXT NOT NULL", "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE"}},
      {"book_guide_line",
       {"user_id TEXT NOT NULL", "book_id TEXT NOT NULL", "tone TEXT", "atmosphere TEXT",
        "writing_style TEXT", "themes TEXT", "symbolism TEXT", "motifs TEXT",
        "narrative_voice TEXT", "pacing TEXT", "intended_audience TEXT", "key_messages TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"PRIMARY KEY (user_id, book_id)",
        "FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE"}},
      {"book_ai_guide_line",
       {"user_id TEXT NOT NULL", "book_id TEXT NOT NULL", "global_resume TEXT", "themes TEXT",
        "verbe_tense INTEGER", "narrative_type INTEGER", "langue INTEGER", "dialogue_type INTEGER",
        "tone TEXT", "atmosphere TEXT", "current_resume TEXT", "last_update INTEGER DEFAULT 0"},
       {"PRIMARY KEY (user_id, book_id)",
        "FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE"}},
      {"book_characters",
       {"character_id TEXT PRIMARY KEY",
        "book_id TEXT NOT NULL",
        "user_id TEXT NOT NULL",
        "first_name TEXT NOT NULL",
        "last_name TEXT",
        "nickname TEXT",
        "age TEXT",
        "gender TEXT",
        "species TEXT",
        "nationality TEXT",
        "status TEXT",
        "category TEXT NOT NULL",
        "title TEXT",
        "image TEXT",
        "role TEXT",
        "biography TEXT",
        "history TEXT",
        "speech_pattern TEXT",
        "catchphrase TEXT",
        "residence TEXT",
        "notes TEXT",
        "color TEXT",
        "series_character_id TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE",
        "FOREIGN KEY (series_character_id) REFERENCES series_characters(character_id) ON DELETE "
        "SET NULL"}},
      {"book_characters_attributes",
       {"attr_id TEXT PRIMARY KEY", "character_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "attribute_name TEXT NOT NULL", "attribute_value TEXT NOT NULL",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (character_id) REFERENCES book_characters(character_id) ON DELETE CASCADE"}},
      {"book_characters_relations",
       {"rel_id INTEGER PRIMARY KEY", "character_id INTEGER NOT NULL", "char_name TEXT NOT NULL",
        "type TEXT NOT NULL", "description TEXT NOT NULL", "history TEXT NOT NULL",
        "last_update INTEGER DEFAULT 0"},
       {}},
      {"book_location",
       {"loc_id TEXT PRIMARY KEY", "book_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "loc_name TEXT NOT NULL", "loc_original_name TEXT NOT NULL", "series_location_id TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE",
        "FOREIGN KEY (series_location_id) REFERENCES series_locations(loc_id) ON DELETE SET NULL"}},
      {"location_element",
       {"element_id TEXT PRIMARY KEY", "location TEXT NOT NULL", "user_id TEXT NOT NULL",
        "element_name TEXT NOT NULL", "original_name TEXT NOT NULL", "element_description TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (location) REFERENCES book_location(loc_id) ON DELETE CASCADE"}},
      {"location_sub_element",
       {"sub_element_id TEXT PRIMARY KEY", "element_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "sub_elem_name TEXT NOT NULL", "original_name TEXT NOT NULL", "sub_elem_description TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (element_id) REFERENCES location_element(element_id) ON DELETE CASCADE"}},
      {"book_world",
       {"world_id TEXT PRIMARY KEY", "name TEXT NOT NULL", "hashed_name TEXT NOT NULL",
        "author_id TEXT NOT NULL", "book_id TEXT NOT NULL", "history TEXT", "politics TEXT",
        "economy TEXT", "religion TEXT", "languages TEXT", "series_world_id TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE",
        "FOREIGN KEY (series_world_id) REFERENCES series_worlds(world_id) ON DELETE SET NULL"}},
      {"book_world_elements",
       {"element_id TEXT PRIMARY KEY", "world_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "element_type INTEGER NOT NULL", "name TEXT NOT NULL", "original_name TEXT NOT NULL",
        "description TEXT", "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (world_id) REFERENCES book_world(world_id) ON DELETE CASCADE"}},
      {"book_spell_tags",
       {"tag_id TEXT PRIMARY KEY", "book_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "name TEXT NOT NULL", "name_hash TEXT NOT NULL", "color TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE"}},
      {"book_spells",
       {"spell_id TEXT PRIMARY KEY", "book_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "name TEXT NOT NULL", "name_hash TEXT NOT NULL", "description TEXT", "appearance TEXT",
        "tags TEXT", "power_level TEXT", "components TEXT", "limitations TEXT", "notes TEXT",
        "series_spell_id TEXT", "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE",
        "FOREIGN KEY (series_spell_id) REFERENCES series_spells(spell_id) ON DELETE SET NULL"}},
      {"note_tags",
       {"tag_id TEXT PRIMARY KEY", "owner_type TEXT NOT NULL", "owner_id TEXT NOT NULL",
        "user_id TEXT NOT NULL", "name TEXT NOT NULL", "name_hash TEXT NOT NULL", "color TEXT",
        "last_update INTEGER DEFAULT 0"},
       {}},
      {"notes",
       {"note_id TEXT PRIMARY KEY", "owner_type TEXT NOT NULL", "owner_id TEXT NOT NULL",
        "user_id TEXT NOT NULL", "title TEXT NOT NULL", "title_hash TEXT NOT NULL", "content TEXT",
        "tags TEXT", "last_update INTEGER DEFAULT 0", "sync_base TEXT", "sync_earlier_bases TEXT",
        "sync_typed_over TEXT"},
       {}},
      {"book_series",
       {"series_id TEXT PRIMARY KEY", "user_id TEXT NOT NULL", "name TEXT NOT NULL",
        "hashed_name TEXT NOT NULL", "description TEXT", "cover_image TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (user_id) REFERENCES zorv_users(user_id) ON DELETE CASCADE"}},
      {"series_books",
       {"series_id TEXT NOT NULL", "book_id TEXT NOT NULL", "book_order INTEGER NOT NULL DEFAULT 1",
        "last_update INTEGER DEFAULT 0"},
       {"PRIMARY KEY (series_id, book_id)",
        "FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE",
        "FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE"}},
      {"series_characters",
       {"character_id TEXT PRIMARY KEY",
        "series_id TEXT NOT NULL",
        "user_id TEXT NOT NULL",
        "first_name TEXT NOT NULL",
        "last_name TEXT",
        "nickname TEXT",
        "age TEXT",
        "gender TEXT",
        "species TEXT",
        "nationality TEXT",
        "status TEXT",
        "category TEXT NOT NULL",
        "title TEXT",
        "image TEXT",
        "role TEXT",
        "biography TEXT",
        "history TEXT",
        "speech_pattern TEXT",
        "catchphrase TEXT",
        "residence TEXT",
        "notes TEXT",
        "color TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE"}},
      {"series_characters_attributes",
       {"attr_id TEXT PRIMARY KEY", "character_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "attribute_name TEXT NOT NULL", "attribute_value TEXT NOT NULL",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (character_id) REFERENCES series_characters(character_id) ON DELETE CASCADE"}},
      {"series_worlds",
       {"world_id TEXT PRIMARY KEY", "series_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "name TEXT NOT NULL", "hashed_name TEXT NOT NULL", "history TEXT", "politics TEXT",
        "economy TEXT", "religion TEXT", "languages TEXT", "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE"}},
      {"series_world_elements",
       {"element_id TEXT PRIMARY KEY", "world_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "element_type INTEGER NOT NULL", "name TEXT NOT NULL", "original_name TEXT NOT NULL",
        "description TEXT", "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (world_id) REFERENCES series_worlds(world_id) ON DELETE CASCADE"}},
      {"series_locations",
       {"loc_id TEXT PRIMARY KEY", "series_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "loc_name TEXT NOT NULL", "loc_original_name TEXT NOT NULL",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE"}},
      {"series_location_elements",
       {"element_id TEXT PRIMARY KEY", "location_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "element_name TEXT NOT NULL", "original_name TEXT NOT NULL", "element_description TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (location_id) REFERENCES series_locations(loc_id) ON DELETE CASCADE"}},
      {"series_location_sub_elements",
       {"sub_element_id TEXT PRIMARY KEY", "element_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "sub_elem_name TEXT NOT NULL", "original_name TEXT NOT NULL", "sub_elem_description TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (element_id) REFERENCES series_location_elements(element_id) ON DELETE "
        "CASCADE"}},
      {"series_spells",
       {"spell_id TEXT PRIMARY KEY", "series_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "name TEXT NOT NULL", "name_hash TEXT NOT NULL", "description TEXT", "appearance TEXT",
        "tags TEXT", "power_level TEXT", "components TEXT", "limitations TEXT", "notes TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE"}},
      {"series_spell_tags",
       {"tag_id TEXT PRIMARY KEY", "series_id TEXT NOT NULL", "user_id TEXT NOT NULL",
        "name TEXT NOT NULL", "hashed_name TEXT NOT NULL", "color TEXT",
        "last_update INTEGER DEFAULT 0"},
       {"FOREIGN KEY (series_id) REFERENCES book_series(series_id) ON DELETE CASCADE"}},
      {"ai_conversations",
       {"conversation_id TEXT PRIMARY KEY", "book_id TEXT NOT NULL", "mode TEXT NOT NULL",
        "title TEXT NOT NULL", "start_date INTEGER NOT NULL", "status INTEGER NOT NULL",
        "user_id TEXT NOT NULL", "summary TEXT", "convo_meta TEXT NOT NULL"},
       {"FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE"}},
      {"ai_messages_history",
       {"message_id TEXT PRIMARY KEY", "conversation_id TEXT NOT NULL", "role TEXT NOT NULL",
        "message TEXT NOT NULL", "message_date INTEGER NOT NULL"},
       {"FOREIGN KEY (conversation_id) REFERENCES ai_conversations(conversation_id) ON DELETE "
        "CASCADE"}},
      {"removed_items",
       {"removal_id TEXT PRIMARY KEY", "table_name TEXT NOT NULL", "entity_id TEXT NOT NULL",
        "book_id TEXT", "user_id TEXT NOT NULL", "deleted_at INTEGER NOT NULL",
        "removed_time INTEGER NOT NULL DEFAULT 0", "seen_at INTEGER", "seen_texts TEXT", "seen_bases TEXT"},
       {}},
      {"sync_row_bases",
       {"user_id TEXT NOT NULL", "row_id TEXT NOT NULL", "base TEXT NOT NULL",
        "base_time INTEGER"},
       {"PRIMARY KEY (user_id, row_id)"}},
      {"sync_text_digests",
       {"kind TEXT NOT NULL", "text_id TEXT NOT NULL", "digest TEXT NOT NULL"},
       {"PRIMARY KEY (kind, text_id)"}},
      {"untold_copies",
       {"copy_id TEXT PRIMARY KEY NOT NULL", "user_id TEXT NOT NULL", "kind TEXT NOT NULL",
        "name TEXT NOT NULL", "made_at INTEGER NOT NULL", "copy_name TEXT"},
       {}},
      {"copies_to_send", {"user_id TEXT NOT NULL", "book_id TEXT NOT NULL"}, {"PRIMARY KEY (user_id, book_id)"}},
  };
  // The reference stays valid until the program ends because the vector is static, so callers can
  // loop over it without copying.
  return tables;
}

// Every explicit index of the stored file format.
const std::map<std::string, std::string>& stored_format_indexes() {
  // Maps an index name to "table(columns)", with the columns in index order and the word UNIQUE in
  // front for a unique index, as for idx_removed_items_entity. Indexes that SQLite makes itself
  // for PRIMARY KEY and UNIQUE constraints are not listed, so book_tools shows two entries here
  // although its UNIQUE (book_id, user_id) has an index as well. A new index also changes the
  // expected count of 50.
  static const std::map<std::string, std::string> indexes = {
      {"idx_book_tools_book", "book_tools(book_id)"},
      {"idx_book_tools_user", "book_tools(user_id)"},
      {"idx_chapters_book", "book_chapters(book_id)"},
      {"idx_chapter_content_chapter", "book_chapter_content(chapter_id)"},
      {"idx_chapter_content_summary",
       "book_chapter_content(author_id, content_id, chapter_id, last_update, version, sync_base)"},
      {"idx_characters_book", "book_characters(book_id)"},
      {"idx_locations_book", "book_location(book_id)"},
      {"idx_location_elements_location", "location_element(location)"},
      {"idx_location_sub_elements_element", "location_sub_element(element_id)"},
      {"idx_incidents_book", "book_incidents(book_id)"},
      {"idx_plot_points_book", "book_plot_points(book_id)"},
      {"idx_character_attrs_character", "book_characters_attributes(character_id)"},
      {"idx_world_book", "book_world(book_id)"},
      {"idx_world_elements_world", "book_world_elements(world_id)"},
      {"idx_spell_tags_book", "book_spell_tags(book_id)"},
      {"idx_spell_tags_user", "book_spell_tags(user_id)"},
      {"idx_spells_book", "book_spells(book_id)"},
      {"idx_spells_user", "book_spells(user_id)"},
      {"idx_note_tags_owner", "note_tags(owner_type, owner_id)"},
      {"idx_note_tags_user", "note_tags(user_id)"},
      {"idx_notes_owner", "notes(owner_type, owner_id)"},
      {"idx_notes_summary", "notes(user_id, note_id, owner_type, owner_id, last_update, title, sync_base)"},
      {"idx_notes_user", "notes(user_id)"},
      {"idx_book_series_user", "book_series(user_id)"},
      {"idx_series_books_book", "series_books(book_id)"},
      {"idx_series_characters_series", "series_characters(series_id)"},
      {"idx_series_characters_user", "series_characters(user_id)"},
      {"idx_series_char_attrs_character", "series_characters_attributes(character_id)"},
      {"idx_series_char_attrs_user", "series_characters_attributes(user_id)"},
      {"idx_series_worlds_series", "series_worlds(series_id)"},
      {"idx_series_worlds_user", "series_worlds(user_id)"},
      {"idx_series_world_elements_world", "series_world_elements(world_id)"},
      {"idx_series_world_elements_user", "series_world_elements(user_id)"},
      {"idx_series_locations_series", "series_locations(series_id)"},
      {"idx_series_locations_user", "series_locations(user_id)"},
      {"idx_series_loc_elements_location", "series_location_elements(location_id)"},
      {"idx_series_loc_elements_user", "series_location_elements(user_id)"},
      {"idx_series_loc_sub_elements_element", "series_location_sub_elements(element_id)"},
      {"idx_series_loc_sub_elements_user", "series_location_sub_elements(user_id)"},
      {"idx_series_spells_series", "series_spells(series_id)"},
      {"idx_series_spells_user", "series_spells(user_id)"},
      {"idx_series_spell_tags_series", "series_spell_tags(series_id)"},
      {"idx_series_spell_tags_user", "series_spell_tags(user_id)"},
      {"idx_ai_conversations_book", "ai_conversations(book_id)"},
      {"idx_ai_conversations_user", "ai_conversations(user_id)"},
      {"idx_ai_messages_conversation", "ai_messages_history(conversation_id)"},
      {"idx_removed_items_user", "removed_items(user_id)"},
      {"idx_removed_items_book", "removed_items(book_id)"},
      {"idx_removed_items_deleted_at", "removed_items(deleted_at)"},
      {"idx_removed_items_entity", "UNIQUE removed_items(table_name, entity_id)"},
  };
  // Already in the form that SchemaShape keeps its indexes in, so it can be compared directly or
  // assigned without conversion.
  return indexes;
}

// Builds the expected SchemaShape from the two lists above. The views are copied into owned
// strings here, since the shape has to compare equal to one read from a database.
fx::SchemaShape stored_format() {
  fx::SchemaShape shape;
  for (const auto& t : stored_format_tables()) {
    // The subscript creates the empty table entry on first use. That also means a name listed
    // twice would merge its columns into one entry instead of making a second one, and the columns
    // would then no longer match.
    auto& ts = shape.tables[std::string(t.name)];
    // Appending keeps the listed column order, which the equality check then compares.
    for (auto c : t.columns) ts.columns.emplace_back(c);
    // Constraints go into a set, so only their presence is compared and a repeated one counts
    // once.
    for (auto c : t.constraints) ts.constraints.emplace(c);
  }
  // Copies the static map, so the returned shape is independent of it and a caller may change its
  // own copy.
  shape.indexes = stored_format_indexes();
  return shape;
}

// Puts the whole schema into one string, one entry per object in the form "type name: sql", sorted
// by name so that two readings can be compared. The ifnull is needed because SQLite stores a NULL
// sql for the indexes it makes itself: joining NULL with || gives NULL, and group_concat skips
// NULL values, so those indexes would drop out of the text without a sign.
std::string schema_text(db::Connection& conn) {
  return fx::query_text(conn,
                        "SELECT group_concat(type || ' ' || name || ': ' || ifnull(sql, ''), "
                        "char(10)) FROM (SELECT * FROM sqlite_master ORDER BY name)");
}

// Compares a newly created schema with the stored format in steps, from counts to single tables to
// the whole shape, so that a failure points at the table concerned before the last check reports a
// general difference.
TEST(SchemaBatch, CreatesEveryTableAndIndexOfTheStoredFormat) {
  auto conn = fx::open_test_database();
  // ASSERT rather than EXPECT, because the comparisons below mean nothing if the batch stopped
  // halfway.
  ASSERT_TRUE(create_schema(conn));

  // Read back from the database itself, so the test sees what SQLite recorded and not what the
  // schema code meant to write.
  fx::SchemaShape shape = fx::describe(conn);
  // The loop below walks the expected names only and would pass over an extra table. The count
  // catches one, and so does the full comparison at the end.
  EXPECT_EQ(shape.tables.size(), 48u);
  EXPECT_EQ(shape.indexes.size(), 50u);
  // A separate value built from the hand-written lists. It shares nothing with the schema code, so
  // a change made there has to be repeated here on purpose.
  fx::SchemaShape expected = stored_format();
  // Gives a readable failure for each table. The trace adds the table name to messages that would
  // otherwise show only two lists of strings.
  for (const auto& [name, table] : expected.tables) {
    SCOPED_TRACE(name);
    // Must come before the subscripts below, because a subscript with an unknown name would add an
    // empty table to the shape. With the name known to be present, the lookups leave the shape
    // unchanged for the whole comparison.
    ASSERT_TRUE(shape.tables.contains(name));
    EXPECT_EQ(shape.tables[name].columns, table.columns);
    EXPECT_EQ(shape.tables[name].constraints, table.constraints);
  }
  EXPECT_EQ(shape.indexes, expected.indexes);
  // Covers what the loop leaves out: tables that exist but are not expected, and any other part of
  // the shape that takes part in its equality.
  EXPECT_EQ(shape, expected);
  // The batch leaves the version to the version steps.
  EXPECT_EQ(fx::query_int(conn, "PRAGMA user_version"), 0);
}

// Running the batch on a store that already has the schema must succeed and leave both the
// definitions and the rows alone, so it can be run again on an existing store.
TEST(SchemaBatch, RunningItTwiceChangesNothing) {
  auto conn = fx::open_test_database();
  ASSERT_TRUE(create_schema(conn));
  // The row tells apart a batch that skips existing tables from one that drops and recreates them.
  // Both would leave the same schema text, but only the first keeps the row.
  fx::exec(conn,
           "INSERT INTO zorv_users (user_id, username, email, origin_email, origin_username) "
           "VALUES ('u1', 'n', 'e', 'he', 'hn')");
  // Taken after the insert and before the second run, so that any difference found later comes
  // from the second run alone.
  std::string first = schema_text(conn);

  ASSERT_TRUE(create_schema(conn));
  EXPECT_EQ(schema_text(conn), first);
  // Still one row: the table was neither emptied nor replaced.
  EXPECT_EQ(fx::query_int(conn, "SELECT COUNT(*) FROM zorv_users"), 1);
}

// An existing table with fewer columns is not altered by the batch; only the tables and indexes
// that are absent are added. Bringing older columns up to date is therefore not something a caller
// can expect from create_schema.
TEST(SchemaBatch, LeavesAnOlderTableAsItIsAndCreatesWhatIsMissing) {
  auto conn = fx::open_test_database();
  // Created before the batch runs, with two of the many columns of the current format. It has
  // book_id because idx_characters_book is made on that column, and CREATE INDEX fails on a column
  // the table does not have.
  fx::exec(conn, "CREATE TABLE book_characters (character_id TEXT PRIMARY KEY, book_id TEXT)");
  // Gives the old table some content, so the test can also see that its data survives.
  fx::exec(conn, "INSERT INTO book_characters VALUES ('ch1', 'b1')");

  ASSERT_TRUE(create_schema(conn));
  // Still the two original columns, in their original order. This is also why the test does not
  // compare the whole shape with stored_format: the columns of this table would differ.
  EXPECT_EQ(fx::column_names(conn, "book_characters"),
            (std::vector<std::string>{"character_id", "book_id"}));
  // The row from before the batch is still there, so the table was not rebuilt.
  EXPECT_EQ(fx::query_int(conn, "SELECT COUNT(*) FROM book_characters"), 1);
  fx::SchemaShape shape = fx::describe(conn);
  // The old table counts as one of the 48 and the batch made the other 47.
  EXPECT_EQ(shape.tables.size(), 48u);
  // The full index list is present, including the index on the older table: a table that is left
  // as it is still gets its missing indexes.
  EXPECT_EQ(shape.indexes, stored_format_indexes());
}

// A failure inside the batch has to reach the caller as a Database error that carries SQLite's own
// message. A read-only connection forces one, since the file has no tables yet and creating them
// needs a write.
TEST(SchemaBatch, ReturnsTheErrorOfTheFirstFailingStatement) {
  // Declared before the connection, so it is destroyed after it: locals are destroyed in reverse
  // order, and the store is closed before the folder object goes away.
  fx::ScratchDir dir;
  // An owned string, because the path is used for two separate opens. The first one stands in its
  // own block and its connection is a temporary, so it is closed again before the read-only open.
  std::string path = (dir.path() / "store.db").string();
  { ASSERT_TRUE(Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)); }
  // SQLITE_OPEN_READONLY does not create a file, so the store has to exist by now. Without the
  // open above, this one would fail and the test would never reach the schema code.
  auto conn = Connection::open(path, SQLITE_OPEN_READONLY);
  ASSERT_TRUE(conn);

  auto r = create_schema(*conn);
  // Must stop the test on an unexpected success, because the next lines read the error and a
  // successful result has none.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Database);
  // SQLite's standard text for SQLITE_READONLY, passed on without additions. Wrapping the message
  // in the schema code would break this line.
  EXPECT_EQ(r.error().message(), "attempt to write a readonly database");
}

// ---- foreign keys and what a delete removes ---------------------------------------------

// One book with a row in every table that belongs to a book; {b} is the book id.
constexpr std::string_view kBookRows = R"sql(
INSERT INTO zorv_books (book_id, author_id, title, hashed_title) VALUES ('{b}', 'u1', 't', 'ht');
INSERT INTO ai_conversations VALUES ('conv-{b}', '{b}', 'm', 't', 1, 0, 'u1', NULL, '{}');
INSERT INTO ai_messages_history VALUES ('msg-{b}', 'conv-{b}', 'user', 'hi', 1);
INSERT INTO book_act_summaries (act_sum_id, book_id, user_id, act_index) VALUES ('as-{b}', '{b}', 'u1', 1);
INSERT INTO book_ai_guide_line (user_id, book_id) VALUES ('u1', '{b}');
INSERT INTO book_guide_line (user_id, book_id) VALUES ('u1', '{b}');
INSERT INTO book_chapters (chapter_id, book_id, author_id, title) VALUES ('c-{b}', '{b}', 'u1', 't');
INSERT INTO book_chapter_content (content_id, chapter_id, author_id, words_count) VALUES ('cc-{b}', 'c-{b}', 'u1', 0);
INSERT INTO book_incidents (incident_id, author_id, book_id, title, hashed_title) VALUES ('i-{b}', 'u1', '{b}', 't', 'h');
INSERT INTO book_plot_points (plot_point_id, title, hashed_title, author_id, book_id) VALUES ('p-{b}', 't', 'h', 'u1', '{b}');
INSERT INTO book_chapter_infos (chapter_info_id, chapter_id, incident_id, book_id) VALUES ('ci1-{b}', 'c-{b}', 'i-{b}', '{b}');
INSERT INTO book_chapter_infos (chapter_info_id, plot_point_id, book_id) VALUES ('ci2-{b}', 'p-{b}', '{b}');
INSERT INTO book_issues (issue_id, author_id, book_id, name, hashed_issue_name) VALUES ('is-{b}', 'u1', '{b}', 'n', 'h');
INSERT INTO book_characters (character_id, book_id, user_id, first_name, category) VALUES ('ch-{b}', '{b}', 'u1', 'f', 'c');
INSERT INTO book_characters_attributes VALUES ('at-{b}', 'ch-{b}', 'u1', 'n', 'v', 0);
INSERT INTO book_location (loc_id, book_id, user_id, loc_name, loc_original_name) VALUES ('l-{b}', '{b}', 'u1', 'n', 'h');
INSERT INTO location_element (element_id, location, user_id, element_name, original_name) VALUES ('le-{b}', 'l-{b}', 'u1', 'n', 'h');
INSERT INTO location_sub_element (sub_element_id, element_id, user_id, sub_elem_name, original_name) VALUES ('lse-{b}', 'le-{b}', 'u1', 'n', 'h');
INSERT INTO book_world (world_id, name, hashed_name, author_id, book_id) VALUES ('w-{b}', 'n', 'h', 'u1', '{b}');
INSERT INTO book_world_elements (element_id, world_id, user_id, element_type, name, original_name) VALUES ('we-{b}', 'w-{b}', 'u1', 1, 'n', 'h');
INSERT INTO user_last_chapter VALUES ('u1', '{b}', 'c-{b}', 2);
INSERT INTO book_tools (book_id, user_id) VALUES ('{b}', 'u1');
INSERT INTO book_spell_tags (tag_id, book_id, user_id, name, name_hash) VALUES ('st-{b}', '{b}', 'u1', 'n', 'h');
INSERT INTO book_spells (spell_id, book_id, user_id, name, name_hash) VALUES ('sp-{b}', '{b}', 'u1', 'n', 'h');
INSERT INTO series_books (series_id, book_id) VALUES ('se1', '{b}');
INSERT INTO notes (note_id, owner_type, owner_id, user_id, title, title_hash) VALUES ('n-{b}', 'book', '{b}', 'u1', 't', 'h');
INSERT INTO note_tags (tag_id, owner_type, owner_id, user_id, name, name_hash) VALUES ('nt-{b}', 'book', '{b}', 'u1', 'n', 'h');
INSERT INTO removed_items (removal_id, table_name, entity_id, book_id, user_id, deleted_at) VALUES ('r-{b}', 'book_chapters', 'c0-{b}', '{b}', 'u1', 1);
)sql";

constexpr std::string_view kUserAndSeries = R"sql(
INSERT INTO zorv_users (user_id, username, email, origin_email, origin_username) VALUES ('u1', 'n', 'e', 'he', 'hn');
INSERT INTO book_series (series_id, user_id, name, hashed_name) VALUES ('se1', 'u1', 'n', 'h');
)sql";

// Everything a series holds; the book rows of kBookRows link to it where they can.
constexpr std::string_view kSeriesRows = R"sql(
INSERT INTO series_characters (character_id, series_id, user_id, first_name, category) VALUES ('sc1', 'se1', 'u1', 'f', 'c');
INSERT INTO series_characters_attributes VALUES ('sca1', 'sc1', 'u1', 'n', 'v', 0);
INSERT INTO series_worlds (world_id, series_id, user_id, name, hashed_name) VALUES ('sw1', 'se1', 'u1', 'n', 'h');
INSERT INTO series_world_elements (element_id, world_id, user_id, element_type, name, original_name) VALUES ('swe1', 'sw1', 'u1', 1, 'n', 'h');
INSERT INTO series_locations (loc_id, series_id, user_id, loc_name, loc_original_name) VALUES ('sl1', 'se1', 'u1', 'n', 'h');
INSERT INTO series_location_elements (element_id, location_id, user_id, element_name, original_name) VALUES ('sle1', 'sl1', 'u1', 'n', 'h');
INSERT INTO series_location_sub_elements (sub_element_id, element_id, user_id, sub_elem_name, original_name) VALUES ('slse1', 'sle1', 'u1', 'n', 'h');
INSERT INTO series_spells (spell_id, series_id, user_id, name, name_hash) VALUES ('ss1', 'se1', 'u1', 'n', 'h');
INSERT INTO series_spell_tags (tag_id, series_id, user_id, name, hashed_name) VALUES ('sst1', 'se1', 'u1', 'n', 'h');
)sql";

// Fills in the template for one book by replacing each "{b}" with the id: for "b1", 'c-{b}'
// becomes 'c-b1' and 'lse-{b}' becomes 'lse-b1'. Putting the id into each key is what lets two
// books share the tables without primary key clashes.
std::string rows_for(std::string_view book_id) {
  std::string sql(kBookRows);
  // Searches from the start after each replacement and ends when no marker is left, so the id
  // itself must not contain "{b}" or the loop would not end. The length 3 is that of the marker.
  // The '{}' in the conversation row does not match and stays as it is.
  for (size_t at; (at = sql.find("{b}")) != std::string::npos;) sql.replace(at, 3, book_id);
  return sql;
}

// The common starting point of the behaviour tests: schema first, then the user and the series,
// then two books with the same set of rows. The second book is the control. A delete aimed at b1
// must leave the rows of b2, which a store with a single book could not show.
db::Connection store_with_two_books() {
  auto conn = fx::open_test_database();
  // Throws because GoogleTest's ASSERT macros can only be used in functions that return void.
  // GoogleTest reports the exception as a failure of the calling test.
  if (!create_schema(conn)) throw std::runtime_error("schema");
  // Before the book rows, or their series_books insert would be refused for want of the series
  // 'se1'.
  fx::exec(conn, kUserAndSeries);
  fx::exec(conn, rows_for("b1"));
  fx::exec(conn, rows_for("b2"));
  return conn;
}

// The table name is joined into the SQL because SQLite cannot bind a name as a parameter. That
// suits the fixed names the tests pass in; it is not meant for text from elsewhere.
int64_t count(db::Connection& conn, std::string_view table) {
  return fx::query_int(conn, "SELECT COUNT(*) FROM " + std::string(table));
}

// Deletes one of the two books and checks each table for what remains. Rows go through ON DELETE
// CASCADE, in some cases over several levels: a book takes its book_location rows, those take
// location_element, and those take location_sub_element. SQLite leaves foreign keys off by default
// for a connection, so this works only while the test connection has them switched on.
TEST(SchemaForeignKeys, DeletingABookRemovesItsRowsAndKeepsItsNotesAndDeletionRecords) {
  auto conn = store_with_two_books();
  // A single statement on the parent table. Whatever else disappears is the work of the foreign
  // keys, not of the test.
  fx::exec(conn, "DELETE FROM zorv_books WHERE book_id = 'b1'");

  struct Case {
    std::string_view table;
    // Rows expected in the whole table, not only those of the deleted book.
    int64_t rows_left;
  };
  // Most tables go from two rows to one, the row of b2. book_chapter_infos goes from four to two,
  // since each book has one row tied to a chapter and an incident and another tied only to a plot
  // point. Its book_id has no foreign key, so the second row goes only because the book's plot
  // point does. The series and the user are parents or unrelated rows and stay as they were.
  const std::vector<Case> cases = {
      {"zorv_books", 1},
      {"ai_conversations", 1},
      {"ai_messages_history", 1},
      {"book_act_summaries", 1},
      {"book_ai_guide_line", 1},
      {"book_guide_line", 1},
      {"book_chapters", 1},
      {"book_chapter_content", 1},
      {"book_chapter_infos", 2},
      {"book_incidents", 1},
      {"book_plot_points", 1},
      {"book_issues", 1},
      {"book_characters", 1},
      {"book_characters_attributes", 1},
      {"book_location", 1},
      {"location_element", 1},
      {"location_sub_element", 1},
      {"book_world", 1},
      {"book_world_elements", 1},
      {"user_last_chapter", 1},
      {"book_tools", 1},
      {"book_spell_tags", 1},
      {"book_spells", 1},
      {"series_books", 1},
      // No foreign key: these stay with the deleted book's id in them.
      {"notes", 2},
      {"note_tags", 2},
      {"removed_items", 2},
      {"book_series", 1},
      {"zorv_users", 1},
  };
  // Streams the table name into the message, since the counts alone would not say which table
  // failed.
  for (const auto& c : cases) EXPECT_EQ(count(conn, c.table), c.rows_left) << c.table;
  // The count of one does not say whose chapter was left; this shows that it is not the one of the
  // deleted book.
  EXPECT_EQ(fx::query_int(conn, "SELECT COUNT(*) FROM book_chapters WHERE book_id = 'b1'"), 0);
}

// A series takes its characters, worlds, locations, spells and tags with it, but not its books.
// For a book only the series_books row that ties it to the series goes.
TEST(SchemaForeignKeys, DeletingASeriesRemovesEverythingItHolds) {
  auto conn = store_with_two_books();
  // Added here and not in the common store, because the tests on books alone have no need of them.
  // It needs the series 'se1', which that store already has.
  fx::exec(conn, kSeriesRows);
  fx::exec(conn, "DELETE FROM book_series WHERE series_id = 'se1'");

  // Includes tables that refer to the series only through another one:
  // series_location_sub_elements hangs on series_location_elements, which hangs on
  // series_locations. Zero rows there shows that the cascade runs through each level. The store
  // has one series, so the tables must end up empty.
  for (std::string_view table :
       {"series_books", "series_characters", "series_characters_attributes", "series_worlds",
        "series_world_elements", "series_locations", "series_location_elements",
        "series_location_sub_elements", "series_spells", "series_spell_tags"})
    EXPECT_EQ(count(conn, table), 0) << table;
  // Both books remain, since zorv_books has no foreign key to book_series.
  EXPECT_EQ(count(conn, "zorv_books"), 2);
}

// A user takes two kinds of direct children along, the keys and the series, and through the series
// what those hold. Books survive because zorv_books.author_id is a plain column with no foreign
// key to zorv_users.
TEST(SchemaForeignKeys, DeletingAUserRemovesItsKeysAndSeries) {
  auto conn = store_with_two_books();
  fx::exec(conn, kSeriesRows);
  // Leaves out actif on purpose, so the next line can check its default of 1 while the row still
  // exists.
  fx::exec(conn, "INSERT INTO user_keys (user_id, brand, key) VALUES ('u1', 'b', 'k')");
  EXPECT_EQ(fx::query_int(conn, "SELECT actif FROM user_keys"), 1);

  fx::exec(conn, "DELETE FROM zorv_users WHERE user_id = 'u1'");
  // A sample from each depth: user_keys and book_series refer to the user directly, series_books
  // and series_spell_tags are one step further, and series_location_sub_elements is reached
  // through the series, its locations and their elements.
  for (std::string_view table : {"user_keys", "book_series", "series_books",
                                 "series_location_sub_elements", "series_spell_tags"})
    EXPECT_EQ(count(conn, table), 0) << table;
  // The books are left with an author_id that matches no user. The schema allows that, so code
  // that removes a user has to deal with the books itself.
  EXPECT_EQ(count(conn, "zorv_books"), 2);
}

// The four links from book rows to series rows use ON DELETE SET NULL where the ownership keys use
// CASCADE. Removing a shared series character, world, location or spell must leave the book's own
// copy in place and only clear its link.
TEST(SchemaForeignKeys, DeletingASeriesElementClearsTheLinksOfBookRows) {
  struct Case {
    std::string_view link;    // UPDATE that links the b1 row to the series row
    std::string_view remove;  // DELETE of the series row
    std::string_view read;    // the link afterwards; the book row must still be there
  };
  // The updates and deletes have no WHERE, so the rows of both books are linked and the one series
  // row is removed; the read then looks at b1. The ifnull turns a cleared link into the word
  // 'null', which tells it from a link that still holds an id such as 'sc1'.
  const std::vector<Case> cases = {
      {"UPDATE book_characters SET series_character_id = 'sc1'", "DELETE FROM series_characters",
       "SELECT ifnull(series_character_id, 'null') FROM book_characters WHERE character_id = "
       "'ch-b1'"},
      {"UPDATE book_world SET series_world_id = 'sw1'", "DELETE FROM series_worlds",
       "SELECT ifnull(series_world_id, 'null') FROM book_world WHERE world_id = 'w-b1'"},
      {"UPDATE book_location SET series_location_id = 'sl1'", "DELETE FROM series_locations",
       "SELECT ifnull(series_location_id, 'null') FROM book_location WHERE loc_id = 'l-b1'"},
      {"UPDATE book_spells SET series_spell_id = 'ss1'", "DELETE FROM series_spells",
       "SELECT ifnull(series_spell_id, 'null') FROM book_spells WHERE spell_id = 'sp-b1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    // A new store for each case, so a delete in one case cannot affect the links of the next.
    auto conn = store_with_two_books();
    fx::exec(conn, kSeriesRows);
    // The link is set after the series rows exist, because the foreign key would refuse an id that
    // has no parent row.
    fx::exec(conn, c.link);
    fx::exec(conn, c.remove);
    // Passes only if the book row is still there and its link is NULL. A cascade would have
    // removed the row, and the query would then have nothing to return.
    EXPECT_EQ(fx::query_text(conn, c.read), "null");
  }
}

// Each statement breaks just one foreign key: the other ids it uses, such as 'b1' and 'se1', exist
// in the store. The second case shows that a nullable link is checked too once it has a value.
TEST(SchemaForeignKeys, RefusesRowsWhoseParentIsMissing) {
  const std::vector<std::string_view> cases = {
      "INSERT INTO book_chapters (chapter_id, book_id, author_id, title) "
      "VALUES ('c9', 'no-book', 'u1', 't')",
      "INSERT INTO book_characters (character_id, book_id, user_id, first_name, category, "
      "series_character_id) VALUES ('ch9', 'b1', 'u1', 'f', 'c', 'no-series-character')",
      "INSERT INTO series_books (series_id, book_id) VALUES ('se1', 'no-book')",
      "INSERT INTO book_series (series_id, user_id, name, hashed_name) "
      "VALUES ('se9', 'no-user', 'n', 'h')",
  };
  // One store serves all the cases because each statement is expected to be refused, and SQLite
  // undoes a refused insert, so nothing is left behind for the next one.
  auto conn = store_with_two_books();
  for (auto sql : cases) {
    // Uses the connection directly, since the result has to be kept to read its error.
    auto r = conn.execute_batch(sql);
    ASSERT_FALSE(r) << sql;
    // SQLite's message does not name the key that failed, so it is the same for all four cases.
    // That is why the SQL is added to the failure text.
    EXPECT_EQ(r.error().message(), "FOREIGN KEY constraint failed") << sql;
  }
}

// removed_items holds at most one record for a table and row id together, through the unique index
// idx_removed_items_entity, besides its own primary key. Code that records the same deletion again
// must therefore update or skip the existing record, as a plain insert fails.
TEST(SchemaConstraints, DeletionRecordsAreUniquePerEntityAndId) {
  auto conn = store_with_two_books();
  struct Case {
    std::string_view sql;
    std::string_view error;
  };
  // Both cases collide with the row 'r-b1' that kBookRows adds for ('book_chapters', 'c0-b1'). The
  // first has a new removal_id but the same table and entity; the second has a new table and
  // entity but the same removal_id. Each can thus break only one rule, and the expected message
  // names its columns.
  const std::vector<Case> cases = {
      {"INSERT INTO removed_items (removal_id, table_name, entity_id, user_id, deleted_at) "
       "VALUES ('r9', 'book_chapters', 'c0-b1', 'u1', 2)",
       "UNIQUE constraint failed: removed_items.table_name, removed_items.entity_id"},
      {"INSERT INTO removed_items (removal_id, table_name, entity_id, user_id, deleted_at) "
       "VALUES ('r-b1', 'book_world', 'w9', 'u1', 2)",
       "UNIQUE constraint failed: removed_items.removal_id"},
  };
  for (const auto& c : cases) {
    auto r = conn.execute_batch(c.sql);
    ASSERT_FALSE(r) << c.sql;
    // The message lists the columns of the broken rule, so comparing it in full shows which of the
    // two rules refused the row. The refused 'r9' leaves nothing behind, and the insert after the
    // loop can use that id again.
    EXPECT_EQ(r.error().message(), c.error);
  }
  // The same entity id in another table is another deletion.
  EXPECT_TRUE(conn.execute_batch(
      "INSERT INTO removed_items (removal_id, table_name, entity_id, user_id, deleted_at) "
      "VALUES ('r9', 'book_world', 'c0-b1', 'u1', 2)"));
  // The insert gives no removed_time, and the column is NOT NULL, so the 0 comes from its default.
  EXPECT_EQ(fx::query_int(conn, "SELECT removed_time FROM removed_items WHERE removal_id = 'r9'"),
            0);
}

// Reads columns that the fixture inserts leave out, so the values can only come from the DEFAULT
// clauses. Naming one of these columns in kBookRows or kUserAndSeries would make its case test the
// fixture instead.
TEST(SchemaConstraints, DefaultsOfNewRows) {
  auto conn = store_with_two_books();
  struct Case {
    std::string_view sql;
    int64_t value;
  };
  // The five flags of book_tools are added up so that one query covers them: with each at its
  // default of 0 the sum is 0, and a single flag that defaulted to 1 would make it 1. book_order
  // and version start at 1 and 2, so a reader should not assume that an omitted number is 0.
  const std::vector<Case> cases = {
      {"SELECT user_group FROM zorv_users WHERE user_id = 'u1'", 4},
      {"SELECT last_update FROM zorv_books WHERE book_id = 'b1'", 0},
      {"SELECT version FROM book_chapter_content WHERE content_id = 'cc-b1'", 2},
      {"SELECT time_on_it FROM book_chapter_content WHERE content_id = 'cc-b1'", 0},
      {"SELECT characters_enabled + worlds_enabled + locations_enabled + spells_enabled + "
       "notes_enabled FROM book_tools WHERE book_id = 'b1'",
       0},
      {"SELECT book_order FROM series_books WHERE book_id = 'b1'", 1},
  };
  // These queries only read, so the cases can share one store and run in any order.
  for (const auto& c : cases) EXPECT_EQ(fx::query_int(conn, c.sql), c.value) << c.sql;
}

}  // namespace
}  // namespace pennox::db::schema
