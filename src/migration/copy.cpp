/*
 * Copies an SQLite database into a new place through a private staging folder. The source and its
 * companions are first copied there as plain files, SQLite's backup then writes one complete
 * database from them, and triggers and views are dropped from that result. Only the finished file
 * is renamed to the destination. Each stage returns its error at once, and the staging folder is
 * removed on every way out.
 */
#include "migration/copy.h"

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "helpers/file_modes.h"
#include "helpers/ids.h"

namespace pennox::migration {

namespace fs = std::filesystem;

namespace {

// The header is exactly 16 bytes, the closing NUL included, so an empty or shorter file fails the
// read and is refused.
bool has_sqlite_header(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  char head[16] = {};
  if (!in.read(head, sizeof head)) return false;
  return std::memcmp(head, "SQLite format 3\0", 16) == 0;
}

AppError io_error(const std::error_code& ec) { return AppError::io(ec.message()); }

// Deletes the folder with all its content when the scope ends, after success as well as failure.
// Errors go into `ec` and are dropped, because a destructor must not throw.
struct RemoveOnExit {
  fs::path path;
  ~RemoveOnExit() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// Both handles start as null and sqlite3_close_v2 ignores null, so close_both fits every exit,
// even before `dst` is opened.
Status backup_into(const fs::path& from, const fs::path& to) {
  sqlite3* src = nullptr;
  sqlite3* dst = nullptr;
  auto close_both = [&] {
    sqlite3_close_v2(src);
    sqlite3_close_v2(dst);
  };
  // Opened for writing because rolling back a hot journal or recovering a WAL changes files;
  // `from` is the staged copy, not the original.
  int rc = sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READWRITE, nullptr);
  // Opening alone hardly reads the file. This query makes SQLite load the schema, so a damaged
  // database fails here, before a target is created.
  if (rc == SQLITE_OK) rc = sqlite3_exec(src, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    // The message text belongs to the connection, so the error is built before closing it.
    AppError e = AppError::database(sqlite3_errmsg(src));
    close_both();
    return fail(std::move(e));
  }
  rc = sqlite3_open_v2(to.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    AppError e = AppError::database(sqlite3_errmsg(dst));
    close_both();
    return fail(std::move(e));
  }
  sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
  if (!b) {
    AppError e = AppError::database(sqlite3_errmsg(dst));
    close_both();
    return fail(std::move(e));
  }
  // -1 copies all remaining pages in one step. A complete copy reports SQLITE_DONE, so SQLITE_OK
  // would not count as success below.
  rc = sqlite3_backup_step(b, -1);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) {
    AppError e = AppError::database(sqlite3_errstr(rc));
    close_both();
    return fail(std::move(e));
  }
  close_both();
  return {};
}

// The earlier version's file may carry triggers and views (this program's own triggers are made
// again at every open):
// they would go on acting on every later write to the store, and what the file's schema says is
// not trusted to run any function meanwhile. Its tables and their indexes stay.
Status keep_own_schema(const fs::path& db) {
  sqlite3* c = nullptr;
  // Usable before the open has produced a handle: with a null `c` the text comes from the result
  // code instead.
  auto failed = [&](int rc) {
    AppError e = AppError::database(c ? sqlite3_errmsg(c) : sqlite3_errstr(rc));
    sqlite3_close_v2(c);
    return fail(std::move(e));
  };
  int rc = sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) return failed(rc);
  rc = sqlite3_exec(c, "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return failed(rc);
  // The names are gathered first and dropped afterwards, so the schema is not changed while the
  // query is still reading it.
  std::vector<std::pair<std::string, std::string>> foreign;  // (type, name)
  sqlite3_stmt* st = nullptr;
  rc = sqlite3_prepare_v2(c, "SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view')", -1, &st,
                          nullptr);
  if (rc != SQLITE_OK) return failed(rc);
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    auto text = [&](int col) {
      const auto* v = sqlite3_column_text(st, col);
      return v ? std::string(reinterpret_cast<const char*>(v)) : std::string();
    };
    foreign.emplace_back(text(0), text(1));
  }
  sqlite3_finalize(st);
  // The loop also ends on an error; only SQLITE_DONE proves that the list is complete.
  if (rc != SQLITE_DONE) return failed(rc);
  for (const auto& [type, name] : foreign) {
    // A name is quoted as an SQL identifier with inner quotes doubled: a"b becomes "a""b".
    // Otherwise a name from the old file could break or alter the statement.
    std::string quoted = "\"";
    for (char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    quoted += "\"";
    const std::string drop = (type == "view" ? "DROP VIEW " : "DROP TRIGGER ") + quoted;
    rc = sqlite3_exec(c, drop.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return failed(rc);
  }
  sqlite3_close_v2(c);
  return {};
}

}  // namespace

// For "db-wal", both "data.db" and "data.sqlite" give "data.db-wal".
fs::path companion_path(const fs::path& source, std::string_view ext) {
  fs::path p = source;
  p.replace_extension(std::string(".") + std::string(ext));
  return p;
}

// The calls report through `ec`, which nobody reads, so a missing companion does not stop the
// others from being removed.
void remove_database_files(const fs::path& db) {
  std::error_code ec;
  fs::remove(db, ec);
  fs::remove(fs::path(db.string() + "-wal"), ec);
  fs::remove(fs::path(db.string() + "-shm"), ec);
}

Status copy_database(const fs::path& source, const fs::path& dest) {
  std::error_code ec;
  if (!fs::is_regular_file(source, ec) || !has_sqlite_header(source))
    return fail(AppError::validation("The earlier version's database is not an SQLite database."));
  // Checked before anything is written, because the closing rename would replace an existing file
  // without complaint.
  if (fs::exists(dest, ec))
    return fail(AppError::validation(
        "A database of this user already exists in the data folder; nothing was imported."));
  if ((ec = helpers::make_private_dir(dest.parent_path()))) return fail(io_error(ec));

  // The old files are only read: SQLite works on copies in a staging folder beside the
  // destination, so that a hot journal or WAL is folded in without touching the originals.
  RemoveOnExit staging{dest.parent_path() / (".import-" + helpers::new_uuid())};
  fs::create_directory(staging.path, ec);
  if (ec) return fail(io_error(ec));
  // Narrowed before the first file is copied in, so the user's data does not lie in a folder with
  // wider access.
  fs::permissions(staging.path, helpers::kPrivateDir, fs::perm_options::replace, ec);
  if (ec) return fail(io_error(ec));
  const fs::path staged = staging.path / "old.db";
  fs::copy_file(source, staged, ec);
  if (ec) return fail(io_error(ec));
  // SQLite finds companions by the database's full name plus a suffix, so "data.db-wal" has to
  // become "old.db-wal" beside "old.db".
  for (std::string_view ext : {"db-wal", "db-shm"}) {
    fs::path comp = companion_path(source, ext);
    if (fs::exists(comp, ec)) {
      std::error_code ignored;
      fs::copy_file(comp, fs::path(staged.string() + (ext == "db-wal" ? "-wal" : "-shm")), ignored);
    }
  }
  const fs::path temp = staging.path / "new.db";
  TRY(backup_into(staged, temp));
  TRY(keep_own_schema(temp));
  // No stale companion of an earlier file may sit beside the new one.
  fs::remove(fs::path(dest.string() + "-wal"), ec);
  fs::remove(fs::path(dest.string() + "-shm"), ec);
  // Set before the rename, so the file already has its private mode when it appears under its
  // final name.
  fs::permissions(temp, helpers::kPrivateFile, fs::perm_options::replace, ec);
  if (ec) return fail(io_error(ec));
  // Staging lies inside the destination's folder, which keeps the rename within one file system.
  fs::rename(temp, dest, ec);
  if (ec) return fail(io_error(ec));
  return {};
}

}  // namespace pennox::migration
