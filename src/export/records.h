// Payload and result records of the export commands.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "helpers/record.h"

namespace pennox::export_ {

// One chapter paired with one version number. The version is 0 until it is set.
struct ChapterSelectionParam {
  std::string chapter_id;
  int64_t version = 0;
  static constexpr std::string_view kRecordName = "ChapterSelectionParam";
  // Pairs each outside name with its member; a member added to a record needs an entry here to be
  // part of the list.
  static constexpr auto fields() {
    return std::tuple{rec::field("chapterId", &ChapterSelectionParam::chapter_id),
                      rec::field("version", &ChapterSelectionParam::version)};
  }
};

// Carries only the book's id.
struct ExportInfoData {
  std::string book_id;
  static constexpr std::string_view kRecordName = "ExportInfoData";
  static constexpr auto fields() { return std::tuple{rec::field("bookId", &ExportInfoData::book_id)}; }
};

// Describes one chapter along with a list of version numbers, which may be empty.
struct ChapterExportInfo {
  std::string chapter_id;
  std::string title;
  int64_t chapter_order = 0;
  std::vector<int64_t> available_versions;
  static constexpr std::string_view kRecordName = "ChapterExportInfo";
  static constexpr auto fields() {
    using T = ChapterExportInfo;
    return std::tuple{rec::field("chapterId", &T::chapter_id), rec::field("title", &T::title),
                      rec::field("chapterOrder", &T::chapter_order),
                      rec::field("availableVersions", &T::available_versions)};
  }
};

// The format is plain text at this point; the record itself does not limit its values.
struct ExportBookData {
  std::string book_id;
  std::string format;
  // Optional, so that no selection given stays distinct from an empty list of selections.
  std::optional<std::vector<ChapterSelectionParam>> selections;
  static constexpr std::string_view kRecordName = "ExportBookData";
  static constexpr auto fields() {
    using T = ExportBookData;
    return std::tuple{rec::field("bookId", &T::book_id), rec::field("format", &T::format),
                      rec::field("selections", &T::selections)};
  }
};

}  // namespace pennox::export_
