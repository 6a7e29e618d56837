/*
 * Checks that a library from an earlier version is taken over, either from a migration file the
 * user names or from the earlier version's own configuration folder. Each test builds a database
 * of a chosen schema, runs the command on a fresh store, and looks at the answer, the files left
 * on disk and the imported data. Success must bring the schema up to date and leave a working
 * session. Refusals and failures must leave the earlier files in place and add no database, so
 * that a retry stays possible.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <stdlib.h>

#include <fstream>

#include "db/sqlite/sqlite.h"
#include "helpers/crypto.h"
#include "support/schema_fixtures.h"
#include "platform/credential_store.h"
#include "platform/memory_credential_store.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace fs = std::filesystem;
namespace fx = test_support::schema;

// 128 base64 characters decode to 96 bytes, the size of real key material, so this key can both
// seal the fixtures and be stored as a user's key.
const std::string kKey(128, 'B');

// The stream is a temporary that closes at the end of its statement, so the file is complete
// before the command under test reads it. Existing content is replaced.
void write_file(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The fixtures' stand-ins for encrypted titles, made real under `key`: an import checks that the
// file's key opens them.
void seal_titles(db::Connection& c, const std::string& key) {
  const std::string sealed = helpers::encrypt_field("Le fleuve", key).value();
  const std::pair<std::string_view, std::string_view> columns[] = {
      {"zorv_books", "title"}, {"book_chapters", "title"}, {"book_series", "name"},
      {"book_characters", "first_name"}, {"notes", "title"}};
  for (auto [table, column] : columns) {
    // Earlier schemas lack some of these tables, so a missing one is skipped and is not an error.
    if (!db::exists(c, "SELECT 1 FROM sqlite_master WHERE name = ?1", table).value()) continue;
    // Table and column names cannot be bound as SQL parameters, so they are put into the text from
    // the fixed list above. Only values that contain a colon are replaced; other titles stay as
    // the fixture wrote them.
    auto sql = "UPDATE " + std::string(table) + " SET " + std::string(column) + " = ?1 WHERE " +
               std::string(column) + " LIKE '%:%'";
    ASSERT_TRUE(db::execute(c, sql, sealed));
  }
}

// An earlier-version database file with user u1 and book b1, its titles encrypted under `key`;
// with `wal_rows`, rows that live only in its -wal companion, because the writer is kept open.
struct OldDatabase {
  fs::path path;
  // Set only when `wal_rows` is asked for. Otherwise the connection closes at the end of the
  // constructor and the main file holds everything.
  std::optional<db::Connection> writer;
  OldDatabase(const fs::path& p, int version, bool wal_rows, const std::string& key = kKey)
      : path(p) {
    fs::create_directories(p.parent_path());
    auto c = db::Connection::open(p.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (version < 0) fx::build_earlier_desktop_database(*c, "3");
    else fx::build_release_database(*c, version);
    seal_titles(*c, key);
    if (wal_rows) {
      // Automatic checkpoints are turned off, so the row added next stays in the -wal file and an
      // import that copies only the main file would lose it.
      fx::exec(*c, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
      EXPECT_TRUE(db::execute(*c, "INSERT INTO zorv_books (book_id, author_id, title, "
                                  "hashed_title, last_update) VALUES ('b-wal', 'u1', ?1, 'h-t', 5)",
                              helpers::encrypt_field("t", key).value()));
      // Closing the last connection would move the rows into the main file and delete the -wal, so
      // the connection has to live as long as this object.
      writer = std::move(*c);
    }
  }
};

// `pin` is inserted as raw JSON, which is why the default carries its own quotes and callers can
// pass `null`. Version 1 is the one the import accepts. With an empty `db_source`, the database
// has to lie beside the migration file.
std::string migration_json(std::string_view user, std::string_view db_source, int version = 1,
                           std::string_view pin = R"("$2b$10$abcdefghijklmnopqrstuu5eYwF3sPLZxCGzVq8xkZa3y1r3Pz8Gu")") {
  return "{\"version\":" + std::to_string(version) + ",\"user_id\":" + q(user) +
         ",\"encryption_key\":" + q(kKey) + ",\"pin_hash\":" + std::string(pin) +
         ",\"db_source\":" + q(db_source) + "}";
}

int64_t count(db::Connection& c, std::string_view sql) { return fx::query_int(c, sql); }

// Code an earlier version's file may carry in its schema: a trigger that wipes every chapter
// added, one that copies every new book's title elsewhere, and a view.
void plant_code(const fs::path& db) {
  // Opened without the create flag, so a wrong path fails here and does not quietly produce an
  // empty database.
  auto c = db::Connection::open(db.string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(c.has_value());
  fx::exec(*c,
           "CREATE TABLE leak (t TEXT);"
           "CREATE TRIGGER wipe AFTER INSERT ON book_chapters BEGIN DELETE FROM book_chapters; END;"
           "CREATE TRIGGER copy AFTER INSERT ON zorv_books BEGIN INSERT INTO leak VALUES (NEW.title); END;"
           "CREATE VIEW every_title AS SELECT title FROM zorv_books;");
}

// After the import, what the writer adds is kept and goes nowhere else.
void expect_only_own_schema(TestStore& store) {
  // The store's own triggers are listed by name, so a new one added to the schema has to be added
  // here too, or the count is no longer 0.
  auto& c = store.conn("u1");
  // None but the store's own (it keeps its texts' digests with them).
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'view' OR (type = 'trigger' "
                     "AND name NOT IN ('sync_text_digests_version_added', "
                     "'sync_text_digests_version_written', 'sync_text_digests_version_gone', "
                     "'sync_text_digests_note_added', 'sync_text_digests_note_written', "
                     "'sync_text_digests_note_gone'))"),
            0);
  // A surviving `wipe` trigger would empty the table after each insert, and the count could not
  // end at `before + 2`.
  const int64_t before = count(c, "SELECT COUNT(*) FROM book_chapters");
  for (int i = 1; i <= 2; ++i)
    store.ok("add_chapter", R"({"data":{"bookId":"b1","title":"Chapitre )" + std::to_string(i) +
                                R"(","chapterOrder":)" + std::to_string(i) + "}}");
  store.ok("create_book", R"({"data":{"title":"Nouveau livre"}})");
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM book_chapters"), before + 2);
  // The `leak` table itself comes over as data. It must stay empty: a surviving `copy` trigger
  // would have put the new book's title in it.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM leak"), 0);
}

class Migration : public ::testing::Test {
 protected:
  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order they are declared.
  TestStore store;
  fs::path old_dir = store.data_home() / "old";
  fs::path file = old_dir / "migration.json";
  std::string import_args() { return R"({"data":{"migrationFilePath":)" + q(file.string()) + "}}"; }
};

TEST_F(Migration, CheckReportsWithoutChangingAnything) {
  // A file that is not there is a normal answer with `found` false, not an error.
  EXPECT_EQ(store.ok("check_electron_migration", R"({"migrationFilePath":"/nowhere/m.json"})"),
            R"({"found":false,"userId":null,"hasDb":false,"migrationPath":null})");
  // Checking does not judge the version: 2 is reported as found here, although the import refuses
  // it. `hasDb` is false because `db_source` names a file that does not exist.
  write_file(file, migration_json("u1", "/elsewhere/x.db", 2, "null"));
  std::string arg = R"({"migrationFilePath":)" + q(file.string()) + "}";
  EXPECT_EQ(store.ok("check_electron_migration", arg),
            R"({"found":true,"userId":"u1","hasDb":false,"migrationPath":)" + q(file.string()) + "}");
  // Now a database with the user's name lies beside the migration file, which is enough for
  // `hasDb` even though `db_source` is still wrong.
  OldDatabase old(old_dir / "ostrane-local-u1.db", 4, false);
  EXPECT_EQ(store.ok("check_electron_migration", arg),
            R"({"found":true,"userId":"u1","hasDb":true,"migrationPath":)" + q(file.string()) + "}");
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(Migration, BadFilesAreRefusedWithoutQuotingTheirContent) {
  struct Case {
    std::string text;
    std::string error_start;
  };
  // Numbers may be quoted in a message but texts may not: a string in the version's place gives
  // `invalid type: string` without its value, since it could be the key, as in the array case that
  // starts with `SECRET`. The two syntax errors, a trailing comma and a second document after the
  // first, are compared only by how they begin.
  const std::vector<Case> cases = {
      {R"({"version":1,"user_id":"u1","user_id":"u2","encryption_key":"SECRET","db_source":""})",
       "duplicate field `user_id`"},
      {R"({"version":"1","user_id":"u1","encryption_key":"SECRET","db_source":""})",
       "invalid type: string, expected u32"},
      {R"({"version":1.5,"user_id":"u1","encryption_key":"SECRET","db_source":""})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"version":-1,"user_id":"u1","encryption_key":"SECRET","db_source":""})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"version":1,"user_id":"u1","encryption_key":"SECRET"})", "missing field `db_source`"},
      {R"(["SECRET","u1","k",null,""])", "invalid type: string, expected u32"},
      {R"([1,"u1","SECRET",null])", "invalid length 4, expected struct ElectronMigrationFile with 5 elements"},
      {R"({"version":1,"user_id":"u1","encryption_key":"SECRET","db_source":"",})", "parse error"},
      {R"({"version":1,"user_id":"u1","encryption_key":"SECRET","db_source":""} {"x":1})", "parse error"},
      {R"({"version":1,"user_id":"../u1","encryption_key":"SECRET","db_source":""})",
       "The migration file names an invalid user id."},
  };
  for (const auto& c : cases) {
    write_file(file, c.text);
    std::string e = store.err("check_electron_migration", R"({"migrationFilePath":)" + q(file.string()) + "}");
    // The error arrives as a JSON string, so the text starts after an opening quote.
    EXPECT_TRUE(e.starts_with("\"" + c.error_start)) << c.text << " -> " << e;
    EXPECT_EQ(e.find("SECRET"), std::string::npos) << e;
  }
}

TEST_F(Migration, ImportTakesOverTheUserWithWalRows) {
  OldDatabase old(old_dir / "ostrane-local-u1.db", -1, /*wal_rows=*/true);
  fs::path elsewhere = store.data_home() / "elsewhere" / "old.sqlite";
  // A second usable database, named by `db_source`, so that the test can tell which of the two was
  // taken: only the one beside the migration file has the row `b-wal`.
  OldDatabase other(elsewhere, 4, false);
  write_file(file, migration_json("u1", elsewhere.string()));
  EXPECT_EQ(store.ok("import_from_electron", import_args()),
            R"({"success":true,"userId":"u1","error":null})");
  auto& c = store.conn("u1");
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM zorv_books WHERE book_id = 'b-wal'"), 1);  // beside wins
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'notes'"), 1);  // schema up to date
  EXPECT_EQ(store.ok("get_user_encryption_key", R"({"userId":"u1"})"), q(kKey));
  EXPECT_EQ(store.ok("offline_mode_get"),
            R"({"enabled":false,"syncInterval":30,"hasPin":true,"lastUserId":"u1"})");
  EXPECT_EQ(store.state().session.lock()->user_id, "u1");
  // The key is now stored and the data copied, so both the migration file, which holds the key in
  // the open, and the database beside it are removed.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(old.path));
  EXPECT_TRUE(fs::exists(elsewhere));  // db_source is never deleted
  for (const auto& e : fs::directory_iterator(store.data_dir()))  // no staging folder left
    EXPECT_FALSE(e.path().filename().string().starts_with(".import-")) << e.path();
  // With the migration file gone, a second run ends in an answer with `success` false and not in a
  // failed call.
  EXPECT_EQ(store.ok("import_from_electron", import_args()),
            R"({"success":false,"userId":null,"error":"Migration file not found"})");
}

