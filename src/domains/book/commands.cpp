/*
 * Joins the front end's payloads to the services. Each command runs its body inside with_user_db,
 * which hands it the connection, the user id and the language, so the user comes from the session
 * side and not from the payload. Most bodies make a single service call and return its result
 * unchanged; the story read gathers three results into one record.
 */
#include "domains/book/commands.h"

#include "domains/act/service.h"
#include "domains/book/service.h"
#include "domains/chapter/service.h"
#include "domains/issue/service.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::book {

Result<std::string> create_book(CreateBookData data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // Absent optional fields get a plain value here: no subtitle or summary becomes an empty text,
    // no series or word count becomes 0. The release date is passed on still optional, so a
    // missing date stays distinct from an empty one.
    return BookService::create_book(u.conn, u.user_id, data.title, data.sub_title.value_or(""),
                                    data.summary.value_or(""), data.serie_id.value_or(0),
                                    data.desired_release_date, data.desired_word_count.value_or(0),
                                    u.is_english);
  });
}

Result<std::vector<BookProps>> get_books(frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::get_books(u.conn, u.user_id, u.is_english);
  });
}

Result<BookProps> get_book(std::string book_id, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::get_book(u.conn, u.user_id, book_id, u.is_english);
  });
}

Result<bool> update_book_basic_info(UpdateBookBasicInfoData data, frame::DbState& db,
                                    frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::update_book_basic_info(u.conn, u.user_id, data.title, data.sub_title,
                                               data.summary, data.publication_date, data.word_count,
                                               data.book_id, u.is_english);
  });
}

Result<bool> update_book_tool_setting(UpdateBookToolData data, frame::DbState& db,
                                      frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::update_book_tool_setting(u.conn, u.user_id, data.book_id, data.tool_name,
                                                 data.enabled, u.is_english);
  });
}

Result<bool> delete_book(DeleteBookData data, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The time sent by the front end goes through ordered_time before the service sees it.
    return BookService::delete_book(u.conn, u.user_id, data.id, helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

Result<rec::Sorted<act::BookStory>> get_book_story(act::GetStoryData data, frame::DbState& db,
                                                   frame::SessionState& session) {
  // The return type is spelled out because the body returns in two ways, an early failure from TRY
  // and the finished record, from which no single type could be deduced.
  return with_user_db(session, db, [&](UserDb& u) -> Result<rec::Sorted<act::BookStory>> {
    act::BookStory story;
    // The three reads run one after the other, and the first failure is returned in place of the
    // story, so a half-filled plan is never answered.
    story.acts = TRY(act::ActService::get_acts(u.conn, u.user_id, data.book_id, u.is_english));
    story.issues =
        TRY(issue::IssueService::get_issues(u.conn, u.user_id, data.book_id, u.is_english));
    story.main_chapter =
        TRY(chapter::ChapterService::get_chapters(u.conn, u.user_id, data.book_id, u.is_english));
    // The wrapper selects the sorted-key form of the answer; the story is moved into it since it
    // is not used again.
    return rec::Sorted<act::BookStory>{std::move(story)};
  });
}

Result<bool> update_book_story(act::UpdateStoryData data, frame::DbState& db,
                               frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return act::ActService::update_story(u.conn, u.user_id, data.book_id, data.acts,
                                         data.main_chapters, u.is_english);
  });
}

}  // namespace pennox::domains::book
