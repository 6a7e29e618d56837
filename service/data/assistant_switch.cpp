#include "service/data/assistant_switch.h"

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>

#include "db/sqlite/sqlite.h"
#include "helpers/messages.h"

namespace pennox::service::data {

namespace {

using nlohmann::json;

constexpr Msg kInvalidRequest{"Requête invalide.", "Invalid request."};
constexpr Msg kInternal{"Une erreur interne est survenue.", "An internal error occurred."};
constexpr Msg kBookNotFound{"Livre non trouvé.", "Book not found."};

constexpr std::string_view kTool = "lumora";

constexpr std::string_view kCreate =
    "CREATE TABLE IF NOT EXISTS service_book_assistant (book_id TEXT NOT NULL, "
    "author_id TEXT NOT NULL, enabled INTEGER NOT NULL, PRIMARY KEY (book_id, author_id))";
constexpr std::string_view kRead =
    "SELECT enabled FROM service_book_assistant WHERE book_id = ?1 AND author_id = ?2";
constexpr std::string_view kWrite =
    "INSERT INTO service_book_assistant (book_id, author_id, enabled) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (book_id, author_id) DO UPDATE SET enabled = excluded.enabled";
constexpr std::string_view kBookExists =
    "SELECT 1 FROM zorv_books WHERE book_id = ?1 AND author_id = ?2";

std::string_view pick(const Msg& m, bool en) { return en ? m.en : m.fr; }

void log_failure(const AppError& e) {
  std::fprintf(stderr, "data: assistant switch failed: %s\n", e.message().c_str());
}

// fn on the author's connection, with the table in place; false when the store cannot be opened
// or fn fails.
bool on_store(const DataRequest& r, const WithState& with_state,
              const std::function<Status(db::Connection&)>& fn) {
  bool done = false;
  if (!with_state) return false;
  with_state([&](frame::AppState& st) {
    auto guard = st.db.lock();
    if (guard.poisoned()) return;
    auto conn = guard->get_connection(r.author_id);
    if (!conn) return log_failure(conn.error());
    auto ran = [&]() -> Status {
      TRY(db::execute(conn->get(), kCreate));
      return fn(conn->get());
    }();
    if (!ran) return log_failure(ran.error());
    done = true;
  });
  return done;
}

}  // namespace

std::optional<bool> assistant_enabled(const DataRequest& r, const WithState& with_state,
                                      const std::string& book_id) {
  bool enabled = true;
  bool read = on_store(r, with_state, [&](db::Connection& c) -> Status {
    auto row = TRY(db::query_optional(c, kRead, [](db::Row& row) { return row.i64(0) != 0; },
                                      book_id, r.author_id));
    if (row) enabled = *row;
    return {};
  });
  if (!read) return std::nullopt;
  return enabled;
}

std::optional<DataResponse> handle_assistant_switch(const DataRequest& r, const WithState& with_state) {
  if (r.method != "PATCH" || r.path != "book/tool-setting") return std::nullopt;
  auto body = json::parse(r.body, nullptr, false);
  if (!body.is_object()) return std::nullopt;
  const json tool = body.value("toolName", json());
  if (!tool.is_string() || tool.get<std::string>() != kTool) return std::nullopt;
  const json book = body.value("bookId", json());
  const json enabled = body.value("enabled", json());
  if (!book.is_string() || !enabled.is_boolean())
    return error_response(400, pick(kInvalidRequest, r.is_english));

  bool known = false;
  bool stored = on_store(r, with_state, [&](db::Connection& c) -> Status {
    known = TRY(db::exists(c, kBookExists, book.get<std::string>(), r.author_id));
    if (known)
      TRY(db::execute(c, kWrite, book.get<std::string>(), r.author_id,
                      static_cast<int64_t>(enabled.get<bool>() ? 1 : 0)));
    return {};
  });
  if (!stored) return error_response(500, pick(kInternal, r.is_english));
  if (!known) return error_response(404, pick(kBookNotFound, r.is_english));
  return DataResponse{200, "application/json", "true"};
}

}  // namespace pennox::service::data
