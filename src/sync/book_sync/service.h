// The local side of book synchronisation: the sync-state tree of every book, the rows of a book
// for the writing service (decrypted), and the writing of rows received from it (encrypted).
// Every function works on the connection and user it is given and keeps no state, so it may run
// for several authors at once, each on its own connection.
#pragma once

#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/book_sync_compare.h"
#include "exchange/complete_book.h"
#include "exchange/summaries.h"
#include "helpers/field_cipher.h"
#include "helpers/record.h"
#include "sync/apply/received_texts.h"

namespace pennox::sync::book_sync::BookService {

// One summary per book of the user; orphan rows are left out, an undecryptable name reads "".
Result<std::vector<exchange::SyncedBook>> get_synced_books(db::Connection& c,
                                                           const std::string& user_id,
                                                           bool is_english);
// Every row of the user's book, decrypted (all arrays empty for an unknown book), as the JSON text
// of its CompleteBook: a long novel's chapter versions are read, decrypted and written one at a
// time, never held whole beside the text.
Result<rec::JsonTextOf<exchange::CompleteBook>> upload_book_to_server(db::Connection& c,
                                                                      const std::string& user_id,
                                                                      const std::string& book_id,
                                                                      bool is_english);
// Only the rows of the user's book that merge field by field (characters and their attributes,
// world-building, spells, plot rows) as stored (encrypted), and the same decrypted in place as
// upload_book_to_server reads them.
Result<exchange::CompleteBook> stored_mergeable_book_rows(db::Connection& c,
                                                          const std::string& user_id,
                                                          const std::string& book_id,
                                                          bool is_english);
Status clear_mergeable_book_rows(const helpers::FieldCipher& key, exchange::CompleteBook& rows);
// The named rows (ids without a row skipped), the book row and its tool switches, decrypted, as
// the JSON text of their CompleteBook; the chapter versions written as upload_book_to_server
// writes them, in the order named.
Result<rec::JsonTextOf<exchange::CompleteBook>> listed_book_to_server(
    db::Connection& c, const std::string& user_id, const exchange::BookSyncCompare& data,
    bool is_english);
// The same rows as records, for a merge that meets them.
Result<exchange::CompleteBook> sync_book_to_server(db::Connection& c, const std::string& user_id,
                                                   const exchange::BookSyncCompare& data,
                                                   bool is_english);
// Updates or inserts the received rows of a book kept on both sides; its chapter versions and
// notes meet the stored ones as `bases` says. One savepoint: on an error or a false answer (a
// write that changed no row) the store is left as it was.
Result<bool> sync_book_to_client(db::Connection& c, const std::string& user_id,
                                 const exchange::CompleteBook& data, bool is_english,
                                 const apply::TextBases& bases);
// Stores a downloaded book as a new local book, in one savepoint (all or nothing).
Result<bool> sync_save_book(db::Connection& c, const std::string& user_id,
                            const exchange::CompleteBook& data, bool is_english);

}  // namespace pennox::sync::book_sync::BookService
