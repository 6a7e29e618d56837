/*
 * Runs the guideline commands by opening the user's database from the session and passing the work
 * to GuidelineService. with_user_db supplies the connection, the user id and the language in one
 * UserDb, so the user is taken from the session and not from the payload. Results and errors of
 * the service are returned as they are.
 */
#include "domains/guideline/commands.h"

#include "domains/guideline/service.h"
#include "frame/user_db.h"

namespace pennox::domains::guideline {

Result<std::optional<GuidelineProps>> get_guideline(GetGuidelineData data, frame::DbState& db,
                                                    frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return GuidelineService::get_guideline(u.conn, u.user_id, data.id, u.is_english);
  });
}

Result<bool> update_guideline(UpdateGuidelineData data, frame::DbState& db,
                              frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The texts are matched to GuidelineTexts by position, so this order must follow its members;
    // all ten have the same type and a swap would compile. Moving is possible because data is the
    // command's own copy, and book_id is left in place for the call below.
    GuidelineTexts texts{std::move(data.tone),          std::move(data.atmosphere),
                         std::move(data.writing_style), std::move(data.themes),
                         std::move(data.symbolism),     std::move(data.motifs),
                         std::move(data.narrative_voice), std::move(data.pacing),
                         std::move(data.intended_audience), std::move(data.key_messages)};
    return GuidelineService::update_guideline(u.conn, u.user_id, data.book_id, texts,
                                              u.is_english);
  });
}

Result<AIGuidelineProps> get_ai_guideline(GetGuidelineData data, frame::DbState& db,
                                          frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return GuidelineService::get_ai_guideline(u.conn, u.user_id, data.id, u.is_english);
  });
}

Result<bool> update_ai_guideline(UpdateAIGuidelineData data, frame::DbState& db,
                                 frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // Unlike the writing guideline, the payload goes to the service whole, with its book id
    // inside.
    return GuidelineService::update_ai_guideline(u.conn, u.user_id, data, u.is_english);
  });
}

}  // namespace pennox::domains::guideline
