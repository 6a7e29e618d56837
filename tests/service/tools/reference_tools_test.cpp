// The corrector and the reference tools on the packaged data, called directly.
#include "service/tools/reference_tools.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "service/tools/encyclopedia.h"
#include "service/tools/grammalecte.h"
#include "service/support/tools_fixture.h"

namespace pennox::service::tools {
namespace {

using nlohmann::json;

// Unwraps a result into its parsed JSON. A failure is recorded with its message but does not stop
// the test: the caller gets a null json, so its comparisons fail as well. Text that is not JSON
// throws, which gtest also reports as a failure.
json ok(const Result<std::string>& r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r ? json::parse(*r) : json();
}

// Offsets count UTF-16 units and the end is exclusive: in "Les enfant mangent." the word "enfant"
// fills units 4 to 9, so its span is 4 to 10. The same misspelling "rouje" moves from 21 to 24
// once an emoji (two units) and a space stand before it.
TEST(CorrectorTest, FrenchErrorsWithExactUtf16Spans) {
  auto& t = shared_tools();
  // Paragraphs are numbered from 1 and offsets start again at 0 in each: the "a" after "allé" is
  // at 13 although a whole line comes before it. In " ,hier" the span 11 to 13 covers the space
  // and the comma, not a word.
  struct Case {
    std::string text;
    std::string list;  // grammarErrors or spellingErrors
    size_t paragraph, start, end;
    std::string code;
  };
  // "👩" is two UTF-16 units, "é" written as e + U+0301 is two code points and two units.
  std::vector<Case> cases = {
      {"Les enfant mangent.", "grammarErrors", 1, 4, 10, "G"},
      {"Il a mangé une pomme rouje.", "spellingErrors", 1, 21, 26, "O"},
      {"\xF0\x9F\x91\xA9 Il a mangé une pomme rouje.", "spellingErrors", 1, 24, 29, "O"},
      {"Cafe\xCC\x81 noir. Les enfant mangent.", "grammarErrors", 1, 16, 22, "G"},
      {"Première ligne.\nJe suis allé a la plage.", "grammarErrors", 2, 13, 14, "G"},
      {"Il est venu ,hier.", "grammarErrors", 1, 11, 13, "P"},
  };
  for (auto& c : cases) {
    json a = ok(t.check(c.text, false));
    bool found = false;
    // One entry must match on all four fields at once. Other entries are allowed, so a case still
    // passes when the corrector reports something more in the sentence.
    for (auto& e : a[c.list])
      found |= e["paragraphIndex"] == c.paragraph && e["startIndex"] == c.start &&
               e["endIndex"] == c.end && e["code"] == c.code;
    EXPECT_TRUE(found) << c.text << " -> " << a.dump();
  }
}

// English text gets spelling only, yet grammarErrors is still there as an empty array. The blank
// line counts as a paragraph: "speling" is in paragraph 3 and starts at 2, after "A ".
TEST(CorrectorTest, EnglishSpellingAndNoGrammar) {
  json a = ok(shared_tools().check("The hause is \xF0\x9F\x8F\xA0 red.\n\nA speling eror", true));
  EXPECT_EQ(a["grammarErrors"], json::array());
  ASSERT_EQ(a["spellingErrors"].size(), 3u) << a.dump();
  EXPECT_EQ(a["spellingErrors"][0],
            (json{{"paragraphIndex", 1}, {"startIndex", 4}, {"endIndex", 9}, {"code", "O"},
                  {"word", "hause"}, {"message", "Unknown word: “hause”."}}));
  EXPECT_EQ(a["spellingErrors"][1]["paragraphIndex"], 3);
  EXPECT_EQ(a["spellingErrors"][1]["startIndex"], 2);
}

// Compares process ids to see that the helper is reused: a helper started for each request would
// change the pid.
TEST(CorrectorTest, OneHelperProcessServesEveryRequest) {
  auto& t = shared_tools();
  ASSERT_NE(t.grammalecte(), nullptr);
  int pid = t.grammalecte()->pid();
  for (int i = 0; i < 3; ++i) ok(t.check("Une phrase correcte.", false));
  EXPECT_EQ(t.grammalecte()->pid(), pid);
}

TEST(CorrectorTest, AHelperThatDiedIsStartedAgain) {
  auto& t = shared_tools();
  int pid = t.grammalecte()->pid();
  // kill() with 0 would signal the test's own process group, and a negative value a whole group or
  // more, so the pid must be positive before it is used.
  ASSERT_GT(pid, 0);
  kill(pid, SIGKILL);
  // The first request after the kill must already succeed, without a retry by the caller; the
  // changed pid shows that another process answered it.
  json a = ok(t.check("Les enfant mangent.", false));
  EXPECT_EQ(a["grammarErrors"].size(), 1u);
  EXPECT_NE(t.grammalecte()->pid(), pid);
}

TEST(ConjugationTest, KnownVerbsAndAnUnknownOne) {
  auto& t = shared_tools();
  json aller = ok(t.conjugation("aller", false));
  EXPECT_EQ(aller["infinitif"], "aller");
  EXPECT_EQ(aller["indicatifPresent"]["premiereSingulier"], "je vais");
  EXPECT_EQ(aller["indicatifFutur"]["troisiemePluriel"], "ils iront");
  EXPECT_EQ(aller["subjonctifPresent"]["premiereSingulier"], "que j'aille");
  // The English flag does not translate the forms: the verb is conjugated in French either way.
  json finir = ok(t.conjugation("finir", true));
  EXPECT_EQ(finir["indicatifPasseSimple"]["premierePluriel"], "nous finîmes");
  EXPECT_EQ(finir["subjonctifImparfait"]["troisiemeSingulier"], "qu'il finît");
  for (auto key : {"indicatifPresent", "indicatifImparfait", "indicatifPasseSimple",
                   "indicatifFutur", "conditionnelPresent", "subjonctifPresent",
                   "subjonctifImparfait"})
    EXPECT_EQ(finir[key].size(), 6u) << key;
  // An unknown verb is an error of kind NotFound, not an empty table; over HTTP the same case is a
  // 404.
  auto unknown = t.conjugation("zorglouber", false);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(unknown.error().message(), "Verbe inconnu : « zorglouber ».");
}

// The pronoun agrees with the person and is elided before a vowel or a mute h: "je m'habille", but
// "je me hâte", whose h is aspirate. Where a verb has alternative forms, subject and pronoun are
// repeated in each one.
TEST(ConjugationTest, PronominalVerbsTakeTheirReflexivePronoun) {
  struct Case {
    std::string verb, infinitive, tense, person, form;
  };
  // The second and third rows ask for the first row's verb with a typographic apostrophe, and with
  // capitals and outer spaces; the infinitive must come back in one form, "s'asseoir".
  const std::vector<Case> cases = {
      {"s'asseoir", "s'asseoir", "indicatifPresent", "premiereSingulier", "je m'assieds / je m'assois"},
      {"s\u2019asseoir", "s'asseoir", "indicatifPresent", "premierePluriel", "nous nous asseyons / nous nous assoyons"},
      {"  S'Asseoir ", "s'asseoir", "indicatifFutur", "troisiemeSingulier", "il s'assiéra / il s'asseyera / il s'assoira"},
      {"se lever", "se lever", "indicatifPresent", "premiereSingulier", "je me lève"},
      {"se lever", "se lever", "indicatifImparfait", "deuxiemePluriel", "vous vous leviez"},
      {"se lever", "se lever", "subjonctifPresent", "troisiemePluriel", "qu'ils se lèvent"},
      {"s'habiller", "s'habiller", "indicatifPresent", "deuxiemeSingulier", "tu t'habilles"},
      {"s'habiller", "s'habiller", "subjonctifPresent", "premiereSingulier", "que je m'habille"},
      {"se hâter", "se hâter", "indicatifPresent", "premiereSingulier", "je me hâte"},
  };
  for (const auto& c : cases) {
    json j = ok(shared_tools().conjugation(c.verb, false));
    EXPECT_EQ(j["infinitif"], c.infinitive) << c.verb;
    EXPECT_EQ(j[c.tense][c.person], c.form) << c.verb << " " << c.tense << " " << c.person;
  }
  // The assistant's conjugator: forms without the subject, the imperative with its pronoun.
  json smart = ok(shared_tools().smart_conjugation("s'asseoir", false))["data"]["conjugations"];
  EXPECT_EQ(smart["infinitif"]["present"], "s'asseoir");
  EXPECT_EQ(smart["indicatif"]["present"]["thirdPersonPlural"], "s'asseyent / s'assoient");
  EXPECT_EQ(smart["imperatif"]["present"]["secondPersonPlural"], "asseyez-vous / assoyez-vous");
  EXPECT_EQ(smart["participe"]["present"], "s'asseyant");
}

TEST(SynonymsTest, CommonFrenchAndEnglishWords) {
  auto& t = shared_tools();
  json fr = ok(t.synonyms("maison", false));
  EXPECT_NE(std::find(fr["synonyms"].begin(), fr["synonyms"].end(), "demeure"), fr["synonyms"].end());
  json en = ok(t.synonyms("happy", true));
  EXPECT_NE(std::find(en["synonyms"].begin(), en["synonyms"].end(), "glad"), en["synonyms"].end());
  EXPECT_NE(std::find(en["antonyms"].begin(), en["antonyms"].end(), "unhappy"), en["antonyms"].end());
  // A word without synonyms is a success with an empty array, unlike an unknown verb or dictionary
  // word, which is NotFound.
  json none = ok(t.synonyms("qzxv", true));
  EXPECT_EQ(none["synonyms"], json::array());
}

TEST(DictionaryTest, EnglishDefinitionWithPartOfSpeech) {
  // The answer carries the word as it was asked, in the plural, while the definition is that of a
  // dwelling, so an inflected form must lead to its entry.
  json d = ok(shared_tools().dictionary_word("houses", true));
  EXPECT_EQ(d["word"], "houses");
  ASSERT_FALSE(d["definitions"].empty());
  EXPECT_EQ(d["definitions"][0]["definitionId"], 1);
  EXPECT_EQ(d["definitions"][0]["pos"], "noun");
  EXPECT_NE(d["definitions"][0]["definition"].get<std::string>().find("dwelling"), std::string::npos);
  EXPECT_FALSE(d["pronunciation"].get<std::string>().empty());
}

TEST(DictionaryTest, FrenchWordHasPartOfSpeechAndGenderButNoDefinitions) {
  json d = ok(shared_tools().dictionary_word("maison", false));
  EXPECT_EQ(d["definitions"], json::array());
  EXPECT_EQ(d["pos"], "nom");
  EXPECT_EQ(d["gender"], "féminin");
  auto unknown = shared_tools().dictionary_word("zorglub", false);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), ErrorKind::NotFound);
}

