// Exchange records of notes and note tags. The stored owner (type and id) travels as two optional
// ids: book_id for a book's, series_id for a series'. Keys are the snake_case column names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helpers/record.h"

namespace pennox::exchange {

// A row of notes. tags is the stored JSON text of the tag-id list, carried as one text.
struct NoteTable {
  std::string note_id;
  std::optional<std::string> book_id;
  std::optional<std::string> series_id;
  std::string user_id;
  std::string title;
  std::string title_hash;
  std::optional<std::string> content;
  std::optional<std::string> tags;
  int64_t last_update = 0;
  // As a chapter version's row (chapter_records.h).
  std::optional<std::vector<std::string>> earlier_bases;
  std::optional<std::vector<std::string>> typed_over;

  static constexpr std::string_view kRecordName = "NoteTable";
  static constexpr auto fields() {
    using T = NoteTable;
    return std::tuple{rec::field("note_id", &T::note_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("series_id", &T::series_id),
                      rec::field("user_id", &T::user_id),
                      rec::field("title", &T::title),
                      rec::field("title_hash", &T::title_hash),
                      rec::field("content", &T::content),
                      rec::field("tags", &T::tags),
                      rec::field("last_update", &T::last_update),
                      rec::field_default("earlier_bases", &T::earlier_bases),
                      rec::field_default("typed_over", &T::typed_over)};
  }
};

// A row of note_tags.
struct NoteTagTable {
  std::string tag_id;
  std::optional<std::string> book_id;
  std::optional<std::string> series_id;
  std::string user_id;
  std::string name;
  std::string name_hash;
  std::optional<std::string> color;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "NoteTagTable";
  static constexpr auto fields() {
    using T = NoteTagTable;
    return std::tuple{rec::field("tag_id", &T::tag_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("series_id", &T::series_id),
                      rec::field("user_id", &T::user_id),
                      rec::field("name", &T::name),
                      rec::field("name_hash", &T::name_hash),
                      rec::field("color", &T::color),
                      rec::field("last_update", &T::last_update)};
  }
};

}  // namespace pennox::exchange
