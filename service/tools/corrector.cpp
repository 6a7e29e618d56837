/*
 * Checks a text paragraph by paragraph and writes the errors as one JSON object with a grammar and
 * a spelling list. Corrector::check() first drops blank lines while remembering paragraph numbers.
 * French text goes to Grammalecte when there is one; if that gives no result, or the text is
 * English, a Speller fills the spelling list alone. Both routes collect Found entries, which
 * write_errors() turns into JSON at the end.
 */
#include "service/tools/corrector.h"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "helpers/json_writer.h"
#include "service/tools/grammalecte.h"
#include "service/tools/spelling.h"
#include "service/tools/text_units.h"
#include "service/tools/tool_messages.h"

namespace pennox::service::tools {

// An unlisted type falls through to "P", so a new grammar or style option has to be added to its
// table to get "G" or "S".
std::string_view corrector_code(std::string_view type) {
  static constexpr std::array<std::string_view, 9> kGrammar = {
      "conf", "loc", "gn", "infi", "conj", "ppas", "imp", "inte", "vmode"};
  static constexpr std::array<std::string_view, 8> kStyle = {
      "bs", "pleo", "eleu", "neg", "redon1", "redon2", "mc", "date"};
  for (auto t : kGrammar)
    if (t == type) return "G";
  for (auto t : kStyle)
    if (t == type) return "S";
  return "P";  // typography, spaces, punctuation, capitals, numbers
}

namespace {

struct Found {
  size_t paragraph;  // from 1
  uint32_t start, end;
  // A view without ownership: it points at string literals, from corrector_code() or "O", which
  // outlive the entry.
  std::string_view code;
  std::string message;
  std::string word;  // spelling only
};

void write_errors(std::string& out, const std::vector<Found>& errors, bool spelling) {
  out += '[';
  bool first = true;
  for (auto& e : errors) {
    if (!first) out += ',';
    first = false;
    out += "{\"paragraphIndex\":";
    json::write_uint(out, e.paragraph);
    out += ",\"startIndex\":";
    json::write_uint(out, e.start);
    out += ",\"endIndex\":";
    json::write_uint(out, e.end);
    out += ",\"code\":";
    json::write_string(out, e.code);
    out += ",\"message\":";
    json::write_string(out, e.message);
    if (spelling) {
      out += ",\"word\":";
      json::write_string(out, e.word);
    }
    out += '}';
  }
  out += ']';
}

std::string unknown_word(std::string_view word, bool is_english) {
  // The pattern depends on the language chosen at run time, so fmt cannot check it while
  // compiling. Both translations must accept a single text argument.
  return fmt::format(fmt::runtime(msg::kUnknownWord.pick(is_english)), word);
}

}  // namespace

Result<std::string> Corrector::check(std::string_view text, bool is_english) {
  auto lines = split_lines(text);
  std::vector<Found> grammar, spelling;
  std::vector<std::string_view> to_check;
  std::vector<size_t> numbers;  // paragraph number of each checked line
  for (size_t i = 0; i < lines.size(); ++i) {
    if (trim_ascii(lines[i]).empty()) continue;
    to_check.push_back(lines[i]);
    // Skipped lines still count: for "a", an empty line and "b", the numbers are 1 and 3.
    numbers.push_back(i + 1);
  }

  // With nothing but blank lines the answer is two empty lists, even if no checker is available.
  bool done = to_check.empty();
  if (!done && !is_english && grammalecte_) {
    auto checked = grammalecte_->check(to_check);
    // A failed check leaves done false, so the French speller below takes over and the grammar
    // list stays empty.
    if (checked) {
      done = true;
      for (size_t k = 0; k < checked->size(); ++k) {
        // Grammalecte counts code points and the answer needs UTF-16 units. After an emoji outside
        // the basic plane, code point 1 is unit 2.
        auto units = utf16_offsets_of_code_points(to_check[k]);
        // An offset past the table is clamped to its last entry instead of reading beyond it.
        auto at = [&](uint32_t cp) { return units[std::min<size_t>(cp, units.size() - 1)]; };
        for (auto& g : (*checked)[k].grammar)
          grammar.push_back({numbers[k], at(g.start), at(g.end), corrector_code(g.type),
                             std::move(g.message), {}});
        for (auto& s : (*checked)[k].spelling) {
          // Made before the entry is built, because s.word is moved into it.
          auto message = unknown_word(s.word, is_english);
          spelling.push_back({numbers[k], at(s.start), at(s.end), "O", std::move(message),
                              std::move(s.word)});
        }
      }
    }
  }
  if (!done) {
    Speller* speller = is_english ? english_ : french_;
    if (!speller || !speller->available())
      return fail(AppError::internal(msg::kCorrectorUnavailable.str(is_english)));
    for (size_t k = 0; k < to_check.size(); ++k)
      for (auto& m : speller->check(to_check[k])) {
        auto message = unknown_word(m.word, is_english);
        // The speller's offsets go in unconverted, so they must already be UTF-16 units.
        spelling.push_back(
            {numbers[k], m.start, m.end, "O", std::move(message), std::move(m.word)});
      }
  }
  std::string out = "{\"grammarErrors\":";
  write_errors(out, grammar, false);
  out += ",\"spellingErrors\":";
  write_errors(out, spelling, true);
  out += '}';
  return out;
}

}  // namespace pennox::service::tools
