// The world statements that only the book synchronisation uses.
#include "domains/world/repo.h"
#include "helpers/messages.h"

namespace pennox::domains::world::WorldRepository {

namespace {

// The numbered parameters fix the binding order as world, author, book, while world_exists takes
// user, book, world. SELECT 1 reads no column, since what counts is whether a row comes back.
constexpr std::string_view kWorldExists =
    "SELECT 1 FROM book_world WHERE world_id=?1 AND author_id=?2 AND book_id=?3";
// The element must sit under the given world and the given user. An existing element id paired
// with another world's id gives no row, so the answer is false.
constexpr std::string_view kElementExists =
    "SELECT 1 FROM book_world_elements WHERE element_id=?1 AND world_id=?2 AND user_id=?3";
// The columns run id, parent id, name, time, the same shape as kSyncedElements, because
// summary_row reads both results by position. Reordering one statement means changing the other
// and summary_row with it.
constexpr std::string_view kSyncedWorlds =
    "SELECT world_id, book_id, name, last_update FROM book_world WHERE author_id = ?1";
constexpr std::string_view kSyncedElements =
    "SELECT element_id, world_id, name, last_update FROM book_world_elements WHERE user_id = ?1";
// Eleven columns in the order world_row reads them, from 0 for world_id to 10 for last_update.
// Adjacent literals are joined with nothing between them, so the space ending a piece keeps its
// last word apart from the next piece.
constexpr std::string_view kWorldsByBook =
    "SELECT world_id, name, hashed_name, author_id, book_id, history, politics, economy, religion, "
    "languages, "
    "last_update FROM book_world WHERE author_id=?1 AND book_id=?2";
// The book id is taken from the world row, so elements are reached through the join on world and
// owner. Being an inner join, it leaves out an element whose world row is absent or belongs to
// another user.
constexpr std::string_view kElementsByBook =
    "SELECT e.element_id, e.world_id, e.user_id, e.element_type, e.name, e.original_name, "
    "e.description, "
    "e.last_update FROM book_world_elements e INNER JOIN book_world w ON e.world_id = w.world_id "
    "AND "
    "e.user_id = w.author_id WHERE e.user_id=?1 AND w.book_id=?2";
// The column list repeats that of kWorldsByBook so that world_row can serve both statements.
constexpr std::string_view kWorldById =
    "SELECT world_id, name, hashed_name, author_id, book_id, history, politics, economy, religion, "
    "languages, "
    "last_update FROM book_world WHERE world_id = ?1";
constexpr std::string_view kElementById =
    "SELECT element_id, world_id, user_id, element_type, name, original_name, description, "
    "last_update "
    "FROM book_world_elements WHERE element_id = ?1";
// The column list, ?1 to ?11 and the arguments in insert_world_for_sync share one order, so a new
// column has to be added in all three places. The statement has no conflict clause that asks for
// an existing row to be replaced.
constexpr std::string_view kInsertWorld =
    "INSERT INTO book_world (world_id, name, hashed_name, author_id, book_id, history, politics, "
    "economy, "
    "religion, languages, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
constexpr std::string_view kInsertElement =
    "INSERT INTO book_world_elements (element_id, world_id, user_id, element_type, name, "
    "original_name, "
    "description, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
// The new values come first and the two keys last, as ?4 and ?5. The element keeps its world and
// its type.
constexpr std::string_view kUpdateElement =
    "UPDATE book_world_elements SET name = ?1, description = ?2, last_update = ?3 WHERE element_id "
    "= ?4 AND "
    "user_id = ?5";

// French text first, English second; the en flag passed down by the caller picks one. A separate
// message for each statement shows which operation failed, since the database's own error is not
// handed on.
constexpr Msg kWorldExistsFailed{"Impossible de vérifier l'existence du monde.",
                                 "Unable to check world existence."};
constexpr Msg kElementExistsFailed{"Impossible de vérifier l'existence de l'élément du monde.",
                                   "Unable to check world element existence."};
constexpr Msg kSyncedWorldsFailed{"Impossible de récupérer les mondes synchronisés.",
                                  "Unable to retrieve synced worlds."};
constexpr Msg kSyncedElementsFailed{"Impossible de récupérer les éléments de monde synchronisés.",
                                    "Unable to retrieve synced world elements."};
constexpr Msg kWorldsFailed{"Impossible de récupérer les mondes.", "Unable to retrieve worlds."};
constexpr Msg kElementsFailed{"Impossible de récupérer les éléments du monde.",
                              "Unable to retrieve world elements."};
constexpr Msg kWorldByIdFailed{"Impossible de récupérer le monde complet.",
                               "Unable to retrieve complete world."};
constexpr Msg kElementByIdFailed{"Impossible de récupérer l'élément de monde complet.",
                                 "Unable to retrieve complete world element."};
constexpr Msg kInsertWorldFailed{"Impossible d'insérer le monde.", "Unable to insert world."};
constexpr Msg kInsertElementFailed{"Impossible d'insérer l'élément du monde.",
                                   "Unable to insert world element."};
constexpr Msg kUpdateElementFailed{"Impossible de mettre à jour l'élément du monde.",
                                   "Unable to update world element."};

// Used for the reads: T is deduced from the query's result, so one helper covers both the bool of
// db::exists and the row vectors of db::query_all. An empty vector is a success and passes through
// unchanged.
template <class T>
Result<T> or_msg(Result<T> r, const Msg& m, bool en) {
  // The error held in r is dropped here, so callers see an internal error with the localized text
  // and no database detail.
  if (!r) return fail(AppError::internal(m.str(en)));
  return r;
}

// The counterpart of or_msg for writes: it turns the row count of db::execute into a bool. A
// failed statement is an error, while a statement that ran but touched nothing is a plain false,
// so callers must test both.
Result<bool> changed(Result<int64_t> n, const Msg& m, bool en) {
  if (!n) return fail(AppError::internal(m.str(en)));
  // A count of 0 gives false, a count of 1 gives true.
  return *n > 0;
}

// Column 1 is the book id for a world and the world id for an element, as the two summary
// statements select them.
WorldSyncSummaryRow summary_row(db::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.i64(3)};
}
// The braces fill the record by position, so column numbers, SELECT order and member order must
// agree. Columns 5 to 9, the descriptive texts from history to languages, are read as optional.
exchange::BookWorldTable world_row(db::Row& r) {
  return {r.text(0),     r.text(1),     r.text(2),     r.text(3),     r.text(4), r.opt_text(5),
          r.opt_text(6), r.opt_text(7), r.opt_text(8), r.opt_text(9), r.i64(10)};
}
// Column 3 is the integer element type and column 6, the description, is the one optional text.
// Both element statements select these eight columns in this order.
exchange::BookWorldElementsTable element_row(db::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.i64(3), r.text(4), r.text(5), r.opt_text(6), r.i64(7)};
}

}  // namespace

