// Sync-state summaries: what the local store holds of each book and series, as a tree of ids
// with their lastUpdate times (and clear-text names), for the front end to compare with the
// server's. Only ever written: every key is present, an absent value is null, an empty list [].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helpers/record.h"

namespace pennox::exchange {

// An entry without a name: act summaries, chapter contents and infos, notes, note tags.
struct SyncedRef {
  std::string id;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "SyncedRef";
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &SyncedRef::id),
                      rec::field("lastUpdate", &SyncedRef::last_update)};
  }
};

// A text the writer types (a chapter version, a note): `digest` tells two texts apart, `base` is
// the digest this store last exchanged with the service (null when never), so that a text
// changed here since is told from one changed on the other side, or on both.
struct SyncedContent {
  std::string id;
  int64_t last_update = 0;
  int64_t version = 0;
  std::string digest;
  std::optional<std::string> base;

  static constexpr std::string_view kRecordName = "SyncedContent";
  static constexpr auto fields() {
    using T = SyncedContent;
    return std::tuple{rec::field("id", &T::id), rec::field("lastUpdate", &T::last_update),
                      rec::field("version", &T::version), rec::field("digest", &T::digest),
                      rec::field("base", &T::base)};
  }
};

struct SyncedNote {
  std::string id;
  int64_t last_update = 0;
  std::string name;
  std::string digest;
  std::optional<std::string> base;

  static constexpr std::string_view kRecordName = "SyncedNote";
  static constexpr auto fields() {
    using T = SyncedNote;
    return std::tuple{rec::field("id", &T::id), rec::field("lastUpdate", &T::last_update),
                      rec::field("name", &T::name), rec::field("digest", &T::digest),
                      rec::field("base", &T::base)};
  }
};

// A named leaf entry.
struct SyncedItem {
  std::string id;
  std::string name;
  int64_t last_update = 0;
  // On this store's side, for a row it holds a base of: whether the row changed here since it
  // was last exchanged (null: no base, the row goes by its time).
  std::optional<bool> changed;
  // For a row that merges field by field: the digest of its fields (row_merge.h), and on this
  // store's side the digest of its base (null when none). Rows move by these, times only order.
  std::optional<std::string> digest;
  std::optional<std::string> base;

  static constexpr std::string_view kRecordName = "SyncedItem";
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &SyncedItem::id), rec::field("name", &SyncedItem::name),
                      rec::field("lastUpdate", &SyncedItem::last_update),
                      rec::field("changed", &SyncedItem::changed),
                      rec::field("digest", &SyncedItem::digest),
                      rec::field("base", &SyncedItem::base)};
  }
};

struct SyncedChapter {
  std::string id;
  std::string name;
  int64_t last_update = 0;
  std::vector<SyncedContent> contents;
  std::optional<SyncedRef> info;  // the latest link (greatest time, then id)

  static constexpr std::string_view kRecordName = "SyncedChapter";
  static constexpr auto fields() {
    using T = SyncedChapter;
    return std::tuple{rec::field("id", &T::id), rec::field("name", &T::name),
                      rec::field("lastUpdate", &T::last_update),
                      rec::field("contents", &T::contents), rec::field("info", &T::info)};
  }
};

struct SyncedCharacter {
  std::string id;
  std::string name;
  int64_t last_update = 0;
  std::vector<SyncedItem> attributes;
  std::optional<bool> changed;  // as SyncedItem::changed
  std::optional<std::string> digest, base;  // as SyncedItem's

  static constexpr std::string_view kRecordName = "SyncedCharacter";
  static constexpr auto fields() {
    using T = SyncedCharacter;
    return std::tuple{rec::field("id", &T::id), rec::field("name", &T::name),
                      rec::field("lastUpdate", &T::last_update),
                      rec::field("attributes", &T::attributes),
                      rec::field("changed", &T::changed),
                      rec::field("digest", &T::digest), rec::field("base", &T::base)};
  }
};

struct SyncedWorld {
  std::string id;
  std::string name;
  int64_t last_update = 0;
  std::vector<SyncedItem> elements;
  std::optional<bool> changed;  // as SyncedItem::changed
  std::optional<std::string> digest, base;  // as SyncedItem's

  static constexpr std::string_view kRecordName = "SyncedWorld";
  static constexpr auto fields() {
    using T = SyncedWorld;
    return std::tuple{rec::field("id", &T::id), rec::field("name", &T::name),
                      rec::field("lastUpdate", &T::last_update),
                      rec::field("elements", &T::elements),
                      rec::field("changed", &T::changed),
                      rec::field("digest", &T::digest), rec::field("base", &T::base)};
  }
};

struct SyncedLocationElement {
  std::string id;
  std::string name;
  int64_t last_update = 0;
  std::vector<SyncedItem> sub_elements;
  std::optional<bool> changed;  // as SyncedItem::changed
  std::optional<std::string> digest, base;  // as SyncedItem's

