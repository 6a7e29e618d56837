/*
 * Carries out the series operations between their callers, who deal in plain text, and
 * SeriesRepository, which is given encrypted names and descriptions. Operations that handle such
 * text first obtain the user's cipher; a failure there or in any later step leaves through TRY
 * with the error unchanged. Writes that touch several rows run in a savepoint, and deletions go
 * through deletions::delete_recorded, so that the row and its record change together. Changing an
 * existing series first requires that it exists for the user, and otherwise ends in the "not
 * found" error.
 */
#include "domains/series/service.h"

#include "domains/book/service.h"
#include "domains/series/repo.h"
#include "deletions/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::domains::series {

// Joins the two ids with an underscore: "s1" and "b7" give "s1_b7". The deletion records depend on
// this exact form.
std::string series_book_entity_id(const std::string& series_id, const std::string& book_id) {
  return series_id + "_" + book_id;
}

}  // namespace pennox::domains::series

namespace pennox::domains::series::SeriesService {

namespace {
// The synchronisation's applier of received deletions takes "not found" / "non trouvé" in this
// text for a series already gone: keep those words.
constexpr Msg kSeriesNotFound{"Série non trouvée.", "Series not found."};

// The error is of the internal kind, so its text is what tells a missing series from other
// internal failures.
AppError series_not_found(bool en) { return AppError::internal(kSeriesNotFound.str(en)); }

// The view borrows the string's storage, so the optional must outlive it. The uses here pass it
// straight into a decrypt call while the row is still alive.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

// The ids of GROUP_CONCAT's default form, split at every comma, pieces kept whole.
std::vector<std::string> split_ids(const std::optional<std::string>& joined) {
  std::vector<std::string> ids;
  // GROUP_CONCAT gives NULL when there is nothing to join, which becomes an empty list and not a
  // list with one empty id.
  if (!joined) return ids;
  size_t start = 0;
  // For "u1,u2" the first pass finds the comma at 2, stores "u1" and sets start to 3; the second
  // finds none, stores "u2" and returns. Neighbouring commas would yield an empty piece.
  while (true) {
    size_t comma = joined->find(',', start);
    if (comma == std::string::npos) {
      ids.emplace_back(joined->substr(start));
      return ids;
    }
    ids.emplace_back(joined->substr(start, comma - start));
    start = comma + 1;
  }
}

// Consumes the rows and keeps their order. One title or cover that cannot be opened makes the
// whole call fail, since TRY returns from this function and not just from the loop pass.
Result<std::vector<SeriesBookItem>> book_items(const helpers::FieldCipher& cipher,
                                               std::vector<SeriesBookRow>&& rows) {
  std::vector<SeriesBookItem> items;
  items.reserve(rows.size());
  for (auto& r : rows)
    items.push_back({std::move(r.book_id), TRY(cipher.decrypt(r.title)), r.book_order,
                     TRY(book::BookService::open_cover(cipher, r.cover_image))});
  return items;
}
}  // namespace

Result<std::vector<SeriesListItem>> get_series_list(db::Connection& c, const std::string& user_id,
                                                    bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  auto rows = TRY(SeriesRepository::get_series_list(c, user_id, en));
  std::vector<SeriesListItem> items;
  items.reserve(rows.size());
  for (auto& r : rows) {
    SeriesListItem item;
    item.id = std::move(r.series_id);
    // A name is required and has to decrypt; an absent description becomes empty text, while an
    // absent cover stays absent.
    item.name = TRY(cipher.decrypt(r.name));
    item.description = TRY(cipher.decrypt_or_empty(view(r.description)));
    item.cover_image = TRY(cipher.decrypt_optional(view(r.cover_image)));
    item.book_count = r.book_count;
    item.book_ids = split_ids(r.book_ids);
    items.push_back(std::move(item));
  }
  return items;
}

Result<std::string> create_series(db::Connection& c, const std::string& user_id,
                                  const std::string& name, const std::string& description,
                                  const std::optional<std::vector<std::string>>& book_ids,
                                  bool en) {
  // Encryption and hashing are finished before the savepoint opens, so a failure in them has
  // written nothing.
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  std::string series_id = helpers::new_uuid();
  std::string enc_name = TRY(cipher.encrypt(name));
  // The digest is taken from the plain name, not from the encrypted one.
  std::string digest = helpers::hash_name(name);
  auto enc_description = TRY(cipher.encrypt_non_empty_optional(description));
  int64_t now = helpers::now_unix();
  // A series whose books could not all be linked is not kept: the caller was told it failed.
  return db::in_savepoint(c, [&]() -> Result<std::string> {
    // TRY inside the lambda returns from the lambda, so in_savepoint receives the failure and can
    // undo the inserts made so far.
    TRY(SeriesRepository::create_series(c, series_id, user_id, enc_name, digest, enc_description,
                                        now, en));
    // An absent list and an empty one have the same effect: a series without links. The counter is
    // raised before use, so the first book gets position 1.
    if (book_ids) {
      int64_t order = 0;
      for (const auto& book_id : *book_ids)
        TRY(SeriesRepository::add_book(c, series_id, book_id, ++order, now, en));
    }
    return series_id;
  });
}

Result<bool> update_series(db::Connection& c, const std::string& user_id,
                           const std::string& series_id, const std::string& name,
                           const std::string& description, bool en) {
  // Checking first gives a missing series its own error, where the UPDATE alone could only report
  // that no row changed.
  if (!TRY(SeriesRepository::series_exists(c, user_id, series_id, en)))
    return fail(series_not_found(en));
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  std::string enc_name = TRY(cipher.encrypt(name));
  // Name and digest are renewed together; a digest left from the old name would no longer belong
  // to the stored one.
  std::string digest = helpers::hash_name(name);
  auto enc_description = TRY(cipher.encrypt_non_empty_optional(description));
  return SeriesRepository::update_series(c, user_id, series_id, enc_name, digest, enc_description,
                                         helpers::now_unix(), en);
}

Result<bool> delete_series(db::Connection& c, const std::string& user_id,
                           const std::string& series_id, int64_t deleted_at, bool en) {
  if (!TRY(SeriesRepository::series_exists(c, user_id, series_id, en)))
    return fail(series_not_found(en));
  // The third member is the book id of the record. A series deletion belongs to no single book, so
  // it stays empty. The time is the caller's, not the current one.
  deletions::Deletion d{std::string(kSeriesDeletionTable), series_id, std::nullopt, deleted_at};
  return deletions::delete_recorded(c, user_id, d, en, [&] {
    return SeriesRepository::delete_series(c, user_id, series_id, en);
  });
}

// Takes no user id and does no decryption: the answer is an id, or nothing when the repository
// finds no series for the book.
Result<std::optional<std::string>> get_series_for_book(db::Connection& c,
                                                       const std::string& book_id, bool en) {
  return SeriesRepository::get_series_id_for_book(c, book_id, en);
}

Result<SeriesDetail> get_series_detail(db::Connection& c, const std::string& user_id,
                                       const std::string& series_id, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  auto series = TRY(SeriesRepository::get_series(c, user_id, series_id, en));
  // The row itself serves as the existence check, so no separate series_exists query is made. This
  // must come before the books are read and the row is dereferenced.
  if (!series) return fail(series_not_found(en));
  auto rows = TRY(SeriesRepository::get_series_books(c, user_id, series_id, en));
  SeriesDetail out;
  out.books = TRY(book_items(cipher, std::move(rows)));
  out.id = std::move(series->series_id);
  out.name = TRY(cipher.decrypt(series->name));
  out.description = TRY(cipher.decrypt_or_empty(view(series->description)));
  out.cover_image = TRY(cipher.decrypt_optional(view(series->cover_image)));
  return out;
}

Result<std::vector<SeriesBookItem>> get_series_books(db::Connection& c, const std::string& user_id,
                                                     const std::string& series_id, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  // Without this check an unknown series would look the same as a series that has no books yet.
  if (!TRY(SeriesRepository::series_exists(c, user_id, series_id, en)))
    return fail(series_not_found(en));
  auto rows = TRY(SeriesRepository::get_series_books(c, user_id, series_id, en));
  return book_items(cipher, std::move(rows));
}

Result<bool> add_book_to_series(db::Connection& c, const std::string& user_id,
                                const std::string& series_id, const std::string& book_id,
                                bool en) {
  // This call also brings the existence check. As it decrypts titles and covers, a book that
  // cannot be opened makes the addition fail too.
  auto listed = TRY(get_series_books(c, user_id, series_id, en));
  auto position = static_cast<int64_t>(listed.size()) + 1;
  return SeriesRepository::add_book(c, series_id, book_id, position, helpers::now_unix(), en);
}

Result<bool> remove_book_from_series(db::Connection& c, const std::string& user_id,
                                     const std::string& series_id, const std::string& book_id,
                                     int64_t deleted_at, bool en) {
  if (!TRY(SeriesRepository::series_exists(c, user_id, series_id, en)))
    return fail(series_not_found(en));
  // The entity id names the link and the book id member holds the series id, so removing "b7" from
  // "s1" is recorded as "s1_b7" with "s1".
  deletions::Deletion d{std::string(kSeriesBookDeletionTable),
                        series_book_entity_id(series_id, book_id), series_id, deleted_at};
  return deletions::delete_recorded(c, user_id, d, en, [&] {
    return SeriesRepository::remove_book(c, series_id, book_id, en);
  });
}

Result<bool> reorder_series_books(db::Connection& c, const std::string& user_id,
                                  const std::string& series_id,
                                  const std::vector<std::string>& book_ids, bool en) {
  std::vector<BookPosition> positions;
  positions.reserve(book_ids.size());
  // The index counts from 0 and positions from 1: the list b7, b2 becomes (b7, 1), (b2, 2).
  for (size_t i = 0; i < book_ids.size(); ++i)
    positions.emplace_back(book_ids[i], static_cast<int64_t>(i) + 1);
  if (!TRY(SeriesRepository::series_exists(c, user_id, series_id, en)))
    return fail(series_not_found(en));
  // Read once, so that the links moved by one reorder share the same time.
  int64_t now = helpers::now_unix();
  // A reorder is one change: a failure part-way leaves the earlier positions as they were.
  return db::in_savepoint(c, [&] {
    return SeriesRepository::reorder_books(c, series_id, positions, now, en);
  });
}

}  // namespace pennox::domains::series::SeriesService
