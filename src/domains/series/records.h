// Payload and result records of the series commands and of the books of a series.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "helpers/record.h"

namespace pennox::domains::series {

// ---- payloads -------------------------------------------------------------------------------

struct CreateSeriesData {
  // The digest has no field here: the repository takes it as a separate value, made below the
  // command.
  std::string name;
  // Always a string here, although the repository accepts a missing description.
  std::string description;
  std::optional<std::vector<std::string>> book_ids;  // absent or null: no books
  static constexpr std::string_view kRecordName = "CreateSeriesData";
  // Pairs each outside key with the member that holds its value, for example "bookIds" with
  // book_ids. A member left out of this list still compiles but is unknown to code that walks
  // fields(), so a new member needs its entry here. The other records follow the same pattern.
  static constexpr auto fields() {
    using T = CreateSeriesData;
    return std::tuple{rec::field("name", &T::name), rec::field("description", &T::description),
                      rec::field("bookIds", &T::book_ids)};
  }
};

// The stored name and description are both overwritten by an update, so the sender has to supply
// the two of them even when just one has changed.
struct UpdateSeriesData {
  std::string series_id, name, description;
  static constexpr std::string_view kRecordName = "UpdateSeriesData";
  static constexpr auto fields() {
    using T = UpdateSeriesData;
    return std::tuple{rec::field("seriesId", &T::series_id), rec::field("name", &T::name),
                      rec::field("description", &T::description)};
  }
};

struct DeleteSeriesData {
  std::string series_id;
  // Stays 0 when nothing is assigned, so the value is defined even for a record built in code.
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteSeriesData";
  static constexpr auto fields() {
    using T = DeleteSeriesData;
    return std::tuple{rec::field("seriesId", &T::series_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

struct GetSeriesForBookData {
  std::string book_id;
  static constexpr std::string_view kRecordName = "GetSeriesForBookData";
  static constexpr auto fields() {
    // With one field this is still a tuple, so code that walks fields() needs no special case for
    // short records.
    return std::tuple{rec::field("bookId", &GetSeriesForBookData::book_id)};
  }
};

// Has the same shape as GetSeriesBooksData but is a type of its own, so each command keeps its own
// record name and can gain fields separately.
struct GetSeriesDetailData {
  std::string series_id;
  static constexpr std::string_view kRecordName = "GetSeriesDetailData";
  static constexpr auto fields() {
    return std::tuple{rec::field("seriesId", &GetSeriesDetailData::series_id)};
  }
};

struct GetSeriesBooksData {
  std::string series_id;
  static constexpr std::string_view kRecordName = "GetSeriesBooksData";
  static constexpr auto fields() {
    return std::tuple{rec::field("seriesId", &GetSeriesBooksData::series_id)};
  }
};

// Carries no position: the sender says which book, not where it goes.
struct AddBookToSeriesData {
  std::string series_id, book_id;
  static constexpr std::string_view kRecordName = "AddBookToSeriesData";
  static constexpr auto fields() {
    using T = AddBookToSeriesData;
    return std::tuple{rec::field("seriesId", &T::series_id), rec::field("bookId", &T::book_id)};
  }
};

// The two ids together name one link; neither is enough, since the link table is keyed by the
// pair.
struct RemoveBookFromSeriesData {
  std::string series_id, book_id;
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "RemoveBookFromSeriesData";
  static constexpr auto fields() {
    using T = RemoveBookFromSeriesData;
    return std::tuple{rec::field("seriesId", &T::series_id), rec::field("bookId", &T::book_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

// Positions are not sent as numbers, so the order of the list is the information and must survive
// any handling on the way down.
struct ReorderSeriesBooksData {
  std::string series_id;
  std::vector<std::string> book_ids;  // the wanted order
  static constexpr std::string_view kRecordName = "ReorderSeriesBooksData";
  static constexpr auto fields() {
    using T = ReorderSeriesBooksData;
    return std::tuple{rec::field("seriesId", &T::series_id), rec::field("bookIds", &T::book_ids)};
  }
};

// ---- results --------------------------------------------------------------------------------

struct SeriesListItem {
  std::string id, name, description;
  // Empty for a series without a cover, which is not an error.
  std::optional<std::string> cover_image;
  // The repository counts the links in the same statement that gathers their ids.
  int64_t book_count = 0;
  // The repository delivers these as one comma-joined text, or none without books; here they are
  // separate ids and no books is an empty list.
  std::vector<std::string> book_ids;
  static constexpr std::string_view kRecordName = "SeriesListItem";
  static constexpr auto fields() {
    using T = SeriesListItem;
    return std::tuple{rec::field("id", &T::id),
                      rec::field("name", &T::name),
                      rec::field("description", &T::description),
                      rec::field("coverImage", &T::cover_image),
                      rec::field("bookCount", &T::book_count),
                      rec::field("bookIds", &T::book_ids)};
  }
};

// Leaves out the series id that the repository's row carries, as the asker already named the
// series.
struct SeriesBookItem {
  std::string book_id, title;
  // The value to sort by; nothing in the record promises that positions are without gaps.
  int64_t order = 0;
  std::optional<std::string> cover_image;  // the book's, in clear
  static constexpr std::string_view kRecordName = "SeriesBookItem";
  static constexpr auto fields() {
    using T = SeriesBookItem;
    return std::tuple{rec::field("bookId", &T::book_id), rec::field("title", &T::title),
                      rec::field("order", &T::order), rec::field("coverImage", &T::cover_image)};
  }
};

struct SeriesDetail {
  std::string id, name, description;
  std::optional<std::string> cover_image;
  // Each element is a record with its own fields(), so the nested keys are kept in SeriesBookItem
  // and not here.
  std::vector<SeriesBookItem> books;
  static constexpr std::string_view kRecordName = "SeriesDetail";
  static constexpr auto fields() {
    using T = SeriesDetail;
    return std::tuple{rec::field("id", &T::id), rec::field("name", &T::name),
                      rec::field("description", &T::description),
                      rec::field("coverImage", &T::cover_image), rec::field("books", &T::books)};
  }
};

}  // namespace pennox::domains::series
