/*
 * Writes an age as decimal text and reads it back strictly, with 0 for unusable text.
 */
#include "domains/character/kinds.h"

#include <charconv>

namespace pennox::domains::character {

std::string age_text(int64_t age) { return std::to_string(age); }

int64_t age_from_text(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  for (char c : digits)
    if (c < '0' || c > '9') return 0;
  // from_chars takes the minus sign itself, so -2^63 is read without overflow.
  std::string_view number = negative ? text.substr(text.size() - digits.size() - 1) : digits;
  int64_t value = 0;
  // from_chars rejects a plus sign, so "+7" is parsed as "7", while "-42" keeps its sign. An
  // out-of-range number sets ec and reads as 0.
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return 0;
  return value;
}

}  // namespace pennox::domains::character