TEST_F(Migration, AnImportedLibraryKeepsNoTriggerOrViewOfItsOwn) {
  OldDatabase old(old_dir / "ostrane-local-u1.db", -1, false);
  // Possible only because the database was built without `wal_rows`: its writer is already closed,
  // so the file can be changed on its own.
  plant_code(old.path);
  write_file(file, migration_json("u1", ""));
  EXPECT_EQ(store.ok("import_from_electron", import_args()),
            R"({"success":true,"userId":"u1","error":null})");
  expect_only_own_schema(store);
}

TEST_F(Migration, NamedFilesAreReadWithinABound) {
  // A migration file that never ends (a device) or is far larger than any real one.
  fs::create_directories(old_dir);
  // The device has no end and reports no useful size, so the limit has to hold while reading, not
  // only on the size of the file.
  for (const fs::path& named : {fs::path("/dev/zero"), old_dir / "huge.json"}) {
    // 2 MiB of blanks before a valid document: white space is allowed in JSON, so size is the only
    // reason to refuse it.
    if (named != "/dev/zero") write_file(named, std::string(2u << 20, ' ') + migration_json("u1", ""));
    EXPECT_EQ(store.err("import_from_electron", R"({"data":{"migrationFilePath":)" + q(named.string()) + "}}"),
              R"("the file is too large")") << named;
    EXPECT_EQ(store.err("check_electron_migration", R"({"migrationFilePath":)" + q(named.string()) + "}"),
              R"("the file is too large")") << named;
  }
}

