#include "domains/book/repo.h"

#include <cstdio>

#include "helpers/messages.h"

namespace pennox::domains::book::BookRepository {

namespace {
constexpr std::string_view kGetBookTools =
    "SELECT book_id, user_id, characters_enabled, worlds_enabled, locations_enabled, "
    "spells_enabled, notes_enabled, last_update FROM book_tools WHERE user_id=?1 AND book_id=?2";
constexpr std::string_view kBookExists =
    "SELECT 1 FROM zorv_books WHERE author_id = ?1 AND book_id = ?2 LIMIT 1";

constexpr Msg kToolsFetchFailed{"Impossible de récupérer les paramètres des outils.",
                                "Unable to fetch tools settings."};
}  // namespace

Result<std::optional<sync::BookToolsTable>> get_book_tools(db::Connection& c,
                                                           const std::string& user_id,
                                                           const std::string& book_id, bool en) {
  auto r = db::query_optional(
      c, kGetBookTools,
      [](db::Row& row) {
        return sync::BookToolsTable{row.text(0), row.text(1), row.i64(2), row.i64(3),
                                    row.i64(4),  row.i64(5),  row.i64(6), row.i64(7)};
      },
      user_id, book_id);
  if (!r) return fail(AppError::internal(kToolsFetchFailed.str(en)));
  return std::move(*r);
}

bool book_exists(db::Connection& c, const std::string& user_id, const std::string& book_id) {
  auto st = c.prepare(kBookExists);
  if (!st) {
    std::fprintf(stderr, "DB Error: %s\n", st.error().message().c_str());
    return false;
  }
  if (!st->bind_all(user_id, book_id)) return false;
  auto row = st->step();
  return row && *row;
}

}  // namespace pennox::domains::book::BookRepository
