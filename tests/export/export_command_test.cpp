/*
 * Sends the export commands to a TestStore as JSON texts and compares the JSON answers or the
 * error messages. The fixture prepares one book with two chapters, c1 stored in versions 2 and 3
 * and c2 in version 1, and the tests then list these versions, export the book or provoke
 * refusals. Arguments are sent both as objects with named fields and as arrays by position, so
 * both forms must keep working.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_store.h"

namespace pennox::testing {
namespace {

// create_book answers with a quoted JSON string. Parsing it gives the bare id, which can then be
// placed in later requests.
std::string unquote(const std::string& s) { return nlohmann::json::parse(s).get<std::string>(); }

class ExportCommand : public ::testing::Test {
 protected:
  TestStore store;
  std::string book;
  // The order matters: the chapters need the id of the book, and the versions need their chapters.
  void SetUp() override {
    store.sign_in();
    store.ok("sync_user", R"({"data":{"userId":"u1","username":"Élodie","email":"e@x"}})");
    book = unquote(store.ok("create_book", R"({"data":{"title":"Le Livre","subTitle":"L’aube"}})"));
    add("c1", "Premier « chapitre »", 1);
    add("c2", "Deuxième", 2);
    save("c1", 2, "Brouillon du premier");
    save("c1", 3, "Texte final du premier");
    save("c2", 1, "Seulement l’invite");
  }
  void add(const std::string& id, const std::string& title, int order) {
    store.ok("add_chapter", "{\"data\":[" + q(book) + "," + q(title) + "," + std::to_string(order) +
                                "," + q(id) + "]}");
  }
  // The caller picks the version number, which lets c1 start at 2. The word count sent is 3
  // whatever the text.
  void save(const std::string& id, int version, const std::string& text) {
    std::string doc = R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":)" +
                      q(text) + "}]}]}";
    store.ok("save_chapter_content", "{\"data\":{\"chapterId\":" + q(id) + ",\"version\":" +
                                         std::to_string(version) + ",\"content\":" + doc +
                                         ",\"totalWordCount\":3}}");
  }
  // The command answers with a JSON array of numbers, one per byte.
  std::vector<uint8_t> bytes(const std::string& args) {
    return nlohmann::json::parse(store.ok("export_book", args)).get<std::vector<uint8_t>>();
  }
};

TEST_F(ExportCommand, ListsChaptersWithTheirStoredVersions) {
  // Whole texts are compared, so the order of the keys, chapters and versions counts.
  EXPECT_EQ(store.ok("get_book_export_info", "{\"data\":[" + q(book) + "]}"),
            R"([{"chapterId":"c1","title":"Premier « chapitre »","chapterOrder":1,"availableVersions":[2,3]},)"
            R"({"chapterId":"c2","title":"Deuxième","chapterOrder":2,"availableVersions":[1]}])");
  // An unknown book gives an empty list here, whereas export_book refuses it.
  EXPECT_EQ(store.ok("get_book_export_info", R"({"data":{"bookId":"nope"}})"), "[]");
}

TEST_F(ExportCommand, EachFormatAnswersItsFileBytes) {
  struct Case {
    std::string format;
    std::string magic;
  };
  // DOCX and EPUB are both ZIP archives, hence the same first two bytes.
  for (const auto& c : std::vector<Case>{{"pdf", "%PDF"}, {"docx", "PK"}, {"epub", "PK"}}) {
    auto b = bytes("{\"data\":{\"bookId\":" + q(book) + ",\"format\":" + q(c.format) + "}}");
    ASSERT_GE(b.size(), c.magic.size()) << c.format;
    EXPECT_EQ(std::string(b.begin(), b.begin() + static_cast<long>(c.magic.size())), c.magic) << c.format;
  }
  std::string text = store.ok("export_book", "{\"data\":[" + q(book) + ",\"pdf\",null]}");
  // 37, 80, 68 and 70 are the character codes of "%PDF".
  EXPECT_TRUE(text.starts_with("[37,80,68,70,")) << text.substr(0, 20);
}

TEST_F(ExportCommand, ChosenVersionsReplaceTheDefaultTexts) {
  auto all = bytes("{\"data\":{\"bookId\":" + q(book) + ",\"format\":\"docx\",\"selections\":[]}}");
  // One selection is an object and the other a pair, mixed in the same list.
  auto chosen = bytes("{\"data\":{\"bookId\":" + q(book) +
                      R"(,"format":"docx","selections":[{"chapterId":"c2","version":1},["c1",2]]}})");
  EXPECT_NE(all, chosen);
}

TEST_F(ExportCommand, RefusalsAndTheirOrder) {
  // Both the book and the format are wrong here, and the answer names the book: it is looked up
  // before the format is judged.
  EXPECT_EQ(store.err("export_book", R"({"data":{"bookId":"nope","format":"PDF"}})"),
            R"("Livre non trouvé.")");
  // The format is matched exactly: neither a trailing space nor, below, a capital letter is
  // accepted.
  EXPECT_EQ(store.err("export_book", "{\"data\":{\"bookId\":" + q(book) + ",\"format\":\"pdf \"}}"),
            R"("Format non supporté.")");
  store.set_english(true);
  EXPECT_EQ(store.err("export_book", "{\"data\":{\"bookId\":" + q(book) + ",\"format\":\"Pdf\"}}"),
            R"("Unsupported format.")");
  std::string empty = unquote(store.ok("create_book", R"({"data":{"title":"Vide"}})"));
  EXPECT_EQ(store.err("export_book", "{\"data\":{\"bookId\":" + q(empty) + ",\"format\":\"pdf\"}}"),
            R"("No chapters found.")");
  // Book "b" does not exist either, but the arguments are decoded first, so the fractional version
  // is what gets reported.
  EXPECT_EQ(store.err("export_book", R"({"data":{"bookId":"b","format":"pdf","selections":[{"chapterId":"c1","version":1.5}]}})"),
            R"("invalid args `data` for command `export_book`: invalid type: floating point `1.5`, expected i64")");
}

}  // namespace
}  // namespace pennox::testing