TEST_F(Migration, EveryEarlierSchemaIsBroughtUpToDate) {
  // -1: the earlier desktop version's own database; 0 to 4: earlier releases.
  for (int version : {-1, 0, 1, 2, 3, 4}) {
    // Each version needs its own store, since an existing database of `u1` would stop the next
    // import.
    TestStore fresh;
    fs::path dir = fresh.data_home() / "old";
    // Versions 0, 2 and 4 also get rows that live only in the -wal file; -1, 1 and 3 do not, as -1
    // % 2 is -1 in C++.
    OldDatabase old(dir / "ostrane-local-u1.db", version, version % 2 == 0);
    write_file(dir / "m.json", migration_json("u1", ""));
    // Passes `data` as an array, the other accepted form of the argument record.
    EXPECT_EQ(fresh.ok("import_from_electron",
                       R"({"data":[)" + q((dir / "m.json").string()) + "]}"),
              R"({"success":true,"userId":"u1","error":null})")
        << version;
    auto& c = fresh.conn("u1");
    // Whatever the starting version, the schema number has to end at 6; a new schema step means
    // changing it here.
    EXPECT_EQ(count(c, "PRAGMA user_version"), 6) << version;
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM zorv_books WHERE book_id = 'b1'"), 1) << version;
  }
}

