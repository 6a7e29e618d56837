/*
 * Checks words against a Hunspell dictionary, a paragraph or a single word at a time. Both calls
 * borrow a Hunspell object with take() and return it with give_back(), so none is used by two
 * threads at once. ICU finds the word boundaries, and curly apostrophes are straightened before
 * each lookup. Without the dictionary files, check() reports nothing and known() answers false.
 */
#include "service/tools/spelling.h"

#include <hunspell/hunspell.hxx>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <filesystem>

namespace pennox::service::tools {

Speller::Speller(std::string aff, std::string dic) : aff_(std::move(aff)), dic_(std::move(dic)) {
  std::error_code ec;
  // The error_code overloads do not throw for a path that cannot be examined; it counts as
  // missing.
  available_ = std::filesystem::exists(aff_, ec) && std::filesystem::exists(dic_, ec);
  if (available_) give_back(take());  // loaded once now, so the first request does not pay it
}

Speller::~Speller() = default;

std::unique_ptr<Hunspell> Speller::take() {
  {
    std::lock_guard lock(pool_mutex_);
    if (!free_.empty()) {
      auto h = std::move(free_.back());
      free_.pop_back();
      return h;
    }
  }
  // Loading a dictionary is slow, so it happens after the lock is released and other threads can
  // still borrow and return objects.
  return std::make_unique<Hunspell>(aff_.c_str(), dic_.c_str());
}

void Speller::give_back(std::unique_ptr<Hunspell> h) {
  std::lock_guard lock(pool_mutex_);
  free_.push_back(std::move(h));
}

namespace {
// The typographic apostrophe is the one authors type; the dictionaries list the straight one.
std::string normalise_apostrophes(std::string word) {
  constexpr std::string_view kCurly = "\xE2\x80\x99";
  for (size_t p; (p = word.find(kCurly)) != std::string::npos;) word.replace(p, kCurly.size(), "'");
  return word;
}
}  // namespace

bool Speller::known(std::string_view word) {
  if (!available_) return false;
  auto h = take();
  bool ok = h->spell(normalise_apostrophes(std::string(word)));
  give_back(std::move(h));
  return ok;
}

std::vector<Speller::Misspelling> Speller::check(std::string_view paragraph) {
  std::vector<Misspelling> out;
  if (!available_ || paragraph.empty()) return out;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(paragraph.data(), static_cast<int32_t>(paragraph.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return out;
  words->setText(text);
  auto h = take();
  int32_t start = words->first();
  for (int32_t end = words->next(); end != icu::BreakIterator::DONE;
       start = end, end = words->next()) {
    // Keeps words of letters only (status 200 to 299); spaces, punctuation, numbers, kana and
    // ideographs fall outside.
    if (words->getRuleStatus() < UBRK_WORD_LETTER || words->getRuleStatus() >= UBRK_WORD_KANA)
      continue;
    // This substring shares the buffer of text, which must stay unchanged while w is in use.
    icu::UnicodeString w = text.tempSubStringBetween(start, end);
    bool has_digit = false;
    for (int32_t i = 0; i < w.length(); ++i) has_digit |= u_isdigit(w.charAt(i));
    // A word such as "A4" has a letter status, so the test above does not drop it.
    if (has_digit) continue;
    std::string utf8;
    w.toUTF8String(utf8);
    // Only the looked-up copy is normalised; the reported word keeps the author's apostrophe.
    if (!h->spell(normalise_apostrophes(utf8)))
      out.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end), std::move(utf8)});
  }
  give_back(std::move(h));
  return out;
}

}  // namespace pennox::service::tools
