#include "db/schema/migrations.h"

#include <gtest/gtest.h>

#include "db/connection/database_manager.h"
#include "db/schema/schema.h"
#include "support/schema_fixtures.h"

namespace pennox::db::schema {
namespace {

namespace fx = pennox::test_support::schema;

// What the callers run: the batch and then the steps (sign-in, import), or the steps alone
// (offline PIN check).
enum class Callers { BatchThenSteps, StepsAlone };

Status open_as(Callers callers, Connection& conn) {
  // A failing batch returns here, so the steps never run on a schema that was only partly created.
  if (callers == Callers::BatchThenSteps) TRY(create_schema(conn));
  return run_migrations(conn);
}

const char* name_of(Callers c) {
  return c == Callers::BatchThenSteps ? "batch then steps" : "steps alone";
}

int64_t user_version(Connection& conn) {
  return fx::query_int(conn, "PRAGMA user_version");
}

fx::SchemaShape current_form() {
  auto conn = fx::open_test_database();
  // The ASSERT macros need a function returning void, so this helper throws to stop the test
  // instead.
  if (!create_schema(conn)) throw std::runtime_error("schema");
  return fx::describe(conn);
}

// The current form as the steps leave it: columns may sit in another order, and the series
// links that a step appended carry no foreign key.
fx::SchemaShape comparable(fx::SchemaShape shape) {
  // The marker table belongs to the old form and is left out of the comparison; erasing it where
  // it is absent does nothing.
  shape.tables.erase("_schema_version");
  return fx::without_order(std::move(shape), fx::series_link_foreign_keys());
}

// The shape of a fixture without zorv_books.type, which the steps drop: the columns whose rows
// must come through unchanged.
fx::SchemaShape kept_columns(fx::SchemaShape shape) {
  shape.tables.erase("_schema_version");
  auto& cols = shape.tables["zorv_books"].columns;
  // Columns are described as name and type together, so the whole text has to match. Where the
  // column is already gone nothing is erased.
  std::erase(cols, "type TEXT");
  return shape;
}

// Compared as a sequence, so a column in the wrong place fails even when the set of names is
// right.
const std::vector<std::string> kBookColumns = {
    "book_id",          "author_id",   "title",      "hashed_title",         "sub_title",
    "hashed_sub_title", "summary",     "serie_id",   "desired_release_date", "desired_word_count",
    "words_count",      "cover_image", "last_update"};

TEST(VersionSteps, OnANewDatabaseOnlySetTheVersion) {
  auto conn = fx::open_test_database();
  ASSERT_TRUE(create_schema(conn));
  fx::SchemaShape before = fx::describe(conn);
  // The stored SQL is compared besides the described shape, which also catches a table rebuilt
  // with the same columns but a different definition text.
  std::string sql_before = fx::query_text(conn, "SELECT group_concat(sql) FROM sqlite_master");

  ASSERT_TRUE(run_migrations(conn));
  EXPECT_EQ(user_version(conn), 6);
  EXPECT_EQ(fx::describe(conn), before);
  EXPECT_EQ(fx::query_text(conn, "SELECT group_concat(sql) FROM sqlite_master"), sql_before);
}

TEST(VersionSteps, BringEveryEarlierReleaseToTheCurrentFormKeepingItsRows) {
  const fx::SchemaShape current = comparable(current_form());
  // Six starting versions with two kinds of caller make twelve databases, each built afresh so
  // that no run inherits the result of another.
  for (int version = 0; version <= 5; ++version) {
    for (Callers callers : {Callers::BatchThenSteps, Callers::StepsAlone}) {
      SCOPED_TRACE("version " + std::to_string(version) + ", " + name_of(callers));
      auto conn = fx::open_test_database();
      fx::build_release_database(conn, version);
      // Taken before the upgrade and reused for each later dump, so the same columns are read
      // every time. Columns added by the steps are not in it and cannot disturb the comparison of
      // rows.
      fx::SchemaShape kept = kept_columns(fx::describe(conn));
      auto rows = fx::dump_rows(conn, kept);

      ASSERT_TRUE(open_as(callers, conn));
      EXPECT_EQ(user_version(conn), 6);
      EXPECT_EQ(comparable(fx::describe(conn)), current);
      EXPECT_EQ(fx::dump_rows(conn, kept), rows);
      // The book row is read by position elsewhere: the thirteen columns in their order.
      EXPECT_EQ(fx::column_names(conn, "zorv_books"), kBookColumns);
      if (version >= 1) {
        // Starting from version 1 to 4 the switch must end at 0; starting from version 5 it must
        // be 1.
        EXPECT_EQ(fx::query_int(conn, "SELECT notes_enabled FROM book_tools WHERE book_id = 'b1'"),
                  version >= 5 ? 1 : 0);
      }

      // A second run finds nothing to do.
      fx::SchemaShape after = fx::describe(conn);
      // Sign-in can run the same calls on a database that is already current, so a repeat must
      // succeed and change neither shape, rows nor version.
      ASSERT_TRUE(open_as(callers, conn));
      EXPECT_EQ(fx::describe(conn), after);
      EXPECT_EQ(fx::dump_rows(conn, kept), rows);
      EXPECT_EQ(user_version(conn), 6);
    }
  }
}

TEST(VersionSteps, AnEarlierReleaseOnDiskOpensThroughTheManager) {
  fx::ScratchDir dir;
  DatabaseManager manager(dir.path());
  {
    // Opened directly and not through the manager, to put the old database in place first. The
    // inner block closes this connection before the manager opens the same file.
    auto file = Connection::open(manager.database_path("u1").string(),
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(file);
    fx::build_release_database(*file, 0);
  }
  ASSERT_TRUE(manager.open_user_database("u1"));
  Connection& conn = *manager.get_connection("u1");
  ASSERT_TRUE(create_schema(conn));
  ASSERT_TRUE(run_migrations(conn));

  EXPECT_EQ(user_version(conn), 6);
  EXPECT_EQ(fx::column_names(conn, "zorv_books"), kBookColumns);
  EXPECT_EQ(fx::query_text(conn, "SELECT title FROM book_chapters WHERE chapter_id = 'c1'"),
            "enc:chapter");
  // SQLite answers the single word "ok" when it finds no damage, and the foreign key check gives
  // one row per broken reference, so 0 means none.
  EXPECT_EQ(fx::query_text(conn, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(fx::query_int(conn, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
}

TEST(VersionSteps, AppendTheAddedColumnsAtTheEndInTheirOrder) {
  auto conn = fx::open_test_database();
  fx::build_release_database(conn, 1);
  // Runs the steps without the batch, so the order seen below is the work of the steps alone.
  ASSERT_TRUE(run_migrations(conn));

  EXPECT_EQ(fx::column_names(conn, "book_characters"),
            (std::vector<std::string>{
                "character_id", "book_id",   "user_id",        "first_name",
                "last_name",    "category",  "title",          "image",
                "role",         "biography", "history",        "last_update",
                "nickname",     "age",       "gender",         "species",
                "nationality",  "status",    "speech_pattern", "catchphrase",
                "residence",    "notes",     "color",          "series_character_id"}));
  // For these tables the last column is enough to show that the new one was appended and not
  // inserted earlier.
  EXPECT_EQ(fx::column_names(conn, "book_tools").back(), "notes_enabled");
  EXPECT_EQ(fx::column_names(conn, "book_world").back(), "series_world_id");
  EXPECT_EQ(fx::column_names(conn, "book_location").back(), "series_location_id");
  EXPECT_EQ(fx::column_names(conn, "book_spells").back(), "series_spell_id");
  // An appended link has no foreign key: deleting the series row leaves the link as it was.
  fx::exec(conn, R"sql(
INSERT INTO book_series (series_id, user_id, name, hashed_name) VALUES ('se1', 'u1', 'n', 'h');
INSERT INTO series_worlds (world_id, series_id, user_id, name, hashed_name) VALUES ('sw1', 'se1', 'u1', 'n', 'h');
UPDATE book_world SET series_world_id = 'sw1';
DELETE FROM series_worlds;
)sql");
  EXPECT_EQ(fx::query_text(conn, "SELECT series_world_id FROM book_world"), "sw1");
}

TEST(VersionSteps, LeaveANewerVersionAlone) {
  auto conn = fx::open_test_database();
  fx::build_release_database(conn, 0);
  // The tables keep the oldest form while the number is one above the highest known version, 6. If
  // a step ran despite the number, the shape would change and the last check would fail.
  fx::exec(conn, "PRAGMA user_version = 7");
  fx::SchemaShape before = fx::describe(conn);

  ASSERT_TRUE(run_migrations(conn));
  EXPECT_EQ(user_version(conn), 7);
  EXPECT_EQ(fx::describe(conn), before);
}

TEST(VersionSteps, RefuseANegativeVersionAndChangeNothing) {
  auto conn = fx::open_test_database();
  fx::build_release_database(conn, 0);
  // SQLite stores user_version as a signed number, so a negative value can really be in a file and
  // has to be handled when it is read.
  fx::exec(conn, "PRAGMA user_version = -1");
  fx::SchemaShape before = fx::describe(conn);

  auto r = run_migrations(conn);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Database);
  // The message names the value and the column it was read from, index 0: the failure comes from
  // reading the version, not from a step.
  EXPECT_EQ(r.error().message(), "Integer -1 out of range at index 0");
  EXPECT_EQ(user_version(conn), -1);
  EXPECT_EQ(fx::describe(conn), before);
}

TEST(VersionSteps, StopAtTheFirstFailureKeepWhatRanAndTheVersion) {
  // A file the batch never ran on: step 0 creates its tables, step 1 finds no characters table.
  auto conn = fx::open_test_database();
  // The second run starts with the tables that step 0 made in the first. Getting the same error
  // from step 1 shows that step 0 accepts its own earlier result, and the version stays 0 so that
  // it is tried again.
  for (int run = 0; run < 2; ++run) {
    auto r = run_migrations(conn);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "no such table: book_characters");
    EXPECT_EQ(user_version(conn), 0);
  }
  fx::SchemaShape shape = fx::describe(conn);
  std::vector<std::string> tables;
  for (const auto& [name, _] : shape.tables) tables.push_back(name);
  EXPECT_EQ(tables, (std::vector<std::string>{"book_spell_tags", "book_spells", "book_tools"}));
  EXPECT_EQ(fx::column_names(conn, "book_tools").size(), 7u);  // no notes switch yet
  EXPECT_EQ(shape.indexes.size(), 6u);

  // Once the batch has run the same database goes through.
  ASSERT_TRUE(create_schema(conn));
  ASSERT_TRUE(run_migrations(conn));
  EXPECT_EQ(user_version(conn), 6);
}

TEST(EarlierDesktopPath, TakesEveryMarkerToTheCurrentForm) {
  struct Case {
    std::string_view marker;  // SQL literal in "_schema_version"; empty: no row
    int64_t version_after_first_run;
  };
  // Whole numbers above 2 set the version to 6 at once: 3 is the lowest such case, and 12 shows
  // that the comparison is numeric, since as text "12" sorts before "2". The others leave 0: 2
  // itself, lower numbers, NULL, text, a missing row, and 3.5, which is above 2 but not a whole
  // number.
  const std::vector<Case> cases = {
      {"3", 6},    {"12", 6},      {"2", 0},  {"1", 0},   {"0", 0},
      {"NULL", 0}, {"'three'", 0}, {"-1", 0}, {"3.5", 0}, {"", 0},
  };
  const fx::SchemaShape current = comparable(current_form());
  for (const auto& c : cases) {
    for (Callers callers : {Callers::BatchThenSteps, Callers::StepsAlone}) {
      SCOPED_TRACE("marker '" + std::string(c.marker) + "', " + name_of(callers));
      auto conn = fx::open_test_database();
      fx::build_earlier_desktop_database(conn, c.marker);
      fx::SchemaShape kept = kept_columns(fx::describe(conn));
      auto rows = fx::dump_rows(conn, kept);

      ASSERT_TRUE(open_as(callers, conn));
      EXPECT_EQ(user_version(conn), c.version_after_first_run);
      // The marker table itself must be gone after a successful run, whichever value it held,
      // since its presence is what selects this path.
      EXPECT_EQ(fx::query_int(conn,
                              "SELECT COUNT(*) FROM sqlite_master WHERE name = "
                              "'_schema_version'"),
                0);
      EXPECT_EQ(comparable(fx::describe(conn)), current);
      EXPECT_EQ(fx::dump_rows(conn, kept), rows);
      EXPECT_EQ(fx::column_names(conn, "zorv_books"), kBookColumns);
      // quote() writes NULL as the word NULL and puts text in quotes, so "000" proves that the
      // three columns hold the number 0 and not NULL or the string '0'.
      EXPECT_EQ(fx::query_text(conn,
                               "SELECT quote(last_update) || quote(spells_enabled) || "
                               "quote(notes_enabled) FROM book_tools"),
                "000");

      // Without the marker the next run takes the ladder from the version left behind.
      ASSERT_TRUE(open_as(callers, conn));
      EXPECT_EQ(user_version(conn), 6);
      EXPECT_EQ(comparable(fx::describe(conn)), current);
      EXPECT_EQ(fx::dump_rows(conn, kept), rows);
    }
  }
}

TEST(EarlierDesktopPath, WithoutBookToolsFailsAndKeepsTheMarker) {
  struct Case {
    std::string_view marker;
    int64_t version;  // a marker above 2 is written before the steps
  };
  // One marker on each side of the limit: 1 leaves the version at 0, while 3 has already written 6
  // when the failure comes.
  for (const auto& c : std::vector<Case>{{"1", 0}, {"3", 6}}) {
    SCOPED_TRACE(c.marker);
    auto conn = fx::open_test_database();
    fx::build_earlier_desktop_database(conn, c.marker, /*with_book_tools=*/false);

    auto r = run_migrations(conn);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Database);
    EXPECT_EQ(r.error().message(), "no such table: book_tools");
    EXPECT_EQ(fx::column_names(conn, "zorv_books"), kBookColumns);  // type dropped before
    EXPECT_EQ(fx::query_int(conn, "SELECT COUNT(*) FROM _schema_version"), 1);
    // For marker 3 the version already reads 6 although the work is unfinished, so the surviving
    // marker is the sole sign that the upgrade must be taken up again.
    EXPECT_EQ(user_version(conn), c.version);
    // The notes table is still absent, which shows that the run stopped at the missing book_tools
    // and did not carry on with later work.
    EXPECT_EQ(fx::query_int(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'notes'"), 0);

    // The marker stays, so every later run takes this path again until it goes through.
    ASSERT_TRUE(create_schema(conn));
    ASSERT_TRUE(run_migrations(conn));
    EXPECT_EQ(fx::query_int(conn,
                            "SELECT COUNT(*) FROM sqlite_master WHERE name = "
                            "'_schema_version'"),
              0);
  }
}

TEST(ColumnHelpers, AddOnlyWhatIsMissing) {
  auto conn = fx::open_test_database();
  fx::exec(conn, "CREATE TABLE t (a TEXT)");

  EXPECT_EQ(column_exists(conn, "t", "a"), true);
  // SQLite itself ignores case in column names, so callers have to pass the exact spelling used in
  // the table.
  EXPECT_EQ(column_exists(conn, "t", "A"), false);  // names compare byte for byte
  // A missing table answers false and not an error; that is why adding a column to it below gets
  // as far as SQLite's own "no such table".
  EXPECT_EQ(column_exists(conn, "missing", "a"), false);

  ASSERT_TRUE(add_column_if_missing(conn, "t", "b", "INTEGER NOT NULL DEFAULT 0"));
  // SQLite refuses to add a column name twice, so success here means that the second call found b
  // and skipped the statement.
  ASSERT_TRUE(add_column_if_missing(conn, "t", "b", "INTEGER NOT NULL DEFAULT 0"));
  EXPECT_EQ(fx::column_names(conn, "t"), (std::vector<std::string>{"a", "b"}));

  auto r = add_column_if_missing(conn, "missing", "b", "TEXT DEFAULT NULL");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "no such table: missing");

  ASSERT_TRUE(drop_book_type_column(conn));  // no zorv_books: nothing to drop
}

}  // namespace
}  // namespace pennox::db::schema