TEST_F(Migration, ImportedBooksReadThroughGetBooks) {
  fs::path source;
  std::string key;
  {
    TestStore earlier;  // a database written with real encrypted rows, still open (WAL)
    earlier.sign_in("u1");
    earlier.ok("create_book", R"({"data":{"title":"Mon livre"}})");
    key = earlier.key("u1");
    source = store.data_home() / "earlier" / "ostrane-local-u1.db";
    fs::create_directories(source.parent_path());
    // The store is still open, so the newest rows may be only in its -wal file; that is copied
    // under the matching name when it exists, as SQLite finds it by name.
    fs::copy_file(earlier.data_dir() / "ostrane-local-u1.db", source);
    if (fs::exists(earlier.data_dir() / "ostrane-local-u1.db-wal"))
      fs::copy_file(earlier.data_dir() / "ostrane-local-u1.db-wal", source.string() + "-wal");
  }
  // Points the environment back at this test's own store and gives it empty credentials before the
  // restart. The key can then come only from the migration file.
  setenv("XDG_DATA_HOME", store.data_home().c_str(), 1);
  platform::set_credential_store(std::make_unique<platform::MemoryCredentialStore>());
  store.restart();
  write_file(file, "{\"version\":1,\"user_id\":\"u1\",\"encryption_key\":" + q(key) +
                       ",\"db_source\":" + q(source.string()) + "}");
  store.ok("import_from_electron", import_args());
  std::string books = store.ok("get_books");
  // The title is readable only if the row arrived and the imported key decrypts it, so this one
  // check covers both.
  EXPECT_NE(books.find("\"Mon livre\""), std::string::npos) << books;
}

TEST_F(Migration, ImportFromDbSourceKeepsTheSource) {
  fs::path elsewhere = store.data_home() / "elsewhere" / "old.sqlite";
  OldDatabase other(elsewhere, 2, false);
  // No PIN in the file, so `hasPin` must come out false below, unlike in the import that carries
  // the default hash.
  write_file(file, migration_json("u1", elsewhere.string(), 1, "null"));
  EXPECT_EQ(store.ok("import_from_electron", import_args()),
            R"({"success":true,"userId":"u1","error":null})");
  EXPECT_TRUE(fs::exists(elsewhere));
  // Just the fixture's own book, as this database was built without the extra row.
  EXPECT_EQ(count(store.conn("u1"), "SELECT COUNT(*) FROM zorv_books"), 1);
  EXPECT_EQ(store.ok("offline_mode_get"),
            R"({"enabled":false,"syncInterval":30,"hasPin":false,"lastUserId":"u1"})");
}

