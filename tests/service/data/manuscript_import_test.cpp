// Manuscripts as real word processors write them, imported word for word: LibreOffice's own
// files (made by manuscripts/make.sh from the sources beside them) and Word's markup kept as Word
// writes it; then the program's own DOCX export imported again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data_support.h"
#include "service/data/book_files.h"
#include "service/data/docx_import.h"
#include "service/support/author_store.h"
#include "service/support/docx_fixture.h"

namespace pennox::service::data {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pennox::testing::TestStore;
using testing::DataHarness;

// The whole fixture file as bytes, read in binary so that the ZIP data is not changed on the way.
// A file that cannot be opened fails the test here but does not stop it: the caller then gets an
// empty string.
std::string manuscript(const std::string& name) {
  const fs::path p = fs::path(PENNOX_SOURCE_DIR) / "tests/service/data/manuscripts" / name;
  std::ifstream in(p, std::ios::binary);
  EXPECT_TRUE(in.good()) << p;
  // The empty braces stand for the end-of-stream iterator, so the string takes the file to its
  // end, zero bytes included.
  return {std::istreambuf_iterator<char>(in), {}};
}

// A document part as Word 2016 writes it (its namespaces and ignorable prefixes), around `body`.
std::string word_docx(const std::string& body, std::vector<std::pair<std::string, std::string>> more = {}) {
  // `body` goes in as raw XML, so it must be well formed and already escaped. Each prefix named in
  // mc:Ignorable needs its xmlns declaration above it: adding one to the list without the other
  // makes the part invalid. The line break after the XML declaration is an ordinary literal
  // because a raw string would keep the backslashes.
  const std::string document =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\r\n"
      R"(<w:document xmlns:wpc="http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas" )"
      R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" )"
      R"(xmlns:o="urn:schemas-microsoft-com:office:office" )"
      R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
      R"(xmlns:v="urn:schemas-microsoft-com:vml" )"
      R"(xmlns:wp14="http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing" )"
      R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
      R"(xmlns:w10="urn:schemas-microsoft-com:office:word" )"
      R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
      R"(xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" )"
      R"(xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml" )"
      R"(xmlns:w16se="http://schemas.microsoft.com/office/word/2015/wordml/symex" )"
      R"(xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" )"
      R"(mc:Ignorable="w14 w15 w16se wp14"><w:body>)" +
      body +
      R"(<w:sectPr w:rsidR="00A1B2C3"><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1417" )"
      R"(w:right="1417" w:bottom="1417" w:left="1417" w:header="708" w:footer="708" w:gutter="0"/>)"
      R"(<w:cols w:space="708"/><w:docGrid w:linePitch="360"/></w:sectPr></w:body></w:document>)";
  // The document part goes ahead of the caller's extra parts in the archive. `more` is taken by
  // value, so the caller's list stays as it was.
  more.insert(more.begin(), {"word/document.xml", document});
  return test::zip_of(more);
}

// Word's paragraph: its ids and the runs given.
std::string wp(const std::string& runs) {
  // The ids are the same in each paragraph made here, so a document of several paragraphs repeats
  // them. `runs` is XML, not text: plain words go through wr first.
  return R"(<w:p w14:paraId="1A2B3C4D" w14:textId="77777777" w:rsidR="00A1B2C3" w:rsidRDefault="00A1B2C3">)" + runs +
         "</w:p>";
}
// One run of plain text. Without xml:space="preserve" the blanks at either end, as in "Fin. ",
// could be dropped and neighbouring words would join. The text is not escaped, so it must hold no
// & or <.
std::string wr(const std::string& text) {
  return R"(<w:r><w:t xml:space="preserve">)" + text + "</w:t></w:r>";
}

// Used on both sides of the comparison: what a test expects, and what import reads back from the
// store.
struct Chapter {
  std::string title;
  std::vector<std::string> paragraphs;  // a hard break inside one as "\n"
};

// The titles and the note count come from the parse answer, the chapters from the store after the
// import. A failed parse leaves it all empty, and a failed import leaves just the chapters empty.
struct Imported {
  std::string title, sub_title;
  int64_t notes = 0;
  std::vector<Chapter> chapters;
};

// Store, request harness and signed-in author for one test. The harness is built from the store,
// so `store` must stay declared before `h`. `imports` numbers the books, so that a test which
// imports many manuscripts gives each its own title: "Importé 1", "Importé 2" and so on.
struct ManuscriptImport : ::testing::Test {
  TestStore store;
  DataHarness h{store};
  int imports = 0;
  void SetUp() override { test::sign_in_author(store); }

