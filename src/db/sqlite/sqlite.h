// A small RAII layer over the SQLite C API. Parameters bind by position with explicit lengths
// (a NUL inside a text is kept); column reads are strict by storage class and check UTF-8.
// Failures are AppError::Database values carrying SQLite's message or the layer's own text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <functional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "helpers/error.h"

namespace pennox::db {

struct Blob {
  std::string_view bytes;
};
struct Null {};
inline constexpr Null kNull{};

// The error of a failing SQLite call on this connection: SQLite's own message.
AppError sqlite_error(sqlite3* handle, int rc);
// Whether a call on this thread failed for a full disk (or a database at its size limit) since
// the last ask; asking clears it. Repositories answer their own message for a failure, so the
// command frame uses this to add the cause that matters to the user.
bool take_disk_full();
// The layer's invalid-parameter-name error ("Invalid parameter name: " + what).
AppError invalid_parameter_name(std::string_view what);
// "Query returned no rows".
AppError no_rows();

class Statement;

class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* h) : h_(h) {}
  Connection(Connection&& o) noexcept;
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  static Result<Connection> open(const std::string& path, int flags);
  static Result<Connection> open_memory();

  sqlite3* raw() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  // Runs one or more statements, ignoring any rows they return.
  Status execute_batch(std::string_view sql);
  int64_t changes() const { return sqlite3_changes64(h_); }
  int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(h_); }
  bool in_transaction() const { return !sqlite3_get_autocommit(h_); }

  // A prepared statement from this connection's cache (keyed by the SQL text). The statement is
  // reset and its bindings cleared when the returned handle goes away.
  Result<Statement> prepare(std::string_view sql);

 private:
  friend class Statement;
  struct CacheEntry {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  struct SqlHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  void release(const std::string* key, sqlite3_stmt* stmt);
  void finalize_all();

  sqlite3* h_ = nullptr;
  std::unordered_map<std::string, CacheEntry, SqlHash, std::equal_to<>> cache_;
};

// A row being read. Column reads record the first failure and then return empty values; the
// query helpers turn a recorded failure into the query's error.
class Row {
 public:
  explicit Row(sqlite3_stmt* s) : s_(s) {}

  int type(int col) const { return sqlite3_column_type(s_, col); }
  bool is_null(int col) const { return type(col) == SQLITE_NULL; }

  std::string text(int col);                        // TEXT only
  std::optional<std::string> opt_text(int col);     // TEXT or NULL
  std::string text_or_empty(int col);               // TEXT, NULL as ""
  // The same reads borrowing the statement's bytes: valid until the next step or reset.
  std::string_view text_view(int col);
  std::optional<std::string_view> opt_text_view(int col);
  std::string_view text_view_or_empty(int col);
  int64_t i64(int col);                             // INTEGER only
  std::optional<int64_t> opt_i64(int col);          // INTEGER or NULL
  int64_t i64_or(int col, int64_t fallback);        // INTEGER, NULL as fallback
  double f64(int col);                              // REAL or INTEGER
  bool boolean(int col) { return i64(col) != 0; }
  std::string blob(int col);                        // BLOB (or TEXT) bytes

  bool failed() const { return error_.has_value(); }
  AppError take_error() { return std::move(*error_); }

 private:
  void fail_type(int col, std::string_view wanted);
  sqlite3_stmt* s_;
  std::optional<AppError> error_;
};

class Statement {
 public:
  // key: the cache's own copy of the SQL text, or null for a statement finalised after use.
  Statement(Connection* conn, const std::string* key, sqlite3_stmt* s)
      : conn_(conn), key_(key), s_(s) {}
  Statement(Statement&& o) noexcept
      : conn_(o.conn_), key_(o.key_), s_(std::exchange(o.s_, nullptr)) {}
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  sqlite3_stmt* raw() const { return s_; }

  // Binding, position from 1.
  Status bind(int i, std::string_view v);
  Status bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
  Status bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Status bind(int i, int64_t v);
  Status bind(int i, int v) { return bind(i, static_cast<int64_t>(v)); }
  Status bind(int i, bool v) { return bind(i, static_cast<int64_t>(v ? 1 : 0)); }
  Status bind(int i, double v);
  Status bind(int i, Null);
  Status bind(int i, std::nullopt_t) { return bind(i, kNull); }
  Status bind(int i, Blob v);
  template <class T>
  Status bind(int i, const std::optional<T>& v) {
    if (!v) return bind(i, kNull);
    return bind(i, *v);
  }
  template <class... A>
  Status bind_all(const A&... args) {
    int i = 0;
    Status st;
    ((st = st ? bind(++i, args) : st), ...);
    return st;
  }

