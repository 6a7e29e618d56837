// The story plan as it travels to and from the front end (five acts, the issues, the chapter
// list), the payloads of the story commands, and the act-summary rows of the act store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "domains/chapter/records.h"
#include "domains/incident/records.h"
#include "domains/issue/records.h"
#include "domains/plotpoint/records.h"
#include "helpers/record.h"

namespace pennox::domains::act {

using chapter::ActChapter;
using chapter::ChapterProps;
using chapter::ChapterPropsInput;
using incident::IncidentProps;
using issue::IssueProps;
using plotpoint::PlotPointProps;

// One act of the five-act story. Which lists an act carries depends on its number.
struct ActProps {
  int64_t id = 0;
  std::optional<std::string> summary;
  std::optional<std::vector<IncidentProps>> incidents;
  std::optional<std::vector<PlotPointProps>> plot_points;
  std::optional<std::vector<ActChapter>> chapters;

  static constexpr std::string_view kRecordName = "ActProps";
  static constexpr auto fields() {
    using T = ActProps;
    return std::tuple{rec::field("id", &T::id), rec::field("summary", &T::summary),
                      rec::field("incidents", &T::incidents),
                      rec::field("plotPoints", &T::plot_points),
                      rec::field("chapters", &T::chapters)};
  }
};

// The answer of get_book_story; written with sorted keys (rec::Sorted) as one JSON document.
struct BookStory {
  std::vector<ActProps> acts;
  std::vector<IssueProps> issues;
  std::vector<ChapterProps> main_chapter;

  static constexpr std::string_view kRecordName = "BookStory";
  static constexpr auto fields() {
    using T = BookStory;
    return std::tuple{rec::field("acts", &T::acts), rec::field("issues", &T::issues),
                      rec::field("mainChapter", &T::main_chapter)};
  }
};

struct GetStoryData {
  std::string book_id;

  static constexpr std::string_view kRecordName = "GetStoryData";
  static constexpr auto fields() {
    return std::tuple{rec::field("bookId", &GetStoryData::book_id)};
  }
};

// The plan sent back; the chapter list comes under "mainChapters" (the answer says "mainChapter").
struct UpdateStoryData {
  std::string book_id;
  std::vector<ActProps> acts;
  std::vector<ChapterPropsInput> main_chapters;

  static constexpr std::string_view kRecordName = "UpdateStoryData";
  static constexpr auto fields() {
    using T = UpdateStoryData;
    return std::tuple{rec::field("bookId", &T::book_id), rec::field("acts", &T::acts),
                      rec::field("mainChapters", &T::main_chapters)};
  }
};

// A stored act summary as the story tree reads it (summary as stored, encrypted).
struct ActSummaryEntry {
  int64_t act_index = 0;
  std::string summary;
};

// An act summary in the sync-state listing.
struct SyncedActSummary {
  std::string act_sum_id;
  std::string book_id;
  int64_t last_update = 0;
};

}  // namespace pennox::domains::act
