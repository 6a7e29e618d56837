// Exchange records of a book's chapters: the chapter, its stored text versions and its links to
// acts, incidents and plot points. Keys are the snake_case column names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helpers/record.h"

namespace pennox::exchange {

// A row of book_chapters.
struct BookChaptersTable {
  std::string chapter_id;
  std::string book_id;
  std::string author_id;
  std::string title;
  std::string hashed_title;
  std::optional<int64_t> words_count;
  int64_t chapter_order = 0;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookChaptersTable";
  static constexpr auto fields() {
    using T = BookChaptersTable;
    return std::tuple{rec::field("chapter_id", &T::chapter_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("author_id", &T::author_id),
                      rec::field("title", &T::title),
                      rec::field("hashed_title", &T::hashed_title),
                      rec::field("words_count", &T::words_count),
                      rec::field("chapter_order", &T::chapter_order),
                      rec::field("last_update", &T::last_update)};
  }
};

// A row of book_chapter_content. content is the editor's document, held whole and written as
// JSON (never as a quoted text). A machine's row sent to the service may carry the digests of the
// texts that version held there before (exchange/text_bases.h; each list left out when empty).
struct BookChapterContentTable {
  std::string content_id;
  std::string chapter_id;
  std::string author_id;
  int64_t version = 0;
  std::optional<rec::JsonText> content;
  std::optional<int64_t> words_count;
  std::optional<int64_t> time_on_it;
  int64_t last_update = 0;
  std::optional<std::vector<std::string>> earlier_bases;
  std::optional<std::vector<std::string>> typed_over;

  static constexpr std::string_view kRecordName = "BookChapterContentTable";
  static constexpr auto fields() {
    using T = BookChapterContentTable;
    return std::tuple{rec::field("content_id", &T::content_id),
                      rec::field("chapter_id", &T::chapter_id),
                      rec::field("author_id", &T::author_id),
                      rec::field("version", &T::version),
                      rec::field("content", &T::content),
                      rec::field("words_count", &T::words_count),
                      rec::field("time_on_it", &T::time_on_it),
                      rec::field("last_update", &T::last_update),
                      rec::field_default("earlier_bases", &T::earlier_bases),
                      rec::field_default("typed_over", &T::typed_over)};
  }
};

// A row of book_chapter_infos: a chapter linked to an act, maybe through an incident or a plot
// point, with its summary and goal for that link.
struct BookChapterInfosTable {
  std::string chapter_info_id;
  std::string chapter_id;
  std::optional<int64_t> act_id;
  std::optional<std::string> incident_id;
  std::optional<std::string> plot_point_id;
  std::string book_id;
  std::string author_id;
  std::optional<std::string> summary;
  std::optional<std::string> goal;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookChapterInfosTable";
  static constexpr auto fields() {
    using T = BookChapterInfosTable;
    return std::tuple{rec::field("chapter_info_id", &T::chapter_info_id),
                      rec::field("chapter_id", &T::chapter_id),
                      rec::field("act_id", &T::act_id),
                      rec::field("incident_id", &T::incident_id),
                      rec::field("plot_point_id", &T::plot_point_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("author_id", &T::author_id),
                      rec::field("summary", &T::summary),
                      rec::field("goal", &T::goal),
                      rec::field("last_update", &T::last_update)};
  }
};

}  // namespace pennox::exchange
