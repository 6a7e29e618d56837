// BookSyncCompare: the rows of one book that the front end wants sent to the server, as lists of
// row ids per table plus three flags for the single-row tables. Only ever read.
#pragma once

#include <string>
#include <vector>

#include "helpers/record.h"

namespace pennox::exchange {

// A default-made record asks for nothing: its lists are empty and its flags false. The lists hold
// ids and no row contents, so the rows themselves have to be read separately.
struct BookSyncCompare {
  std::string id;
  std::vector<std::string> chapters;
  std::vector<std::string> chapter_contents;
  std::vector<std::string> chapter_infos;
  std::vector<std::string> characters;
  std::vector<std::string> character_attributes;
  std::vector<std::string> locations;
  std::vector<std::string> location_elements;
  std::vector<std::string> location_sub_elements;
  std::vector<std::string> worlds;
  std::vector<std::string> world_elements;
  std::vector<std::string> incidents;
  std::vector<std::string> plot_points;
  std::vector<std::string> issues;
  std::vector<std::string> act_summaries;
  // A flag is enough where a table has a single row for the book: the book's id already identifies
  // it.
  bool guide_line = false;
  bool ai_guide_line = false;
  bool book_tools = false;
  std::vector<std::string> spells;
  std::vector<std::string> spell_tags;
  std::vector<std::string> notes;
  std::vector<std::string> note_tags;

  static constexpr std::string_view kRecordName = "BookSyncCompare";
  // Ties each key to its member. Keys are camelCase here, unlike the snake_case column names of
  // the table records: "chapterContents" fills chapter_contents. A new member must be added here
  // as well, or the record helpers will not know of it.
  static constexpr auto fields() {
    using T = BookSyncCompare;
    // The tuple's type is deduced, since string, list and bool members give different field types.
    // Many members share one type, so a key paired with the wrong list would still compile.
    return std::tuple{rec::field("id", &T::id),
                      rec::field("chapters", &T::chapters),
                      rec::field("chapterContents", &T::chapter_contents),
                      rec::field("chapterInfos", &T::chapter_infos),
                      rec::field("characters", &T::characters),
                      rec::field("characterAttributes", &T::character_attributes),
                      rec::field("locations", &T::locations),
                      rec::field("locationElements", &T::location_elements),
                      rec::field("locationSubElements", &T::location_sub_elements),
                      rec::field("worlds", &T::worlds),
                      rec::field("worldElements", &T::world_elements),
                      rec::field("incidents", &T::incidents),
                      rec::field("plotPoints", &T::plot_points),
                      rec::field("issues", &T::issues),
                      rec::field("actSummaries", &T::act_summaries),
                      rec::field("guideLine", &T::guide_line),
                      rec::field("aiGuideLine", &T::ai_guide_line),
                      rec::field("bookTools", &T::book_tools),
                      rec::field("spells", &T::spells),
                      rec::field("spellTags", &T::spell_tags),
                      rec::field("notes", &T::notes),
                      rec::field("noteTags", &T::note_tags)};
  }
};

}  // namespace pennox::exchange
