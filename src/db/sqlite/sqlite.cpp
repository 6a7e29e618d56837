/*
 * Opens SQLite connections, compiles and runs SQL on them, and reads rows back with strict checks
 * on type and text encoding. Connection::prepare lends out a compiled statement; the Statement is
 * bound, then stepped, and its destructor hands the compiled form back through
 * Connection::release, or finalises it when it was not cached. A Row reads the current row of that
 * same statement, so it is useful only until the next step. Result codes that signal failure go
 * through sqlite_error, which also sets a per-thread flag for a full disk. Savepoint builds nested
 * transactions from plain SQL run by execute_batch.
 */
#include "db/sqlite/sqlite.h"

#include <atomic>
#include <cstring>

namespace pennox::db {

namespace {

// Decodes each sequence to its code point as well as checking its bytes, because overlong forms
// and surrogates have well-formed bytes and show only in the value.
bool valid_utf8(const unsigned char* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    // Stored texts are mostly ASCII (encrypted fields are hexadecimal): eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      // A set top bit in one of the eight bytes means non-ASCII, so the bytewise code below walks
      // on to it and decodes it, then this fast loop is tried again.
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 starts as 3, then (3 << 6) | 0x29 gives E9.
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Refuses values that a shorter form could hold (C0 80 decodes to 0, below 0x80), those above
    // 10FFFF and the surrogate range.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::string_view type_name(int t) {
  switch (t) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

}  // namespace

namespace {
thread_local bool disk_full_seen = false;
}

bool take_disk_full() { return std::exchange(disk_full_seen, false); }

AppError sqlite_error(sqlite3* handle, int rc) {
  // The low byte is the primary code, so extended result codes match as well. The flag stays set
  // until take_disk_full is called on the same thread.
  if ((rc & 0xff) == SQLITE_FULL) disk_full_seen = true;
  const char* msg = handle ? sqlite3_errmsg(handle) : nullptr;
  if (!msg || !*msg) msg = sqlite3_errstr(rc);
  return AppError::database(msg);
}

AppError invalid_parameter_name(std::string_view what) {
  return AppError::database("Invalid parameter name: " + std::string(what));
}

AppError no_rows() { return AppError::database("Query returned no rows"); }

// ---- Connection -------------------------------------------------------------------------

Connection::Connection(Connection&& o) noexcept
    : h_(std::exchange(o.h_, nullptr)), cache_(std::move(o.cache_)) {
  // A moved-from map has unspecified contents; clearing it keeps both connections from finalising
  // the same statements.
  o.cache_.clear();
}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    // Cached statements go first, since sqlite3_close_v2 puts off the real close while a statement
    // of the connection is still unfinalised.
    finalize_all();
    if (h_) sqlite3_close_v2(h_);
    h_ = std::exchange(o.h_, nullptr);
    cache_ = std::move(o.cache_);
    o.cache_.clear();
  }
  return *this;
}

Connection::~Connection() {
  finalize_all();
  if (h_) sqlite3_close_v2(h_);
}

void Connection::finalize_all() {
  for (auto& [sql, e] : cache_) sqlite3_finalize(e.stmt);
  cache_.clear();
}

Result<Connection> Connection::open(const std::string& path, int flags) {
  sqlite3* h = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &h, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually gives a handle even when opening fails. The message is read from it before
    // the close, which accepts null too.
    AppError e = sqlite_error(h, rc);
    sqlite3_close_v2(h);
    return fail(std::move(e));
  }
  return Connection(h);
}

Result<Connection> Connection::open_memory() {
  return open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
}

