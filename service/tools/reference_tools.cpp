/*
 * Answers dictionary, synonym, conjugation and encyclopedia requests as JSON text, and hands text
 * checks to the corrector. The constructor builds the sources from the configuration, and
 * unavailable() reports those that did not load. The word, verb and encyclopedia requests reject
 * blank input before they ask a source. The plain and smart variants share lookup() for words and
 * synonym_list() for synonyms, and differ in the shape of their JSON and in what they count as not
 * found.
 */
#include "service/tools/reference_tools.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "helpers/json_writer.h"
#include "service/tools/conjugation.h"
#include "service/tools/corrector.h"
#include "service/tools/encyclopedia.h"
#include "service/tools/grammalecte.h"
#include "service/tools/pronunciation.h"
#include "service/tools/reference_files.h"
#include "service/tools/spelling.h"
#include "service/tools/text_units.h"
#include "service/tools/tool_messages.h"

namespace pennox::service::tools {

using nlohmann::json;

// A key that is absent or of the wrong type keeps the default of ToolsConfig, and a value that is
// not an object gives all defaults.
ToolsConfig ToolsConfig::from_json(const json& s) {
  ToolsConfig c;
  if (!s.is_object()) return c;
  auto text = [&](const char* key, std::string& out) {
    if (auto it = s.find(key); it != s.end() && it->is_string()) out = it->get<std::string>();
  };
  text("python", c.python);
  text("hunspellDir", c.hunspell_dir);
  text("mythesDir", c.mythes_dir);
  text("wordnetDir", c.wordnet_dir);
  text("verbisteDir", c.verbiste_dir);
  text("encyclopedia", c.encyclopedia);
  text("encyclopediaUrl", c.encyclopedia_url);
  if (auto it = s.find("grammalecte"); it != s.end() && it->is_boolean())
    c.grammalecte = it->get<bool>();
  return c;
}

ReferenceTools::ReferenceTools(const ToolsConfig& c) {
  if (c.grammalecte) {
    grammalecte_ = std::make_unique<Grammalecte>(c.python);
    // A failed start is not fatal: the reason is kept for unavailable(), and the null pointer left
    // by reset() is what the other methods test.
    if (auto started = grammalecte_->start(); !started) {
      grammalecte_problem_ = started.error().message();
      grammalecte_.reset();
    }
  } else {
    grammalecte_problem_ = "switched off in the configuration";
  }
  french_ = std::make_unique<Speller>(c.hunspell_dir + "/fr.aff", c.hunspell_dir + "/fr.dic");
  english_ =
      std::make_unique<Speller>(c.hunspell_dir + "/en_US.aff", c.hunspell_dir + "/en_US.dic");
  // The corrector takes raw pointers, so the three objects must be built before it. The first
  // pointer is null when Grammalecte is switched off or did not start.
  corrector_ = std::make_unique<Corrector>(grammalecte_.get(), french_.get(), english_.get());
  conjugator_ = std::make_unique<Conjugator>(c.verbiste_dir + "/conjugation-fr.xml",
                                             c.verbiste_dir + "/verbs-fr.xml");
  thesaurus_fr_ =
      std::make_unique<Thesaurus>(c.mythes_dir + "/thes_fr.idx", c.mythes_dir + "/thes_fr.dat");
  thesaurus_en_ = std::make_unique<Thesaurus>(c.mythes_dir + "/th_en_US_v2.idx",
                                              c.mythes_dir + "/th_en_US_v2.dat");
  wordnet_ = std::make_unique<WordNet>(c.wordnet_dir);
  pronouncer_ = std::make_unique<Pronouncer>();
  encyclopedia_ = std::make_unique<Encyclopedia>(c.encyclopedia, c.encyclopedia_url);
}

// Defined here because unique_ptr needs the complete types to delete its objects, and this is
// where their headers are included.
ReferenceTools::~ReferenceTools() = default;

// Gives one readable line per missing source, and an empty list when everything loaded.
std::vector<std::string> ReferenceTools::unavailable() const {
  std::vector<std::string> out;
  // The message depends on the French dictionary, which still offers spelling without grammar. If
  // that is missing too, it also gets its own line below.
  if (!grammalecte_)
    out.push_back("French grammar (Grammalecte): " + grammalecte_problem_ +
                  (french_->available() ? "; French spelling falls back to Hunspell"
                                        : "; no French spelling either"));
  if (!french_->available()) out.push_back("French spelling (Hunspell fr): dictionary missing");
  if (!english_->available())
    out.push_back("English spelling (Hunspell en_US): dictionary missing");
  if (!conjugator_->available()) out.push_back("conjugation (verbiste): data missing");
  if (!thesaurus_fr_->available()) out.push_back("French synonyms (MyThes fr): data missing");
  if (!thesaurus_en_->available()) out.push_back("English synonyms (MyThes en_US): data missing");
  if (!wordnet_->available())
    out.push_back("English definitions and antonyms (WordNet): data missing");
  if (!pronouncer_->available()) out.push_back("pronunciation (espeak-ng): not available");
  if (!encyclopedia_->available())
    out.push_back("encyclopedia: " + encyclopedia_->problem() + "; searches find nothing");
  return out;
}

Result<std::string> ReferenceTools::check(std::string_view text, bool is_english) {
  return corrector_->check(text, is_english);
}

// ---- dictionary ----------------------------------------------------------------------------

namespace {

std::string pos_label(WordNet::Pos pos, bool en) {
  switch (pos) {
    case WordNet::Pos::Noun: return en ? "noun" : "nom";
    case WordNet::Pos::Verb: return en ? "verb" : "verbe";
    case WordNet::Pos::Adjective: return en ? "adjective" : "adjectif";
    case WordNet::Pos::Adverb: return en ? "adverb" : "adverbe";
  }
  return {};
}

// Grammalecte's tags: ":N" noun, ":A" adjective, ":V.." verb, ":W" adverb, ":M.." proper noun;
// ":m" / ":f" / ":e" gender.
struct FrenchTags {
  std::string pos, gender;
};
// Picks one reading of the word and derives both labels from its tags alone, so that the gender of
// one reading is not combined with the part of speech of another.
FrenchTags french_tags(const std::vector<std::string>& readings, std::string_view word, bool en) {
  FrenchTags t;
  const std::string* best = nullptr;
  for (auto& r : readings) {
    // The lemma stands between the first character and the slash: in ">porte/:N:f:s" the slash is
    // at 6, so 5 characters from position 1 give "porte". Without a slash the lemma is empty.
    std::string lemma = r.substr(1, r.find('/') == std::string::npos ? 0 : r.find('/') - 1);
    // The first reading is the fallback. One whose lemma equals the word replaces it and ends the
    // search, so "porte" prefers its noun reading to one under "porter".
    if (!best || lemma == word) best = &r;
    if (lemma == word) break;
  }
  if (!best) return t;
  std::string_view tags(*best);
  if (size_t slash = tags.find('/'); slash != std::string_view::npos) tags = tags.substr(slash);
  // A tag counts only when it ends where the match ends: ":M" is found in ":M1" because a digit
  // follows, but not in a longer tag that goes on with a letter.
  auto has = [&](std::string_view tag) {
    for (size_t p = tags.find(tag); p != std::string_view::npos; p = tags.find(tag, p + 1)) {
      size_t after = p + tag.size();
      if (after >= tags.size() || tags[after] == ':' || tags[after] == '/' || tags[after] == '_' ||
          std::isdigit(static_cast<unsigned char>(tags[after])) || tag.size() > 2)
        return true;
    }
    return false;
  };
  // The first match wins, so the combined noun and adjective case must come before the two single
  // ones. The verb test accepts anything that starts with ":V".
  if (has(":M")) t.pos = en ? "proper noun" : "nom propre";
  else if (has(":N") && has(":A")) t.pos = en ? "noun, adjective" : "nom, adjectif";
  else if (has(":N")) t.pos = en ? "noun" : "nom";
  else if (has(":A")) t.pos = en ? "adjective" : "adjectif";
  else if (tags.find(":V") != std::string_view::npos) t.pos = en ? "verb" : "verbe";
  else if (has(":W")) t.pos = en ? "adverb" : "adverbe";
  // Feminine is tested before masculine. The tag for either gender is used only when a part of
  // speech was found and it is not a verb, in both label languages.
  if (has(":f")) t.gender = en ? "feminine" : "féminin";
  else if (has(":m")) t.gender = en ? "masculine" : "masculin";
  else if (has(":e") && !t.pos.empty() && t.pos != "verbe" && t.pos != "verb")
    t.gender = en ? "masculine or feminine" : "masculin ou féminin";
  return t;
}

// The template is chosen by language at run time, so fmt cannot check it while compiling;
// fmt::runtime states this.
std::string with_word(const Msg& m, std::string_view word, bool en) {
  return fmt::format(fmt::runtime(m.pick(en)), word);
}

}  // namespace

// What lookup() found. A word can be known and still have no part of speech or senses, when only a
// spelling dictionary or the thesaurus has it.
struct ReferenceTools::Entry {
  bool known = false;
  std::string pos, gender;
  std::vector<WordNet::Sense> senses;  // English only
};

ReferenceTools::Entry ReferenceTools::lookup(std::string_view word, bool en) {
  Entry e;
  if (en) {
    e.senses = wordnet_->senses(word);
    // The spelling dictionary is asked only when WordNet has no sense.
    e.known = !e.senses.empty() || english_->known(word);
    // The senses come with nouns first, so a word that is both noun and verb is labelled as a
    // noun.
    if (!e.senses.empty()) e.pos = pos_label(e.senses.front().pos, true);
    return e;
  }
  // Only Grammalecte supplies the French part of speech and gender. If it is absent, fails or has
  // no reading, the word may still be known below, with both labels empty.
  if (grammalecte_) {
    auto readings = grammalecte_->morph(word);
    if (readings && !readings->empty()) {
      auto t = french_tags(*readings, word, false);
      e.known = true;
      e.pos = t.pos;
      e.gender = t.gender;
    }
  }
  // The thesaurus is searched only if the spelling dictionary does not know the word.
  if (!e.known) e.known = french_->known(word) || !thesaurus_fr_->lookup(word).empty();
  return e;
}

Result<std::string> ReferenceTools::dictionary_word(std::string_view raw, bool en) {
  std::string word(trim_ascii(raw));
  if (word.empty()) return fail(AppError::validation(msg::kMissingWord.str(en)));
  Entry e = lookup(word, en);
  // The test is on known, not on senses, so a French word, or an English one found only by the
  // speller, still gets an answer with an empty definitions list.
  if (!e.known) return fail(AppError::not_found(with_word(msg::kNoDefinition, word, en)));
  json definitions = json::array();
  // Definition numbers start at 1 and follow the order of the senses.
  int id = 0;
  for (auto& s : e.senses)
    definitions.push_back(
        {{"definitionId", ++id}, {"pos", pos_label(s.pos, true)}, {"definition", s.definition}});
  json answer{{"word", word},
              {"gender", e.gender},
              {"pos", e.pos},
              {"pronunciation", pronouncer_->ipa(word, en)},
              {"definitions", std::move(definitions)}};
  return pennox::json::dump(answer);
}

// ---- synonyms ----------------------------------------------------------------------------

std::vector<std::string> ReferenceTools::synonym_list(std::string_view word, bool en,
                                                      bool antonyms) {
  std::vector<std::string> out;
  std::string self = lower_trimmed(word);
  // Drops empty terms, the word itself in any letter case, and repeats. Repeats are compared
  // exactly, so "Polish" and "polish" can both appear.
  auto add = [&](std::string w) {
    w = std::string(trim_ascii(w));
    if (w.empty() || lower_trimmed(w) == self) return;
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(std::move(w));
  };
  Thesaurus& th = en ? *thesaurus_en_ : *thesaurus_fr_;
  // The thesaurus is read first, so its terms come before those of WordNet in the list.
  for (auto& m : th.lookup(word))
    for (auto& term : m.terms) {
      // Splits a term from its note: in "cold (antonym)" paren is 4, which gives "cold" and "
      // (antonym)". Without a note paren is npos, and substr keeps the whole term.
      size_t paren = term.find(" (");
      std::string_view note = paren == std::string::npos ? "" : std::string_view(term).substr(paren);
      bool is_antonym = note == " (antonym)" || note == " (antonyme)";
      // Synonyms are the terms without a note or marked as similar; a term with any other note
      // appears in neither list.
      if (antonyms ? is_antonym : (note.empty() || note == " (similar term)"))
        add(term.substr(0, paren));
    }
  // WordNet covers English only, so French lists rest on the thesaurus alone.
  if (en) {
    if (antonyms)
      for (auto& a : wordnet_->antonyms(word)) add(a);
    else
      for (auto& s : wordnet_->senses(word))
        for (auto& w : s.synonyms) add(w);
  }
  return out;
}

Result<std::string> ReferenceTools::synonyms(std::string_view raw, bool en) {
  std::string word(trim_ascii(raw));
  if (word.empty()) return fail(AppError::validation(msg::kMissingWord.str(en)));
  // A word that no source has gives two empty lists, not an error.
  json answer{{"word", word},
              {"synonyms", synonym_list(word, en, false)},
              {"antonyms", synonym_list(word, en, true)}};
  return pennox::json::dump(answer);
}

// ---- conjugation ---------------------------------------------------------------------------

namespace {

// Joins alternative forms of one person, as in "paie / paye". Empty forms are skipped, so no
// separator is left without a form beside it.
std::string joined(const std::vector<std::string>& forms) {
  std::string out;
  for (auto& f : forms) {
    if (f.empty()) continue;
    if (!out.empty()) out += " / ";
    out += f;
  }
  return out;
}

// All six keys are present in the result; a person without a form gets an empty string, so readers
// of the JSON need not test for the key.
json persons(const TenseForms& forms, const std::array<std::string_view, 6>& keys) {
  json o = json::object();
  for (size_t i = 0; i < keys.size(); ++i)
    o[std::string(keys[i])] = i < forms.size() ? joined(forms[i]) : std::string();
  return o;
}

// The position is the link to the forms: persons() pairs key i with forms[i], so both key lists
// must keep the order of the persons in TenseForms.
constexpr std::array<std::string_view, 6> kToolPersons = {
    "premiereSingulier", "deuxiemeSingulier", "troisiemeSingulier",
    "premierePluriel",   "deuxiemePluriel",   "troisiemePluriel"};
constexpr std::array<std::string_view, 6> kSmartPersons = {
    "firstPersonSingular", "secondPersonSingular", "thirdPersonSingular",
    "firstPersonPlural",   "secondPersonPlural",   "thirdPersonPlural"};
// Must follow the order of the conjugator's tenses, because conjugation() pairs them by position.
// smart_conjugation() relies on the same order through its fixed indexes 0 to 6.
constexpr std::string_view kToolTenses[7] = {
    "indicatifPresent",    "indicatifImparfait", "indicatifPasseSimple", "indicatifFutur",
    "conditionnelPresent", "subjonctifPresent",  "subjonctifImparfait"};

}  // namespace

Result<std::string> ReferenceTools::conjugation(std::string_view raw, bool en) {
  std::string verb(trim_ascii(raw));
  if (verb.empty()) return fail(AppError::validation(msg::kMissingVerb.str(en)));
  // Tested before conjugating, so that missing data is reported as an internal error and not as an
  // unknown verb.
  if (!conjugator_->available())
    return fail(AppError::internal(msg::kConjugationUnavailable.str(en)));
  auto c = conjugator_->conjugate(verb);
  if (!c) return fail(AppError::not_found(with_word(msg::kUnknownVerb, verb, en)));
  // The infinitive comes from the conjugator's result, not from the text that was typed.
  json answer{{"infinitif", c->infinitive}};
  for (size_t i = 0; i < 7; ++i) answer[std::string(kToolTenses[i])] = persons(c->tenses[i], kToolPersons);
  return pennox::json::dump(answer);
}

Result<std::string> ReferenceTools::smart_conjugation(std::string_view raw, bool en) {
  std::string verb(trim_ascii(raw));
  if (verb.empty()) return fail(AppError::validation(msg::kMissingVerb.str(en)));
  if (!conjugator_->available())
    return fail(AppError::internal(msg::kConjugationUnavailable.str(en)));
  auto c = conjugator_->conjugate(verb);
  if (!c) return fail(AppError::not_found(with_word(msg::kUnknownVerb, verb, en)));
  // This answer is built from bare_tenses, where conjugation() uses tenses.
  auto& t = c->bare_tenses;
  json imperative = json::object();
  // The imperative has three persons, so it needs its own keys in the order of c->imperative.
  static constexpr std::string_view kImperative[3] = {"secondPersonSingular", "firstPersonPlural",
                                                      "secondPersonPlural"};
  // Unlike persons(), this leaves out the key of a form that the conjugator did not return.
  for (size_t i = 0; i < 3 && i < c->imperative.size(); ++i)
    imperative[std::string(kImperative[i])] = joined(c->imperative[i]);
  // The JSON library reads a list of pairs that start with a string as an object. The doubled
  // braces are therefore needed around a single pair, which would otherwise become an array of two
  // values. The past participle is the first form given, or an empty string if there is none.
  json conjugations{
      {"infinitif", {{"present", c->infinitive}}},
      {"participe",
       {{"present", c->present_participle},
        {"passe", c->past_participle.empty() ? std::string() : c->past_participle.front()}}},
      {"indicatif",
       {{"present", persons(t[0], kSmartPersons)},
        {"imparfait", persons(t[1], kSmartPersons)},
        {"passeSimple", persons(t[2], kSmartPersons)},
        {"futurSimple", persons(t[3], kSmartPersons)}}},
      {"conditionnel", {{"present", persons(t[4], kSmartPersons)}}},
      {"subjonctif",
       {{"present", persons(t[5], kSmartPersons)}, {"imparfait", persons(t[6], kSmartPersons)}}},
      {"imperatif", {{"present", imperative}}}};
  return pennox::json::dump(json{{"data", {{"conjugations", std::move(conjugations)}}}});
}

// ---- smart dictionary and synonyms from the reference data --------------------------------

Result<std::string> ReferenceTools::smart_dictionary(std::string_view raw, bool en) {
  std::string word(trim_ascii(raw));
  if (word.empty()) return fail(AppError::validation(msg::kMissingWord.str(en)));
  Entry e = lookup(word, en);
  // The test is on senses, not on known as in dictionary_word(): a word without definitions is not
  // found here, and that includes every French word, since lookup() fills senses only for English.
  if (e.senses.empty()) return fail(AppError::not_found(with_word(msg::kNoDefinition, word, en)));
  std::string definition, example;
  // Joins all definitions, one per line, each with its part of speech, as in "(noun) a dwelling".
  // The example comes from the first sense that has one and may belong to a later definition.
  for (auto& s : e.senses) {
    if (!definition.empty()) definition += "\n";
    definition += "(" + pos_label(s.pos, true) + ") " + s.definition;
    if (example.empty() && !s.examples.empty()) example = s.examples.front();
  }
  return pennox::json::dump(json{
      {"data", {{"definition", definition}, {"example", example}, {"literaryUsage", ""}}}});
}

Result<std::string> ReferenceTools::smart_synonyms(std::string_view raw, bool antonyms, bool en) {
  std::string word(trim_ascii(raw));
  if (word.empty()) return fail(AppError::validation(msg::kMissingWord.str(en)));
  json words = json::array();
  // synonym_list() takes the language before the antonyms flag, the reverse of this method's own
  // parameters. Both are bool, so the compiler would accept them swapped.
  for (auto& w : synonym_list(word, en, antonyms)) words.push_back({{"word", w}, {"context", ""}});
  return pennox::json::dump(json{{"data", {{"words", std::move(words)}}}});
}

// ---- encyclopedia --------------------------------------------------------------------------

Result<std::string> ReferenceTools::encyclopedia_search(std::string_view query, bool en) {
  // Trimming serves only this test; the search receives the query as it was given.
  if (trim_ascii(query).empty()) return fail(AppError::validation(msg::kMissingQuery.str(en)));
  // A search without hits gives an empty array, not an error.
  json hits = json::array();
  for (auto& h : encyclopedia_->search(query)) hits.push_back({{"title", h.title}, {"snippet", h.snippet}});
  return pennox::json::dump(hits);
}

Result<std::string> ReferenceTools::encyclopedia_article(std::string_view title, bool en) {
  // A blank title gets the same message as a blank query.
  if (trim_ascii(title).empty()) return fail(AppError::validation(msg::kMissingQuery.str(en)));
  auto a = encyclopedia_->article(title);
  // Unlike a search without hits, a title that yields no article is an error.
  if (!a) return fail(AppError::not_found(msg::kArticleNotFound.str(en)));
  return pennox::json::dump(json{{"title", a->title}, {"extract", a->extract}, {"url", a->url}});
}

}  // namespace pennox::service::tools