  // With exceptions off, a body that is not JSON gives a discarded value instead of a throw, so
  // one bad answer does not end a test that runs many cases. Callers that go on must check for an
  // object first, as import does.
  json parse(const std::string& bytes) {
    auto r = h.call("POST", "book/import/parse", "", {}, {{"file", "m.docx", "", bytes}});
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body, nullptr, false);
  }

  // The paragraphs of a stored chapter as the editor shows them.
  std::vector<std::string> paragraphs_of(const json& chapter_id) {
    auto answer = json::parse(store.ok("get_chapter_content", json{{"data", {{"chapterId", chapter_id}, {"version", 2}}}}.dump()));
    // The document is taken from under "content" when the answer has that key, otherwise the
    // answer itself is the document. In both places it may be a string of JSON, which is then
    // parsed a second time.
    json doc = answer.is_object() && answer.contains("content") ? answer["content"] : answer;
    if (doc.is_string()) doc = json::parse(doc.get<std::string>());
    std::vector<std::string> out;
    // Reads just two levels, blocks and their inline nodes. An empty paragraph has no "content"
    // and still gives an empty string, so a stray blank paragraph shows up as a difference. Text
    // nested deeper, as in a list item, would not be seen: imported lists must therefore be stored
    // as plain paragraphs to match.
    for (const auto& p : doc.value("content", json::array())) {
      std::string text;
      for (const auto& node : p.value("content", json::array()))
        text += node["type"] == "hardBreak" ? std::string("\n") : node.value("text", std::string());
      out.push_back(text);
    }
    return out;
  }

  // Parsed, then imported whole into a new book: what the writer finds.
  Imported import(const std::string& bytes) {
    Imported out;
    json parsed = parse(bytes);
    if (!parsed.is_object()) return out;
    out.title = parsed.value("title", "");
    out.sub_title = parsed.value("subTitle", "");
    // A missing count becomes -1, which no case expects, so an answer without "notes" cannot pass
    // for a manuscript with none.
    out.notes = parsed.value("notes", int64_t{-1});
    // The indexes are taken from the answer rather than counted from 0, so the import selects the
    // chapters by the numbers the service gave them.
    json indexes = json::array();
    for (const auto& c : parsed["chapters"]) indexes.push_back(c["index"]);
    auto r = h.call("POST", "book/import",
                    json{{"importId", parsed["importId"]}, {"title", "Importé " + std::to_string(++imports)}, {"version", 2},
                         {"selectedChapterIndexes", indexes}}.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    // EXPECT_EQ records the failure but goes on, and without this return the next line would look
    // for a bookId in an error answer.
    if (r.status != 200) return out;
    const std::string id = json::parse(r.body)["bookId"];
    auto chapters = json::parse(store.ok("get_chapters", json{{"bookId", id}}.dump()));
    // Chapters are compared by position, so they are put in book order whatever order the store
    // lists them in.
    std::sort(chapters.begin(), chapters.end(),
              [](const json& a, const json& b) { return a["chapterOrder"] < b["chapterOrder"]; });
    for (const auto& c : chapters) out.chapters.push_back({c["title"], paragraphs_of(c["chapterId"])});
    return out;
  }
};

// The ASSERT guards the indexing below. It leaves this function only, so the calling test goes on
// to its next case.
void expect_chapters(const Imported& got, const std::vector<Chapter>& want, const std::string& name) {
  ASSERT_EQ(got.chapters.size(), want.size()) << name;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got.chapters[i].title, want[i].title) << name << ", chapter " << i;
    EXPECT_EQ(got.chapters[i].paragraphs, want[i].paragraphs) << name << ", chapter " << i;
  }
}

