// Data folders that earlier releases of the service wrote (tests/db/release_stores/<commit>/service,
// made by tests/db/release_stores/make.mjs from those commits): today's service starts on them and
// answers the author's library whole, as today's desktop asks for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "service/support/service_process.h"

namespace pennox::test {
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

// The folder's files into `dir`: SQL texts become their SQLite files, the rest is copied as it is
// (the key files readable by their owner only, as the service keeps them).
void restore_folder(const fs::path& from, const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    if (!e.is_regular_file()) continue;
    fs::path rel = fs::relative(e.path(), from);
    fs::create_directories((dir / rel).parent_path());
    if (rel.extension() == ".sql") {
      fs::path file = dir / rel.parent_path() / rel.stem();
      if (file.extension() != ".db") file.replace_extension(".db");
      auto c = db::Connection::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      ASSERT_TRUE(c) << c.error().message();
      auto done = c->execute_batch(file_text(e.path()));
      ASSERT_TRUE(done) << rel << ": " << done.error().message();
    } else {
      fs::copy_file(e.path(), dir / rel, fs::copy_options::overwrite_existing);
      fs::permissions(dir / rel, fs::perms::owner_read | fs::perms::owner_write);
    }
  }
}

std::vector<std::string> names(const json& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.value("name", ""));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(EarlierReleaseServiceFolders, AnswerTheLibraryWhole) {
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(kStores))
    if (fs::exists(e.path() / "service" / "accounts.sql")) folders.push_back(e.path());
  std::sort(folders.begin(), folders.end());
  ASSERT_FALSE(folders.empty());
  for (const fs::path& folder : folders) {
    SCOPED_TRACE(folder.filename().string());
    const json library = json::parse(file_text(folder / "library.json"));
    ServiceProcess s;
    s.kill();
    // The test's configuration stays; the release's own files take the rest of the folder.
    for (const char* f : {"accounts.db", "accounts.db-wal", "accounts.db-shm", "master.key"})
      fs::remove(s.data_dir() / f);
    for (const char* d : {"authors", "keys"}) fs::remove_all(s.data_dir() / d);
    restore_folder(folder / "service", s.data_dir());
    ASSERT_TRUE(s.start());

    auto login = s.post("login", {{"email", library["email"]}, {"password", library["password"]}});
    ASSERT_EQ(login.status, 200) << login.body;
    const std::string token = login.json().get<std::string>();
    const std::string book_id = library["bookId"], series_id = library["seriesId"];

    auto books = s.post("books/synced?syncVersion=2", {{"lastOnlineTimestamp", 0}, {"tombstones", json::array()}}, token);
    ASSERT_EQ(books.status, 200) << books.body;
    ASSERT_EQ(books.json()["books"].size(), 1u) << books.body;
    EXPECT_EQ(books.json()["books"][0]["chapters"].size(), 2u);
    auto series = s.post("series/synced?syncVersion=2", {{"lastOnlineTimestamp", 0}, {"tombstones", json::array()}}, token);
    ASSERT_EQ(series.status, 200) << series.body;
    ASSERT_EQ(series.json()["series"].size(), 1u) << series.body;
    EXPECT_EQ(names(series.json()["series"][0]["notes"]), std::vector<std::string>{"Chronologie"});

    auto whole = s.get("book/sync/download?syncVersion=2&bookId=" + book_id, token);
    ASSERT_EQ(whole.status, 200) << whole.body;
    const json book = whole.json();
    ASSERT_EQ(book["chapterContents"].size(), 2u);
    for (const auto& v : book["chapterContents"])
      EXPECT_NE(v["content"].dump().find("w0 "), std::string::npos) << v.dump();
    ASSERT_EQ(book["notes"].size(), 1u);
    EXPECT_EQ(book["notes"][0]["content"], "Des idées");
    EXPECT_EQ(s.get("series/sync/download?syncVersion=2&seriesId=" + series_id, token).status, 200);
    EXPECT_EQ(s.get("books", token).status, 200);
  }
}

}  // namespace
}  // namespace pennox::test
