// Exchange records of a series itself and its books. Series records use camelCase keys, one per
// stored column, in the table's column order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helpers/record.h"

namespace pennox::exchange {

// A row of book_series.
struct SeriesTable {
  std::string series_id;
  std::string user_id;
  std::string name;
  std::string hashed_name;
  std::optional<std::string> description;
  std::optional<std::string> cover_image;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "SeriesTable";
  static constexpr auto fields() {
    using T = SeriesTable;
    return std::tuple{rec::field("seriesId", &T::series_id),
                      rec::field("userId", &T::user_id),
                      rec::field("name", &T::name),
                      rec::field("hashedName", &T::hashed_name),
                      rec::field("description", &T::description),
                      rec::field("coverImage", &T::cover_image),
                      rec::field("lastUpdate", &T::last_update)};
  }
};

// A row of series_books: one book's place in one series.
struct SeriesBooksTable {
  std::string series_id;
  std::string book_id;
  int64_t book_order = 0;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "SeriesBooksTable";
  static constexpr auto fields() {
    using T = SeriesBooksTable;
    return std::tuple{rec::field("seriesId", &T::series_id), rec::field("bookId", &T::book_id),
                      rec::field("bookOrder", &T::book_order),
                      rec::field("lastUpdate", &T::last_update)};
  }
};

}  // namespace pennox::exchange
