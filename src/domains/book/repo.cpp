/*
 * Holds the SQL for books and their tool switches. Most functions bind their arguments to a fixed
 * statement, map rows by column number and turn a database failure into an internal error in the
 * user's language. A few helpers answer a plain value instead, and there a failure looks like
 * "none" or "false". Titles and digests arrive ready made and are stored as given. Synchronisation
 * has its own reads and insert, which carry whole rows, including the columns that creating a book
 * leaves out.
 */
#include "domains/book/repo.h"

#include <cstdio>

#include "helpers/messages.h"

namespace pennox::domains::book::BookRepository {

namespace {

// One fixed statement per switch, in BookTool order: the column name is never assembled from
// request text.
constexpr std::string_view kToolUpdates[] = {
    "UPDATE book_tools SET characters_enabled=?1, last_update=?2 WHERE user_id=?3 AND book_id=?4",
    "UPDATE book_tools SET worlds_enabled=?1, last_update=?2 WHERE user_id=?3 AND book_id=?4",
    "UPDATE book_tools SET locations_enabled=?1, last_update=?2 WHERE user_id=?3 AND book_id=?4",
    "UPDATE book_tools SET spells_enabled=?1, last_update=?2 WHERE user_id=?3 AND book_id=?4",
    "UPDATE book_tools SET notes_enabled=?1, last_update=?2 WHERE user_id=?3 AND book_id=?4",
};

// Summary comes before subtitle and the cover sits in sixth place; kGetBooks orders them
// differently, so the two row mappers cannot be exchanged.
constexpr std::string_view kGetBook =
    "SELECT book_id, author_id, title, summary, sub_title, cover_image, desired_release_date, "
    "desired_word_count, words_count, serie_id FROM zorv_books WHERE book_id=?1 AND author_id=?2";
// Newest or alphabetical order is not implied: the sort is on the id text, descending.
constexpr std::string_view kGetBooks =
    "SELECT book_id, author_id, title, sub_title, summary, serie_id, desired_release_date, "
    "desired_word_count, words_count, cover_image FROM zorv_books WHERE author_id = ?1 "
    "ORDER BY book_id DESC";
// Leaves out words_count and cover_image, so a new book gets whatever the table gives those
// columns by default.
constexpr std::string_view kInsertBook =
    "INSERT INTO zorv_books (book_id, author_id, title, hashed_title, sub_title, hashed_sub_title, "
    "summary, serie_id, desired_release_date, desired_word_count, last_update) VALUES "
    "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)";
constexpr std::string_view kUpdateBook =
    "UPDATE zorv_books SET title=?1, hashed_title=?2, sub_title=?3, hashed_sub_title=?4, "
    "summary=?5, serie_id=?6, desired_release_date=?7, desired_word_count=?8, last_update=?9 "
    "WHERE author_id=?10 AND book_id=?11";
// Binding no value to ?1 stores NULL, which is how a cover is removed.
constexpr std::string_view kSetCover =
    "UPDATE zorv_books SET cover_image = ?1, last_update = ?2 WHERE book_id = ?3 AND author_id = ?4";
constexpr std::string_view kDeleteBook = "DELETE FROM zorv_books WHERE author_id=?1 AND book_id=?2";
// In SQL an equality with NULL is never true, so a book whose hashed_sub_title is NULL is not
// found, even by the digest of an empty subtitle.
constexpr std::string_view kFindByTitles =
    "SELECT book_id FROM zorv_books WHERE hashed_title=?1 AND author_id=?2 AND hashed_sub_title=?3";
// Without an ORDER BY, a book listed in several series gives one of them, with no promise as to
// which.
constexpr std::string_view kSeriesId =
    "SELECT series_id FROM series_books WHERE book_id = ?1 LIMIT 1";
constexpr std::string_view kGetBookTools =
    "SELECT book_id, user_id, characters_enabled, worlds_enabled, locations_enabled, "
    "spells_enabled, notes_enabled, last_update FROM book_tools WHERE user_id=?1 AND book_id=?2";
constexpr std::string_view kInsertBookTools =
    "INSERT INTO book_tools (book_id, user_id, characters_enabled, worlds_enabled, "
    "locations_enabled, spells_enabled, notes_enabled, last_update) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
// The conflict clause needs a unique key on book_id and user_id. When the row exists, all five
// switches and the time are replaced by the incoming values, with no comparison of the two times.
constexpr std::string_view kUpsertBookTools =
    "INSERT INTO book_tools (book_id, user_id, characters_enabled, worlds_enabled, "
    "locations_enabled, spells_enabled, notes_enabled, last_update) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (book_id, user_id) DO UPDATE SET "
    "characters_enabled = excluded.characters_enabled, worlds_enabled = excluded.worlds_enabled, "
    "locations_enabled = excluded.locations_enabled, spells_enabled = excluded.spells_enabled, "
    "notes_enabled = excluded.notes_enabled, last_update = excluded.last_update";
// The time is selected first, to match the member order of SyncedBookTools.
constexpr std::string_view kSyncedBookTools =
    "SELECT last_update, characters_enabled, worlds_enabled, locations_enabled, spells_enabled, "
    "notes_enabled FROM book_tools WHERE user_id = ?1 AND book_id = ?2";
constexpr std::string_view kBookExists =
    "SELECT 1 FROM zorv_books WHERE author_id = ?1 AND book_id = ?2 LIMIT 1";
constexpr std::string_view kSyncedBooks =
    "SELECT book_id, title, sub_title, last_update FROM zorv_books WHERE author_id = ?1";
// Names the thirteen columns in the order zorv_row reads them.
constexpr std::string_view kFullBook =
    "SELECT book_id, author_id, title, hashed_title, sub_title, hashed_sub_title, summary, "
    "serie_id, desired_release_date, desired_word_count, words_count, cover_image, last_update "
    "FROM zorv_books WHERE book_id=?1 AND author_id=?2";
// SELECT * returns the columns in table order, and zorv_row reads them by number. A column added
// before the end of the table would shift the later ones; one added at the end would go unread.
constexpr std::string_view kCompleteBook = "SELECT * FROM zorv_books WHERE book_id = ?1";
// Unlike kInsertBook, this also writes words_count and cover_image, so a received book keeps both.
constexpr std::string_view kInsertSyncedBook =
    "INSERT INTO zorv_books (book_id, author_id, title, hashed_title, sub_title, hashed_sub_title, "
    "summary, serie_id, desired_release_date, desired_word_count, words_count, cover_image, "
    "last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

// The only message here sent as a not-found error; the others go out as internal errors.
constexpr Msg kBookNotFound{"Livre non trouvé.", "Book not found."};
constexpr Msg kGetBookFailed{"Impossible de récupérer les informations du livre.",
                             "Unable to retrieve book information."};
constexpr Msg kGetBooksFailed{"Impossible de récupérer la liste des livres.",
                              "Unable to retrieve book list."};
constexpr Msg kAddBookNoRow{"Erreur lors de l'ajout du livre.", "Error adding book."};
constexpr Msg kAddBookFailed{"Impossible d'ajouter le livre.", "Unable to add book."};
constexpr Msg kUpdateBookFailed{"Impossible de mettre à jour les informations du livre.",
                                "Unable to update book information."};
constexpr Msg kDeleteBookFailed{"Impossible de supprimer le livre.", "Unable to delete book."};
constexpr Msg kFindBookFailed{"Impossible de vérifier l'existence du livre.",
                              "Unable to verify book existence."};
constexpr Msg kToolsFetchFailed{"Impossible de récupérer les paramètres des outils.",
                                "Unable to fetch tools settings."};
constexpr Msg kToolsUpdateFailed{"Impossible de mettre à jour les paramètres des outils.",
                                 "Unable to update tools settings."};
constexpr Msg kSyncedBooksFailed{"Impossible de récupérer les livres synchronisés.",
                                 "Unable to retrieve synced books."};
constexpr Msg kCompleteBookFailed{"Impossible de récupérer le livre complet.",
                                  "Unable to retrieve complete book."};
constexpr Msg kInsertSyncedFailed{"Impossible d'insérer le livre synchronisé.",
                                  "Unable to insert synced book."};

// The underlying database error is dropped and the caller sees just this message.
AppError internal(const Msg& m, bool en) {
  return AppError::internal(m.str(en));
}

// The thirteen columns of zorv_books in declared order.
exchange::ZorvBooksTable zorv_row(db::Row& r) {
  exchange::ZorvBooksTable t;
  t.book_id = r.text(0);
  t.author_id = r.text(1);
  // The title and its digest are read as plain text, whereas the subtitle and its digest may be
  // NULL and stay optional.
  t.title = r.text(2);
  t.hashed_title = r.text(3);
  t.sub_title = r.opt_text(4);
  t.hashed_sub_title = r.opt_text(5);
  t.summary = r.opt_text(6);
  t.serie_id = r.opt_i64(7);
  t.desired_release_date = r.opt_text(8);
  t.desired_word_count = r.opt_i64(9);
  t.words_count = r.opt_i64(10);
  t.cover_image = r.opt_text(11);
  t.last_update = r.i64(12);
  return t;
}

}  // namespace

Result<BookRow> get_book(db::Connection& c, const std::string& book_id, const std::string& user_id,
                         bool en) {
  auto r = db::query_optional(
      c, kGetBook,
      [](db::Row& row) {
        // Numbers follow kGetBook, not the member order of BookRow.
        BookRow b;
        b.book_id = row.text(0);
        b.author_id = row.text(1);
        b.title = row.text(2);
        b.summary = row.opt_text(3);
        b.sub_title = row.opt_text(4);
        b.cover_image = row.opt_text(5);
        b.desired_release_date = row.opt_text(6);
        b.desired_word_count = row.opt_i64(7);
        b.words_count = row.opt_i64(8);
        b.serie_id = row.opt_i64(9);
        return b;
      },
      book_id, user_id);
  // Two layers are checked in turn: the outer one says whether the query ran, the inner one
  // whether a row was found. A book owned by someone else gives no row, so it is reported as not
  // found as well.
  if (!r) return fail(internal(kGetBookFailed, en));
  if (!*r) return fail(AppError::not_found(kBookNotFound.str(en)));
  // The first star opens the result, the second the optional; both were checked just above.
  return std::move(**r);
}

Result<std::vector<BookRow>> get_books(db::Connection& c, const std::string& user_id, bool en) {
  auto r = db::query_all(
      c, kGetBooks,
      [](db::Row& row) {
        // Numbers follow kGetBooks, where subtitle comes before summary and the cover is last.
        BookRow b;
        b.book_id = row.text(0);
        b.author_id = row.text(1);
        b.title = row.text(2);
        b.sub_title = row.opt_text(3);
        b.summary = row.opt_text(4);
        b.serie_id = row.opt_i64(5);
        b.desired_release_date = row.opt_text(6);
        b.desired_word_count = row.opt_i64(7);
        b.words_count = row.opt_i64(8);
        b.cover_image = row.opt_text(9);
        return b;
      },
      user_id);
  // A user without books gets an empty list, not an error, unlike the single-book read.
  if (!r) return fail(internal(kGetBooksFailed, en));
  return std::move(*r);
}

Result<std::string> insert_book(db::Connection& c, const std::string& book_id,
                                const std::string& user_id, const std::string& title,
                                const std::string& hashed_title, const std::string& sub_title,
                                const std::string& hashed_sub_title, const std::string& summary,
                                int64_t serie_id,
                                const std::optional<std::string>& desired_release_date,
                                int64_t desired_word_count, int64_t last_update, bool en) {
  // An empty optional release date is stored as NULL; the other values are always present.
  auto n = db::execute(c, kInsertBook, book_id, user_id, title, hashed_title, sub_title,
                       hashed_sub_title, summary, serie_id, desired_release_date,
                       desired_word_count, last_update);
  if (!n) return fail(internal(kAddBookFailed, en));
  // A statement that ran without adding a row is still a failure, so getting the id back means the
  // book exists.
  if (*n == 0) return fail(internal(kAddBookNoRow, en));
  return book_id;
}

Result<int64_t> set_cover(db::Connection& c, const std::string& user_id, const std::string& book_id,
                          const std::optional<std::string>& cover, int64_t last_update, bool en) {
  auto n = db::execute(c, kSetCover, cover, last_update, book_id, user_id);
  if (!n) return fail(internal(kUpdateBookFailed, en));
  // Answers the number of rows changed rather than a yes or no; 0 means this user has no such
  // book.
  return *n;
}

Result<bool> update_book(db::Connection& c, const std::string& user_id, const std::string& title,
                         const std::string& hashed_title, const std::string& sub_title,
                         const std::string& hashed_sub_title, const std::string& summary,
                         const std::optional<std::string>& desired_release_date,
                         int64_t desired_word_count, const std::string& book_id,
                         int64_t last_update, bool en) {
  // Bound to ?6, so each edit made through this function sets serie_id to 0, whatever it held
  // before.
  constexpr int64_t kSerieReset = 0;
  // The two keys come last, user before book, as ?10 and ?11. All the text arguments share one
  // type, so the compiler would not notice a swap.
  auto n = db::execute(c, kUpdateBook, title, hashed_title, sub_title, hashed_sub_title, summary,
                       kSerieReset, desired_release_date, desired_word_count, last_update, user_id,
                       book_id);
  if (!n) return fail(internal(kUpdateBookFailed, en));
  return *n > 0;
}

Result<bool> delete_book(db::Connection& c, const std::string& user_id, const std::string& book_id,
                         bool en) {
  auto n = db::execute(c, kDeleteBook, user_id, book_id);
  if (!n) return fail(internal(kDeleteBookFailed, en));
  // False means that no book with that id belongs to the user, so a repeated delete answers false
  // without failing.
  return *n > 0;
}

Result<bool> find_book_by_titles(db::Connection& c, const std::string& hashed_title,
                                 const std::string& hashed_sub_title, const std::string& user_id,
                                 bool en) {
  // The user is bound between the two digests, following the statement and not the parameter list.
  auto r = db::exists(c, kFindByTitles, hashed_title, user_id, hashed_sub_title);
  if (!r) return fail(internal(kFindBookFailed, en));
  return *r;
}

// Answers no value both when the book is in no series and when the lookup fails, so a caller
// cannot tell the two apart. A failed prepare is written to stderr; a failed bind or step leaves
// no trace.
std::optional<std::string> get_book_series_id(db::Connection& c, const std::string& book_id) {
  auto st = c.prepare(kSeriesId);
  if (!st) {
    std::fprintf(stderr, "DB Error: %s\n", st.error().message().c_str());
    return std::nullopt;
  }
  if (!st->bind_all(book_id)) return std::nullopt;
  auto more = st->step();
  // The first test covers a failed step, the second a step that found no row; the order matters,
  // as the value may be read only on success.
  if (!more || !*more) return std::nullopt;
  db::Row row = st->row();
  std::string id = row.text(0);
  // Tested after the read because a problem while reading the column shows up on the row. An empty
  // id also counts as no series.
  if (row.failed() || id.empty()) return std::nullopt;
  return id;
}

Result<std::optional<exchange::BookToolsTable>> get_book_tools(db::Connection& c,
                                                           const std::string& user_id,
                                                           const std::string& book_id, bool en) {
  auto r = db::query_optional(
      c, kGetBookTools,
      [](db::Row& row) {
        // Filled by position: the two ids, the five switches, then the time. The six integers
        // could be swapped without a compile error.
        return exchange::BookToolsTable{row.text(0), row.text(1), row.i64(2), row.i64(3),
                                    row.i64(4),  row.i64(5),  row.i64(6), row.i64(7)};
      },
      user_id, book_id);
  if (!r) return fail(internal(kToolsFetchFailed, en));
  return std::move(*r);
}

Result<bool> update_book_tool(db::Connection& c, const std::string& user_id,
                              const std::string& book_id, BookTool tool, bool enabled,
                              int64_t last_update, bool en) {
  const int64_t value = enabled ? 1 : 0;
  // The enumerator's value is the array index and nothing checks its range, so a new tool needs
  // its own statement at the matching place.
  auto n = db::execute(c, kToolUpdates[static_cast<int>(tool)], value, last_update, user_id, book_id);
  if (!n) return fail(internal(kToolsUpdateFailed, en));
  // Zero changed rows means the book has no switches row yet, and one is created below.
  if (*n > 0) return true;
  // Gives the requested value to the chosen tool and 0 to the rest. Turning on Spells for a book
  // without a row inserts 0, 0, 0, 1, 0; turning it off inserts five zeros.
  auto on = [&](BookTool t) -> int64_t { return t == tool ? value : 0; };
  auto ins = db::execute(c, kInsertBookTools, book_id, user_id, on(BookTool::Characters),
                         on(BookTool::Worlds), on(BookTool::Locations), on(BookTool::Spells),
                         on(BookTool::Notes), last_update);
  if (!ins) return fail(internal(kToolsUpdateFailed, en));
  return *ins > 0;
}

// Writes all five switches at once, where update_book_tool changes one. A failure is logged and
// answered as false, with no message for the user.
bool upsert_book_tools(db::Connection& c, const std::string& book_id, const std::string& user_id,
                       int64_t characters, int64_t worlds, int64_t locations, int64_t spells,
                       int64_t notes, int64_t last_update) {
  auto n = db::execute(c, kUpsertBookTools, book_id, user_id, characters, worlds, locations, spells,
                       notes, last_update);
  if (!n) {
    std::fprintf(stderr, "[BookRepository] DB Error: %s\n", n.error().message().c_str());
    return false;
  }
  // The row count is not looked at: any statement that ran counts as success.
  return true;
}

Result<std::optional<SyncedBookTools>> get_synced_book_tools(db::Connection& c,
                                                             const std::string& user_id,
                                                             const std::string& book_id, bool en) {
  auto r = db::query_optional(
      c, kSyncedBookTools,
      [](db::Row& row) {
        return SyncedBookTools{row.i64(0), row.i64(1), row.i64(2),
                               row.i64(3), row.i64(4), row.i64(5)};
      },
      user_id, book_id);
  if (!r) return fail(internal(kToolsFetchFailed, en));
  return std::move(*r);
}

// False means either that the user has no such book or that the check itself failed, so it is not
// proof that the book is absent.
bool book_exists(db::Connection& c, const std::string& user_id, const std::string& book_id) {
  auto st = c.prepare(kBookExists);
  if (!st) {
    std::fprintf(stderr, "DB Error: %s\n", st.error().message().c_str());
    return false;
  }
  if (!st->bind_all(user_id, book_id)) return false;
  auto row = st->step();
  // The step's success is tested first; its value says whether a row came back.
  return row && *row;
}

Result<std::vector<SyncedBookRow>> get_synced_books(db::Connection& c, const std::string& user_id,
                                                    bool en) {
  auto r = db::query_all(
      c, kSyncedBooks,
      [](db::Row& row) {
        // Title and subtitle are passed on as stored, without decryption.
        return SyncedBookRow{row.text(0), row.text(1), row.opt_text(2), row.i64(3)};
      },
      user_id);
  if (!r) return fail(internal(kSyncedBooksFailed, en));
  return std::move(*r);
}

Result<std::vector<exchange::ZorvBooksTable>> get_full_book(db::Connection& c,
                                                        const std::string& user_id,
                                                        const std::string& book_id, bool en) {
  // The book is bound before the user, the reverse of the parameters. No match gives an empty
  // list, where get_book would report not found.
  auto r = db::query_all(c, kFullBook, zorv_row, book_id, user_id);
  if (!r) return fail(internal(kGetBookFailed, en));
  return std::move(*r);
}

Result<std::vector<exchange::ZorvBooksTable>> get_complete_book(db::Connection& c,
                                                            const std::string& book_id, bool en) {
  // Looks up by id alone, with no owner condition; callers that need the row tied to a user have
  // get_full_book.
  auto r = db::query_all(c, kCompleteBook, zorv_row, book_id);
  if (!r) return fail(internal(kCompleteBookFailed, en));
  return std::move(*r);
}

Result<bool> insert_synced_book(db::Connection& c, const exchange::ZorvBooksTable& b, bool en) {
  // The thirteen values follow the column list of the statement. Digests are stored as received,
  // not computed again, and empty optionals become NULL.
  auto n =
      db::execute(c, kInsertSyncedBook, b.book_id, b.author_id, b.title, b.hashed_title,
                  b.sub_title, b.hashed_sub_title, b.summary, b.serie_id, b.desired_release_date,
                  b.desired_word_count, b.words_count, b.cover_image, b.last_update);
  if (!n) return fail(internal(kInsertSyncedFailed, en));
  // No row stored answers false here, while insert_book turns the same case into an error.
  return *n > 0;
}

}  // namespace pennox::domains::book::BookRepository
