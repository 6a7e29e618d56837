/*
 * Builds the whole novel in memory from one fixed-seed generator, which is passed by reference
 * from the book down to the last attribute, so equal shapes give equal text. Each call to words()
 * moves that generator on: adding, removing or reordering a draw changes all the text after it.
 * Ids are built from loop indexes, which is how child records name their chapter or character.
 */
#include "support/long_novel.h"

#include "helpers/json_writer.h"

#include <array>
#include <cstdint>
#include <string>

namespace pennox::bench {

namespace {

// Several entries hold accents or guillemets, which take more than one byte in UTF-8, so a text's
// byte length exceeds its character count.
constexpr std::array<const char*, 24> kWords = {
    "le",    "feu",     "brûlait", "encore", "sous",   "la",   "pluie",    "fine",
    "Élise", "regarda", "l'eau",   "noire",  "du",     "quai", "où",       "dormait",
    "un",    "secret",  "ancien",  "«",      "jamais", "»",    "dit-elle", "déjà"};

constexpr std::array<const char*, 18> kLists = {
    "physical",  "psychological", "relations",    "skills",      "weaknesses",
    "strengths", "goals",         "motivations",  "fears",       "secrets",
    "habits",    "quotes",        "affiliations", "possessions", "distinguishingMarks",
    "past",      "arcs",          "misc"};

// A xorshift generator: the three shifts map a non-zero state to another non-zero state, so the
// seed must not be 0, which would yield 0 for ever. The seed is a constant, so each new Rng
// repeats the same sequence.
struct Rng {
  uint64_t s = 0x9e3779b97f4a7c15ULL;
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

// Joins n words with single spaces, none at the ends; n = 0 gives an empty string and draws
// nothing from the generator.
std::string words(Rng& rng, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out.push_back(' ');
    out += kWords[rng.next() % kWords.size()];
  }
  return out;
}

// An editor document of about n words, in paragraphs of 100 with a few marks.
rec::Json document(Rng& rng, size_t n) {
  using rec::Json;
  Json content = Json::array();
  // Rounds up to whole paragraphs: n = 250 gives three of 100 words, so 300, and n = 0 gives an
  // empty document.
  for (size_t done = 0; done < n; done += 100) {
    Json text = {{"type", "text"}, {"text", words(rng, 100)}};
    Json runs = Json::array({text});
    // About one paragraph in four gets a second run of three italic words, which come on top of
    // its 100.
    if (rng.next() % 4 == 0)
      runs.push_back({{"type", "text"},
                      {"marks", Json::array({{{"type", "italic"}}})},
                      {"text", words(rng, 3)}});
    content.push_back({{"type", "paragraph"},
                       {"attrs", {{"textAlign", "justify"}, {"indent", 0}}},
                       {"content", std::move(runs)}});
  }
  return {{"type", "doc"}, {"content", std::move(content)}};
}

}  // namespace

exchange::CompleteBook long_novel(const NovelShape& shape) {
  using namespace exchange;
  Rng rng;
  const std::string book = "book-7c1e4f0a-2b9d-4e55-9a61-0f3c8d2e7b14";
  const std::string user = "user-3f2a9c1d-8e4b-4a7f-b6d0-5e1c2a9f8b37";
  // A running clock: chapters, their infos and contents, characters and attributes each take ++t,
  // so no two of them share a last_update. The book, its tools and the acts keep the starting
  // value.
  int64_t t = 1718000000;
  exchange::CompleteBook b;
  // The word count agrees with the default shape, 100 chapters x 5 versions x 5,000 words =
  // 2,500,000, and stays the same for other shapes.
  b.zorv_books.push_back({.book_id = book,
                          .author_id = user,
                          .title = "L'Été des cendres",
                          .hashed_title = std::string(64, 'a'),
                          .sub_title = "Tome un",
                          .hashed_sub_title = std::string(64, 'b'),
                          .summary = words(rng, 80),
                          .serie_id = {},
                          .desired_release_date = "2025-06-01",
                          .desired_word_count = 500000,
                          .words_count = 2500000,
                          .last_update = t,
                          .cover_image = {}});
  b.book_tools.push_back({book, user, 1, 1, 1, 0, 1, t});
  for (int64_t a = 1; a <= 5; ++a)
    b.act_summaries.push_back({"act-" + std::to_string(a), book, user, a, t, words(rng, 60)});
  for (size_t c = 0; c < shape.chapters; ++c) {
    const std::string id = "chapter-" + std::to_string(c);
    b.chapters.push_back({id, book, user, "Chapitre " + std::to_string(c + 1), std::string(64, 'c'),
                          static_cast<int64_t>(shape.words_per_version), static_cast<int64_t>(c),
                          ++t});
    // Chapters go round the five acts: index 0 falls in act 1, index 4 in act 5 and index 5 in act
    // 1 again. Braced initialisers are evaluated left to right, so the 40-word draw comes before
    // the 12-word one on every compiler.
    b.chapter_infos.push_back({"info-" + std::to_string(c),
                               id,
                               static_cast<int64_t>(c % 5 + 1),
                               {},
                               {},
                               book,
                               user,
                               words(rng, 40),
                               words(rng, 12),
                               ++t});
    for (size_t v = 0; v < shape.versions; ++v)
      b.chapter_contents.push_back({id + "-v" + std::to_string(v), id, user,
                                    static_cast<int64_t>(v + 1),
                                    rec::JsonText{json::dump(document(rng, shape.words_per_version))},
                                    static_cast<int64_t>(shape.words_per_version), 3600, ++t});
  }
  for (size_t i = 0; i < shape.characters; ++i) {
    const std::string id = "character-" + std::to_string(i);
    exchange::BookCharactersTable ch{};
    ch.character_id = id;
    ch.book_id = book;
    ch.user_id = user;
    ch.first_name = "Élise " + std::to_string(i);
    ch.last_name = "Marchand";
    ch.age = "32";
    ch.category = "secondaire";
    ch.role = words(rng, 5);
    ch.biography = words(rng, 120);
    ch.history = words(rng, 80);
    ch.last_update = ++t;
    b.characters.push_back(std::move(ch));
    // The default shape gives 18 x 2 = 36 attributes a character, 7,200 in all. Beyond 18 lists
    // the names wrap round, so list 18 is "physical" again, while the ids stay distinct because
    // they carry l itself.
    for (size_t l = 0; l < shape.attribute_lists; ++l)
      for (size_t e = 0; e < shape.entries_per_list; ++e)
        b.character_attributes.push_back({id + "-" + std::to_string(l) + "-" + std::to_string(e),
                                          id, user, kLists[l % kLists.size()], words(rng, 8), ++t});
  }
  return b;
}

}  // namespace pennox::bench
