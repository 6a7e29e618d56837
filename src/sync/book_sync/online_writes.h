// The writes a window makes straight to the service (its online path), each carrying what its
// writer had seen: a chapter version's or a note's text the digest of the text it was typed on;
// and, for the window, what this store has seen of a text, so that it can say so.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "domains/chapter_content/records.h"
#include "domains/note/records.h"
#include "frame/app_state.h"
#include "helpers/record.h"

namespace pennox::sync::book_sync {

// An online save of a chapter version: the editor's save, with the digest of the text the editor
// read (`typedOn`) and the texts its machine held of the version before (`typedOver`).
struct OnlineContentSave {
  std::string chapter_id;
  int64_t version = 0;
  rec::Json content;
  int64_t total_word_count = 0;
  std::string typed_on;
  std::optional<std::vector<std::string>> typed_over;

  static constexpr std::string_view kRecordName = "OnlineContentSave";
  static constexpr auto fields() {
    using T = OnlineContentSave;
    return std::tuple{rec::field("chapterId", &T::chapter_id), rec::field("version", &T::version),
                      rec::field("content", &T::content),
                      rec::field("totalWordCount", &T::total_word_count),
                      rec::field("typedOn", &T::typed_on),
                      rec::field_default("typedOver", &T::typed_over)};
  }
};

struct OnlineNoteSave {
  std::string note_id;
  std::string title;
  std::string content;
  std::vector<std::string> tags;
  std::string typed_on;
  std::optional<std::vector<std::string>> typed_over;

  static constexpr std::string_view kRecordName = "OnlineNoteSave";
  static constexpr auto fields() {
    using T = OnlineNoteSave;
    return std::tuple{rec::field("noteId", &T::note_id), rec::field("title", &T::title),
                      rec::field("content", &T::content), rec::field("tags", &T::tags),
                      rec::field("typedOn", &T::typed_on),
                      rec::field_default("typedOver", &T::typed_over)};
  }
};

// The service's side of those saves. A stored text its writer never saw is kept as a conflict
// copy and the text saved takes its place; answers false when nothing was stored, else
// {stored: true, textConflicts: [{kind, name}], sendBack: {chapters, chapterContents, notes}}
// (the copies, for the window to take back at once, as a refresh's answer names them).
Result<nlohmann::json> save_chapter_content_seen(OnlineContentSave data, frame::DbState& db,
                                                 frame::SessionState& session);
Result<nlohmann::json> update_note_seen(OnlineNoteSave data, frame::DbState& db,
                                        frame::SessionState& session);

// A text as the window read it: a chapter version's document (or its JSON text), or a note's
// title and text.
struct ReadText {
  std::optional<int64_t> version;
  std::optional<rec::Json> content;
  std::optional<std::string> title;

  static constexpr std::string_view kRecordName = "ReadText";
  static constexpr auto fields() {
    using T = ReadText;
    return std::tuple{rec::field_default("version", &T::version),
                      rec::field_default("content", &T::content),
                      rec::field_default("title", &T::title)};
  }
};
// A chapter's, a note's or a book's texts as this store holds them, and as the window read them.
struct TextsSeenData {
  std::optional<std::string> chapter_id, note_id, book_id;
  std::vector<ReadText> read;

  static constexpr std::string_view kRecordName = "TextsSeenData";
  static constexpr auto fields() {
    using T = TextsSeenData;
    return std::tuple{rec::field_default("chapterId", &T::chapter_id),
                      rec::field_default("noteId", &T::note_id),
                      rec::field_default("bookId", &T::book_id), rec::field("read", &T::read)};
  }
};
struct TextsSeen {
  // What this store held of the row, in a deletion record's form (empty when it holds no such row).
  std::vector<std::string> held;
  // The digest of each text read, in order.
  std::vector<std::string> read;
  // Of `held`, what a write of a chapter or a note may name as typed over besides the texts the
  // window read and saved: a text received here and not changed since is unseen until a screen
  // shows it (deletions/seen_texts.h).
  std::vector<std::string> typed_over;
  // A chapter's stored texts, "{version}:{digest}": what the local copy of an online save would
  // replace.
  std::vector<std::string> stored;

  static constexpr std::string_view kRecordName = "TextsSeen";
  static constexpr auto fields() {
    return std::tuple{rec::field("held", &TextsSeen::held), rec::field("read", &TextsSeen::read),
                      rec::field("typedOver", &TextsSeen::typed_over),
                      rec::field("stored", &TextsSeen::stored)};
  }
};
Result<TextsSeen> texts_seen(TextsSeenData data, frame::DbState& db, frame::SessionState& session);

}  // namespace pennox::sync::book_sync
