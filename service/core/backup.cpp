/*
 * Copies a data folder into an empty one: SQLite stores first, then key files, service.json and
 * the master key when it lives in that folder. The first failing step ends the run and what was
 * already written stays, so another try needs an empty destination.
 */
#include "service/core/backup.h"

#include "db/sqlite/sqlite.h"
#include "service/core/files.h"

namespace pennox::service {

namespace fs = std::filesystem;

namespace {

// Matches the last extension only, so "accounts.db-wal" (extension ".db-wal") is not taken for a
// store.
bool is_store(const fs::path& p) { return p.extension() == ".db"; }

Status copy_store(const fs::path& from, const fs::path& to) {
  // Opened without SQLITE_OPEN_CREATE, so a missing store is an error and not a new empty
  // database.
  auto c = TRY(db::Connection::open(from.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX));
  TRY(c.execute_batch("PRAGMA busy_timeout=10000;"));
  // The path is bound, never written into the statement.
  TRY(db::execute(c, "VACUUM INTO ?1", to.string()));
  return sync_file(to);
}

}  // namespace

Result<BackupTaken> take_backup(const Config& config, const fs::path& dest) {
  const fs::path& data = config.data_dir;
  std::error_code ec;
  if (!fs::is_directory(data, ec)) return fail(AppError::not_found("No data folder at " + data.string()));
  if (fs::exists(dest, ec) && !fs::is_empty(dest, ec)) {
    return fail(AppError::validation("The backup folder " + dest.string() + " is not empty"));
  }
  TRY(make_folder(dest));
  BackupTaken taken;
  // The stores: the accounts directory first, then every store one or two folders down
  // (authors' stores, the assistant's).
  TRY(copy_store(data / "accounts.db", dest / "accounts.db"));
  ++taken.stores;
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(data, ec)) {
    // "keys" is left for its own pass below, which has to come after the accounts directory.
    if (e.is_directory(ec) && e.path().filename() != "keys" && e.path().filename() != "outbox") folders.push_back(e.path());
  }
  for (const auto& folder : folders) {
    fs::path rel = fs::relative(folder, data);
    bool made = false;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      if (!e.is_regular_file(ec) || !is_store(e.path())) continue;
      // The folder is made at its first store, so folders without one leave no empty copy:
      // data/authors/a.db becomes dest/authors/a.db.
      if (!made) {
        TRY(make_folder(dest / rel));
        made = true;
      }
      TRY(copy_store(e.path(), dest / rel / e.path().filename()));
      ++taken.stores;
    }
    if (made) TRY(sync_folder(dest / rel));
  }
  // The keys, after the accounts directory.
  if (fs::is_directory(data / "keys", ec)) {
    TRY(make_folder(dest / "keys"));
    for (const auto& e : fs::directory_iterator(data / "keys", ec)) {
      std::string name = e.path().filename().string();
      if (!e.is_regular_file(ec) || e.path().extension() != ".key" || is_temporary_name(name)) continue;
      TRY(write_private_file(dest / "keys" / name, TRY(read_file(e.path()))));
      ++taken.keys;
    }
  }
  if (fs::exists(data / "service.json", ec)) {
    TRY(write_private_file(dest / "service.json", TRY(read_file(data / "service.json"))));
  }
  fs::path master = config.master_key_file.empty() ? data / "master.key" : config.master_key_file;
  // equivalent() compares the folders themselves, not their spelling. A master key kept elsewhere
  // is not copied, and master_key_copied stays false to tell the caller.
  if (fs::equivalent(master.parent_path(), data, ec) && fs::exists(master, ec)) {
    TRY(write_private_file(dest / master.filename(), TRY(read_file(master))));
    taken.master_key_copied = true;
  }
  TRY(sync_folder(dest));
  return taken;
}

}  // namespace pennox::service
