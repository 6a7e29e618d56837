// Request tables of the endpoints without a twin (cover, DOCX import, export bytes) and of the
// service's own answers (not found, generic texts for internal causes).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "data_support.h"
#include "helpers/encoding.h"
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

// A temporary directory that lives as long as the object. mkdtemp replaces the X characters in
// place, which is why it gets a writable string, and removal takes an error_code so that the
// destructor does not throw.
struct Dir {
  fs::path path;
  Dir() {
    std::string p = (fs::temp_directory_path() / "pennox-data-XXXXXX").string();
    path = mkdtemp(p.data());
  }
  ~Dir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Binary mode keeps the bytes unchanged. A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void write_file(const fs::path& p, std::string_view bytes) {
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before a command is started on it.
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a fixed command line on our temporary files; its output and exit status.
std::pair<int, std::string> run(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  // A status of -1 fails the callers' comparison with 0, just as a failing command does.
  if (!pipe) return {-1, ""};
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // pclose comes after the loop has read to the end of the output. It returns a wait status, not
  // an exit code: an exit with 3 has to be unpacked to 3, and a command ended by a signal has no
  // exit code and gives -1.
  int st = pclose(pipe);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// The Debian interpreter, which has python3-docx.
constexpr const char* kPython = "/usr/bin/python3";

std::string png() { return testing::tiny_png(); }
// The length is passed explicitly because the bytes contain zeros, at the first of which a plain C
// string would end. Keep the 22 in step with the literal.
std::string jpeg() { return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9", 22); }
// Builds a RIFF container whose size field counts what follows it. The body is 8 + 10 = 18 bytes,
// so the field holds 18 and the whole picture is 8 + 18 = 26 bytes.
std::string webp() {
  std::string body = "WEBPVP8L" + std::string("\x05\x00\x00\x00\x2f\x00\x00\x00\x00\x00", 10);
  uint32_t size = static_cast<uint32_t>(body.size());
  std::string riff = "RIFF";
  // RIFF stores the size with its lowest byte first: 18 becomes 12 00 00 00 in hexadecimal.
  for (int i = 0; i < 4; ++i) riff.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  return riff + body;
}

// Gives each test a new store, a signed-in author and one book. store is declared before h because
// h is constructed from it, and members are initialised in the order of declaration.
struct BookFiles : ::testing::Test {
  TestStore store;
  DataHarness h{store};
  std::string book;
  void SetUp() override {
    test::sign_in_author(store);
    book = json::parse(h.call("POST", "book/add", R"({"title":"Le Phare","subTitle":"","serie":0})").body);
  }
  // Reads the cover from the store itself, not through the endpoint under test. A null cover would
  // throw on conversion to a string, so a book without one has to carry "".
  std::string cover_of() {
    return json::parse(store.ok("get_book", R"({"bookId":")" + book + R"("})"))["coverImage"];
  }
};

TEST_F(BookFiles, CoverIsJudgedByItsBytesAndStoredAsTheScreenShowsIt) {
  struct Case {
    std::string name, file_name, bytes;
    int status;
    std::string type;
  };
  // A PNG opens with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes together. The zeros go
  // in after them, so the file still starts and ends like a picture, and the size has to be
  // answered (413) before the damaged content (415).
  const std::string big = png().substr(0, 33) + std::string(20u << 20, '\0') + png().substr(33);
  // Order matters: the WebP is the last accepted row and the refused ones follow it, so the check
  // after the loop also shows that a refusal leaves the stored cover alone. The WebP cut to 20
  // bytes still announces 18 after its size field but has only 12.
  const std::vector<Case> cases = {
      {"PNG", "cover.png", png(), 200, "image/png"},
      {"PNG named .jpg", "cover.jpg", png(), 200, "image/png"},
      {"JPEG", "cover.jpg", jpeg(), 200, "image/jpeg"},
      {"WebP", "cover.webp", webp(), 200, "image/webp"},
      {"truncated PNG", "cover.png", png().substr(0, 40), 415, ""},
      {"truncated WebP", "cover.webp", webp().substr(0, 20), 415, ""},
      {"a GIF", "cover.gif", "GIF89a\x01\x00\x01\x00", 415, ""},
      {"20 MB", "cover.png", big, 413, ""},
  };
  for (const auto& c : cases) {
    // Each part is declared as image/jpeg whatever it holds, so the type in the answer can match
    // the table only if it comes from the bytes.
    auto r = h.call("POST", "book/cover", "", {{"bookid", book}},
                    {{"bookId", "", "", book}, {"picture", c.file_name, "image/jpeg", c.bytes}});
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    if (c.status != 200) {
      EXPECT_TRUE(json::parse(r.body).contains("message")) << c.name;
      continue;
    }
    EXPECT_EQ(r.content_type, c.type) << c.name;
    EXPECT_EQ(r.body, c.bytes) << c.name;
  }
  // The last stored picture is the WebP, as base64 in the book row.
  const std::string w = webp();
  EXPECT_EQ(cover_of(), helpers::base64_encode({reinterpret_cast<const uint8_t*>(w.data()), w.size()}));

  auto removed = h.call("DELETE", "book/cover/delete", R"({"bookId":")" + book + R"(","deletedAt":1})");
  EXPECT_EQ(removed.status, 200) << removed.body;
  EXPECT_EQ(cover_of(), "");
  // The picture is a valid PNG and the book id travels in the form field alone, so the 404 is
  // about the book.
  auto other = h.call("POST", "book/cover", "", {}, {{"bookId", "", "", "not-mine"}, {"picture", "c.png", "", png()}});
  EXPECT_EQ(other.status, 404) << other.body;
}

// Manuscripts as writers make them.
struct Manuscripts : BookFiles {
  Dir dir;
  // body is Python source working on the document d, each statement ending in a newline, because
  // the saving line is appended straight after it. The file names are reused by each call, which
  // is why the bytes are returned and not the path.
  std::string python_docx(const std::string& body) {
    const fs::path script = dir.path / "make.py", out = dir.path / "py.docx";
    write_file(script, "import docx, sys\nd = docx.Document()\n" + body + "d.save(sys.argv[1])\n");
    auto [st, text] = run(std::string(kPython) + " '" + script.string() + "' '" + out.string() + "'");
    EXPECT_EQ(st, 0) << text;
    return read_file(out);
  }
  std::string pandoc(const std::string& markdown) {
    const fs::path in = dir.path / "in.md", out = dir.path / "pandoc.docx";
    write_file(in, markdown);
    auto [st, text] = run("pandoc -f markdown -t docx -o '" + out.string() + "' '" + in.string() + "'");
    EXPECT_EQ(st, 0) << text;
    return read_file(out);
  }
  // Returns the raw answer without checking it, so that the same helper serves accepted and
  // refused manuscripts.
  DataResponse parse(const std::string& bytes) {
    return h.call("POST", "book/import/parse", "", {}, {{"file", "m.docx", "", bytes}});
  }
};

using test::zip_of;

TEST_F(Manuscripts, ChaptersAreFoundByHeadingsAndCountedInWords) {
  struct Case {
    std::string name, bytes;
    std::vector<std::pair<std::string, int64_t>> chapters;
    std::string title = "";  // the manuscript's own, offered as the book's
  };
  // A chapter's count leaves out its own heading but includes the subheadings. "Chapitre un" has 6
  // words of text, 2 in "Un détail" and 3 after it, 11 in all. "Premier" has 6, then 2 for
  // "Sous-partie", split at its hyphen, then 2, which makes 10. "Second" has 3 because pandoc
  // turns the apostrophe of "l'histoire" into a typographic one, which does not split. In the last
  // row the no-break space does split, so the lone "!" is the sixth word.
  const std::vector<Case> cases = {
      {"python-docx with headings",
       python_docx("d.add_heading('Le Phare', 0)\n"
                   "d.add_heading('Chapitre un', 1)\nd.add_paragraph('La mer montait vite ce soir.')\n"
                   "d.add_heading('Un détail', 2)\nd.add_paragraph('Trois mots ici.')\n"
                   "d.add_heading('Chapitre deux', 1)\nd.add_paragraph('Fin.')\n"),
       {{"Chapitre un", 11}, {"Chapitre deux", 1}},
       "Le Phare"},
      {"pandoc with headings",
       pandoc("# Premier\n\nIl était une fois un phare.\n\n## Sous-partie\n\nEncore deux.\n\n# Second\n\nFin "
              "de l'histoire.\n"),
       {{"Premier", 10}, {"Second", 3}}},
      {"python-docx without headings",
       python_docx("d.add_paragraph('Un texte sans titre.')\nd.add_paragraph('Deux paragraphes.')\n"),
       {{"Chapitre 1", 6}}},
      {"pandoc without headings", pandoc("Seulement du texte, sans titre.\n"), {{"Chapitre 1", 5}}},
      // The footnote at the end of its chapter: "La mer1 montait." then "1. Une note.".
      {"pandoc with a footnote", pandoc("# Un\n\nLa mer[^1] montait.\n\n[^1]: Une note.\n"), {{"Un", 6}}},
      // Counted as the footer counts: apostrophes and hyphens separate words, typographic ones not.
      {"apostrophes and hyphens",
       python_docx("d.add_paragraph(\"Peut-être l'ombre, l\u2019aube\\u00a0!\")\n"),
       {{"Chapitre 1", 6}}},
  };
  for (const auto& c : cases) {
    auto r = parse(c.bytes);
    ASSERT_EQ(r.status, 200) << c.name << ": " << r.body;
    auto j = json::parse(r.body);
    // The number of chapters is asserted first because the loop below indexes the answer by the
    // expected list.
    ASSERT_EQ(j["chapters"].size(), c.chapters.size()) << c.name << ": " << r.body;
    EXPECT_EQ(j["title"], c.title) << c.name;
    for (size_t i = 0; i < c.chapters.size(); ++i) {
      // The index is the position counted from 0, the same number the import takes in
      // selectedChapterIndexes.
      EXPECT_EQ(j["chapters"][i]["index"], i) << c.name;
      EXPECT_EQ(j["chapters"][i]["title"], c.chapters[i].first) << c.name;
      EXPECT_EQ(j["chapters"][i]["wordCount"], c.chapters[i].second) << c.name;
    }
  }
}

TEST_F(Manuscripts, DamagedFilesAndZipBombsAreRefused) {
  // A valid document, used both as the file to cut and as the inner archive, so neither refusal
  // can come from a bad original.
  const std::string good = pandoc("# Un\n\nTexte.\n");
  // Well-formed XML padded with spaces in steps of 1 MiB up to at least 70 MiB, so that its size
  // is the only reason to refuse it.
  std::string big_xml = "<w:document xmlns:w=\"w\"><w:body>";
  while (big_xml.size() < (70u << 20)) big_xml += std::string(1 << 20, ' ');
  big_xml += "</w:body></w:document>";
  std::vector<std::pair<std::string, std::string>> many;
  // Empty entries, so the count alone is excessive. The archive also lacks word/document.xml,
  // which by itself answers 400, so the number of entries has to be judged first.
  for (int i = 0; i < 2100; ++i) many.emplace_back("f" + std::to_string(i), "");
  std::string deep = "<w:document xmlns:w=\"w\"><w:body>";
  // Each opened element is closed again. The XML is therefore well formed, and only its depth, 400
  // levels inside the body, is out of bounds.
  for (int i = 0; i < 400; ++i) deep += "<w:sdt>";
  for (int i = 0; i < 400; ++i) deep += "</w:sdt>";
  deep += "</w:body></w:document>";
  struct Case {
    std::string name, bytes;
    int status;
  };
  // 400 stands for a file that cannot be read as a manuscript and 413 for one that exceeds a
  // limit. Cutting the file in half loses the zip's central directory, which sits at its end.
  const std::vector<Case> cases = {
      {"not a zip", "bonjour", 400},
      {"cut in half", good.substr(0, good.size() / 2), 400},
      {"zip without document", zip_of({{"hello.txt", "x"}}), 400},
      {"broken XML", zip_of({{"word/document.xml", "<w:document><w:body><w:p>"}}), 400},
      {"zip bomb: expands past the limit", zip_of({{"word/document.xml", big_xml}}), 413},
      {"zip bomb: too many entries", zip_of(many), 413},
      {"zip bomb: nested archive", zip_of({{"word/document.xml", "<a/>"}, {"inner.zip", good}}), 413},
      {"nesting too deep", zip_of({{"word/document.xml", deep}}), 413},
  };
  for (const auto& c : cases) {
    auto r = parse(c.bytes);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    EXPECT_TRUE(json::parse(r.body).contains("message")) << c.name;
  }
}

TEST_F(Manuscripts, ImportCreatesTheBookFromTheChosenChapters) {
  auto parsed = json::parse(parse(pandoc("# Premier\n\nIl était une fois.\n\n# Second\n\nFin.\n\n# Troisième\n\nRien.\n")).body);
  // The import sends no file: this id is its only link to the manuscript parsed before, so the
  // parse has to come first.
  const std::string import_id = parsed["importId"];
  // Indexes 0 and 2 leave out the middle chapter, which tells a real selection from taking the
  // first two. The spaces around the title are expected to be trimmed.
  auto r = h.call("POST", "book/import",
                  json{{"importId", import_id}, {"title", "  Importé "}, {"subTitle", ""}, {"summary", ""},
                       {"version", 3}, {"selectedChapterIndexes", {0, 2}}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string id = json::parse(r.body)["bookId"];
  auto chapters = json::parse(store.ok("get_chapters", R"({"bookId":")" + id + R"("})"));
  ASSERT_EQ(chapters.size(), 2u);
  std::vector<std::string> titles;
  for (auto& c : chapters) titles.push_back(c["title"]);
  // Sorted so that the comparison does not depend on the order in which the store lists the
  // chapters.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Premier", "Troisième"}));
  auto book_answer = json::parse(store.ok("get_book", R"({"bookId":")" + id + R"("})"));
  EXPECT_EQ(book_answer["title"], "Importé");
  for (auto& c : chapters) {
    // Version 3 is the one named in the import; the text is looked up under the same number.
    auto content = store.ok("get_chapter_content",
                            json{{"data", {{"chapterId", c["chapterId"]}, {"version", 3}}}}.dump());
    // Matches each text to its own title, so two chapters with swapped contents would fail. A
    // substring is enough because the stored content is not compared as a whole.
    EXPECT_NE(content.find(c["title"] == "Premier" ? "Il était une fois." : "Rien."), std::string::npos) << content;
  }
  // An import is used once, and only by its author.
  auto again = h.call("POST", "book/import", json{{"importId", import_id}, {"title", "X"}, {"version", 2},
                                                 {"selectedChapterIndexes", {0}}}.dump());
  // The author and index 0 were both valid a moment ago, so what is refused is the second use of
  // the id.
  EXPECT_EQ(again.status, 404) << again.body;
}

TEST_F(BookFiles, ExportAnswersTheFileOfEachFormat) {
  auto ch = json::parse(h.call("POST", "chapter/add", R"({"bookId":")" + book + R"(","chapterOrder":1,"title":"L'arrivée"})").body);
  const std::string doc =
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"La mer montait."}]}]})";
  // The text has to be saved before the export, under version 2, the same version that the export
  // request names for this chapter.
  h.call("POST", "chapter/content",
         R"({"chapterId":")" + ch.get<std::string>() + R"(","version":2,"content":)" + doc + R"(,"totalWordCount":15})");
  Dir dir;
  // The lambda is called on the spot with "pdf"; the loop then overwrites the format for each row.
  const std::string body = [&](const char* format) {
    return json{{"bookId", book}, {"format", format}, {"chapters", {{{"chapterId", ch}, {"version", 2}}}}}.dump();
  }("pdf");
  struct Case {
    std::string format, type, file, check;
  };
  // Each check is a shell command that must succeed and print the book's text, with $F standing
  // for the exported file. For the EPUB, && makes a failed validation fail the whole command, so
  // the text is extracted only from a valid file.
  const std::vector<Case> cases = {
      {"pdf", "application/pdf", "b.pdf", "pdftotext -enc UTF-8 '$F' -"},
      {"epub", "application/epub+zip", "b.epub", "java -jar /usr/share/java/epubcheck.jar '$F' && unzip -p '$F' '*.xhtml'"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "b.docx",
       std::string(kPython) + " -c \"import docx,sys; print('\\n'.join(p.text for p in docx.Document(sys.argv[1]).paragraphs))\" '$F'"},
  };
  for (const auto& c : cases) {
    json b = json::parse(body);
    b["format"] = c.format;
    auto r = h.call("POST", "book/export", b.dump());
    // Cuts the printed body to 200 bytes because an export can be a large binary file.
    ASSERT_EQ(r.status, 200) << c.format << ": " << r.body.substr(0, 200);
    EXPECT_EQ(r.content_type, c.type);
    const fs::path f = dir.path / c.file;
    write_file(f, r.body);
    std::string cmd = c.check;
    // Replaces $F until none is left, since the EPUB command names the file twice. The text is
    // filled in here, before the shell sees it, as single quotes would stop the shell from
    // expanding $F.
    for (size_t at; (at = cmd.find("$F")) != std::string::npos;) cmd.replace(at, 2, f.string());
    auto [st, out] = run(cmd);
    EXPECT_EQ(st, 0) << c.format << ": " << out;
    EXPECT_NE(out.find("La mer montait."), std::string::npos) << c.format << ": " << out;
  }
}

TEST_F(BookFiles, OtherAuthorsIdsAndInternalCausesAnswerAsTheServiceDoes) {
  struct Case {
    std::string method, path, body;
    std::map<std::string, std::string> query;
    int status;
    std::string message;  // "" : any
  };
  // Ids that do not belong to the author answer 404, like a route that does not exist. Bad input
  // answers 400, whether it is a version that is not a number ("deux"), a bookId of the wrong type
  // or a body that is not JSON.
  const std::vector<Case> cases = {
      {"GET", "book/basic-information", "", {{"id", "someone-elses-book"}}, 404, ""},
      {"POST", "chapter/update", R"({"chapterId":"someone-elses","chapterOrder":1,"title":"x"})", {}, 404,
       "Élément non trouvé."},
      {"DELETE", "character/delete", R"({"characterId":"someone-elses","deletedAt":1})", {}, 404,
       "Élément non trouvé."},
      {"GET", "chapter/whole", "", {{"bookid", "b"}, {"id", "c"}, {"version", "deux"}}, 400, "Requête invalide."},
      {"POST", "chapter/add", R"({"bookId":5})", {}, 400, "Requête invalide."},
      {"POST", "chapter/add", "not json", {}, 400, "Requête invalide."},
      {"GET", "no/such/route", "", {}, 404, "Route inconnue."},
  };
  for (const auto& c : cases) {
    auto r = h.call(c.method, c.path, c.body, c.query);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << ": " << r.body;
    auto j = json::parse(r.body);
    ASSERT_TRUE(j.contains("message")) << r.body;
    if (!c.message.empty()) EXPECT_EQ(j["message"], c.message) << c.path;
  }
  // A stored text that does not decrypt is the service's own fault: a generic 500, whatever the
  // cause's text.
  ASSERT_TRUE(db::execute(store.conn(), "UPDATE zorv_books SET title = 'clear'"));
  // The update has no WHERE clause and spoils the title of each book in the store, so it has to
  // come after the table. The book itself still exists, which is why 500 is expected here and not
  // 404.
  auto broken = h.call("GET", "book/basic-information", "", {{"id", book}});
  EXPECT_EQ(broken.status, 500) << broken.body;
  EXPECT_EQ(json::parse(broken.body)["message"], "Une erreur interne est survenue.");
  h.english = true;
  auto en = h.call("POST", "chapter/add", R"({"bookId":5})");
  EXPECT_EQ(json::parse(en.body)["message"], "Invalid request.");
}

}  // namespace
}  // namespace pennox::service::data