TEST_F(ManuscriptImport, EachWordProcessorsMarkupImportsToItsChaptersAndText) {
  // The last three fields have defaults, so most rows give only name, bytes and chapters. Those
  // rows still check that no title, subtitle or note is reported, for instance that a chapter
  // heading is not taken for the book's title.
  struct Case {
    std::string name, bytes;
    std::vector<Chapter> chapters;
    std::string title = "", sub_title = "";
    int64_t notes = 0;
  };
  // The title expected for text that stands under no heading: a manuscript without headings, or a
  // prologue before the first one, as in the "headings by style" row.
  const std::string untitled = "Chapitre 1";
  // The expected text sets the rules. Note numbers run on across chapters, and each note follows
  // the text of the chapter that cites it: "Le phare2" ends with "2. Deuxième note.". Moved text
  // is kept only where it arrived. A field gives its result, "3", not its instruction. A page or
  // column break at the edge of a paragraph leaves no empty paragraph. Symbol characters become
  // Unicode, F0B0 giving °, while the Wingdings character and Symbol F080 keep their private code.
  const std::vector<Case> cases = {
      // LibreOffice: a text box is stored twice (drawing and fallback); read once, on its own.
      {"text box", manuscript("textbox.docx"), {{untitled, {"Avant cadre  après cadre.", "DANS LE CADRE"}}}},
      {"page and column breaks", manuscript("page_break.docx"),
       {{untitled, {"Première page.", "Deuxième page.", "Autre colonne."}}}},
      {"non-breaking and soft hyphens", manuscript("hyphens.docx"),
       {{untitled, {"peut-être, c’est-à-dire Jean-Pierre, analogue."}}}},
      {"footnotes and endnotes", manuscript("notes.docx"),
       {{"Un", {"La mer1 montait.", "1. Une note de bas de page."}},
        {"Deux", {"Le phare2 veillaiti.", "2. Deuxième note.", "i. Note de fin."}}},
       "", "", 3},
      {"title and subtitle", manuscript("subtitle.docx"), {{"Un", {"La mer montait."}}}, "Le Phare", "Roman"},
      {"tracked insertion and deletion", manuscript("tracked.docx"), {{untitled, {"Texte ajouté final."}}}},
      {"comment", manuscript("comment.docx"), {{untitled, {"Un mot commenté."}}}},
      {"table", manuscript("table.docx"), {{untitled, {"Avant.", "A1", "B1", "Après."}}}},
      {"link, tab, soft break, field", manuscript("link_tab_break_field.docx"),
       {{untitled, {"Voir le site.", "Nom\tValeur", "Ligne un\nligne deux", "Page 1 fin."}}}},
      {"headings by outline level", manuscript("outline_level.docx"),
       {{"Premier", {"Texte un."}}, {"Second", {"Texte deux."}}}},
      {"headings by style", manuscript("headings.docx"),
       {{untitled, {"Prologue sans titre."}},
        {"Chapitre un", {"La mer montait.", "Une partie", "Encore."}},
        {"Chapitre deux", {"Fin."}}}},
      // Word.
      {"moved text",
       word_docx(wp(R"(<w:moveFromRangeStart w:id="0" w:author="Ana" w:date="2024-01-01T10:00:00Z" w:name="move1"/>)"
                    R"(<w:moveFrom w:id="1" w:author="Ana" w:date="2024-01-01T10:00:00Z">)" +
                    wr("Phrase déplacée. ") + R"(</w:moveFrom><w:moveFromRangeEnd w:id="0"/>)" + wr("Début.")) +
                 wp(wr("Fin. ") +
                    R"(<w:moveToRangeStart w:id="2" w:author="Ana" w:date="2024-01-01T10:00:00Z" w:name="move1"/>)"
                    R"(<w:moveTo w:id="3" w:author="Ana" w:date="2024-01-01T10:00:00Z">)" +
                    wr("Phrase déplacée.") + R"(</w:moveTo><w:moveToRangeEnd w:id="2"/>)")),
       {{untitled, {"Début.", "Fin. Phrase déplacée."}}}},
      {"symbols",
       word_docx(wp(wr("20 ") + R"(<w:r><w:sym w:font="Symbol" w:char="F0B0"/></w:r>)" + wr("C ") +
                    R"(<w:r><w:sym w:font="Symbol" w:char="F0AE"/></w:r>)" + wr(" ") +
                    R"(<w:r><w:sym w:font="Symbol" w:char="F061"/><w:sym w:font="Symbol" w:char="F0B7"/></w:r>)" +
                    R"(<w:r><w:sym w:font="Wingdings" w:char="F04A"/><w:sym w:font="Symbol" w:char="F080"/></w:r>)")),
       {{untitled, {"20 °C → α•\uF04A\uF080"}}}},
      {"page break at the head of a paragraph, soft break, field",
       word_docx(wp(wr("Une.")) + wp(R"(<w:r><w:br w:type="page"/></w:r>)" + wr("Deux")) +
                 wp(R"(<w:r><w:lastRenderedPageBreak/><w:t>Trois</w:t><w:br/><w:t>quatre, page </w:t></w:r>)"
                    R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r>)"
                    R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>3</w:t></w:r>)"
                    R"(<w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:br w:type="column"/></w:r>)")),
       {{untitled, {"Une.", "Deux", "Trois\nquatre, page 3"}}}},
      {"content controls",
       word_docx(R"(<w:sdt><w:sdtPr><w:alias w:val="Lieu"/><w:tag w:val="lieu"/><w:id w:val="-1207947775"/>)"
                 R"(<w:placeholder><w:docPart w:val="DefaultPlaceholder_-1854013440"/></w:placeholder></w:sdtPr>)"
                 R"(<w:sdtContent>)" + wp(wr("Dans le port.")) + R"(</w:sdtContent></w:sdt>)" +
                 wp(wr("Il vit ") + R"(<w:sdt><w:sdtPr><w:id w:val="5"/><w:text/></w:sdtPr><w:sdtContent>)" +
                    wr("Marie") + R"(</w:sdtContent></w:sdt>)" + wr("."))),
       {{untitled, {"Dans le port.", "Il vit Marie."}}}},
      {"emoji in an alternative Word does not require us to read",
       word_docx(wp(wr("Bravo ") + R"(<w:r><mc:AlternateContent><mc:Choice Requires="w16se">)"
                    R"(<w16se:symEx w16se:font="Segoe UI Emoji" w16se:char="1F642"/></mc:Choice>)"
                    R"(<mc:Fallback><w:t>🙂</w:t></mc:Fallback></mc:AlternateContent></w:r>)")),
       {{untitled, {"Bravo 🙂"}}}},
  };
  // All cases share one store, so the books pile up; import reads back by the id it was just
  // given, which keeps the cases apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported got = import(c.bytes);
    EXPECT_EQ(got.title, c.title);
    EXPECT_EQ(got.sub_title, c.sub_title);
    EXPECT_EQ(got.notes, c.notes);
    expect_chapters(got, c.chapters, c.name);
  }
}

