/*
 * Saves a chapter version or a note typed in a window, and reports which texts a window has read
 * and which are held here. A save takes the digest of the new text, then, in one savepoint, lets
 * the apply functions meet it with the stored text using the digests it was typed on and over, and
 * only then writes it. Any copies made on the way are collected in a MadeCopies and returned with
 * the answer. The report uses the same digest functions, so its values can be compared with those
 * of the saves.
 */
#include "sync/book_sync/online_writes.h"

#include "deletions/seen_texts.h"
#include "domains/book/service.h"
#include "domains/chapter_content/commands.h"
#include "domains/note/commands.h"
#include "exchange/text_digest.h"
#include "exchange/text_repo.h"
#include <fmt/format.h>
#include "frame/user_db.h"
#include "helpers/json_writer.h"
#include "helpers/record_ids.h"
#include "sync/apply/received_texts.h"

namespace pennox::sync::book_sync {

namespace {

// Builds the reply of both saves. A save that stored nothing answers a bare false, without
// mentioning copies; otherwise the reply is an object.
nlohmann::json answer(bool stored, const apply::MadeCopies& made) {
  if (!stored) return nlohmann::json(false);
  nlohmann::json j = apply::made_copies_json(made);
  return {{"stored", true}, {"textConflicts", std::move(j["told"])}, {"sendBack", std::move(j["copies"])}};
}

}  // namespace

Result<nlohmann::json> save_chapter_content_seen(OnlineContentSave data, frame::DbState& db,
                                                 frame::SessionState& session) {
  domains::chapter_content::SaveChapterContentData save{data.chapter_id, data.version,
                                                        std::move(data.content),
                                                        data.total_word_count, std::nullopt};
  // The content was moved into save just above, so the digest is taken from there and not from
  // data.
  const std::string received = exchange::document_digest(save.content);
  return with_user_db(session, db, [&](UserDb& u) -> Result<nlohmann::json> {
    // What it was typed on goes into the text's history: only digests, and only so many.
    TRY(helpers::check_received_ids(data, u.is_english));
    return db::in_savepoint(u.conn, [&]() -> Result<nlohmann::json> {
      apply::MadeCopies made;
      // Runs before save_version, while the store still holds the text from before this save. A
      // false here ends the call without saving.
      if (!TRY(apply::meet_online_version(u.conn, u.user_id, data.chapter_id, data.version,
                                          received, {data.typed_on, data.typed_over}, made,
                                          u.is_english)))
        return nlohmann::json(false);
      return answer(TRY(domains::chapter_content::save_version(u.conn, u.user_id, save,
                                                               u.is_english)),
                    made);
    });
  });
}

Result<nlohmann::json> update_note_seen(OnlineNoteSave data, frame::DbState& db,
                                        frame::SessionState& session) {
  domains::note::UpdateNoteData update{data.note_id, data.title, data.content, data.tags,
                                       std::nullopt};
  // The title and content were copied into update, not moved, so data still holds them for this
  // digest.
  const std::string received = exchange::note_digest(data.title, data.content);
  return with_user_db(session, db, [&](UserDb& u) -> Result<nlohmann::json> {
    TRY(helpers::check_received_ids(data, u.is_english));
    return db::in_savepoint(u.conn, [&]() -> Result<nlohmann::json> {
      apply::MadeCopies made;
      if (!TRY(apply::meet_online_note(u.conn, u.user_id, data.note_id, received,
                                       {data.typed_on, data.typed_over}, made, u.is_english)))
        return nlohmann::json(false);
      return answer(TRY(domains::note::update_note_on(u.conn, u.user_id, update, u.is_english)),
                    made);
    });
  });
}

Result<TextsSeen> texts_seen(TextsSeenData data, frame::DbState& db, frame::SessionState& session) {
  TextsSeen out;
  for (const auto& r : data.read) {
    // Adds one digest per entry in the order received, so results can be matched by position. A
    // note's content that is not a JSON string counts as absent.
    if (data.note_id)
      out.read.push_back(exchange::note_digest(r.title.value_or(""),
                                               r.content && r.content->is_string()
                                                   ? std::optional<std::string>(r.content->get<std::string>())
                                                   : std::nullopt));
    else
      out.read.push_back(exchange::document_digest(r.content.value_or(nlohmann::json(""))));
  }
  // With no id to look up, the digests are returned without opening the user's database.
  if (!data.chapter_id && !data.note_id && !data.book_id) return out;
  auto held = with_user_db(session, db, [&](UserDb& u) -> Status {
    // The first id present decides: chapter, then note, then book. For a book only held is filled.
    if (data.chapter_id) {
      out.held = TRY(deletions::chapter_seen_texts(u.conn, u.user_id, *data.chapter_id, u.is_english));
      out.typed_over = TRY(deletions::chapter_typed_over(u.conn, u.user_id, *data.chapter_id, u.is_english));
      auto k = TRY(helpers::FieldCipher::for_user(u.user_id));
      // Each entry joins version and digest, so version 2 with digest abc gives "2:abc".
      for (const auto& v : TRY(exchange::TextRepository::chapter_contents(u.conn, u.user_id, *data.chapter_id, u.is_english)))
        out.stored.push_back(fmt::format("{}:{}", v.version, exchange::stored_content_digest(k, v.content)));
    } else if (data.note_id) {
      out.held = TRY(deletions::note_seen_texts(u.conn, u.user_id, *data.note_id, u.is_english));
      out.typed_over = TRY(deletions::note_typed_over(u.conn, u.user_id, *data.note_id, u.is_english));
    } else {
      out.held = TRY(domains::book::BookService::seen_texts_of_book(u.conn, u.user_id, *data.book_id,
                                                                    u.is_english));
    }
    return {};
  });
  // On an error the partly filled answer is dropped.
  if (!held) return std::unexpected(held.error());
  return out;
}

}  // namespace pennox::sync::book_sync
