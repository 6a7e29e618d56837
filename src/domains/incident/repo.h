// SQL on book_incidents. Values are stored and returned as given: titles and summaries stay
// encrypted here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/plot_records.h"

namespace pennox::domains::incident {

// An incident's sync state: the title as stored (encrypted).
struct SyncedIncidentRow {
  std::string incident_id;
  std::string book_id;
  std::string title;
  int64_t last_update = 0;
};

// An incident as the story tree reads it: title and summary as stored, a NULL summary as "".
struct IncidentRow {
  std::string incident_id;
  std::string title;
  std::string summary;
};

}  // namespace pennox::domains::incident

namespace pennox::domains::incident::IncidentRepository {

Result<bool> incident_exists(db::Connection& c, const std::string& user_id,
                             const std::string& book_id, const std::string& incident_id,
                             bool is_english);
// Deletes only within the given book.
Result<bool> delete_incident(db::Connection& c, const std::string& user_id,
                             const std::string& book_id, const std::string& incident_id,
                             bool is_english);
// summary is stored unchanged: the encrypted summary, or "" for none.
Result<bool> update_incident(db::Connection& c, const std::string& user_id,
                             const std::string& book_id, const std::string& incident_id,
                             const std::string& title, const std::string& hashed_title,
                             const std::optional<std::string>& summary, int64_t last_update, bool is_english);
// A new incident without a summary; answers its id.
Result<std::string> insert_incident(db::Connection& c, const std::string& incident_id,
                                    const std::string& user_id, const std::string& book_id,
                                    const std::string& title, const std::string& hashed_title,
                                    int64_t last_update, bool is_english);
Result<std::vector<exchange::BookIncidentsTable>> get_book_incidents(db::Connection& c,
                                                                 const std::string& user_id,
                                                                 const std::string& book_id,
                                                                 bool is_english);
Result<bool> insert_synced_incident(db::Connection& c, const std::string& incident_id,
                                    const std::string& author_id, const std::string& book_id,
                                    const std::string& title, const std::string& hashed_title,
                                    const std::optional<std::string>& summary, int64_t last_update,
                                    bool is_english);
// Every incident of the user, of all books.
Result<std::vector<SyncedIncidentRow>> get_synced_incidents(db::Connection& c,
                                                            const std::string& user_id,
                                                            bool is_english);
Result<std::vector<IncidentRow>> get_incidents(db::Connection& c, const std::string& user_id,
                                               const std::string& book_id, bool is_english);
// The row with that id whatever its owner: an empty list or one row.
Result<std::vector<exchange::BookIncidentsTable>> get_complete_incident(db::Connection& c,
                                                                    const std::string& incident_id,
                                                                    bool is_english);

}  // namespace pennox::domains::incident::IncidentRepository
