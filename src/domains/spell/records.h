// The JSON records of the spell commands: their payloads, one spell in clear, and the list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domains/spell_tag/records.h"
#include "helpers/record.h"

namespace pennox::domains::spell {

using spell_tag::SpellTagItem;

// A spell's contents as the front end sends them; `tags` holds tag ids.
struct SpellData {
  std::string name;
  std::string description;
  std::string appearance;
  std::vector<std::string> tags;
  // From here on the members may be absent, which differs from an empty text: a missing value
  // stays nullopt until it is encrypted.
  std::optional<std::string> power_level;
  std::optional<std::string> components;
  std::optional<std::string> limitations;
  std::optional<std::string> notes;
  // In an update, an absent value leaves the stored link alone, while a present one, even an empty
  // string, is written over it.
  std::optional<std::string> series_spell_id;
  static constexpr std::string_view kRecordName = "SpellData";
  // Pairs each JSON key with the member that holds its value. The keys are camelCase and the
  // members snake_case, so power_level travels as "powerLevel". A renamed member leaves the JSON
  // unchanged as long as its key here stays the same.
  static constexpr auto fields() {
    using T = SpellData;
    return std::tuple{rec::field("name", &T::name),
                      rec::field("description", &T::description),
                      rec::field("appearance", &T::appearance),
                      rec::field("tags", &T::tags),
                      rec::field("powerLevel", &T::power_level),
                      rec::field("components", &T::components),
                      rec::field("limitations", &T::limitations),
                      rec::field("notes", &T::notes),
                      rec::field("seriesSpellId", &T::series_spell_id)};
  }
};

// Holds no user id: the command takes that from the opened user database, so a payload can't ask
// for another user's list.
struct GetSpellListData {
  std::string book_id;
  static constexpr std::string_view kRecordName = "GetSpellListData";
  static constexpr auto fields() {
    return std::tuple{rec::field("bookId", &GetSpellListData::book_id)};
  }
};

// The spell id is enough, since the row is looked up by spell id and user id together.
struct GetSpellDetailData {
  std::string spell_id;
  static constexpr std::string_view kRecordName = "GetSpellDetailData";
  static constexpr auto fields() {
    return std::tuple{rec::field("spellId", &GetSpellDetailData::spell_id)};
  }
};

// The new spell's id isn't part of the payload, because the service generates it and returns it in
// the SpellDetail.
struct CreateSpellData {
  std::string book_id;
  SpellData spell;
  static constexpr std::string_view kRecordName = "CreateSpellData";
  static constexpr auto fields() {
    return std::tuple{rec::field("bookId", &CreateSpellData::book_id),
                      rec::field("spell", &CreateSpellData::spell)};
  }
};

// Without a book id, since the update finds its row by spell id and user id and never writes
// book_id. An update therefore can't move a spell to another book.
struct UpdateSpellData {
  std::string spell_id;
  SpellData spell;
  static constexpr std::string_view kRecordName = "UpdateSpellData";
  static constexpr auto fields() {
    return std::tuple{rec::field("spellId", &UpdateSpellData::spell_id),
                      rec::field("spell", &UpdateSpellData::spell)};
  }
};

struct DeleteSpellData {
  // This id and the user's pick the row to delete; book_id below only goes into the deletion
  // record and doesn't narrow the delete.
  std::string spell_id;
  std::string book_id;
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteSpellData";
  static constexpr auto fields() {
    using T = DeleteSpellData;
    return std::tuple{rec::field("spellId", &T::spell_id), rec::field("bookId", &T::book_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

// One spell in clear.
struct SpellDetail {
  // create_spell fills this struct by position, so the order of the members matters. Swapping two
  // neighbours of the same type, such as description and appearance, would still compile and would
  // exchange their values in the answer.
  std::string id;
  std::string name;
  std::string description;
  std::string appearance;
  // Tag ids as stored, not checked against the book's tags; the list resolves them to whole tags
  // instead.
  std::vector<std::string> tags;
  std::optional<std::string> power_level;
  std::optional<std::string> components;
  std::optional<std::string> limitations;
  std::optional<std::string> notes;
  std::optional<std::string> series_spell_id;
  static constexpr std::string_view kRecordName = "SpellDetail";
  static constexpr auto fields() {
    using T = SpellDetail;
    return std::tuple{rec::field("id", &T::id),
                      rec::field("name", &T::name),
                      rec::field("description", &T::description),
                      rec::field("appearance", &T::appearance),
                      rec::field("tags", &T::tags),
                      rec::field("powerLevel", &T::power_level),
                      rec::field("components", &T::components),
                      rec::field("limitations", &T::limitations),
                      rec::field("notes", &T::notes),
                      rec::field("seriesSpellId", &T::series_spell_id)};
  }
};

// One spell of the list: the description cut to 150 characters, the tags resolved.
struct SpellListItem {
  std::string id;
  std::string name;
  // Stays empty when the row has no description.
  std::string description;
  // Full copies of the book's tags, in the order of the spell's own id list.
  std::vector<SpellTagItem> tags;
  std::optional<std::string> series_spell_id;
  static constexpr std::string_view kRecordName = "SpellListItem";
  static constexpr auto fields() {
    using T = SpellListItem;
    return std::tuple{rec::field("id", &T::id), rec::field("name", &T::name),
                      rec::field("description", &T::description), rec::field("tags", &T::tags),
                      rec::field("seriesSpellId", &T::series_spell_id)};
  }
};

// The answer of get_spell_list: the switch, the spells, and every tag of the book.
struct SpellListResult {
  // True only when the book's tools row exists and its spells_enabled is 1. The spells and tags
  // are filled in either way.
  bool enabled = false;
  std::vector<SpellListItem> spells;
  // Includes tags that no spell uses, since they are read from the book rather than gathered from
  // the spells.
  std::vector<SpellTagItem> tags;
  static constexpr std::string_view kRecordName = "SpellListResult";
  static constexpr auto fields() {
    return std::tuple{rec::field("enabled", &SpellListResult::enabled),
                      rec::field("spells", &SpellListResult::spells),
                      rec::field("tags", &SpellListResult::tags)};
  }
};

}  // namespace pennox::domains::spell