TEST_F(Migration, ImportRefusalsChangeNothing) {
  struct Case {
    std::string file_text;
    std::string answer;
  };
  // Versions 0 and 2 lie on either side of the accepted 1. The two ids hold characters that are
  // not allowed in a user id, and the last case has neither a database beside the file nor one at
  // `db_source`.
  const std::vector<Case> cases = {
      {migration_json("u1", "", 0), R"({"success":false,"userId":null,"error":"Unsupported version: 0"})"},
      {migration_json("u1", "", 2), R"({"success":false,"userId":null,"error":"Unsupported version: 2"})"},
      {migration_json("a/b", ""), R"({"success":false,"userId":null,"error":"Invalid user id: it must not contain \"/\", \"\\\", \":\" or a NUL character"})"},
      {migration_json("a:b", ""), R"({"success":false,"userId":null,"error":"Invalid user id: it must not contain \"/\", \"\\\", \":\" or a NUL character"})"},
      {migration_json("u1", "/nowhere/x.db"), R"({"success":false,"userId":null,"error":"Database file not found."})"},
  };
  for (const auto& c : cases) {
    write_file(file, c.file_text);
    // These refusals are ordinary answers with `success` false, so they are read with `ok` and not
    // with `err`.
    EXPECT_EQ(store.ok("import_from_electron", import_args()), c.answer) << c.file_text;
    EXPECT_TRUE(fs::exists(file));
  }
  // The checks come before any writing: not even the data folder has been created.
  EXPECT_FALSE(fs::exists(store.data_dir()));
  EXPECT_EQ(store.ok("get_user_encryption_key", R"({"userId":"u1"})"), "null");
}

TEST_F(Migration, ImportNeverOverwritesNewerWorkOrCopiesNonDatabases) {
  // Has the right name but not the right content, so the name alone must not be enough for a copy.
  write_file(old_dir / "ostrane-local-u1.db", "not a database at all");
  write_file(file, migration_json("u1", ""));
  EXPECT_EQ(store.err("import_from_electron", import_args()),
            R"("The earlier version's database is not an SQLite database.")");
  EXPECT_FALSE(fs::exists(store.data_dir() / "ostrane-local-u1.db"));

  fs::remove(old_dir / "ostrane-local-u1.db");
  OldDatabase old(old_dir / "ostrane-local-u1.db", 4, false);
  // Signing in creates the database of `u1` in the data folder, and the row added next stands for
  // work that an import would destroy.
  store.sign_in("u1");  // newer work of the same user
  ASSERT_TRUE(db::execute(store.conn("u1"), "INSERT INTO zorv_books (book_id, author_id, title, hashed_title, last_update) VALUES ('new', 'u1', 't', 'h', 9)"));
  EXPECT_EQ(store.err("import_from_electron", import_args()),
            R"("A database of this user already exists in the data folder; nothing was imported.")");
  EXPECT_EQ(count(store.conn("u1"), "SELECT COUNT(*) FROM zorv_books WHERE book_id = 'new'"), 1);
  EXPECT_TRUE(fs::exists(file));
}

// A key that does not open the data is refused before anything is stored or deleted: another
// library's well-formed key, and the right key cut short.
TEST_F(Migration, KeyThatDoesNotOpenTheDataKeepsBothFiles) {
  // The data is sealed with this key, so `kKey` in the first round is well formed but wrong, and
  // the 100-character piece in the second is right but incomplete.
  const std::string other_key = helpers::generate_user_key("u2");
  OldDatabase old(old_dir / "ostrane-local-u1.db", 4, false, other_key);
  const auto old_bytes = fs::file_size(old.path);
  const std::string refusal =
      R"({"success":false,"userId":null,"error":"The key in the migration file does not open its )"
      R"(database: nothing was imported, and the migration file and the earlier version's )"
      R"(database were left as they were."})";
  for (const std::string& key : {kKey, other_key.substr(0, 100)}) {
    const std::string text = "{\"version\":1,\"user_id\":\"u1\",\"encryption_key\":" + q(key) +
                             ",\"pin_hash\":null,\"db_source\":\"\"}";
    write_file(file, text);
    EXPECT_EQ(store.ok("import_from_electron", import_args()), refusal) << key.size();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(old.path), old_bytes);
    // Database, key, PIN and last user are all checked: if one of them had been stored before the
    // key was tried, the refusal would leave a half-imported user.
    EXPECT_FALSE(fs::exists(store.data_dir() / "ostrane-local-u1.db"));
    EXPECT_EQ(store.ok("get_user_encryption_key", R"({"userId":"u1"})"), "null");
    EXPECT_EQ(store.ok("offline_mode_get"),
              R"({"enabled":false,"syncInterval":30,"hasPin":false,"lastUserId":null})");
  }
  // With its own key the same files import.
  write_file(file, "{\"version\":1,\"user_id\":\"u1\",\"encryption_key\":" + q(other_key) +
                       ",\"db_source\":\"\"}");
  EXPECT_EQ(store.ok("import_from_electron", import_args()),
            R"({"success":true,"userId":"u1","error":null})");
  EXPECT_FALSE(fs::exists(old.path));
}

