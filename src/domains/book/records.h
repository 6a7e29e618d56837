// The book commands' payloads, the book record the front end reads, and the rows the book store
// hands to the book service and to synchronisation.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>

#include "helpers/record.h"

namespace pennox::domains::book {

// Only the title is a plain member. The others are optional, and the create_book command decides
// what an absent one becomes.
struct CreateBookData {
  std::string title;
  std::optional<std::string> sub_title;
  std::optional<std::string> summary;
  std::optional<int64_t> serie_id;
  std::optional<std::string> desired_release_date;
  std::optional<int64_t> desired_word_count;

  static constexpr std::string_view kRecordName = "CreateBookData";
  // Pairs each JSON key with its member. A new member has to be listed here as well, or the record
  // helper has no way to see it.
  static constexpr auto fields() {
    using T = CreateBookData;
    return std::tuple{rec::field("title", &T::title),
                      rec::field("subTitle", &T::sub_title),
                      rec::field("summary", &T::summary),
                      rec::field("serieId", &T::serie_id),
                      rec::field("desiredReleaseDate", &T::desired_release_date),
                      rec::field("desiredWordCount", &T::desired_word_count)};
  }
};

// No member is optional, unlike in CreateBookData: an edit carries the full set of texts, not just
// those that changed. There is no series member either, and BookRepository::update_book takes
// none.
struct UpdateBookBasicInfoData {
  std::string book_id;
  std::string title;
  std::string sub_title;
  std::string summary;
  std::string publication_date;
  int64_t word_count = 0;

  static constexpr std::string_view kRecordName = "UpdateBookBasicInfoData";
  static constexpr auto fields() {
    using T = UpdateBookBasicInfoData;
    return std::tuple{rec::field("bookId", &T::book_id),
                      rec::field("title", &T::title),
                      rec::field("subTitle", &T::sub_title),
                      rec::field("summary", &T::summary),
                      rec::field("publicationDate", &T::publication_date),
                      rec::field("wordCount", &T::word_count)};
  }
};

struct UpdateBookToolData {
  std::string book_id;
  // Travels as text, while BookRepository::update_book_tool takes a BookTool, so the name has to
  // be turned into that enum before it reaches the store.
  std::string tool_name;
  bool enabled = false;

  static constexpr std::string_view kRecordName = "UpdateBookToolData";
  static constexpr auto fields() {
    using T = UpdateBookToolData;
    return std::tuple{rec::field("bookId", &T::book_id), rec::field("toolName", &T::tool_name),
                      rec::field("enabled", &T::enabled)};
  }
};

struct DeleteBookData {
  std::string id;
  int64_t deleted_at = 0;

  static constexpr std::string_view kRecordName = "DeleteBookData";
  static constexpr auto fields() {
    using T = DeleteBookData;
    return std::tuple{rec::field("id", &T::id), rec::field("deletedAt", &T::deleted_at)};
  }
};

// The five editor switches under "tools": on exactly when the stored integer is 1.
struct BookToolFlags {
  bool characters = false;
  bool worlds = false;
  bool locations = false;
  bool spells = false;
  bool notes = false;

  static constexpr std::string_view kRecordName = "BookToolFlags";
  static constexpr auto fields() {
    using T = BookToolFlags;
    return std::tuple{rec::field("characters", &T::characters), rec::field("worlds", &T::worlds),
                      rec::field("locations", &T::locations), rec::field("spells", &T::spells),
                      rec::field("notes", &T::notes)};
  }
};

// A book as the front end reads it, texts in clear.
struct BookProps {
  std::string book_id;
  std::string author_id;
  std::string title;
  std::string sub_title;
  std::string summary;
  // A number held on the book row itself, unlike series_id below, which is a text id of the kind
  // kept in series_books.
  int64_t serie = 0;
  std::optional<std::string> series_id;
  std::string publication_date;
  int64_t desired_word_count = 0;
  int64_t total_word_count = 0;
  std::string cover_image;
  // A default-constructed nlohmann value is null, so it needs no assignment.
  nlohmann::json book_meta;  // always null
  // Optional as a whole, so a book without switches can be told from one whose switches are all
  // off.
  std::optional<BookToolFlags> tools;
  bool is_published = false;

  static constexpr std::string_view kRecordName = "BookProps";
  static constexpr auto fields() {
    using T = BookProps;
    return std::tuple{rec::field("bookId", &T::book_id),
                      rec::field("authorId", &T::author_id),
                      rec::field("title", &T::title),
                      rec::field("subTitle", &T::sub_title),
                      rec::field("summary", &T::summary),
                      rec::field("serie", &T::serie),
                      rec::field("seriesId", &T::series_id),
                      rec::field("publicationDate", &T::publication_date),
                      rec::field("desiredWordCount", &T::desired_word_count),
                      rec::field("totalWordCount", &T::total_word_count),
                      rec::field("coverImage", &T::cover_image),
                      rec::field("bookMeta", &T::book_meta),
                      rec::field("tools", &T::tools),
                      rec::field("isPublished", &T::is_published)};
  }
};

// A zorv_books row as the book service reads it; texts as stored (encrypted).
struct BookRow {
  // Filled by both get_book and get_books, member by member, because their SELECTs list the
  // columns in different orders. The optional members are those read as possibly NULL; the first
  // three are read as plain text.
  std::string book_id;
  std::string author_id;
  std::string title;
  std::optional<std::string> summary;
  std::optional<std::string> sub_title;
  std::optional<std::string> cover_image;
  std::optional<std::string> desired_release_date;
  std::optional<int64_t> desired_word_count;
  std::optional<int64_t> words_count;
  std::optional<int64_t> serie_id;
};

// A book in the sync-state listing; title and subtitle as stored.
struct SyncedBookRow {
  // Filled by position in get_synced_books, so the member order must follow the column order of
  // that SELECT.
  std::string book_id;
  std::string title;
  std::optional<std::string> sub_title;
  int64_t last_update = 0;
};

// A book's switches in the sync-state listing.
struct SyncedBookTools {
  // The time comes first, as in the SELECT that fills this by position. All six members are
  // integers, so reordering them would still compile and would silently swap switches. The values
  // are kept as stored, not turned into booleans.
  int64_t last_update = 0;
  int64_t characters = 0;
  int64_t worlds = 0;
  int64_t locations = 0;
  int64_t spells = 0;
  int64_t notes = 0;
};

}  // namespace pennox::domains::book