// A book of `n` chapters of `words` words each, with French typography in every line.
std::vector<Chapter> french_book(int n, int words) {
  // Narrow and ordinary no-break spaces, curly apostrophes, dashes, ligatures and guillemets:
  // characters that a wrong encoding or a trim of blanks on the way out or in would change.
  static const std::vector<std::string> kSentences = {
      "« Peut-être, dit-elle, qu’il reviendra avant l’aube\u202F? »",
      "L’été s’achevait\u00A0; la mer — grise, lourde — montait sur la grève.",
      "C’était l’heure où Jean-Pierre fermait l’œil du phare\u202F!",
      "Œdipe, Ève et Ægir n’y pouvaient rien : 12,5 % des nefs sombraient…",
  };
  std::vector<Chapter> book;
  for (int c = 0; c < n; ++c) {
    Chapter ch{"Chapitre " + std::to_string(c + 1) + " : « L’île n°" + std::to_string(c + 1) + " »", {}};
    int count = 0;
    // Both loops advance `s`, so one sentence is skipped between paragraphs. In chapter 0 the
    // first paragraph takes s = 0 to 7 and the second starts at 9, that is at sentence 1 instead
    // of 0, so neighbouring paragraphs differ. Adding `c` shifts the start from chapter to chapter
    // too. The outer test lets the inner loop run at least once, so no paragraph is empty.
    for (int s = 0; count < words; ++s) {
      std::string para;
      for (int k = 0; k < 8 && count < words; ++k, ++s) {
        const std::string& sentence = kSentences[(c + s) % kSentences.size()];
        if (!para.empty()) para += ' ';
        para += sentence;
        // Counted after the whole sentence is added, so a chapter holds at least `words` words and
        // may pass that by part of a sentence.
        count += static_cast<int>(count_words(sentence));
      }
      ch.paragraphs.push_back(para);
    }
    book.push_back(std::move(ch));
  }
  return book;
}