  static constexpr std::string_view kRecordName = "SyncedLocationElement";
  static constexpr auto fields() {
    using T = SyncedLocationElement;
    return std::tuple{rec::field("id", &T::id), rec::field("name", &T::name),
                      rec::field("lastUpdate", &T::last_update),
                      rec::field("subElements", &T::sub_elements),
                      rec::field("changed", &T::changed),
                      rec::field("digest", &T::digest), rec::field("base", &T::base)};
  }
};

struct SyncedLocation {
  std::string id;
  std::string name;
  int64_t last_update = 0;
  std::vector<SyncedLocationElement> elements;
  std::optional<bool> changed;  // as SyncedItem::changed
  std::optional<std::string> digest, base;  // as SyncedItem's

  static constexpr std::string_view kRecordName = "SyncedLocation";
  static constexpr auto fields() {
    using T = SyncedLocation;
    return std::tuple{rec::field("id", &T::id), rec::field("name", &T::name),
                      rec::field("lastUpdate", &T::last_update),
                      rec::field("elements", &T::elements),
                      rec::field("changed", &T::changed),
                      rec::field("digest", &T::digest), rec::field("base", &T::base)};
  }
};

// A writing or AI guideline: only its time.
struct SyncedGuideline {
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "SyncedGuideline";
  static constexpr auto fields() {
    return std::tuple{rec::field("lastUpdate", &SyncedGuideline::last_update)};
  }
};

// The tool switches as booleans: true exactly when the stored switch is 1.
struct SyncedBookTools {
  int64_t last_update = 0;
  bool characters_enabled = false;
  bool worlds_enabled = false;
  bool locations_enabled = false;
  bool spells_enabled = false;
  bool notes_enabled = false;

  static constexpr std::string_view kRecordName = "SyncedBookTools";
  static constexpr auto fields() {
    using T = SyncedBookTools;
    return std::tuple{rec::field("lastUpdate", &T::last_update),
                      rec::field("charactersEnabled", &T::characters_enabled),
                      rec::field("worldsEnabled", &T::worlds_enabled),
                      rec::field("locationsEnabled", &T::locations_enabled),
                      rec::field("spellsEnabled", &T::spells_enabled),
                      rec::field("notesEnabled", &T::notes_enabled)};
  }
};

struct SyncedBook {
  std::string id;
  std::string title;
  std::optional<std::string> sub_title;
  int64_t last_update = 0;
  std::vector<SyncedChapter> chapters;
  std::vector<SyncedCharacter> characters;
  std::vector<SyncedLocation> locations;
  std::vector<SyncedWorld> worlds;
  std::vector<SyncedItem> incidents;
  std::vector<SyncedItem> plot_points;
  std::vector<SyncedItem> issues;
  std::vector<SyncedRef> act_summaries;
  std::optional<SyncedGuideline> guide_line;
  std::optional<SyncedGuideline> ai_guide_line;
  std::optional<SyncedBookTools> book_tools;
  std::vector<SyncedItem> spells;
  std::vector<SyncedItem> spell_tags;
  std::vector<SyncedNote> notes;
  std::vector<SyncedRef> note_tags;

  static constexpr std::string_view kRecordName = "SyncedBook";
  static constexpr auto fields() {
    using T = SyncedBook;
    return std::tuple{rec::field("id", &T::id),
                      rec::field("title", &T::title),
                      rec::field("subTitle", &T::sub_title),
                      rec::field("lastUpdate", &T::last_update),
                      rec::field("chapters", &T::chapters),
                      rec::field("characters", &T::characters),
                      rec::field("locations", &T::locations),
                      rec::field("worlds", &T::worlds),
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

// One book of a series, in its place.
struct SyncedSeriesBook {
  std::string book_id;
  int64_t order = 0;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "SyncedSeriesBook";
  static constexpr auto fields() {
    using T = SyncedSeriesBook;
    return std::tuple{rec::field("bookId", &T::book_id), rec::field("order", &T::order),
                      rec::field("lastUpdate", &T::last_update)};
  }
};

// A series: worlds come before locations here, unlike the book.
struct SyncedSeries {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  int64_t last_update = 0;
  std::vector<SyncedSeriesBook> books;
  std::vector<SyncedCharacter> characters;
  std::vector<SyncedWorld> worlds;
  std::vector<SyncedLocation> locations;
  std::vector<SyncedItem> spells;
  std::vector<SyncedItem> spell_tags;
  std::vector<SyncedNote> notes;
  std::vector<SyncedRef> note_tags;

  static constexpr std::string_view kRecordName = "SyncedSeries";
  static constexpr auto fields() {
    using T = SyncedSeries;
    return std::tuple{rec::field("id", &T::id),
                      rec::field("name", &T::name),
                      rec::field("description", &T::description),
                      rec::field("lastUpdate", &T::last_update),
                      rec::field("books", &T::books),
                      rec::field("characters", &T::characters),
                      rec::field("worlds", &T::worlds),
                      rec::field("locations", &T::locations),
                      rec::field("spells", &T::spells),
                      rec::field("spellTags", &T::spell_tags),
                      rec::field_default("notes", &T::notes),
                      rec::field_default("noteTags", &T::note_tags)};
  }
};

}  // namespace pennox::exchange