// Smart answers are wrapped in "data" and name tenses and persons differently. The form is the
// bare "vais", where the plain conjugation gives "je vais".
TEST(SmartFallbackTest, ReferenceAnswersInTheSmartShapes) {
  auto& t = shared_tools();
  json c = ok(t.smart_conjugation("aller", false));
  EXPECT_EQ(c["data"]["conjugations"]["indicatif"]["present"]["firstPersonSingular"], "vais");
  EXPECT_EQ(c["data"]["conjugations"]["participe"]["passe"], "allé");
  json s = ok(t.smart_synonyms("happy", true, true));
  EXPECT_EQ(s["data"]["words"][0]["word"], "unhappy");
  json d = ok(t.smart_dictionary("house", true));
  EXPECT_FALSE(d["data"]["definition"].get<std::string>().empty());
}

TEST(EncyclopediaTest, ArticleTextKeepsHeadings) {
  // The title and the h1 are dropped, an h2 becomes a "== Histoire ==" line, entities are decoded
  // (&#232; gives è), a br breaks the line and script text is left out. The last block ends in a
  // newline too.
  EXPECT_EQ(article_text("<html><head><title>x</title></head><body><h1>Paris</h1><p>Ville "
                         "&amp; capitale.</p><h2>Histoire</h2><p>Lut&#232;ce<br>fut</p>"
                         "<script>no()</script></body></html>"),
            "Ville & capitale.\n== Histoire ==\nLutèce\nfut\n");
}

TEST(EncyclopediaTest, SearchAndArticleFromAnArchive) {
  Encyclopedia e(test_archive().string(), "");
  ASSERT_TRUE(e.available());
  auto hits = e.search("capitale");
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].title, "Paris");
  auto a = e.article("Paris");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->extract, "Paris est la capitale de la France.\n== Histoire ==\nLutèce fut fondée par les Parisii.\n");
  EXPECT_EQ(a->url, "https://fr.wikipedia.org/wiki/Paris");
  EXPECT_FALSE(e.article("Londres"));
  Encyclopedia none("", "");
  EXPECT_TRUE(none.search("Paris").empty());
}

}  // namespace
}  // namespace pennox::service::tools
