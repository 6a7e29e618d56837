// The JSON records of the spell-tag commands: their payloads and the tag as answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helpers/record.h"

namespace pennox::domains::spell_tag {

// One spell tag in clear.
struct SpellTagItem {
  std::string id;
  std::string name;
  // Absent when the tag has no colour.
  std::optional<std::string> color;
  static constexpr std::string_view kRecordName = "SpellTagItem";
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &SpellTagItem::id), rec::field("name", &SpellTagItem::name),
                      rec::field("color", &SpellTagItem::color)};
  }
};

struct GetSpellTagsData {
  std::string book_id;
  static constexpr std::string_view kRecordName = "GetSpellTagsData";
  static constexpr auto fields() {
    // The string is the key on the wire, so the member can be renamed without changing the
    // payload, but not the string.
    return std::tuple{rec::field("bookId", &GetSpellTagsData::book_id)};
  }
};

struct CreateSpellTagData {
  std::string book_id;
  std::string name;
  std::optional<std::string> color;
  std::optional<std::string> id;
  static constexpr std::string_view kRecordName = "CreateSpellTagData";
  static constexpr auto fields() {
    using T = CreateSpellTagData;
    return std::tuple{rec::field("bookId", &T::book_id), rec::field("name", &T::name),
                      rec::field("color", &T::color), rec::field("id", &T::id)};
  }
};

// Has no book id: the row is found by tag id and user alone.
struct UpdateSpellTagData {
  std::string tag_id;
  std::string name;
  // There is no value for "leave as it is": a caller that changes only the name must send the
  // current colour again.
  std::optional<std::string> color;
  static constexpr std::string_view kRecordName = "UpdateSpellTagData";
  static constexpr auto fields() {
    using T = UpdateSpellTagData;
    return std::tuple{rec::field("tagId", &T::tag_id), rec::field("name", &T::name),
                      rec::field("color", &T::color)};
  }
};

struct DeleteSpellTagData {
  std::string tag_id;
  // Chooses the book whose spells are searched for the tag id and goes into the deletion record;
  // the DELETE on the tag row does not look at it.
  std::string book_id;
  // Passed through helpers::ordered_time by the command before it reaches the deletion record.
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteSpellTagData";
  static constexpr auto fields() {
    using T = DeleteSpellTagData;
    return std::tuple{rec::field("tagId", &T::tag_id), rec::field("bookId", &T::book_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

}  // namespace pennox::domains::spell_tag
