// WorldRepository: every statement on book_world and book_world_elements. Values go in and out
// as stored (names and texts encrypted, digests and element codes given); every failure is an
// AppError::Internal carrying the operation's own message, the engine's text dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/world_records.h"

namespace pennox::domains::world {

// One row of the joined read: a world with one of its elements, or alone (element fields absent).
struct WorldTreeRow {
  std::string world_id;
  std::string world_name;
  std::optional<std::string> history;
  std::optional<std::string> politics;
  std::optional<std::string> economy;
  std::optional<std::string> religion;
  std::optional<std::string> languages;
  std::optional<std::string> element_id;
  std::optional<std::string> element_name;
  std::optional<std::string> element_description;
  std::optional<int64_t> element_type;
  std::optional<std::string> series_world_id;
};

// One element to rewrite: its new (encrypted) name and description and its code.
struct WorldElementUpdate {
  std::string element_id;
  std::string name;
  std::string description;
  int64_t element_type = 0;
};

// One row of a synchronisation summary: id, parent id, encrypted name, last_update.
struct WorldSyncSummaryRow {
  std::string id;
  std::string parent_id;
  std::string name;
  int64_t last_update = 0;
};

namespace WorldRepository {

using Opt = std::optional<std::string>;

// ---- the world commands ----
Result<std::vector<WorldTreeRow>> get_worlds_with_elements(db::Connection& c,
                                                           const std::string& user_id,
                                                           const std::string& book_id,
                                                           bool is_english);
// The five texts stay NULL. A statement that inserts no row fails with the no-row message.
Result<std::string> insert_world(db::Connection& c, const std::string& world_id,
                                 const std::string& user_id, const std::string& book_id,
                                 const std::string& name, const std::string& hashed_name,
                                 int64_t last_update, const Opt& series_world_id, bool is_english);
// Without a series world id the stored link stays; author and book never change.
Result<bool> update_world(db::Connection& c, const std::string& user_id,
                          const std::string& world_id, const std::string& name,
                          const std::string& hashed_name, const std::optional<std::string>& history,
                          const std::optional<std::string>& politics, const std::optional<std::string>& economy,
                          const std::optional<std::string>& religion, const std::optional<std::string>& languages,
                          int64_t last_update, const Opt& series_world_id, bool is_english);
Result<bool> world_name_exists(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, const std::string& hashed_name,
                               bool is_english);
// The description stays NULL.
Result<std::string> insert_element(db::Connection& c, const std::string& user_id,
                                   const std::string& element_id, int64_t element_type,
                                   const std::string& world_id, const std::string& name,
                                   const std::string& original_name, int64_t last_update,
                                   bool is_english);
// Whether an element of the world has that digest, whatever its type and user.
Result<bool> element_name_exists(db::Connection& c, const std::string& world_id,
                                 const std::string& original_name, bool is_english);
// Rewrites the elements in order; stops with false at the first that changes no row (those
// before it stay rewritten). Digest and world are never changed.
Result<bool> update_elements(db::Connection& c, const std::string& user_id,
                             const std::vector<WorldElementUpdate>& elements, int64_t last_update,
                             bool is_english);
Result<bool> delete_element(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, bool is_english);

// ---- the book synchronisation ----
Result<bool> world_exists(db::Connection& c, const std::string& user_id, const std::string& book_id,
                          const std::string& world_id, bool is_english);
Result<bool> element_exists(db::Connection& c, const std::string& user_id,
                            const std::string& world_id, const std::string& element_id,
                            bool is_english);
Result<std::vector<WorldSyncSummaryRow>> get_synced_worlds(db::Connection& c,
                                                           const std::string& user_id,
                                                           bool is_english);
Result<std::vector<WorldSyncSummaryRow>> get_synced_elements(db::Connection& c,
                                                             const std::string& user_id,
                                                             bool is_english);
Result<std::vector<exchange::BookWorldTable>> get_worlds_by_book(db::Connection& c,
                                                             const std::string& user_id,
                                                             const std::string& book_id,
                                                             bool is_english);
// Elements whose user differs from their world's author are left out.
Result<std::vector<exchange::BookWorldElementsTable>> get_elements_by_book(db::Connection& c,
                                                                       const std::string& user_id,
                                                                       const std::string& book_id,
                                                                       bool is_english);
// One row by id, whatever its owner: an empty list when no row has the id.
Result<std::vector<exchange::BookWorldTable>> get_world_by_id(db::Connection& c,
                                                          const std::string& world_id,
                                                          bool is_english);
Result<std::vector<exchange::BookWorldElementsTable>> get_element_by_id(db::Connection& c,
                                                                    const std::string& element_id,
                                                                    bool is_english);
// Received rows, stored as they come (last_update unchanged); the series link stays NULL.
Result<bool> insert_world_for_sync(db::Connection& c, const std::string& world_id,
                                   const std::string& name, const std::string& hashed_name,
                                   const std::string& author_id, const std::string& book_id,
                                   const Opt& history, const Opt& politics, const Opt& economy,
                                   const Opt& religion, const Opt& languages, int64_t last_update,
                                   bool is_english);
Result<bool> insert_element_for_sync(db::Connection& c, const std::string& element_id,
                                     const std::string& world_id, const std::string& user_id,
                                     int64_t element_type, const std::string& name,
                                     const std::string& original_name, const Opt& description,
                                     int64_t last_update, bool is_english);
// Type, digest and world keep their stored values.
Result<bool> update_element_for_sync(db::Connection& c, const std::string& user_id,
                                     const std::string& element_id, const std::string& name,
                                     const std::string& description, int64_t last_update,
                                     bool is_english);


// ---- which book owns an id (the service's deletes that name no book) ----
// The book of the user's world element, or nullopt when the user has none of that id.
Result<std::optional<std::string>> book_of_element(db::Connection& c, const std::string& user_id,
    const std::string& id);

}  // namespace WorldRepository
}  // namespace pennox::domains::world