  // One step: true when a row is ready, false when done.
  Result<bool> step();
  Row row() const { return Row(s_); }

 private:
  AppError error(int rc) const;
  Connection* conn_;
  const std::string* key_;
  sqlite3_stmt* s_;
};

// ---- query helpers: prepare (cached), bind by position, run -------------------------------

// Runs a statement to completion; returns the number of rows changed.
template <class... A>
Result<int64_t> execute(Connection& c, std::string_view sql, const A&... args) {
  auto st = TRY(c.prepare(sql));
  TRY(st.bind_all(args...));
  while (TRY(st.step())) {
  }
  return c.changes();
}

// fn(Row&) on every row, for a caller that uses each row while it is current; the first row
// whose reads fail ends the query with that failure, and so does the first failure fn answers
// (when it answers a Status).
template <class Fn, class... A>
Status for_each_row(Connection& c, std::string_view sql, Fn&& fn, const A&... args) {
  auto st = TRY(c.prepare(sql));
  TRY(st.bind_all(args...));
  while (TRY(st.step())) {
    Row r = st.row();
    if constexpr (std::is_same_v<std::invoke_result_t<Fn&, Row&>, Status>) {
      Status done = fn(r);
      if (r.failed()) return fail(r.take_error());
      if (!done) return done;
    } else {
      fn(r);
      if (r.failed()) return fail(r.take_error());
    }
  }
  return {};
}

// Every row mapped by fn(Row&); the first failing row fails the whole query.
template <class Fn, class... A>
auto query_all(Connection& c, std::string_view sql, Fn&& fn, const A&... args)
    -> Result<std::vector<std::invoke_result_t<Fn&, Row&>>> {
  using T = std::invoke_result_t<Fn&, Row&>;
  auto st = TRY(c.prepare(sql));
  TRY(st.bind_all(args...));
  std::vector<T> out;
  while (TRY(st.step())) {
    Row r = st.row();
    T v = fn(r);
    if (r.failed()) return fail(r.take_error());
    out.push_back(std::move(v));
  }
  return out;
}

// The first column of a row as TEXT: the reader of a query that answers one text.
inline std::string text_column(Row& r) { return r.text(0); }

// The first row, or nullopt when there is none.
template <class Fn, class... A>
auto query_optional(Connection& c, std::string_view sql, Fn&& fn, const A&... args)
    -> Result<std::optional<std::invoke_result_t<Fn&, Row&>>> {
  using T = std::invoke_result_t<Fn&, Row&>;
  auto st = TRY(c.prepare(sql));
  TRY(st.bind_all(args...));
  if (!TRY(st.step())) return std::optional<T>{};
  Row r = st.row();
  T v = fn(r);
  if (r.failed()) return fail(r.take_error());
  return std::optional<T>(std::move(v));
}

// The first row, or the layer's "Query returned no rows".
template <class Fn, class... A>
auto query_one(Connection& c, std::string_view sql, Fn&& fn, const A&... args)
    -> Result<std::invoke_result_t<Fn&, Row&>> {
  auto r = TRY(query_optional(c, sql, std::forward<Fn>(fn), args...));
  if (!r) return fail(no_rows());
  return std::move(*r);
}

// Whether the query yields at least one row.
template <class... A>
Result<bool> exists(Connection& c, std::string_view sql, const A&... args) {
  auto st = TRY(c.prepare(sql));
  TRY(st.bind_all(args...));
  return st.step();
}

// A savepoint that rolls back unless committed. Nests inside an open transaction.
class Savepoint {
 public:
  static Result<Savepoint> begin(Connection& c);
  Savepoint(Savepoint&& o) noexcept : c_(std::exchange(o.c_, nullptr)), name_(std::move(o.name_)) {}
  Savepoint& operator=(Savepoint&&) = delete;
  ~Savepoint();
  Status commit();

 private:
  Savepoint(Connection* c, std::string name) : c_(c), name_(std::move(name)) {}
  Connection* c_;
  std::string name_;
};

// Runs fn() inside a savepoint: committed when fn succeeds, rolled back when it fails.
template <class Fn>
auto in_savepoint(Connection& c, Fn&& fn) -> decltype(fn()) {
  auto sp = TRY(Savepoint::begin(c));
  auto r = fn();
  if (!r) return r;
  TRY(sp.commit());
  return r;
}

}  // namespace pennox::db
