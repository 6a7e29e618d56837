// CompleteSeries: one whole series as one array of exchange records per series table. Result of
// the series upload commands, argument of the series download commands. The eleven table arrays
// are required; the series' own notes and note tags came later and may be left out (none), so a
// series written before them still reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers/record.h"
#include "exchange/note_records.h"
#include "exchange/series_character_records.h"
#include "exchange/series_location_records.h"
#include "exchange/series_records.h"
#include "exchange/series_spell_records.h"
#include "exchange/series_world_records.h"

namespace pennox::exchange {

// Worlds come before locations, and locations before spells.
struct CompleteSeries {
  std::vector<SeriesTable> series;
  std::vector<SeriesBooksTable> series_books;
  std::vector<SeriesCharactersTable> series_characters;
  std::vector<SeriesCharacterAttributesTable> series_character_attributes;
  std::vector<SeriesWorldsTable> series_worlds;
  std::vector<SeriesWorldElementsTable> series_world_elements;
  std::vector<SeriesLocationsTable> series_locations;
  std::vector<SeriesLocationElementsTable> series_location_elements;
  std::vector<SeriesLocationSubElementsTable> series_location_sub_elements;
  std::vector<SeriesSpellsTable> series_spells;
  std::vector<SeriesSpellTagsTable> series_spell_tags;
  std::vector<NoteTable> notes;
  std::vector<NoteTagTable> note_tags;
  // What the service says of the rows it hands out, as for a book (complete_book.h).
  std::optional<std::string> generation;
  std::optional<nlohmann::json> set_since;

  static constexpr std::string_view kRecordName = "CompleteSeries";
  static constexpr auto fields() {
    using T = CompleteSeries;
    return std::tuple{rec::field("series", &T::series),
                      rec::field("seriesBooks", &T::series_books),
                      rec::field("seriesCharacters", &T::series_characters),
                      rec::field("seriesCharacterAttributes", &T::series_character_attributes),
                      rec::field("seriesWorlds", &T::series_worlds),
                      rec::field("seriesWorldElements", &T::series_world_elements),
                      rec::field("seriesLocations", &T::series_locations),
                      rec::field("seriesLocationElements", &T::series_location_elements),
                      rec::field("seriesLocationSubElements", &T::series_location_sub_elements),
                      rec::field("seriesSpells", &T::series_spells),
                      rec::field("seriesSpellTags", &T::series_spell_tags),
                      rec::field_default("notes", &T::notes),
                      rec::field_default("noteTags", &T::note_tags),
                      rec::field_default("generation", &T::generation),
                      rec::field_default("setSince", &T::set_since)};
  }
};

}  // namespace pennox::exchange