Result<bool> world_exists(db::Connection& c, const std::string& user_id, const std::string& book_id,
                          const std::string& world_id, bool en) {
  // The ids are passed in the order of ?1 to ?3, not in the order of the parameters above. All are
  // strings, so the compiler would not notice a swap.
  return or_msg(db::exists(c, kWorldExists, world_id, user_id, book_id), kWorldExistsFailed, en);
}

Result<bool> element_exists(db::Connection& c, const std::string& user_id,
                            const std::string& world_id, const std::string& element_id, bool en) {
  // Here too the arguments follow the statement: element, world, user.
  return or_msg(db::exists(c, kElementExists, element_id, world_id, user_id), kElementExistsFailed,
                en);
}

Result<std::vector<WorldSyncSummaryRow>> get_synced_worlds(db::Connection& c,
                                                           const std::string& user_id, bool en) {
  // The statement has no ORDER BY, so callers cannot count on an order of the rows.
  return or_msg(db::query_all(c, kSyncedWorlds, summary_row, user_id), kSyncedWorldsFailed, en);
}

Result<std::vector<WorldSyncSummaryRow>> get_synced_elements(db::Connection& c,
                                                             const std::string& user_id, bool en) {
  return or_msg(db::query_all(c, kSyncedElements, summary_row, user_id), kSyncedElementsFailed, en);
}

Result<std::vector<exchange::BookWorldTable>> get_worlds_by_book(db::Connection& c,
                                                             const std::string& user_id,
                                                             const std::string& book_id, bool en) {
  return or_msg(db::query_all(c, kWorldsByBook, world_row, user_id, book_id), kWorldsFailed, en);
}

Result<std::vector<exchange::BookWorldElementsTable>> get_elements_by_book(db::Connection& c,
                                                                       const std::string& user_id,
                                                                       const std::string& book_id,
                                                                       bool en) {
  // The user id is bound as ?1 and the book id as ?2; the first filters the elements, the second
  // the joined worlds.
  return or_msg(db::query_all(c, kElementsByBook, element_row, user_id, book_id), kElementsFailed,
                en);
}

// A vector is returned although one id is asked for, so an unknown id shows up as an empty list
// and not as an error.
Result<std::vector<exchange::BookWorldTable>> get_world_by_id(db::Connection& c,
                                                          const std::string& world_id, bool en) {
  return or_msg(db::query_all(c, kWorldById, world_row, world_id), kWorldByIdFailed, en);
}

Result<std::vector<exchange::BookWorldElementsTable>> get_element_by_id(db::Connection& c,
                                                                    const std::string& element_id,
                                                                    bool en) {
  return or_msg(db::query_all(c, kElementById, element_row, element_id), kElementByIdFailed, en);
}

Result<bool> insert_world_for_sync(db::Connection& c, const std::string& world_id,
                                   const std::string& name, const std::string& hashed_name,
                                   const std::string& author_id, const std::string& book_id,
                                   const Opt& history, const Opt& politics, const Opt& economy,
                                   const Opt& religion, const Opt& languages, int64_t last_update,
                                   bool en) {
  // Values are bound as they were given, id and last_update included: nothing is generated,
  // encrypted or digested on this path, unlike in WorldService::add_world.
  return changed(db::execute(c, kInsertWorld, world_id, name, hashed_name, author_id, book_id,
                             history, politics, economy, religion, languages, last_update),
                 kInsertWorldFailed, en);
}

Result<bool> insert_element_for_sync(db::Connection& c, const std::string& element_id,
                                     const std::string& world_id, const std::string& user_id,
                                     int64_t element_type, const std::string& name,
                                     const std::string& original_name, const Opt& description,
                                     int64_t last_update, bool en) {
  // The type code is stored as received, without a check against the list of known types.
  return changed(db::execute(c, kInsertElement, element_id, world_id, user_id, element_type, name,
                             original_name, description, last_update),
                 kInsertElementFailed, en);
}

// False means that no row has this element id for this user. It does not insert in that case; that
// is the work of insert_element_for_sync.
Result<bool> update_element_for_sync(db::Connection& c, const std::string& user_id,
                                     const std::string& element_id, const std::string& name,
                                     const std::string& description, int64_t last_update, bool en) {
  return changed(
      db::execute(c, kUpdateElement, name, description, last_update, element_id, user_id),
      kUpdateElementFailed, en);
}

}  // namespace pennox::domains::world::WorldRepository
