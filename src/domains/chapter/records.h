// The JSON records of chapters: a chapter as listed or opened, one stored version of its text,
// a chapter link of the story plan, a chapter's story, and the chapter commands' payloads.
// They hold clear text only; the service encrypts and decrypts around them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "helpers/record.h"

namespace pennox::domains::chapter {

// One stored version of a chapter's text. Only ever written.
struct ChapterContent {
  // The stored texts of a chapter are told apart by this number; the export picks the highest one
  // above 1.
  int64_t version = 0;
  std::string content;
  int64_t words_count = 0;

  static constexpr std::string_view kRecordName = "ChapterContent";
  // Pairs each JSON key with its member. The order counts as well as the names, because a record
  // may also be given as an array, whose elements are matched by position. Adding, removing or
  // moving an entry therefore changes the format.
  static constexpr auto fields() {
    using T = ChapterContent;
    return std::tuple{rec::field("version", &T::version), rec::field("content", &T::content),
                      rec::field("wordsCount", &T::words_count)};
  }
};

// A chapter as listed (no content) or as opened in the editor (with its content).
struct ChapterProps {
  std::string chapter_id;
  std::string title;
  int64_t chapter_order = 0;
  // Empty means that no content was loaded, which is not the same as a chapter whose text is "".
  std::optional<ChapterContent> chapter_content;

  static constexpr std::string_view kRecordName = "ChapterProps";
  static constexpr auto fields() {
    using T = ChapterProps;
    return std::tuple{rec::field("chapterId", &T::chapter_id), rec::field("title", &T::title),
                      rec::field("chapterOrder", &T::chapter_order),
                      rec::field("chapterContent", &T::chapter_content)};
  }
};

// ChapterProps as read from a payload: "chapterContent" is not read (an object ignores it, an
// array has three elements).
struct ChapterPropsInput {
  std::string chapter_id;
  std::string title;
  int64_t chapter_order = 0;

  // The name is that of ChapterProps, not of this struct, so the reading and the writing shape go
  // by one record name.
  static constexpr std::string_view kRecordName = "ChapterProps";
  static constexpr auto fields() {
    using T = ChapterPropsInput;
    return std::tuple{rec::field("chapterId", &T::chapter_id), rec::field("title", &T::title),
                      rec::field("chapterOrder", &T::chapter_order)};
  }
};

// A chapter link: the chapter placed under an act, maybe through an incident or a plot point,
// with its summary and goal for that place.
struct ActChapter {
  std::string chapter_info_id;
  std::string chapter_id;
  std::string title;
  int64_t chapter_order = 0;
  // 0 also stands for a link stored without an act.
  int64_t act_id = 0;
  // Independent of plot_point_id: either, both or neither may be set. With neither, the chapter is
  // placed directly under the act.
  std::optional<std::string> incident_id;
  std::optional<std::string> plot_point_id;
  // Never optional, unlike the columns behind it: get_chapters_for_acts turns NULL into "", and a
  // new link starts with empty texts anyway.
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

// ---- the story of one chapter (written only) -------------------------------------------------

struct ChapterStoryIncident {
  // The chapter texts are repeated for each incident because they belong to the link, not to the
  // chapter: the same chapter can have one goal for one incident and another goal for the next.
  std::string incident_title, incident_summary, chapter_summary, chapter_goal;

  static constexpr std::string_view kRecordName = "ChapterStoryIncident";
  static constexpr auto fields() {
    using T = ChapterStoryIncident;
    return std::tuple{rec::field("incidentTitle", &T::incident_title),
                      rec::field("incidentSummary", &T::incident_summary),
                      rec::field("chapterSummary", &T::chapter_summary),
                      rec::field("chapterGoal", &T::chapter_goal)};
  }
};

// The counterpart of ChapterStoryIncident for a plot point, again with the texts of the link that
// leads to it.
struct ChapterStoryPlotPoint {
  std::string plot_title, plot_summary, chapter_summary, chapter_goal;

  static constexpr std::string_view kRecordName = "ChapterStoryPlotPoint";
  static constexpr auto fields() {
    using T = ChapterStoryPlotPoint;
    return std::tuple{rec::field("plotTitle", &T::plot_title),
                      rec::field("plotSummary", &T::plot_summary),
                      rec::field("chapterSummary", &T::chapter_summary),
                      rec::field("chapterGoal", &T::chapter_goal)};
  }
};

// The chapter within one act: the act's summary, the link's, and its incidents and plot points.
struct ChapterStoryProps {
  // Says which act this entry is about. A chapter linked under acts 1 and 3 needs two entries, as
  // there is room for one act summary only.
  int64_t act_id = 0;
  std::string summary;
  std::string chapter_summary;
  std::string chapter_goal;
  // Lists, since several links of one act can each name a different incident or plot point. Both
  // are empty when the chapter is linked to the act alone.
  std::vector<ChapterStoryIncident> incidents;
  std::vector<ChapterStoryPlotPoint> plot_points;

