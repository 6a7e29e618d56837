/*
 * Encrypts and hashes a new incident's title before the repository stores it, and on reading joins
 * the stored incidents with the chapter links the caller passes in. Reading fetches the rows,
 * groups the links by incident id, then decrypts row by row. TRY hands a failed step's error to
 * the caller, so a partial list is never returned.
 */
#include "domains/incident/service.h"

#include <string_view>
#include <unordered_map>

#include "domains/incident/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/time_util.h"

namespace pennox::domains::incident::IncidentService {

Result<std::string> add_incident(db::Connection& c, const std::string& user_id,
                                 const std::string& book_id, const std::string& name, bool en,
                                 const std::optional<std::string>& incident_id) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  std::string encrypted = TRY(cipher.encrypt(name));
  // Taken from the clear title, not from the ciphertext.
  std::string digest = helpers::hash_name(name);
  std::string id = TRY(helpers::id_or_new_uuid(incident_id, en));
  int64_t now = helpers::now_unix();
  return IncidentRepository::insert_incident(c, id, user_id, book_id, encrypted, digest, now, en);
}

Result<std::vector<IncidentProps>> get_incidents(db::Connection& c, const std::string& user_id,
                                                 const std::string& book_id,
                                                 const std::vector<ActChapter>& links, bool en) {
  auto rows = TRY(IncidentRepository::get_incidents(c, user_id, book_id, en));
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  std::vector<IncidentProps> out;
  out.reserve(rows.size());
  // The links of each incident, in the links' order.
  std::unordered_map<std::string_view, std::vector<const ActChapter*>> by_incident;
  // The keys view id strings inside links and the values point at its elements, so links must stay
  // unchanged while the map is in use. With links A to i1, B to none and C to i1, i1 gets A and C,
  // and B is left out.
  for (const auto& link : links)
    if (link.incident_id) by_incident[*link.incident_id].push_back(&link);
  for (auto& row : rows) {
    std::vector<ActChapter> chapters;
    if (auto found = by_incident.find(row.incident_id); found != by_incident.end()) {
      chapters.reserve(found->second.size());
      for (const ActChapter* link : found->second) chapters.push_back(*link);
    }
    std::string title = TRY(cipher.decrypt_or_empty(row.title));
    std::string summary = TRY(cipher.decrypt_or_empty(row.summary));
    // The id is moved out only here, after the lookup that needs it.
    out.push_back({std::move(row.incident_id), std::move(title), std::move(summary),
                   std::move(chapters)});
  }
  return out;
}

}  // namespace pennox::domains::incident::IncidentService
