// Incidents around their repository: the title encrypted and digested on the way in; for the story
// tree, titles and summaries decrypted and each incident given the chapter links that name it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "domains/incident/records.h"

namespace pennox::domains::incident::IncidentService {

// Adds an incident titled `name` under the given id (or a new UUID) and answers that id. Titles
// may repeat within a book.
Result<std::string> add_incident(db::Connection& c, const std::string& user_id,
                                 const std::string& book_id, const std::string& name,
                                 bool is_english, const std::optional<std::string>& incident_id);

// The book's incidents in the store's order, each with copies of the links whose incidentId is
// its id, in the links' order.
Result<std::vector<IncidentProps>> get_incidents(db::Connection& c, const std::string& user_id,
                                                 const std::string& book_id,
                                                 const std::vector<ActChapter>& links,
                                                 bool is_english);

}  // namespace pennox::domains::incident::IncidentService
