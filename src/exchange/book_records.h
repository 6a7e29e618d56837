// Exchange records of a book's own rows: the book, its tool switches and its act summaries.
// Keys are the snake_case column names; the field order fixes the array form and the output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helpers/record.h"

namespace pennox::exchange {

// A row of zorv_books. last_update comes before cover_image here, unlike the table.
struct ZorvBooksTable {
  std::string book_id;
  std::string author_id;
  std::string title;
  std::string hashed_title;
  std::optional<std::string> sub_title;
  std::optional<std::string> hashed_sub_title;
  std::optional<std::string> summary;
  std::optional<int64_t> serie_id;
  std::optional<std::string> desired_release_date;
  std::optional<int64_t> desired_word_count;
  std::optional<int64_t> words_count;
  int64_t last_update = 0;
  std::optional<std::string> cover_image;

  static constexpr std::string_view kRecordName = "ZorvBooksTable";
  static constexpr auto fields() {
    using T = ZorvBooksTable;
    return std::tuple{rec::field("book_id", &T::book_id),
                      rec::field("author_id", &T::author_id),
                      rec::field("title", &T::title),
                      rec::field("hashed_title", &T::hashed_title),
                      rec::field("sub_title", &T::sub_title),
                      rec::field("hashed_sub_title", &T::hashed_sub_title),
                      rec::field("summary", &T::summary),
                      rec::field("serie_id", &T::serie_id),
                      rec::field("desired_release_date", &T::desired_release_date),
                      rec::field("desired_word_count", &T::desired_word_count),
                      rec::field("words_count", &T::words_count),
                      rec::field("last_update", &T::last_update),
                      rec::field("cover_image", &T::cover_image)};
  }
};

// A row of book_tools. The switches stay integers (1 on, 0 off), as stored.
struct BookToolsTable {
  std::string book_id;
  std::string user_id;
  int64_t characters_enabled = 0;
  int64_t worlds_enabled = 0;
  int64_t locations_enabled = 0;
  int64_t spells_enabled = 0;
  int64_t notes_enabled = 0;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookToolsTable";
  static constexpr auto fields() {
    using T = BookToolsTable;
    return std::tuple{rec::field("book_id", &T::book_id),
                      rec::field("user_id", &T::user_id),
                      rec::field("characters_enabled", &T::characters_enabled),
                      rec::field("worlds_enabled", &T::worlds_enabled),
                      rec::field("locations_enabled", &T::locations_enabled),
                      rec::field("spells_enabled", &T::spells_enabled),
                      rec::field("notes_enabled", &T::notes_enabled),
                      rec::field("last_update", &T::last_update)};
  }
};

// A row of book_act_summaries. last_update comes before summary here, unlike the table.
struct BookActSummariesTable {
  std::string act_sum_id;
  std::string book_id;
  std::string user_id;
  int64_t act_index = 0;
  int64_t last_update = 0;
  std::optional<std::string> summary;

  static constexpr std::string_view kRecordName = "BookActSummariesTable";
  static constexpr auto fields() {
    using T = BookActSummariesTable;
    return std::tuple{rec::field("act_sum_id", &T::act_sum_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("user_id", &T::user_id),
                      rec::field("act_index", &T::act_index),
                      rec::field("last_update", &T::last_update),
                      rec::field("summary", &T::summary)};
  }
};

}  // namespace pennox::exchange
