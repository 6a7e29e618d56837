#include "db/connection/database_manager.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/schema_fixtures.h"

namespace pennox::db {
namespace {

namespace fs = std::filesystem;
namespace fx = pennox::test_support::schema;

TEST(DatabaseManager, OpensAnEmptyDatabaseInWalModeWithForeignKeysOn) {
  fx::ScratchDir dir;
  // Neither folder level exists yet, so opening has to create the nested path and not just the
  // last folder.
  const fs::path data_dir = dir.path() / "missing" / "com.ostrane.pennox.desktop";
  DatabaseManager manager(data_dir);
  EXPECT_FALSE(fs::exists(data_dir));  // creating the manager touches nothing

  ASSERT_TRUE(manager.open_user_database("user-1"));
  EXPECT_TRUE(fs::is_regular_file(data_dir / "ostrane-local-user-1.db"));
  EXPECT_EQ(manager.database_path("user-1"), data_dir / "ostrane-local-user-1.db");

  auto conn = manager.get_connection("user-1");
  ASSERT_TRUE(conn);
  Connection& c = *conn;
  EXPECT_EQ(fx::query_text(c, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(fx::query_int(c, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(fx::query_int(c, "PRAGMA busy_timeout"), 5000);
  EXPECT_EQ(fx::query_int(c, "SELECT COUNT(*) FROM sqlite_master"), 0);  // no schema applied
  // Extended result codes are on: a constraint failure reports its precise code.
  fx::exec(c, "CREATE TABLE t (a TEXT NOT NULL)");
  EXPECT_FALSE(c.execute_batch("INSERT INTO t VALUES (NULL)"));
  // SQLite keeps this code for the latest call on the connection, so it has to be read before
  // another statement runs. Without extended codes it would be the general SQLITE_CONSTRAINT.
  EXPECT_EQ(sqlite3_extended_errcode(c.raw()), SQLITE_CONSTRAINT_NOTNULL);
}

TEST(DatabaseManager, OpeningTwiceKeepsTheOpenConnectionUnchanged) {
  fx::ScratchDir dir;
  DatabaseManager manager(dir.path());
  ASSERT_TRUE(manager.open_user_database("u1"));
  Connection& first = *manager.get_connection("u1");
  fx::exec(first, "PRAGMA foreign_keys=OFF;");

  ASSERT_TRUE(manager.open_user_database("u1"));
  Connection& second = *manager.get_connection("u1");
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(fx::query_int(second, "PRAGMA foreign_keys"), 0);  // the pragmas did not run again
}

TEST(DatabaseManager, WithoutAnOpenDatabaseTheConnectionIsRefused) {
  fx::ScratchDir dir;
  DatabaseManager manager(dir.path());
  // The same text is expected before the first open and after a close, so callers cannot tell the
  // two states apart.
  const std::string expected = "Invalid parameter name: No database connection for user: u1";

  auto before = manager.get_connection("u1");
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().kind(), ErrorKind::Database);
  EXPECT_EQ(before.error().message(), expected);
  EXPECT_FALSE(fs::exists(dir.path() / "ostrane-local-u1.db"));  // asking opens nothing

  ASSERT_TRUE(manager.open_user_database("u1"));
  manager.close_user_database("u1");
  auto after = manager.get_connection("u1");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().message(), expected);
  EXPECT_TRUE(fs::exists(dir.path() / "ostrane-local-u1.db"));  // the file stays
}

TEST(DatabaseManager, KeepsOneConnectionPerUserAndClosesOnlyTheOneAskedFor) {
  fx::ScratchDir dir;
  DatabaseManager manager(dir.path());
  ASSERT_TRUE(manager.open_user_database("u1"));
  ASSERT_TRUE(manager.open_user_database("u2"));
  fx::exec(*manager.get_connection("u1"), "CREATE TABLE only_u1 (a)");

  manager.close_user_database("nobody");
  manager.close_user_database("U1");  // ids compare byte for byte
  ASSERT_TRUE(manager.get_connection("u1"));
  ASSERT_TRUE(manager.get_connection("u2"));
  // The table made through u1 does not show here, which proves that the two connections use
  // different files and not just different handles.
  EXPECT_EQ(fx::query_int(*manager.get_connection("u2"), "SELECT COUNT(*) FROM sqlite_master"), 0);

  manager.close_user_database("u1");
  EXPECT_FALSE(manager.get_connection("u1"));
  EXPECT_TRUE(manager.get_connection("u2"));

  // Reopening finds what the user's file holds.
  ASSERT_TRUE(manager.open_user_database("u1"));
  // The table is empty, so the proof is not the 0 but that the query can run: only_u1 must exist
  // in the reopened file.
  EXPECT_EQ(fx::query_int(*manager.get_connection("u1"), "SELECT COUNT(*) FROM only_u1"), 0);
}

TEST(DatabaseManager, RefusesIdsThatCouldNameAnotherFileAndTouchesNothing) {
  struct Case {
    std::string id;
    std::string_view message;
  };
  // The last id is built with its length, 7 bytes (u, 1, NUL, then .txt). Without the length the
  // literal would end at the NUL and become "u1", an id that is accepted.
  const std::vector<Case> cases = {
      {"", "Invalid user id: the id is empty"},
      {".", "Invalid user id: \".\" and \"..\" are not ids"},
      {"..", "Invalid user id: \".\" and \"..\" are not ids"},
      {"../escape", "Invalid user id: it must not contain \"/\", \"\\\" or a NUL character"},
      {"a/b", "Invalid user id: it must not contain \"/\", \"\\\" or a NUL character"},
      {"/abs", "Invalid user id: it must not contain \"/\", \"\\\" or a NUL character"},
      {"..\\escape", "Invalid user id: it must not contain \"/\", \"\\\" or a NUL character"},
      {std::string("u1\0.txt", 7),
       "Invalid user id: it must not contain \"/\", \"\\\" or a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    fx::ScratchDir dir;
    // The data folder is left uncreated so that a refusal that comes too late, after the folder
    // was made, is noticed.
    const fs::path data_dir = dir.path() / "data";
    DatabaseManager manager(data_dir);

    auto r = manager.open_user_database(c.id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Validation);
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_FALSE(fs::exists(data_dir));
    // Looks one level above the data folder, where an id that climbs out with ".." could have left
    // a file.
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_FALSE(manager.get_connection(c.id));
  }
}

TEST(DatabaseManager, AcceptsIdsThatOnlyLookUnusual) {
  fx::ScratchDir dir;
  DatabaseManager manager(dir.path());
  // Three dots are an ordinary name, unlike one or two. The last id resembles an SQLite URI with a
  // read-only option, but must end up literally in the file name.
  for (std::string_view id : {"...", "a.b", "user name", "é-ü", "file:x?mode=ro"}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(manager.open_user_database(id));
    EXPECT_TRUE(fs::is_regular_file(dir.path() / ("ostrane-local-" + std::string(id) + ".db")));
  }
}

TEST(DatabaseManager, AFolderThatCannotBeCreatedIsAnIoError) {
  fx::ScratchDir dir;
  // A plain file stands where a parent folder is needed, so creating "data" beneath it fails with
  // ENOTDIR.
  std::ofstream(dir.path() / "not-a-folder") << "x";
  DatabaseManager manager(dir.path() / "not-a-folder" / "data");

  auto r = manager.open_user_database("u1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Io);
  // The expected text is taken from the system's own error category, so the test does not depend
  // on its wording.
  EXPECT_EQ(r.error().message(), std::error_code(ENOTDIR, std::generic_category()).message());
  EXPECT_FALSE(manager.get_connection("u1"));
}

TEST(DatabaseManager, AFileThatIsNotADatabaseIsRefusedAndNotKept) {
  fx::ScratchDir dir;
  // The content must not be empty, since SQLite takes a zero-length file for a new database.
  // SQLite reads the header lazily, so the refusal comes from the first statement that touches the
  // file rather than from the open call.
  std::ofstream(dir.path() / "ostrane-local-u1.db") << std::string(4096, 'x');
  DatabaseManager manager(dir.path());

  auto r = manager.open_user_database("u1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Database);
  EXPECT_EQ(r.error().message(), "file is not a database");
  EXPECT_FALSE(manager.get_connection("u1"));
}

TEST(DatabaseManager, AFileThatCannotBeOpenedIsADatabaseError) {
  fx::ScratchDir dir;
  // Here SQLite cannot open the path at all, so the message differs from that of a file with wrong
  // content.
  fs::create_directory(dir.path() / "ostrane-local-u1.db");  // a folder in the file's place
  DatabaseManager manager(dir.path());

  auto r = manager.open_user_database("u1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Database);
  EXPECT_EQ(r.error().message(), "unable to open database file");
  EXPECT_FALSE(manager.get_connection("u1"));
}

}  // namespace
}  // namespace pennox::db
