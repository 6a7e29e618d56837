/*
 * Turns the chapter text and draft commands into service calls. The command functions run a lambda
 * through with_user_db, which supplies the connection, user id and language flag, and pass on the
 * service's result. Saving a version takes several steps, kept in save_version so that they can
 * also run on a connection already open. Drafts are written apart from the stored version, and a
 * save moves a remaining draft's reference to the text just stored.
 */
#include "domains/chapter_content/commands.h"

#include "exchange/text_bases.h"
#include "domains/chapter/service.h"
#include "domains/chapter_content/draft_service.h"
#include "helpers/json_writer.h"
#include "frame/user_db.h"

namespace pennox::domains::chapter_content {

namespace CS = chapter::ChapterService;
namespace DS = ChapterDraftService;

Result<std::string> get_chapter_content(GetChapterContentData data, frame::DbState& db,
                                        frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return CS::get_chapter_content(u.conn, u.user_id, data.chapter_id, data.version, u.is_english);
  });
}

// The steps depend on their order, and TRY returns the first failure, so nothing after it runs. A
// save that answers false skips both follow-up steps and is returned as false.
Result<bool> save_version(db::Connection& c, const std::string& user_id,
                          const SaveChapterContentData& data, bool en) {
  // The document is stored as its compact text, object members in byte order of their keys.
  std::string text = json::dump(data.content);
  // Runs before the save, so it works on the store as it stands without the new text.
  TRY(exchange::keep_typed_over_version(c, user_id, data.chapter_id, data.version, en));
  auto saved = TRY(CS::save_chapter_content(c, user_id, data.chapter_id, data.version, text,
                                            data.total_word_count, en));
  if (saved && data.synced.value_or(false))
    TRY(exchange::record_saved_version(c, user_id, data.chapter_id, data.version, en));
  // Must follow the save, since it takes the digest of the text now stored. With a draft typed on
  // digest A and a save storing digest B, leaving this out would make get_draft_standing, called
  // without a read text, compare B with A and report a change.
  if (saved) TRY(DS::stand_draft_on_stored(c, user_id, data.chapter_id, data.version, en));
  return saved;
}

Result<bool> save_chapter_content(SaveChapterContentData data, frame::DbState& db,
                                  frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return save_version(u.conn, u.user_id, data, u.is_english);
  });
}

Result<chapter::ChapterContent> get_companion_content(GetCompanionData data, frame::DbState& db,
                                                      frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return CS::get_companion_content(u.conn, u.user_id, data.chapter_id, data.version,
                                     u.is_english);
  });
}

Result<bool> save_chapter_draft(SaveChapterDraftData data, frame::DbState& db,
                                frame::SessionState& session) {
  std::string text = json::dump(data.content);
  return with_user_db(session, db, [&](UserDb& u) {
    return DS::save_draft(u.conn, u.user_id, data.chapter_id, data.version, text,
                          data.read_content, u.is_english);
  });
}

Result<std::optional<std::string>> get_chapter_draft(ChapterDraftData data, frame::DbState& db,
                                                     frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return DS::get_draft(u.conn, u.user_id, data.chapter_id, data.version, u.is_english);
  });
}

Result<DraftStanding> get_chapter_draft_standing(ChapterDraftData data, frame::DbState& db,
                                                 frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return DS::get_draft_standing(u.conn, u.user_id, data.chapter_id, data.version,
                                  data.read_content, u.is_english);
  });
}

// False means that there was no draft of that version to remove, which is not an error.
Result<bool> delete_chapter_draft(ChapterDraftData data, frame::DbState& db,
                                  frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return DS::delete_draft(u.conn, u.user_id, data.chapter_id, data.version, u.is_english);
  });
}

}  // namespace pennox::domains::chapter_content
