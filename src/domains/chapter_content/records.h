// The payloads of the chapter text and draft commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "helpers/record.h"

namespace pennox::domains::chapter_content {

struct GetChapterContentData {
  std::string chapter_id;
  int64_t version = 0;

  static constexpr std::string_view kRecordName = "GetChapterContentData";
  static constexpr auto fields() {
    using T = GetChapterContentData;
    return std::tuple{rec::field("chapterId", &T::chapter_id), rec::field("version", &T::version)};
  }
};

struct GetCompanionData {
  std::string chapter_id;
  int64_t version = 0;

  static constexpr std::string_view kRecordName = "GetCompanionData";
  static constexpr auto fields() {
    using T = GetCompanionData;
    return std::tuple{rec::field("chapterId", &T::chapter_id), rec::field("version", &T::version)};
  }
};

// content is the editor's document, any JSON value (null included); the key must be present.
struct SaveChapterContentData {
  std::string chapter_id;
  int64_t version = 0;
  rec::Json content;
  int64_t total_word_count = 0;
  // The save that the service already holds (an online save's mirror): the text is recorded as
  // exchanged.
  std::optional<bool> synced;

  static constexpr std::string_view kRecordName = "SaveChapterContentData";
  static constexpr auto fields() {
    using T = SaveChapterContentData;
    return std::tuple{rec::field("chapterId", &T::chapter_id), rec::field("version", &T::version),
                      rec::field("content", &T::content),
                      rec::field("totalWordCount", &T::total_word_count),
                      rec::field_default("synced", &T::synced)};
  }
};

// The unsaved document of one version, any JSON value; the key must be present.
struct SaveChapterDraftData {
  std::string chapter_id;
  int64_t version = 0;
  rec::Json content;
  // The text the draft is typed on, as the window read it (see ChapterDraftData); this store's
  // text of the version when not given.
  std::optional<rec::Json> read_content;

  static constexpr std::string_view kRecordName = "SaveChapterDraftData";
  static constexpr auto fields() {
    using T = SaveChapterDraftData;
    return std::tuple{rec::field("chapterId", &T::chapter_id), rec::field("version", &T::version),
                      rec::field("content", &T::content),
                      rec::field_default("readContent", &T::read_content)};
  }
};

// One chapter version, for reading or dropping its draft.
struct ChapterDraftData {
  std::string chapter_id;
  int64_t version = 0;
  // The version's text as the window read it (a document, or its JSON text), from whichever store
  // it came: a draft is measured against it rather than against this store's text, which a
  // refresh may not have brought up to date yet.
  std::optional<rec::Json> read_content;

  static constexpr std::string_view kRecordName = "ChapterDraftData";
  static constexpr auto fields() {
    using T = ChapterDraftData;
    return std::tuple{rec::field("chapterId", &T::chapter_id), rec::field("version", &T::version),
                      rec::field_default("readContent", &T::read_content)};
  }
};

// A draft as the editor opens it: its document text (null without one), and whether the stored
// text is no longer the one it was typed on.
struct DraftStanding {
  std::optional<std::string> draft;
  bool stored_changed = false;

  static constexpr std::string_view kRecordName = "DraftStanding";
  static constexpr auto fields() {
    using T = DraftStanding;
    return std::tuple{rec::field("draft", &T::draft), rec::field("storedChanged", &T::stored_changed)};
  }
};

}  // namespace pennox::domains::chapter_content
