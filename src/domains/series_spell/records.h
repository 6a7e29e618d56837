// The payloads of the series spell commands, and the spell list and detail they answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "helpers/record.h"

namespace pennox::domains::series_spell {

using OptText = std::optional<std::string>;

// The records here share one pattern: plain members, a record name, and fields() pairing each
// outside key with a member pointer.
struct GetSeriesSpellListData {
  std::string series_id;
  static constexpr std::string_view kRecordName = "GetSeriesSpellListData";
  static constexpr auto fields() {
    // The key is camelCase and the member snake_case: "seriesId" stands for `series_id`. A new
    // member has to be listed here too, or code that walks this tuple will not see it.
    return std::tuple{rec::field("seriesId", &GetSeriesSpellListData::series_id)};
  }
};

struct GetSeriesSpellDetailData {
  std::string spell_id;
  static constexpr std::string_view kRecordName = "GetSeriesSpellDetailData";
  static constexpr auto fields() {
    return std::tuple{rec::field("spellId", &GetSeriesSpellDetailData::spell_id)};
  }
};

// The texts of a spell as a request gives them (an update rewrites them all: what is left out is
// cleared).
struct SeriesSpellTexts {
  // The member order matters: texts_of in the commands fills this struct by position.
  OptText description;
  OptText appearance;
  // A missing list and an empty list are different values at this point; the type keeps them
  // apart.
  std::optional<std::vector<std::string>> tags;
  OptText power_level;
  OptText components;
  OptText limitations;
  OptText notes;
};

// Holds no spell id, because a new spell does not have one yet; the add command answers with a
// string id.
struct AddSeriesSpellData {
  std::string series_id;
  std::string name;
  // From here to `notes` the names must stay the same as in UpdateSeriesSpellData, since texts_of
  // reads both payloads through one template.
  OptText description;
  OptText appearance;
  std::optional<std::vector<std::string>> tags;
  OptText power_level;
  OptText components;
  OptText limitations;
  OptText notes;
  static constexpr std::string_view kRecordName = "AddSeriesSpellData";
  static constexpr auto fields() {
    using T = AddSeriesSpellData;
    return std::tuple{rec::field("seriesId", &T::series_id),
                      rec::field("name", &T::name),
                      rec::field("description", &T::description),
                      rec::field("appearance", &T::appearance),
                      rec::field("tags", &T::tags),
                      rec::field("powerLevel", &T::power_level),
                      rec::field("components", &T::components),
                      rec::field("limitations", &T::limitations),
                      rec::field("notes", &T::notes)};
  }
};

// Takes the spell id where the add payload takes the series id. The name is not optional, so an
// update has to carry it even when only a text changes.
struct UpdateSeriesSpellData {
  std::string spell_id;
  std::string name;
  OptText description;
  OptText appearance;
  std::optional<std::vector<std::string>> tags;
  OptText power_level;
  OptText components;
  OptText limitations;
  OptText notes;
  static constexpr std::string_view kRecordName = "UpdateSeriesSpellData";
  static constexpr auto fields() {
    using T = UpdateSeriesSpellData;
    // Apart from the first entry, the keys are the same as those of the add payload.
    return std::tuple{rec::field("spellId", &T::spell_id),
                      rec::field("name", &T::name),
                      rec::field("description", &T::description),
                      rec::field("appearance", &T::appearance),
                      rec::field("tags", &T::tags),
                      rec::field("powerLevel", &T::power_level),
                      rec::field("components", &T::components),
                      rec::field("limitations", &T::limitations),
                      rec::field("notes", &T::notes)};
  }
};

struct DeleteSeriesSpellData {
  std::string spell_id;
  // Stays 0 unless the request's value is written over it. The command gives it to ordered_time,
  // not straight to the service.
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteSeriesSpellData";
  static constexpr auto fields() {
    using T = DeleteSeriesSpellData;
    return std::tuple{rec::field("spellId", &T::spell_id), rec::field("deletedAt", &T::deleted_at)};
  }
};

// A tag belongs to a series, not to a single spell, hence the series id.
struct AddSeriesSpellTagData {
  std::string series_id;
  std::string name;
  OptText color;
  static constexpr std::string_view kRecordName = "AddSeriesSpellTagData";
  static constexpr auto fields() {
    using T = AddSeriesSpellTagData;
    return std::tuple{rec::field("seriesId", &T::series_id), rec::field("name", &T::name),
                      rec::field("color", &T::color)};
  }
};

struct UpdateSeriesSpellTagData {
  std::string tag_id;
  std::string name;
  // The tag UPDATE in the repository sets the colour column each time, so a nullopt that gets that
  // far does not mean "leave the colour as it is".
  OptText color;
  static constexpr std::string_view kRecordName = "UpdateSeriesSpellTagData";
  static constexpr auto fields() {
    using T = UpdateSeriesSpellTagData;
    return std::tuple{rec::field("tagId", &T::tag_id), rec::field("name", &T::name),
                      rec::field("color", &T::color)};
  }
};

struct DeleteSeriesSpellTagData {
  std::string tag_id;
  // Handled like the time in DeleteSeriesSpellData.
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteSeriesSpellTagData";
  static constexpr auto fields() {
    using T = DeleteSeriesSpellTagData;
    return std::tuple{rec::field("tagId", &T::tag_id), rec::field("deletedAt", &T::deleted_at)};
  }
};

// One spell of the list: its description whole.
struct SeriesSpellListItem {
  // Lighter than SeriesSpellDetail: appearance and the four optional texts are left to the detail
  // command.
  std::string id;
  std::string name;
  std::string description;
  // Not optional, unlike in the requests: a spell without tags has an empty list.
  std::vector<std::string> tags;
  static constexpr std::string_view kRecordName = "SeriesSpellListItem";
  static constexpr auto fields() {
    using T = SeriesSpellListItem;
    return std::tuple{rec::field("id", &T::id), rec::field("name", &T::name),
                      rec::field("description", &T::description), rec::field("tags", &T::tags)};
  }
};

// The id and name are required, while the colour may be missing, in line with the tag row read by
// the repository.
struct SeriesSpellTagItem {
  std::string id;
  std::string name;
  OptText color;
  static constexpr std::string_view kRecordName = "SeriesSpellTagItem";
  static constexpr auto fields() {
    using T = SeriesSpellTagItem;
    return std::tuple{rec::field("id", &T::id), rec::field("name", &T::name),
                      rec::field("color", &T::color)};
  }
};

// Two separate lists. A spell's own `tags` are plain strings, and nothing in these types links
// them to the items in `tags` here.
struct SeriesSpellListResult {
  std::vector<SeriesSpellListItem> spells;
  std::vector<SeriesSpellTagItem> tags;
  static constexpr std::string_view kRecordName = "SeriesSpellListResult";
  static constexpr auto fields() {
    using T = SeriesSpellListResult;
    return std::tuple{rec::field("spells", &T::spells), rec::field("tags", &T::tags)};
  }
};

// The split between plain and optional texts follows the stored row: description and appearance
// are read as required, while the four from `power_level` on may be NULL.
struct SeriesSpellDetail {
  std::string id;
  std::string name;
  std::string description;
  std::string appearance;
  std::vector<std::string> tags;
  OptText power_level;
  OptText components;
  OptText limitations;
  OptText notes;
  static constexpr std::string_view kRecordName = "SeriesSpellDetail";
  static constexpr auto fields() {
    using T = SeriesSpellDetail;
    return std::tuple{rec::field("id", &T::id),
                      rec::field("name", &T::name),
                      rec::field("description", &T::description),
                      rec::field("appearance", &T::appearance),
                      rec::field("tags", &T::tags),
                      rec::field("powerLevel", &T::power_level),
                      rec::field("components", &T::components),
                      rec::field("limitations", &T::limitations),
                      rec::field("notes", &T::notes)};
  }
};

}  // namespace pennox::domains::series_spell
