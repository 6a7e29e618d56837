// One chapter link of a book's story (a book_chapter_infos row with its chapter), in clear text:
// the element of the chapter lists of incidents, plot points and acts in the story tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "helpers/record.h"

namespace pennox::domains::incident {

struct ActChapter {
  std::string chapter_info_id;
  std::string chapter_id;
  std::string title;
  int64_t chapter_order = 0;
  int64_t act_id = 0;
  std::optional<std::string> incident_id;
  std::optional<std::string> plot_point_id;
  std::string summary;
  std::string goal;

  static constexpr std::string_view kRecordName = "ActChapter";
  static constexpr auto fields() {
    using T = ActChapter;
    return std::tuple{rec::field("chapterInfoId", &T::chapter_info_id),
                      rec::field("chapterId", &T::chapter_id),
                      rec::field("title", &T::title),
                      rec::field("chapterOrder", &T::chapter_order),
                      rec::field("actId", &T::act_id),
                      rec::field("incidentId", &T::incident_id),
                      rec::field("plotPointId", &T::plot_point_id),
                      rec::field("summary", &T::summary),
                      rec::field("goal", &T::goal)};
  }
};

}  // namespace pennox::domains::incident
