/*
 * Runs each chapter command by handing the payload and the database state to with_user_db, which
 * calls the lambda with the user's connection, id and language. The lambda unpacks the payload
 * into ChapterService arguments and its Result goes back unchanged; only add_chapter_information
 * goes straight to ChapterRepository. The lambdas capture by reference, so they must run before
 * the command returns, while its by-value payload is still alive.
 */
#include "domains/chapter/commands.h"

#include "domains/chapter/repo.h"
#include "domains/chapter/service.h"
#include "helpers/ids.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::chapter {

Result<std::vector<ChapterProps>> get_chapters(std::string book_id, DbState& db,
                                               SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return ChapterService::get_chapters(u.conn, u.user_id, book_id, u.is_english);
  });
}

Result<std::string> add_chapter(AddChapterData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The optional chapter_id is passed on as it came, empty or not; no id is made at this level.
    return ChapterService::add_chapter(u.conn, u.user_id, data.book_id, data.title, 0,
                                       data.chapter_order, u.is_english, data.chapter_id);
  });
}

Result<bool> update_chapter(UpdateChapterData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return ChapterService::update_chapter(u.conn, u.user_id, data.chapter_id, data.title,
                                          data.chapter_order, u.is_english);
  });
}

Result<bool> remove_chapter(RemoveChapterData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The payload's deleted_at goes through helpers::ordered_time first, so the service never sees
    // the raw number. remove_chapter_information does the same.
    return ChapterService::delete_chapter(u.conn, u.user_id, data.book_id, data.chapter_id,
                                          helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

Result<ChapterProps> get_whole_chapter(GetWholeChapterData data, DbState& db,
                                       SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return ChapterService::get_whole_chapter(u.conn, u.user_id, data.id, data.version, data.book_id,
                                             u.is_english);
  });
}

Result<std::optional<ChapterProps>> get_last_chapter(std::string book_id, DbState& db,
                                                     SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return ChapterService::get_last_chapter(u.conn, u.user_id, book_id, u.is_english);
  });
}

Result<std::vector<ChapterStoryProps>> get_chapter_story(std::string chapter_id, DbState& db,
                                                         SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return ChapterService::get_chapter_story(u.conn, u.user_id, chapter_id, u.is_english);
  });
}

Result<std::string> add_chapter_information(AddChapterInfoData data, DbState& db,
                                            SessionState& session) {
  // The return type is spelled out because TRY can leave the lambda early with an error, which
  // type deduction could not match with the string result.
  return with_user_db(session, db, [&](UserDb& u) -> Result<std::string> {
    // The id is settled before the repository is called, so a failure here leaves no link behind.
    std::string id = TRY(helpers::id_or_new_uuid(data.chapter_info_id, u.is_english));
    // plot_id goes before incident_id. Both are optional strings, so swapping them would still
    // compile and store the link under the wrong columns.
    return ChapterRepository::link_chapter(u.conn, id, u.user_id, data.chapter_id, data.act_id,
                                           data.book_id, data.plot_id, data.incident_id,
                                           u.is_english);
  });
}

Result<bool> remove_chapter_information(RemoveChapterInfoData data, DbState& db,
                                        SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return ChapterService::delete_chapter_info(u.conn, u.user_id, data.book_id,
                                               data.chapter_info_id, helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

}  // namespace pennox::domains::chapter