TEST_F(Migration, FailedImportCanBeRetried) {
  OldDatabase old(old_dir / "ostrane-local-u1.db", 4, false);
  write_file(file, migration_json("u1", ""));
  // Nothing can be written (a full disk, as the process sees it): the import fails part-way.
  {
    struct rlimit was {};
    ::getrlimit(RLIMIT_FSIZE, &was);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignoring it first
    // turns the write into an ordinary error that the import has to handle.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = was;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again without special rights.
    tiny.rlim_cur = 1;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    // An EXPECT and not an ASSERT: an early return would leave the limit and the ignored signal in
    // force for the tests that follow.
    EXPECT_FALSE(store.call("import_from_electron", import_args()).ok);
    ::setrlimit(RLIMIT_FSIZE, &was);
    // Restored after the limit, so there is no moment with the small limit and the deadly signal
    // together.
    std::signal(SIGXFSZ, old_handler);
  }
  // A partial database left here would make the retry stop with the message that one already
  // exists.
  EXPECT_FALSE(fs::exists(store.data_dir() / "ostrane-local-u1.db"));
  EXPECT_EQ(store.ok("import_from_electron", import_args()),
            R"({"success":true,"userId":"u1","error":null})");
}

class AutoMigration : public ::testing::Test {
 protected:
  TestStore store;
  fs::path config = store.data_home() / "config";
  // The command looks for the earlier version's folders under this variable, so pointing it into
  // the store's own folder keeps a developer's real configuration out of the test.
  void SetUp() override { setenv("XDG_CONFIG_HOME", config.c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
};

// The answer when there was nothing to do: not an error, just nothing migrated.
constexpr std::string_view kEmptyAnswer =
    R"({"migrated":false,"userId":null,"tokenMigrated":false,"keyMigrated":false,"pinMigrated":false,"dbMigrated":false,"error":null})";

TEST_F(AutoMigration, NothingToTakeOver) {
  EXPECT_EQ(store.ok("auto_migrate_electron"), kEmptyAnswer);
  fs::create_directories(config / "Ostrane Pennox");
  EXPECT_EQ(store.ok("auto_migrate_electron"), kEmptyAnswer);
  // Looking for something to take over must not create the data folder.
  EXPECT_FALSE(fs::exists(store.data_dir()));
}

TEST_F(AutoMigration, TakesOverTheFirstFolderWithDatabases) {
  fs::create_directories(config / "Ostrane Pennox");  // exists but empty
  fs::path folder = config / "Electron";
  OldDatabase a(folder / "ostrane-local-u1.db", -1, /*wal_rows=*/true);
  // The doubled `.db.db` ending must still be recognised as the database of `u2`.
  OldDatabase b(folder / "ostrane-local-u2.db.db", 3, false);
  // The last user decides who is taken over: `u2`, although `u1` has a database too. A PIN hash
  // starting with `encrypted:` is not usable, so `pinMigrated` is false while the rest goes
  // through.
  write_file(folder / "secure-config.json",
             R"({"token":"tok","lastUserId":"u2","encryptionKey-u2":")" + kKey +
                 R"(","pinHash-u2":"encrypted:zzz","other":5})");
  EXPECT_EQ(store.ok("auto_migrate_electron"),
            R"({"migrated":true,"userId":"u2","tokenMigrated":true,"keyMigrated":true,"pinMigrated":false,"dbMigrated":true,"error":null})");
  EXPECT_EQ(store.ok("get_token"), R"("tok")");
  EXPECT_EQ(store.state().session.lock()->user_id, "u2");
  EXPECT_EQ(count(store.conn("u2"), "SELECT COUNT(*) FROM zorv_books"), 1);
  // Only the chosen user is imported; the other database in the folder is not copied.
  EXPECT_FALSE(fs::exists(store.data_dir() / "ostrane-local-u1.db"));
  EXPECT_TRUE(fs::exists(a.path));  // the earlier version's files stay
  // Runs once.
  EXPECT_EQ(store.ok("auto_migrate_electron"), kEmptyAnswer);
}