Status Connection::execute_batch(std::string_view sql) {
  // sqlite3_exec needs a terminated string; statements run one after another.
  std::string text(sql);
  const char* tail = text.c_str();
  while (*tail) {
    sqlite3_stmt* s = nullptr;
    // Compiles only the first statement in the text and moves tail past it. A later failure
    // therefore leaves the earlier statements' effects in place, unless an enclosing transaction
    // undoes them.
    int rc = sqlite3_prepare_v2(h_, tail, -1, &s, &tail);
    if (rc != SQLITE_OK) return fail(sqlite_error(h_, rc));
    if (!s) continue;  // white space or a comment
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      // The error is taken before finalising, while the connection's message still belongs to this
      // step.
      AppError e = sqlite_error(h_, rc);
      sqlite3_finalize(s);
      return fail(std::move(e));
    }
    sqlite3_finalize(s);
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end() && !it->second.in_use) {
    it->second.in_use = true;
    return Statement(this, &it->first, it->second.stmt);
  }
  sqlite3_stmt* s = nullptr;
  // The explicit length lets sql be a view without a terminator. With no tail requested, anything
  // after the first statement is ignored.
  int rc = sqlite3_prepare_v3(h_, sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  if (rc != SQLITE_OK) return fail(sqlite_error(h_, rc));
  // Empty text or a lone comment compiles to no statement: an error here, whereas execute_batch
  // skips it.
  if (!s) return fail(AppError::database("Execute returned results - did you mean to call query?"));
  if (it == cache_.end()) {
    // The entry starts out in use. The handle can keep a pointer to the key because unordered_map
    // does not move its elements when it grows.
    auto [pos, _] = cache_.emplace(std::string(sql), CacheEntry{s, true});
    return Statement(this, &pos->first, s);
  }
  // The cached one is busy (a nested use of the same SQL): this one is finalised after use.
  return Statement(this, nullptr, s);
}

void Connection::release(const std::string* key, sqlite3_stmt* stmt) {
  // The reset ends a query left partway, as query_optional does after its first row, so it no
  // longer holds its read open.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  auto it = cache_.find(std::string_view(*key));
  if (it != cache_.end() && it->second.stmt == stmt) it->second.in_use = false;
  else sqlite3_finalize(stmt);
}

// ---- Statement --------------------------------------------------------------------------

Statement::~Statement() {
  if (!s_) return;
  if (key_) conn_->release(key_, s_);
  else sqlite3_finalize(s_);
}

AppError Statement::error(int rc) const { return sqlite_error(conn_->raw(), rc); }