  static constexpr std::string_view kRecordName = "ChapterStoryProps";
  static constexpr auto fields() {
    using T = ChapterStoryProps;
    return std::tuple{rec::field("actId", &T::act_id),
                      rec::field("summary", &T::summary),
                      rec::field("chapterSummary", &T::chapter_summary),
                      rec::field("chapterGoal", &T::chapter_goal),
                      rec::field("incidents", &T::incidents),
                      rec::field("plotPoints", &T::plot_points)};
  }
};

// ---- payloads --------------------------------------------------------------------------------

struct AddChapterData {
  std::string book_id;
  std::string title;
  int64_t chapter_order = 0;
  // Lets the sender name the id of the new chapter; may be left out.
  std::optional<std::string> chapter_id;

  static constexpr std::string_view kRecordName = "AddChapterData";
  static constexpr auto fields() {
    using T = AddChapterData;
    return std::tuple{rec::field("bookId", &T::book_id), rec::field("title", &T::title),
                      rec::field("chapterOrder", &T::chapter_order),
                      rec::field("chapterId", &T::chapter_id)};
  }
};

// Carries no book id: the update finds its row by the author and the chapter id.
struct UpdateChapterData {
  std::string chapter_id;
  std::string title;
  int64_t chapter_order = 0;

  static constexpr std::string_view kRecordName = "UpdateChapterData";
  static constexpr auto fields() {
    using T = UpdateChapterData;
    return std::tuple{rec::field("chapterId", &T::chapter_id), rec::field("title", &T::title),
                      rec::field("chapterOrder", &T::chapter_order)};
  }
};

struct RemoveChapterData {
  std::string chapter_id;
  std::string book_id;
  // The time of the deletion as the sender gives it; the command passes it through
  // helpers::ordered_time before use.
  int64_t deleted_at = 0;

  static constexpr std::string_view kRecordName = "RemoveChapterData";
  static constexpr auto fields() {
    using T = RemoveChapterData;
    return std::tuple{rec::field("chapterId", &T::chapter_id), rec::field("bookId", &T::book_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

// The chapter's id goes by the plain key "id" here, not "chapterId" as in the other payloads. The
// version says which stored text is wanted.
struct GetWholeChapterData {
  std::string id;
  int64_t version = 0;
  std::string book_id;

  static constexpr std::string_view kRecordName = "GetWholeChapterData";
  static constexpr auto fields() {
    using T = GetWholeChapterData;
    return std::tuple{rec::field("id", &T::id), rec::field("version", &T::version),
                      rec::field("bookId", &T::book_id)};
  }
};

// Places a chapter under an act. With both plot_id and incident_id left out, the link goes to the
// act itself.
struct AddChapterInfoData {
  std::string chapter_id;
  int64_t act_id = 0;
  std::string book_id;
  // Stored as the link's plot_point_id. The key here is "plotId", while ActChapter writes the same
  // value as "plotPointId".
  std::optional<std::string> plot_id;
  std::optional<std::string> incident_id;
  // The id wanted for the link, not for the chapter; optional, like chapter_id in AddChapterData.
  std::optional<std::string> chapter_info_id;

  static constexpr std::string_view kRecordName = "AddChapterInfoData";
  static constexpr auto fields() {
    using T = AddChapterInfoData;
    return std::tuple{rec::field("chapterId", &T::chapter_id),
                      rec::field("actId", &T::act_id),
                      rec::field("bookId", &T::book_id),
                      rec::field("plotId", &T::plot_id),
                      rec::field("incidentId", &T::incident_id),
                      rec::field("chapterInfoId", &T::chapter_info_id)};
  }
};

// Names the link by its own id, the chapterInfoId that ActChapter gives out, so one placement can
// be removed while the chapter's other links stay.
struct RemoveChapterInfoData {
  std::string chapter_info_id;
  std::string book_id;
  int64_t deleted_at = 0;

  static constexpr std::string_view kRecordName = "RemoveChapterInfoData";
  static constexpr auto fields() {
    using T = RemoveChapterInfoData;
    return std::tuple{rec::field("chapterInfoId", &T::chapter_info_id),
                      rec::field("bookId", &T::book_id), rec::field("deletedAt", &T::deleted_at)};
  }
};

}  // namespace pennox::domains::chapter
