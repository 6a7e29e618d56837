/*
 * Builds the five acts for reading and writes an edited plan back. Reading loads the chapter links
 * once, decrypts them, hands them to the incident and plot point services, then spreads the
 * results over a fixed array of acts. Writing goes the other way: each act is routed by its number
 * to the summary, incident or plot point store, texts are encrypted before they are stored, and
 * chapter titles and order follow last. Both directions need the user's cipher first, and a failed
 * step ends the call.
 */
#include "domains/act/service.h"

#include <unordered_map>

#include "domains/act/repo.h"
#include "domains/chapter/repo.h"
#include "domains/chapter/service.h"
#include "domains/incident/repo.h"
#include "domains/incident/service.h"
#include "domains/plotpoint/repo.h"
#include "domains/plotpoint/service.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/time_util.h"

namespace pennox::domains::act::ActService {

namespace {

// Act ids run from 1 to 5 and sit at index id - 1, so act 5 is acts[4].
constexpr int64_t kActCount = 5;
constexpr int64_t kIncidentAct = 2;
constexpr int64_t kPlotPointAct = 3;

// Acts whose summary and direct chapter links the author edits.
bool has_own_links(int64_t act_id) {
  return act_id == 1 || act_id == 4 || act_id == 5;
}

// The book's chapter links in clear text, in the store's order; a chapter's title is decrypted
// once however many links it has.
Result<std::vector<ActChapter>> clear_links(db::Connection& c, const helpers::FieldCipher& cipher,
                                            const std::string& user_id, const std::string& book_id,
                                            bool en) {
  // The book id goes before the user id in this call, unlike in most calls of this file.
  auto links = TRY(chapter::ChapterRepository::get_chapters_for_acts(c, book_id, user_id, en));
  // Clear titles by chapter id. A chapter linked to acts 1, 2 and 4 gives three links but one
  // decryption; the title found on its first link is used for all three.
  std::unordered_map<std::string, std::string> titles;
  for (auto& l : links) {
    auto it = titles.find(l.chapter_id);
    if (it == titles.end()) it = titles.emplace(l.chapter_id, TRY(cipher.decrypt(l.title))).first;
    l.title = it->second;
    // An empty summary or goal stays as it is and is not handed to the cipher.
    if (!l.summary.empty()) l.summary = TRY(cipher.decrypt(l.summary));
    if (!l.goal.empty()) l.goal = TRY(cipher.decrypt(l.goal));
  }
  return links;
}

}  // namespace

Result<std::vector<ActProps>> get_acts(db::Connection& c, const std::string& user_id,
                                       const std::string& book_id, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  // Must come before the incidents and plot points, which both receive these links already in
  // clear text.
  auto links = TRY(clear_links(c, cipher, user_id, book_id, en));
  auto summaries = TRY(ActRepository::get_act_summaries(c, user_id, book_id, en));
  auto incidents =
      TRY(incident::IncidentService::get_incidents(c, user_id, book_id, links, en));
  auto plot_points =
      TRY(plotpoint::PlotPointService::get_plot_points(c, user_id, book_id, links, en));

  std::vector<ActProps> acts(kActCount);
  for (int64_t i = 0; i < kActCount; ++i) {
    ActProps& act = acts[i];
    act.id = i + 1;
    // Acts 2 and 3 start with an empty text as well, so no act leaves here without a summary.
    act.summary = "";
    if (has_own_links(act.id)) {
      // Creates the list even when no link matches: acts 1, 4 and 5 then carry an empty list,
      // while acts 2 and 3 have none at all.
      act.chapters.emplace();
      for (const auto& l : links)
        if (l.act_id == act.id) act.chapters->push_back(l);
    }
  }
  acts[kIncidentAct - 1].incidents = std::move(incidents);
  acts[kPlotPointAct - 1].plot_points = std::move(plot_points);

  // A later row for the same act wins; rows outside 1 to 5 are never decrypted.
  for (const auto& s : summaries) {
    // Also guards the index below: an act_index of 0 would reach acts[-1].
    if (s.act_index < 1 || s.act_index > kActCount) continue;
    acts[s.act_index - 1].summary = TRY(cipher.decrypt_or_empty(s.summary));
  }
  return acts;
}

Result<bool> update_story(db::Connection& c, const std::string& user_id, const std::string& book_id,
                          const std::vector<ActProps>& acts,
                          const std::vector<ChapterPropsInput>& main_chapters, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));

  // Acts are handled in the order sent, and an act missing from the list is left untouched.
  for (const auto& act : acts) {
    if (has_own_links(act.id)) {
      // An absent summary counts as the empty text and replaces the stored one, whereas an absent
      // chapter list further down leaves the links alone.
      std::string summary = TRY(cipher.encrypt_non_empty(act.summary.value_or("")));
      // Update first, insert only if no row was changed: the first save of act 4 gets false here
      // and creates the row under a new id, later saves rewrite it.
      auto updated = ActRepository::update_act_summary(c, user_id, book_id, act.id, summary,
                                                       helpers::now_unix(), en);
      // A failed update is not reported: the insert that replaces it reports its own failure.
      if (!updated || !*updated)
        TRY(ActRepository::insert_act_summary(c, helpers::new_uuid(), user_id, book_id, act.id,
                                              summary, helpers::now_unix(), en));
      if (act.chapters)
        TRY(chapter::ChapterService::update_chapter_info(c, *act.chapters, user_id, act.id, book_id,
                                                         std::nullopt, std::nullopt, en));
    } else if (act.id == kIncidentAct) {
      // For act 2 only the incidents are written; a summary sent with it is not used.
      if (!act.incidents) continue;
      for (const auto& inc : *act.incidents) {
        std::string summary = TRY(cipher.encrypt_non_empty(inc.summary));
        // The digest is taken from the clear title, before encryption, and both are stored in the
        // same update so that they keep describing the same title.
        std::string digest = helpers::hash_name(inc.title);
        std::string title = TRY(cipher.encrypt(inc.title));
        TRY(incident::IncidentRepository::update_incident(
            c, user_id, book_id, inc.incident_id, title, digest, summary, helpers::now_unix(), en));
        // The links are tied to the incident by its id; the last optional argument, used for plot
        // points below, stays empty.
        if (inc.chapters)
          TRY(chapter::ChapterService::update_chapter_info(c, *inc.chapters,
                                                           user_id, kIncidentAct, book_id,
                                                           inc.incident_id, std::nullopt, en));
      }
    } else {
      if (!act.plot_points) continue;
      for (const auto& pp : *act.plot_points) {
        std::string summary = TRY(cipher.encrypt_non_empty(pp.summary));
        std::string digest = helpers::hash_name(pp.title);
        std::string title = TRY(cipher.encrypt(pp.title));
        TRY(plotpoint::PlotPointRepository::update_plot_point(c, user_id, book_id, pp.plot_point_id,
                                                              title, digest, summary,
                                                              helpers::now_unix(), en));
        if (pp.chapters)
          TRY(chapter::ChapterService::update_chapter_info(c, *pp.chapters,
                                                           user_id, act.id, book_id, std::nullopt,
                                                           pp.plot_point_id, en));
      }
    }
  }

  // The update is keyed by user and chapter id; the book id is not passed on.
  for (const auto& ch : main_chapters) {
    std::string digest = helpers::hash_name(ch.title);
    std::string title = TRY(cipher.encrypt(ch.title));
    TRY(chapter::ChapterRepository::update_chapter(c, user_id, ch.chapter_id, title, digest,
                                                   ch.chapter_order, helpers::now_unix(), en));
  }
  return true;
}

}  // namespace pennox::domains::act::ActService
