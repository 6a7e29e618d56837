// The eighteen kinds of a character's attribute list, in their fixed order, and the rules by
// which a character's age is stored and read back. Book and series characters share both.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace pennox::domains::character {

// The kind text of an attribute entry is the key of its list in the character form; creation
// writes the lists in this order.
inline constexpr std::array<std::string_view, 18> kAttributeKinds = {
    "physical", "psychological", "relations",  "skills",  "weaknesses",          "strengths",
    "goals",    "motivations",   "arc",        "secrets", "fears",               "flaws",
    "beliefs",  "conflicts",     "quotes",     "distinguishingMarks", "items",   "affiliations"};

// A character form's attribute lists (members of `Props` named as in both forms), in the order of
// the kinds.
template <class Props>
constexpr auto attribute_lists() {
  return std::array<decltype(&Props::physical), 18>{
      &Props::physical, &Props::psychological, &Props::relations,  &Props::skills,
      &Props::weaknesses, &Props::strengths,   &Props::goals,      &Props::motivations,
      &Props::arc,      &Props::secrets,       &Props::fears,      &Props::flaws,
      &Props::beliefs,  &Props::conflicts,     &Props::quotes,     &Props::distinguishing_marks,
      &Props::items,    &Props::affiliations};
}

// Whether each list's JSON key in the form's record is its kind text, in the same position
// (the lists start at the form's thirteenth field, "physical").
template <class Props>
constexpr bool attribute_lists_match_kinds() {
  constexpr auto fs = Props::fields();
  constexpr auto lists = attribute_lists<Props>();
  constexpr size_t kFirstList = 12;
  bool ok = true;
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((ok = ok && std::get<kFirstList + I>(fs).key == kAttributeKinds[I] &&
           std::get<kFirstList + I>(fs).member == lists[I]),
     ...);
  }(std::make_index_sequence<18>{});
  return ok;
}

// The stored text of an age: its decimal digits, "-" first when negative.
std::string age_text(int64_t age);

// The age read back from its decrypted text: an optional "+" or "-" and one or more ASCII digits,
// nothing else. Any other text, or a value outside the signed 64-bit range, reads as 0.
int64_t age_from_text(std::string_view text);

}  // namespace pennox::domains::character
