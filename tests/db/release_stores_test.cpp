// Stores that earlier releases wrote with their own schema code (release_stores/<commit>, made by
// release_stores/make.mjs from those commits) open in today's back end as the front end opens
// them, and read whole: the book, its chapters' texts, its characters, its notes, its series.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kStores = fs::path(PENNOX_SOURCE_DIR) / "tests/db/release_stores";

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> release_folders() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(kStores))
    if (e.is_directory() && fs::exists(e.path() / "desktop.sql")) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The SQLite file the SQL text describes, written where today's back end looks for it.
void rebuild(const fs::path& sql, const fs::path& file) {
  fs::create_directories(file.parent_path());
  auto c = db::Connection::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(c) << c.error().message();
  auto done = c->execute_batch(file_text(sql));
  ASSERT_TRUE(done) << done.error().message();
}

std::vector<std::string> titles(const json& rows, const char* key) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.value(key, ""));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(EarlierReleaseStores, OpenAndReadWhole) {
  const auto folders = release_folders();
  ASSERT_FALSE(folders.empty());
  for (const fs::path& folder : folders) {
    SCOPED_TRACE(folder.filename().string());
    const json library = json::parse(file_text(folder / "library.json"));
    const std::string user = library["userId"], key = library["encryptionKey"];
    const std::string book_id = library["bookId"], series_id = library["seriesId"];
    TestStore store;
    rebuild(folder / "desktop.sql", store.data_dir() / ("ostrane-local-" + user + ".db"));

    EXPECT_EQ(store.ok("db_initialize", "{\"userId\":" + q(user) + ",\"encryptionKey\":" + q(key) + "}"),
              "true");
    EXPECT_EQ(store.ok("init_user", "{\"data\":{\"userId\":" + q(user) + "}}"),
              R"({"success":true,"error":null})");

    const json books = json::parse(store.ok("get_books"));
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0]["title"], "Le fleuve");
    // What a refresh lists, and what an upload sends: every row and text of the book, decrypted.
    const json synced = json::parse(store.ok("get_synced_books"));
    ASSERT_EQ(synced.size(), 1u);
    EXPECT_EQ(synced[0]["chapters"].size(), 2u);
    const json whole = json::parse(store.ok("upload_book_to_server", "{\"bookId\":" + q(book_id) + "}"));
    EXPECT_EQ(titles(whole["chapters"], "title"), (std::vector<std::string>{"Chapitre 1", "Chapitre 2"}));
    ASSERT_EQ(whole["chapterContents"].size(), 2u);
    for (const auto& v : whole["chapterContents"])
      EXPECT_NE(v["content"].dump().find("w0 "), std::string::npos) << v.dump();
    EXPECT_EQ(titles(whole["characters"], "first_name"), (std::vector<std::string>{"Alma", "Bruno"}));
    ASSERT_EQ(whole["notes"].size(), 1u);
    EXPECT_EQ(whole["notes"][0]["title"], "Idées");
    EXPECT_EQ(whole["notes"][0]["content"], "Des idées");
    const json series = json::parse(store.ok("upload_series_to_server", "{\"seriesId\":" + q(series_id) + "}"));
    EXPECT_EQ(series["seriesBooks"].size(), 1u);
    const json listed = json::parse(store.ok("get_synced_series"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(titles(listed[0]["notes"], "name"), std::vector<std::string>{"Chronologie"});

    // And it takes today's writes: a text saved and read back.
    const std::string chapter = whole["chapters"][0]["chapter_id"];
    store.ok("save_chapter_content", "{\"data\":[" + q(chapter) + ",2,{\"t\":\"today\"},1]}");
    EXPECT_NE(store.ok("get_chapter_content", "{\"data\":{\"chapterId\":" + q(chapter) + ",\"version\":2}}")
                  .find("today"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace pennox::testing
