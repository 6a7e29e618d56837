// The deletion records of removed_items: written by every domain delete, listed for the sync.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "deletions/records.h"

namespace pennox::deletions::TombstoneRepository {

// Stores the record, or refreshes the deleted_at (and seen_at, seen_texts) of the one already kept for
// (table_name, entity_id) and clears its receipt time (so a service stamps it afresh). Answers
// true on success.
Result<bool> record_deletion(db::Connection& c, const std::string& removal_id,
                             const std::string& table_name, const std::string& entity_id,
                             const std::optional<std::string>& book_id, const std::string& user_id,
                             int64_t deleted_at, bool is_english,
                             std::optional<int64_t> seen_at = std::nullopt,
                             const std::optional<std::vector<std::string>>& seen_texts = std::nullopt,
                             const std::optional<SeenBases>& seen_bases = std::nullopt);

// Adds to the texts the record of (table_name, entity_id) names those of `seen_texts` it lacks (a
// record naming none is left as it is). Answers whether a record changed.
Result<bool> add_seen_texts(db::Connection& c, const std::string& user_id,
                            const std::string& table_name, const std::string& entity_id,
                            const std::vector<std::string>& seen_texts, bool is_english);

// Whether the user's store keeps a deletion record of (table_name, entity_id).
Result<bool> is_recorded(db::Connection& c, const std::string& user_id,
                         const std::string& table_name, const std::string& entity_id, bool is_english);

// The texts named by the user's records of a book's chapters and notes, each a bare digest (as a
// book's record names them): the rows deleted before the book were seen as well.
Result<std::vector<std::string>> seen_in_book_rows(db::Connection& c, const std::string& user_id,
                                                   const std::string& book_id, bool is_english);

// The user's records with deleted_at later than since, in the store's order.
Result<std::vector<RemovedItem>> list_deletions_since(db::Connection& c, const std::string& user_id,
                                                      int64_t since, bool is_english);

// removed_time: on the writing service, when it received each record; on a desktop, the batch of
// the exchange that first sent it. Both start at 0. Stamps `now` (a time or a batch) on the
// user's records that have none yet; answers whether there were any.
Result<bool> stamp_received(db::Connection& c, const std::string& user_id, int64_t now,
                            bool is_english);

// The user's records whose removed_time is later than `since`, whenever the writer deleted the row.
Result<std::vector<RemovedItem>> list_received_since(db::Connection& c, const std::string& user_id,
                                                     int64_t since, bool is_english);

}  // namespace pennox::deletions::TombstoneRepository

namespace pennox::deletions {

// What a domain delete records.
struct Deletion {
  std::string table_name;
  std::string entity_id;
  std::optional<std::string> book_id;
  int64_t deleted_at = 0;
  // The latest time of the row's texts here (chapters and notes): a text another machine wrote
  // after it is kept when the deletion reaches it.
  std::optional<int64_t> seen_at;
  // What it held of each of them: a text that is none of these is kept when the deletion
  // reaches it (deletions/seen_texts.h).
  std::optional<std::vector<std::string>> seen_texts;
  // What it last exchanged of them, and in which data generation (deletions/records.h).
  std::optional<SeenBases> seen_bases;
};

// Runs a domain delete and the recording of its deletion in one savepoint: when the record cannot
// be written, nothing is deleted and the recording's error is the answer (otherwise the next
// synchronisation would bring the row back). `remove` is the delete itself, returning Result<T>;
// a Result<bool> answering false (no row went) records nothing. Every new record gets a fresh
// removal id: ids are unique per table only, so a row sharing its id with an already deleted row of
// another table must still be deletable.
template <class Fn>
auto delete_recorded(db::Connection& c, const std::string& user_id, const Deletion& d,
                     bool is_english, Fn&& remove) -> decltype(remove());

// A fresh removal id for a new record.
std::string new_removal_id();

}  // namespace pennox::deletions

#include "deletions/repo_inl.h"