Status Statement::bind(int i, std::string_view v) {
  // A non-null pointer even for the empty text, so that it binds as '' and not as NULL.
  static const char kEmpty[] = "";
  const char* p = v.empty() ? kEmpty : v.data();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before the
  // step.
  int rc = sqlite3_bind_text64(s_, i, p, v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return fail(error(rc));
  return {};
}

Status Statement::bind(int i, int64_t v) {
  int rc = sqlite3_bind_int64(s_, i, v);
  if (rc != SQLITE_OK) return fail(error(rc));
  return {};
}

Status Statement::bind(int i, double v) {
  int rc = sqlite3_bind_double(s_, i, v);
  if (rc != SQLITE_OK) return fail(error(rc));
  return {};
}

Status Statement::bind(int i, Null) {
  int rc = sqlite3_bind_null(s_, i);
  if (rc != SQLITE_OK) return fail(error(rc));
  return {};
}

Status Statement::bind(int i, Blob v) {
  static const char kEmpty[] = "";
  // An empty blob also gets a non-null pointer, so it is stored as a zero-length blob and not as
  // NULL.
  int rc = sqlite3_bind_blob64(s_, i, v.bytes.empty() ? kEmpty : v.bytes.data(), v.bytes.size(),
                               SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return fail(error(rc));
  return {};
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(error(rc));
}

// ---- Row ----------------------------------------------------------------------------------

void Row::fail_type(int col, std::string_view) {
  // Keeps the first failure, which later reads of the row must not replace.
  if (error_) return;
  const char* name = sqlite3_column_name(s_, col);
  error_ = AppError::database("Invalid column type " + std::string(type_name(type(col))) +
                              " at index: " + std::to_string(col) +
                              ", name: " + (name ? name : ""));
}

std::string_view Row::text_view(int col) {
  if (error_) return {};
  // The type is checked before the read because sqlite3_column_text would convert a number to text
  // instead of failing.
  if (type(col) != SQLITE_TEXT) {
    fail_type(col, "Text");
    return {};
  }
  const unsigned char* p = sqlite3_column_text(s_, col);
  // The byte count is asked for after the text pointer, so that it describes the UTF-8 form just
  // returned.
  int n = sqlite3_column_bytes(s_, col);
  if (!valid_utf8(p, static_cast<size_t>(n))) {
    error_ = AppError::database("Conversion error from type Text at index: " +
                                std::to_string(col) + ", invalid utf-8 sequence");
    return {};
  }
  return {reinterpret_cast<const char*>(p), static_cast<size_t>(n)};
}

std::optional<std::string_view> Row::opt_text_view(int col) {
  if (error_ || is_null(col)) return std::nullopt;
  // A wrong type gives an engaged but empty value here; only failed() tells it from a real empty
  // text.
  return text_view(col);
}

std::string_view Row::text_view_or_empty(int col) {
  if (error_ || is_null(col)) return {};
  return text_view(col);
}

std::string Row::text(int col) { return std::string(text_view(col)); }

std::optional<std::string> Row::opt_text(int col) {
  if (error_ || is_null(col)) return std::nullopt;
  return text(col);
}

std::string Row::text_or_empty(int col) {
  if (error_ || is_null(col)) return {};
  return text(col);
}

int64_t Row::i64(int col) {
  if (error_) return 0;
  if (type(col) != SQLITE_INTEGER) {
    fail_type(col, "Integer");
    return 0;
  }
  return sqlite3_column_int64(s_, col);
}

std::optional<int64_t> Row::opt_i64(int col) {
  if (error_ || is_null(col)) return std::nullopt;
  return i64(col);
}

int64_t Row::i64_or(int col, int64_t fallback) {
  // After an earlier failure the answer is 0, not the fallback.
  if (error_) return 0;
  if (is_null(col)) return fallback;
  return i64(col);
}

double Row::f64(int col) {
  if (error_) return 0;
  int t = type(col);
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) {
    fail_type(col, "Real");
    return 0;
  }
  return sqlite3_column_double(s_, col);
}

std::string Row::blob(int col) {
  if (error_) return {};
  int t = type(col);
  if (t != SQLITE_BLOB && t != SQLITE_TEXT) {
    fail_type(col, "Blob");
    return {};
  }
  // SQLite returns a null pointer for a zero-length blob, which becomes an empty string.
  const void* p = sqlite3_column_blob(s_, col);
  int n = sqlite3_column_bytes(s_, col);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

// ---- Savepoint ----------------------------------------------------------------------------

Result<Savepoint> Savepoint::begin(Connection& c) {
  // Shared by all connections and threads, hence atomic. Distinct names make ROLLBACK TO in a
  // nested savepoint hit its own level: the first is pennox_sp_1, the next pennox_sp_2.
  static std::atomic<uint64_t> counter{0};
  std::string name = "pennox_sp_" + std::to_string(++counter);
  TRY(c.execute_batch("SAVEPOINT " + name));
  return Savepoint(&c, std::move(name));
}

Savepoint::~Savepoint() {
  if (!c_) return;
  // Roll back to the savepoint and release it, so an outer transaction goes on unharmed.
  (void)c_->execute_batch("ROLLBACK TO " + name_ + "; RELEASE " + name_);
}

Status Savepoint::commit() {
  // Clearing c_ first leaves the destructor nothing to do, and makes a second commit succeed
  // without effect.
  Connection* c = std::exchange(c_, nullptr);
  if (!c) return {};
  // Releasing the outermost savepoint is a real commit and can fail, for instance on a busy
  // database. The changes are then rolled back and the RELEASE error is returned.
  auto r = c->execute_batch("RELEASE " + name_);
  if (!r) {
    (void)c->execute_batch("ROLLBACK TO " + name_ + "; RELEASE " + name_);
    return r;
  }
  return {};
}

}  // namespace pennox::db
