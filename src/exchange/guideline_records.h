// Exchange records of a book's writing guideline and AI guideline (one row each per user and
// book). Keys are the snake_case column names, verbe_tense and langue spelled so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helpers/record.h"

namespace pennox::exchange {

// A row of book_guide_line.
struct BookGuideLineTable {
  // The row has no id of its own: user_id and book_id name it together. The bases in row_bases.cpp
  // are keyed by one row id, and this table is not among those kForgetGoneRowBases looks in.
  std::string user_id;
  std::string book_id;
  // From here to key_messages a text that was never set stays none, which is distinct from an
  // empty text.
  std::optional<std::string> tone;
  std::optional<std::string> atmosphere;
  std::optional<std::string> writing_style;
  std::optional<std::string> themes;
  std::optional<std::string> symbolism;
  std::optional<std::string> motifs;
  std::optional<std::string> narrative_voice;
  std::optional<std::string> pacing;
  std::optional<std::string> intended_audience;
  std::optional<std::string> key_messages;
  // Whole seconds, and 0 until a value is read or assigned.
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookGuideLineTable";
  // Pairs each key with its member. A member added to the struct but not listed here still
  // compiles, yet stays out of the record's field list.
  static constexpr auto fields() {
    using T = BookGuideLineTable;
    return std::tuple{rec::field("user_id", &T::user_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("tone", &T::tone),
                      rec::field("atmosphere", &T::atmosphere),
                      rec::field("writing_style", &T::writing_style),
                      rec::field("themes", &T::themes),
                      rec::field("symbolism", &T::symbolism),
                      rec::field("motifs", &T::motifs),
                      rec::field("narrative_voice", &T::narrative_voice),
                      rec::field("pacing", &T::pacing),
                      rec::field("intended_audience", &T::intended_audience),
                      rec::field("key_messages", &T::key_messages),
                      rec::field("last_update", &T::last_update)};
  }
};

// A row of book_ai_guide_line; the four codes are carried as stored, unchecked.
struct BookAIGuideLineTable {
  std::string user_id;
  std::string book_id;
  // themes, tone and atmosphere further down also exist in BookGuideLineTable under the same keys.
  // The two sets are separate values, kept apart by travelling in the arrays guideLine and
  // aiGuideLine.
  std::optional<std::string> global_resume;
  std::optional<std::string> themes;
  // Optional so that a stored code of 0 stays distinct from no code at all; the same holds for the
  // other three codes.
  std::optional<int64_t> verbe_tense;
  std::optional<int64_t> narrative_type;
  std::optional<int64_t> langue;
  std::optional<int64_t> dialogue_type;
  std::optional<std::string> tone;
  std::optional<std::string> atmosphere;
  std::optional<std::string> current_resume;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookAIGuideLineTable";
  // Key and member share one spelling, so renaming a member for its odd spelling must leave the
  // quoted key alone: the key is the column name.
  static constexpr auto fields() {
    using T = BookAIGuideLineTable;
    return std::tuple{rec::field("user_id", &T::user_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("global_resume", &T::global_resume),
                      rec::field("themes", &T::themes),
                      rec::field("verbe_tense", &T::verbe_tense),
                      rec::field("narrative_type", &T::narrative_type),
                      rec::field("langue", &T::langue),
                      rec::field("dialogue_type", &T::dialogue_type),
                      rec::field("tone", &T::tone),
                      rec::field("atmosphere", &T::atmosphere),
                      rec::field("current_resume", &T::current_resume),
                      rec::field("last_update", &T::last_update)};
  }
};

}  // namespace pennox::exchange