namespace pennox::service::data {
namespace {

// The series settings dialog saves its edited sections through location/update: they reach the
// series' own rows, beside the book's own sections sent with them.
TEST_F(BookFiles, SeriesSectionsSentToLocationUpdateAreSavedToTheSeries) {
  // Sends a creating request and returns the id it answers. A refusal is an object, so get throws
  // and the test stops there instead of going on with a wrong id.
  auto id = [&](const std::string& method, const std::string& path, const json& body) {
    auto r = h.call(method, path, body.dump());
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return json::parse(r.body).get<std::string>();
  };
  // bookIds is empty, so nothing ties the fixture's book to this series. The update below has to
  // find the series through the section ids.
  const std::string series = id("POST", "series/add", {{"name", "Les Phares"}, {"description", ""}, {"bookIds", json::array()}});
  const std::string sloc = id("POST", "series/location/section/add", {{"seriesId", series}, {"name", "Archipel"}});
  const std::string sel = id("POST", "series/location/element/add", {{"locationId", sloc}, {"name", "Île"}});
  const std::string loc = id("POST", "location/section/add", {{"bookId", book}, {"locationName", "Le port"}});
  // One list mixes a section of the series with one of the book, and only the ids tell them apart.
  // json::array() is spelled out for the empty lists because empty braces would give null.
  json sections = json::array({
      {{"id", sloc}, {"name", "Grand archipel"},
       {"elements", {{{"id", sel}, {"name", "Île noire"}, {"description", "Basalte"}, {"subElements", json::array()}}}}},
      {{"id", loc}, {"name", "Le vieux port"}, {"elements", json::array()}},
  });
  auto r = h.call("POST", "location/update", json{{"locations", sections}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  auto listed = json::parse(h.call("GET", "series/location/list", "", {{"seriesid", series}}).body);
  ASSERT_EQ(listed.size(), 1u) << listed;
  EXPECT_EQ(listed[0]["name"], "Grand archipel");
  EXPECT_EQ(listed[0]["elements"][0]["name"], "Île noire");
  EXPECT_EQ(listed[0]["elements"][0]["description"], "Basalte");
  // The book's section was sent in the same request, so its new name shows that handling the
  // series' section did not drop it.
  auto book_locations = json::parse(h.call("GET", "location/all", "", {{"bookid", book}}).body);
  EXPECT_EQ(book_locations["locations"][0]["name"], "Le vieux port") << book_locations;
}

// The series settings dialog's own save: the series' sections through their own endpoint; an id
// that is no series section of this author changes nothing and answers not found.
TEST_F(BookFiles, SeriesLocationUpdateSavesTheSeriesSections) {
  // Returns the new id of a creating request and throws on a refusal, which answers an object
  // instead of a string.
  auto id = [&](const std::string& method, const std::string& path, const json& body) {
    auto r = h.call(method, path, body.dump());
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return json::parse(r.body).get<std::string>();
  };
  const std::string series = id("POST", "series/add", {{"name", "Les Phares"}, {"description", ""}, {"bookIds", json::array()}});
  const std::string sloc = id("POST", "series/location/section/add", {{"seriesId", series}, {"name", "Archipel"}});
  const std::string sel = id("POST", "series/location/element/add", {{"locationId", sloc}, {"name", "Île"}});
  const std::string loc = id("POST", "location/section/add", {{"bookId", book}, {"locationName", "Le port"}});
  json sections = json::array({{{"id", sloc}, {"name", "Grand archipel"},
                                {"elements", {{{"id", sel}, {"name", "Île noire"}, {"description", "Basalte"},
                                               {"subElements", json::array()}}}}}});
  auto r = h.call("PUT", "series/location/update", json{{"locations", sections}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "true");
  auto listed = json::parse(h.call("GET", "series/location/list", "", {{"seriesid", series}}).body);
  EXPECT_EQ(listed[0]["name"], "Grand archipel") << listed;
  EXPECT_EQ(listed[0]["elements"][0]["description"], "Basalte") << listed;

  // This section exists and belongs to the same author, but to a book and not to a series, so the
  // 404 shows that the endpoint checks the kind of section too.
  json book_section = json::array({{{"id", loc}, {"name", "Pris"}, {"elements", json::array()}}});
  EXPECT_EQ(h.call("PUT", "series/location/update", json{{"locations", book_section}}.dump()).status, 404);
  // Still "Le port" and not "Pris": the refused request wrote nothing to the book's section.
  auto book_locations = json::parse(h.call("GET", "location/all", "", {{"bookid", book}}).body);
  EXPECT_EQ(book_locations["locations"][0]["name"], "Le port") << book_locations;
}

}  // namespace
}  // namespace pennox::service::data
