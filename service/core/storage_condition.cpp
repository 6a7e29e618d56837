#include "service/core/storage_condition.h"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <cstdio>

#include "service/core/context.h"

namespace pennox::service::storage {

namespace {

thread_local Condition t_seen = Condition::None;

Condition of_sqlite(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL: return Condition::Full;
    case SQLITE_READONLY: return Condition::ReadOnly;
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN: return Condition::Broken;
    default: return Condition::None;
  }
}

// The worst wins: a full disk is the one the operator can act on soonest.
void keep(Condition c) {
  if (c == Condition::None) return;
  if (t_seen == Condition::None || c == Condition::Full) t_seen = c;
}

void on_sqlite_log(void*, int code, const char*) { keep(of_sqlite(code)); }

}  // namespace

void watch_sqlite_errors() {
  if (sqlite3_config(SQLITE_CONFIG_LOG, on_sqlite_log, nullptr) != SQLITE_OK)
    std::fprintf(stderr, "service: SQLite had started before its error log could be set\n");
}

void begin_request() { t_seen = Condition::None; }

void note(Condition c) { keep(c); }

Aside::Aside() : kept_(t_seen) {}
Aside::~Aside() { t_seen = kept_; }

Condition behind_failure(std::string_view text) {
  // A read-only file system first: SQLite sees its refusals as I/O errors of files it holds.
  bool full = false;
  for (const auto& dir : {authors_dir(), data_dir()}) {
    struct statvfs fs {};
    if (::statvfs(dir.c_str(), &fs) != 0) continue;
    if (fs.f_flag & ST_RDONLY) return Condition::ReadOnly;
    full = full || fs.f_bavail == 0;
  }
  if (t_seen != Condition::None) return t_seen;
  if (text.find("database or disk is full") != std::string_view::npos || full) return Condition::Full;
  return Condition::None;
}

}  // namespace pennox::service::storage