// Adds a book to the signed-in author, for round trips from export back to import. The base SetUp
// must run first, since book/add is called as that author. `book` holds the id from the answer.
struct OwnExport : ManuscriptImport {
  std::string book;
  void SetUp() override {
    ManuscriptImport::SetUp();
    book = json::parse(h.call("POST", "book/add", R"({"title":"Le Phare","subTitle":"Roman d’été","serie":0})").body);
  }
  // Wraps each paragraph in an editor document with a single text node, then hands over to the
  // overload below, which does the saving and the export.
  std::string exported(const std::vector<Chapter>& chapters) {
    std::vector<std::pair<std::string, json>> documents;
    for (const auto& chapter : chapters) {
      json content = json::array();
      for (const auto& p : chapter.paragraphs)
        content.push_back({{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", p}}}}});
      documents.emplace_back(chapter.title, json{{"type", "doc"}, {"content", content}});
    }
    return exported(documents);
  }
  // Each chapter's title and stored document.
  std::string exported(const std::vector<std::pair<std::string, json>>& chapters) {
    // Adds the chapters to the fixture's book, saves their documents and returns the exported
    // file's bytes. The version saved and the version chosen for export must agree, here 2, or the
    // export would be asked for a text that was not written.
    json chosen = json::array();
    for (size_t i = 0; i < chapters.size(); ++i) {
      auto id = json::parse(h.call("POST", "chapter/add",
                                   json{{"bookId", book}, {"chapterOrder", i + 1}, {"title", chapters[i].first}}.dump())
                                .body);
      auto saved = h.call("POST", "chapter/content",
                          json{{"chapterId", id}, {"version", 2}, {"content", chapters[i].second},
                               {"totalWordCount", 0}}.dump());
      EXPECT_EQ(saved.status, 200) << saved.body;
      chosen.push_back({{"chapterId", id}, {"version", 2}});
    }
    auto r = h.call("POST", "book/export", json{{"bookId", book}, {"format", "docx"}, {"chapters", chosen}}.dump());
    // On success the body is a whole binary file, so only its first 200 bytes go into a failure
    // message.
    EXPECT_EQ(r.status, 200) << r.body.substr(0, 200);
    return r.body;
  }
};

TEST_F(OwnExport, ABookExportedToDocxComesBackAsItsChaptersWithEveryWord) {
  // 30 chapters of at least 300 words. The exact chapter count also shows that the title and
  // subtitle in the exported file come back as such and not as a chapter or paragraph of their
  // own.
  const auto chapters = french_book(30, 300);
  const Imported got = import(exported(chapters));
  EXPECT_EQ(got.title, "Le Phare");
  EXPECT_EQ(got.sub_title, "Roman d’été");
  expect_chapters(got, chapters, "30 chapters");
}

TEST_F(OwnExport, AnOrderedListComesBackNumberedFromItsStart) {
  const json item = json::parse(R"({"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"trois"}]}]})");
  json next = item;
  next["content"][0]["content"][0]["text"] = "quatre";
  // The list starts at 3, so its two items must come back as "3. trois" and "4. quatre": the
  // number becomes part of the paragraph's text, and a start that was lost would give 1 and 2.
  const json list = {{"type", "orderedList"}, {"attrs", {{"start", 3}, {"type", nullptr}}}, {"content", {item, next}}};
  const json doc = {{"type", "doc"}, {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", "Avant."}}}}}, list}}};
  // The vector type is spelled out because `exported` has two overloads, and a bare braced list
  // would not say which is meant.
  expect_chapters(import(exported(std::vector<std::pair<std::string, json>>{{"Étapes", doc}})),
                  {{"Étapes", {"Avant.", "3. trois", "4. quatre"}}}, "a list from 3");
}

TEST_F(OwnExport, ABookOf180000WordsIsNotRefused) {
  // 30 chapters of at least 6000 words make at least 180000. Only the parse is run, so nothing is
  // imported into a new book.
  const auto chapters = french_book(30, 6000);
  auto parsed = parse(exported(chapters));
  ASSERT_EQ(parsed["chapters"].size(), 30u);
  int64_t words = 0;
  for (size_t i = 0; i < 30; ++i) {
    EXPECT_EQ(parsed["chapters"][i]["title"], chapters[i].title);
    // A parse can answer 200 and still mark a chapter that the import would then refuse, so the
    // status alone does not prove that the book is accepted.
    EXPECT_EQ(parsed["chapters"][i]["tooLong"], false);
    words += parsed["chapters"][i]["wordCount"].get<int64_t>();
  }
  // At least, not exactly: each chapter ends on a whole sentence and may run past its 6000 words.
  // A lower sum would mean that words were lost between export and parse.
  EXPECT_GE(words, 180000);
}

}  // namespace
}  // namespace pennox::service::data
