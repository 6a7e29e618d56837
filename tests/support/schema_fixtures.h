// Test support for the store: user databases as earlier releases and the earlier desktop version
// left them (built from SQL, with a few rows in them), and a description of a database's shape
// (tables, columns, constraints, indexes) read back from SQLite, to compare forms.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite/sqlite.h"

namespace pennox::test_support::schema {

// A new empty folder under the system's temporary folder, removed with its contents afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// An in-memory database with foreign keys on, as every connection of the application has them.
db::Connection open_test_database();

// Runs SQL that must succeed (fixture building); a failure throws with SQLite's message.
void exec(db::Connection& conn, std::string_view sql);
int64_t query_int(db::Connection& conn, std::string_view sql);
std::string query_text(db::Connection& conn, std::string_view sql);

// The database of an earlier release at `version` (0 to 5), with its user_version set and one
// user, one book and rows in the tables of that version. Each version is the one before it
// carried forward the way that release did it (columns appended by ALTER TABLE, no foreign key
// on an appended column).
void build_release_database(db::Connection& conn, int version);

// The database of the earlier desktop version: no user_version, a table "_schema_version"
// holding `marker` (an SQL literal such as "3", "NULL" or "'x'"; empty for a table without rows),
// a book_tools table with only its first three switches (or none), no spells, series or notes.
void build_earlier_desktop_database(db::Connection& conn, std::string_view marker,
                                    bool with_book_tools = true);

struct TableShape {
  // "name TYPE[ PRIMARY KEY][ NOT NULL][ DEFAULT v]" in table order; DEFAULT NULL is left out.
  std::vector<std::string> columns;
  // "PRIMARY KEY (a, b)", "UNIQUE (a, b)", "FOREIGN KEY (a) REFERENCES t(b) ON DELETE X".
  std::set<std::string> constraints;
  bool operator==(const TableShape&) const = default;
};

struct SchemaShape {
  std::map<std::string, TableShape> tables;
  // index name -> "table(a, b)", with "UNIQUE " in front for a unique index.
  std::map<std::string, std::string> indexes;
  bool operator==(const SchemaShape&) const = default;
};

// The shape of every table and explicit index (SQLite's own tables left out).
SchemaShape describe(db::Connection& conn);

// The same shape with each table's columns sorted and the given constraints removed: what two
// databases share when one got its columns appended by the version steps.
SchemaShape without_order(SchemaShape shape, const std::set<std::string>& dropped_constraints);

// The foreign keys that a database brought up by the version steps lacks: the step that appends
// the series link columns adds them without one.
const std::set<std::string>& series_link_foreign_keys();

// Every row of every table of `shape`, by table: the named columns' values quoted by SQLite, in
// rowid order. Compare the same columns before and after a change.
std::map<std::string, std::vector<std::string>> dump_rows(db::Connection& conn,
                                                          const SchemaShape& shape);

// The column names of a table, in order.
std::vector<std::string> column_names(db::Connection& conn, std::string_view table);

}  // namespace pennox::test_support::schema
