// CompleteBook: one book, or a chosen part of its rows, as one array of table records per stored
// table. Result of the upload commands, argument of the download commands. It checks nothing
// across its arrays; every array is required (an empty one sends no rows).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers/record.h"
#include "exchange/book_records.h"
#include "exchange/chapter_records.h"
#include "exchange/character_records.h"
#include "exchange/guideline_records.h"
#include "exchange/location_records.h"
#include "exchange/note_records.h"
#include "exchange/plot_records.h"
#include "exchange/spell_records.h"
#include "exchange/world_records.h"

namespace pennox::exchange {

struct CompleteBook {
  std::vector<ZorvBooksTable> zorv_books;
  std::vector<BookActSummariesTable> act_summaries;
  std::vector<BookAIGuideLineTable> ai_guide_line;
  std::vector<BookChaptersTable> chapters;
  std::vector<BookChapterContentTable> chapter_contents;
  std::vector<BookChapterInfosTable> chapter_infos;
  std::vector<BookCharactersTable> characters;
  std::vector<BookCharactersAttributesTable> character_attributes;
  std::vector<BookGuideLineTable> guide_line;
  std::vector<BookIncidentsTable> incidents;
  std::vector<BookIssuesTable> issues;
  std::vector<BookLocationTable> locations;
  std::vector<BookPlotPointsTable> plot_points;
  std::vector<BookWorldTable> worlds;
  std::vector<BookWorldElementsTable> world_elements;
  std::vector<LocationElementTable> location_elements;
  std::vector<LocationSubElementTable> location_sub_elements;
  std::vector<BookToolsTable> book_tools;
  std::vector<BookSpellsTable> spells;
  std::vector<BookSpellTagsTable> spell_tags;
  std::vector<NoteTable> notes;
  std::vector<NoteTagTable> note_tags;
  // What the service says of the rows it hands out (never sent by a machine): its data
  // generation, and where its store was put back to a copy, what was set since in each row
  // (row id → {fields, copyTime, lastTime}; sync/row_merge.h).
  std::optional<std::string> generation;
  std::optional<nlohmann::json> set_since;

  static constexpr std::string_view kRecordName = "CompleteBook";
  static constexpr auto fields() {
    using T = CompleteBook;
    return std::tuple{rec::field("zorvBooks", &T::zorv_books),
                      rec::field("actSummaries", &T::act_summaries),
                      rec::field("aiGuideLine", &T::ai_guide_line),
                      rec::field("chapters", &T::chapters),
                      rec::field("chapterContents", &T::chapter_contents),
                      rec::field("chapterInfos", &T::chapter_infos),
                      rec::field("characters", &T::characters),
                      rec::field("characterAttributes", &T::character_attributes),
                      rec::field("guideLine", &T::guide_line),
                      rec::field("incidents", &T::incidents),
                      rec::field("issues", &T::issues),
                      rec::field("locations", &T::locations),
                      rec::field("plotPoints", &T::plot_points),
                      rec::field("worlds", &T::worlds),
                      rec::field("worldElements", &T::world_elements),
                      rec::field("locationElements", &T::location_elements),
                      rec::field("locationSubElements", &T::location_sub_elements),
                      rec::field("bookTools", &T::book_tools),
                      rec::field("spells", &T::spells),
                      rec::field("spellTags", &T::spell_tags),
                      rec::field("notes", &T::notes),
                      rec::field("noteTags", &T::note_tags),
                      rec::field_default("generation", &T::generation),
                      rec::field_default("setSince", &T::set_since)};
  }
};

}  // namespace pennox::exchange
