/*
 * Reading joins the stored rows, the user's cipher and the links given by the caller, which are
 * indexed once so that each row finds its own by id. Adding goes the other way: the clear name
 * becomes a ciphertext to store and a digest to compare, and the insert runs after the repository
 * has said the digest is free. Both functions build the cipher per call, and TRY ends them at the
 * first failing step.
 */
#include "domains/plotpoint/service.h"

#include <string_view>
#include <unordered_map>

#include "domains/plotpoint/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::domains::plotpoint::PlotPointService {

namespace {
constexpr Msg kDuplicate{"Ce point de l'intrigue existe déjà.", "This plot point already exists."};
}

Result<std::vector<PlotPointProps>> get_plot_points(db::Connection& c, const std::string& user_id,
                                                    const std::string& book_id,
                                                    const std::vector<ActChapter>& links, bool en) {
  auto rows = TRY(PlotPointRepository::get_plot_points(c, user_id, book_id, en));
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  std::vector<PlotPointProps> out;
  out.reserve(rows.size());
  // The links of each plot point, in the links' order.
  std::unordered_map<std::string_view, std::vector<const ActChapter*>> by_plot_point;
  // The keys are views into the links' strings and the values point at the links, so `links` must
  // stay unchanged while the map is used. With A and C naming p1 and B naming none, the map holds
  // p1: [A, C].
  for (const auto& link : links)
    if (link.plot_point_id) by_plot_point[*link.plot_point_id].push_back(&link);
  for (auto& row : rows) {
    std::vector<ActChapter> chapters;
    // The lookup needs row.plot_point_id, so it comes before the move below. Without links the
    // list stays empty.
    if (auto found = by_plot_point.find(row.plot_point_id); found != by_plot_point.end()) {
      chapters.reserve(found->second.size());
      for (const ActChapter* link : found->second) chapters.push_back(*link);
    }
    // A failure in either field ends the whole call, so a partial list is never returned.
    std::string title = TRY(cipher.decrypt_or_empty(row.title));
    std::string summary = TRY(cipher.decrypt_or_empty(row.summary));
    out.push_back({std::move(row.plot_point_id), std::move(title), std::move(summary),
                   std::move(row.linked_incident_id), std::move(chapters)});
  }
  return out;
}

Result<std::string> add_plot_point(db::Connection& c, const std::string& user_id,
                                   const std::string& book_id, const std::string& incident_id,
                                   const std::string& name, bool en,
                                   const std::optional<std::string>& plot_point_id) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  std::string encrypted = TRY(cipher.encrypt(name));
  // Taken from the clear name, not the ciphertext.
  std::string digest = helpers::hash_name(name);
  std::string id = TRY(helpers::id_or_new_uuid(plot_point_id, en));
  int64_t now = helpers::now_unix();
  // Checked before the insert, so a duplicate gets its own validation error.
  if (TRY(PlotPointRepository::title_taken(c, user_id, book_id, digest, en)))
    return fail(AppError::validation(kDuplicate.str(en)));
  return PlotPointRepository::insert_plot_point(c, id, encrypted, digest, user_id, book_id,
                                                incident_id, now, en);
}

}  // namespace pennox::domains::plotpoint::PlotPointService
