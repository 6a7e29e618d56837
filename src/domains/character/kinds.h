// The eighteen kinds of a character's attribute list, in their fixed order, and the rules by
// which a character's age is stored and read back. Book and series characters share both.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pennox::domains::character {

// The kind text of an attribute entry is the key of its list in the character form; creation
// writes the lists in this order.
inline constexpr std::array<std::string_view, 18> kAttributeKinds = {
    "physical", "psychological", "relations",  "skills",  "weaknesses",          "strengths",
    "goals",    "motivations",   "arc",        "secrets", "fears",               "flaws",
    "beliefs",  "conflicts",     "quotes",     "distinguishingMarks", "items",   "affiliations"};

// The stored text of an age: its decimal digits, "-" first when negative.
std::string age_text(int64_t age);

// The age read back from its decrypted text: an optional "+" or "-" and one or more ASCII digits,
// nothing else. Any other text, or a value outside the signed 64-bit range, reads as 0.
int64_t age_from_text(std::string_view text);

}  // namespace pennox::domains::character
