// Manuscript imports against a hostile author, through real HTTP on loopback: a manuscript is
// held only within what the editor can take, a pending import dies after its life, and all
// pending imports together stay within one memory budget.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "service/support/account_steps.h"
#include "service/support/docx_fixture.h"
#include "service/support/service_process.h"

namespace pennox::test {
namespace {

using nlohmann::json;

const std::string kTooLargeFr = "Le document dépasse les limites d'importation.";
const std::string kTooLargeEn = "The document exceeds the import limits.";

// `n` paragraphs of `text`, under a heading every `per_chapter` of them (none for 0).
std::string manuscript(int n, const std::string& text, int per_chapter = 0) {
  std::string body;
  for (int i = 0; i < n; ++i) {
    if (per_chapter && i % per_chapter == 0) body += docx_paragraph("Chapitre " + std::to_string(i), "Heading1");
    body += docx_paragraph(text);
  }
  return docx_of(body);
}

HttpAnswer parse(const ServiceProcess& s, const std::string& token, const std::string& docx,
                 const std::string& lang = "fr") {
  return s.upload("book/import/parse?lang=" + lang, {{"file", "m.docx", "", docx}}, token);
}

HttpAnswer finish(const ServiceProcess& s, const std::string& token, const json& import_id) {
  return s.post("book/import", {{"importId", import_id}, {"title", "Importé"}, {"version", 2},
                                {"selectedChapterIndexes", {0}}}, token);
}

TEST(ServiceImportLimits, AManuscriptIsTakenOnlyWithinWhatTheEditorHolds) {
  ServiceProcess s(json{{"importMaxParagraphs", 40}, {"importMaxChapterCharacters", 300},
                        {"importMaxChapters", 3}});
  const std::string token = s.sign_up("ana@example.org");
  struct Case {
    const char* what;
    std::string docx;
    bool taken;
  } cases[] = {
      {"paragraphs at the limit", manuscript(40, "Mot."), true},
      {"one paragraph more", manuscript(41, "Mot."), false},
      {"chapters at the limit", manuscript(9, "Mot.", 3), true},
      {"one chapter more", manuscript(12, "Mot.", 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fr = parse(s, token, c.docx);
    if (c.taken) {
      EXPECT_EQ(fr.status, 200) << fr.body;
      continue;
    }
    EXPECT_EQ(fr.status, 413) << fr.body;
    EXPECT_EQ(fr.message(), kTooLargeFr);
    EXPECT_EQ(parse(s, token, c.docx, "en").message(), kTooLargeEn);
  }
}

// A chapter longer than the editor holds is named, and the rest of the manuscript still comes in.
TEST(ServiceImportLimits, AChapterTooLongIsNamedAndTheOthersAreImported) {
  ServiceProcess s(json{{"importMaxChapterCharacters", 300}});
  const std::string token = s.sign_up("ana@example.org");
  // 30 paragraphs of 8 characters, two between each: 298 characters in the first chapter; the
  // second one paragraph longer; the third one paragraph longer than a chapter.
  std::string body;
  for (auto [title, n, text] : {std::tuple{"Court", 30, std::string("Un mot. ")}, {"Long", 31, std::string("Un mot. ")},
                                {"Immense", 1, std::string(301, 'a')}}) {
    body += docx_paragraph(title, "Heading1");
    for (int i = 0; i < n; ++i) body += docx_paragraph(text);
  }
  auto parsed = parse(s, token, docx_of(body));
  ASSERT_EQ(parsed.status, 200) << parsed.body;
  const json j = parsed.json();
  ASSERT_EQ(j["chapters"].size(), 3u);
  EXPECT_EQ(j["chapters"][0]["tooLong"], false);
  EXPECT_EQ(j["chapters"][1]["tooLong"], true);
  EXPECT_EQ(j["chapters"][2]["tooLong"], true);

  auto refused = s.post("book/import", {{"importId", j["importId"]}, {"title", "Importé"}, {"version", 2},
                                        {"selectedChapterIndexes", {0, 1}}}, token);
  EXPECT_EQ(refused.status, 413) << refused.body;
  EXPECT_EQ(refused.message(), "Le chapitre « Long » dépasse ce que l'éditeur peut contenir.");
  EXPECT_EQ(s.post("book/import?lang=en", {{"importId", j["importId"]}, {"title", "Importé"}, {"version", 2},
                                   {"selectedChapterIndexes", {2}}}, token).message(),
            "The chapter \"Immense\" holds more than the editor can take.");
  // Refused before anything was made: the same import takes the chapters that fit.
  auto r = s.post("book/import", {{"importId", j["importId"]}, {"title", "Importé"}, {"version", 2},
                                  {"selectedChapterIndexes", {0}}}, token);
  EXPECT_EQ(r.status, 200) << r.body;
}

TEST(ServiceImportLimits, APendingImportDiesAfterItsLife) {
  ServiceProcess s(json{{"importPendingSeconds", 600}}, 1'800'000'000);
  const std::string token = s.sign_up("bea@example.org");
  const std::string docx = manuscript(3, "Il pleut.", 3);
  auto kept = parse(s, token, docx).json();
  auto lost = parse(s, token, docx).json();
  s.advance(599);
  EXPECT_EQ(finish(s, token, kept["importId"]).status, 200);
  s.advance(1);
  auto late = finish(s, token, lost["importId"]);
  EXPECT_EQ(late.status, 404) << late.body;
  EXPECT_EQ(late.message(), "Importation non trouvée.");
}

TEST(ServiceImportLimits, PendingImportsStayWithinTheirBudget) {
  // Each manuscript holds some 10 kB of text: an author's quarter of the budget takes one.
  ServiceProcess s(json{{"importPendingMaxBytes", 48 * 1024}});
  const std::string docx = manuscript(100, std::string(100, 'x'));
  std::vector<std::string> tokens;
  for (int i = 0; i < 5; ++i) tokens.push_back(s.sign_up("a" + std::to_string(i) + "@example.org"));

  // The author's older import makes room for the newer.
  auto older = parse(s, tokens[0], docx).json();
  auto newer = parse(s, tokens[0], docx).json();
  ASSERT_TRUE(newer.contains("importId")) << newer.dump();
  EXPECT_EQ(finish(s, tokens[0], older["importId"]).status, 404);
  // Four authors fill the budget; a fifth is told to come back, and is served once one is done.
  for (int i = 1; i < 4; ++i) ASSERT_EQ(parse(s, tokens[i], docx).status, 200) << i;
  auto full = parse(s, tokens[4], docx);
  EXPECT_EQ(full.status, 503) << full.body;
  EXPECT_EQ(full.message(), "Trop d'importations sont en attente sur le service. Réessayez dans quelques minutes.");
  EXPECT_EQ(parse(s, tokens[4], docx, "en").message(),
            "Too many imports are waiting on the service. Please try again in a few minutes.");
  ASSERT_EQ(finish(s, tokens[0], newer["importId"]).status, 200);
  EXPECT_EQ(parse(s, tokens[4], docx).status, 200);
}

}  // namespace
}  // namespace pennox::test