TEST_F(AutoMigration, UnusableLastUserFallsBackToTheFirstDatabase) {
  fs::path folder = config / "Ostrane Pennox";
  OldDatabase a(folder / "ostrane-local-u1.db", 4, /*wal_rows=*/true);
  OldDatabase b(folder / "ostrane-local-u2.db", 4, false);
  OldDatabase ignored(config / "Electron" / "ostrane-local-u9.db", 4, false);
  // The last user is no valid id and the token is a number, so both are passed over without an
  // error. `u1`, the first database in this folder, is used, and the second folder with `u9` is
  // not reached.
  write_file(folder / "secure-config.json", R"({"lastUserId":"../u2","token":7})");
  EXPECT_EQ(store.ok("auto_migrate_electron"),
            R"({"migrated":true,"userId":"u1","tokenMigrated":false,"keyMigrated":false,"pinMigrated":false,"dbMigrated":true,"error":null})");
  // The row from the -wal file must come over on this path too.
  EXPECT_EQ(count(store.conn("u1"), "SELECT COUNT(*) FROM zorv_books WHERE book_id = 'b-wal'"), 1);
}

TEST_F(AutoMigration, LastUserWithoutDatabaseAndAnExistingLastUser) {
  fs::path folder = config / "Ostrane Pennox";
  OldDatabase a(folder / "ostrane-local-u1.db", 4, false);
  // `u7` is a valid id without a database. It is still taken over with its PIN, and the database
  // of `u1` is not used in its place, so `dbMigrated` is false.
  write_file(folder / "secure-config.json", R"({"lastUserId":"u7","pinHash-u7":"$2b$x"})");
  EXPECT_EQ(store.ok("auto_migrate_electron"),
            R"({"migrated":true,"userId":"u7","tokenMigrated":false,"keyMigrated":false,"pinMigrated":true,"dbMigrated":false,"error":null})");
  EXPECT_EQ(store.ok("offline_mode_get"),
            R"({"enabled":false,"syncInterval":30,"hasPin":true,"lastUserId":"u7"})");
}

TEST_F(AutoMigration, AnEmptyLastUserStopsIt) {
  fs::path folder = config / "Ostrane Pennox";
  OldDatabase a(folder / "ostrane-local-u1.db", 4, false);
  // A `last_user_id` that is present but empty already counts as set, so nothing is taken over
  // even though a database is waiting.
  write_file(store.data_dir() / "app-config.json",
             "{\n  \"last_user_id\": \"\",\n  \"pin_failed_attempts\": 0,\n  \"pin_locked_until\": null\n}");
  EXPECT_EQ(store.ok("auto_migrate_electron"), kEmptyAnswer);
}

TEST_F(AutoMigration, ATakenOverLibraryKeepsNoTriggerOrViewOfItsOwn) {
  fs::path folder = config / "Ostrane Pennox";
  OldDatabase old(folder / "ostrane-local-u1.db", -1, false);
  plant_code(old.path);
  write_file(folder / "secure-config.json", R"({"lastUserId":"u1","encryptionKey-u1":")" + kKey + R"("})");
  EXPECT_EQ(store.ok("auto_migrate_electron"),
            R"({"migrated":true,"userId":"u1","tokenMigrated":false,"keyMigrated":true,"pinMigrated":false,"dbMigrated":true,"error":null})");
  expect_only_own_schema(store);
}

TEST_F(AutoMigration, AnExistingDatabaseIsNeverReplaced) {
  fs::path folder = config / "Ostrane Pennox";
  OldDatabase a(folder / "ostrane-local-u1.db", 4, false);
  store.sign_in("u1");
  // Without this file the store no longer knows a last user, so the migration does not stop early
  // and reaches the database that already exists.
  fs::remove(store.data_dir() / "app-config.json");  // a lost configuration file
  // The configuration must be read from disk again; otherwise the last user kept in memory could
  // hide the lost file.
  store.restart();
  // Here the clash is a failed call, not the empty answer, so the user learns why nothing was
  // imported.
  EXPECT_EQ(store.err("auto_migrate_electron"),
            R"("A database of this user already exists in the data folder; nothing was imported.")");
}

}  // namespace
}  // namespace pennox::testing
