// What the service answers when its own storage fails it: a store removed, replaced or damaged
// under it, a full or read-only disk, an author's key gone. Each is the service's condition, said
// with a 5xx status and told to the operator in the log; nothing is acknowledged that is not kept,
// and no answer carries the service's paths or a library's wording.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "service/support/service_process.h"

namespace pennox::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json chapter_doc(size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += "La mer montait lentement sur la grève du phare. ";
  return {{"type", "doc"}, {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", text}}}}}}}};
}

// An author with a book and a chapter, on a service that keeps its log.
struct Author {
  ServiceProcess& service;
  std::string token = service.sign_up("nora@example.org");
  std::string book, chapter;

  explicit Author(ServiceProcess& s) : service(s) {
    book = service.post("book/add?lang=en", {{"title", "Le Phare"}, {"subTitle", ""}, {"serie", 0}}, token).json();
    chapter = service.post("chapter/add?lang=en", {{"bookId", book}, {"chapterOrder", 1}, {"title", "Un"}}, token).json();
  }
  std::string id() const { return service.get("user/infos?lang=en", token).json().value("id", ""); }
  fs::path store() const { return service.data_dir() / "authors" / ("ostrane-local-" + id() + ".db"); }
  HttpAnswer save(size_t bytes, const std::string& lang = "en") const {
    return service.post("chapter/content?lang=" + lang,
                        {{"chapterId", chapter}, {"version", 2}, {"content", chapter_doc(bytes)}, {"totalWordCount", 9}},
                        token);
  }
  HttpAnswer add_book(const std::string& title) const {
    return service.post("book/add?lang=en", {{"title", title}, {"subTitle", ""}, {"serie", 0}}, token);
  }
  bool has_book(const std::string& title) const {
    const json books = service.get("books?lang=en", token).json();
    for (const auto& b : books.is_array() ? books : json::array())
      if (b.value("title", "") == title) return true;
    return false;
  }
};

// The failure answer tells the client what to do and nothing of the service's insides.
void expect_plain_failure(const HttpAnswer& a, const ServiceProcess& service, const std::string& what) {
  EXPECT_FALSE(a.message().empty()) << what << ": " << a.body;
  EXPECT_EQ(a.body.find(service.data_dir().string()), std::string::npos) << what << ": " << a.body;
  EXPECT_EQ(a.body.find("database or disk"), std::string::npos) << what << ": " << a.body;
  EXPECT_EQ(a.body.find("SQLite"), std::string::npos) << what << ": " << a.body;
}

TEST(StoreUnderTheService, AStoreRemovedOrReplacedWhileOpenRefusesWritesInsteadOfLosingThem) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    ServiceProcess service(json::object(), std::nullopt, true);
    Author author(service);
    ASSERT_TRUE(author.add_book("Avant").status == 200);
    const fs::path store = author.store();
    const fs::path copy = service.data_dir() / "copy.db";
    if (replaced) {
      sqlite3* db = nullptr;  // a consistent copy, as a restore from a backup would bring back
      ASSERT_EQ(sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, ("VACUUM INTO '" + copy.string() + "'").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(store.string() + suffix);
    if (replaced) fs::rename(copy, store);

    auto write = author.add_book("Pendant");
    EXPECT_NE(service.log().find("no longer the file"), std::string::npos) << service.log();
    if (replaced) {
      // The store now at the path is served: what it holds, and what is written to it stays.
      EXPECT_TRUE(author.has_book("Avant"));
      EXPECT_EQ(author.add_book("Après").status, 200);
      service.kill();
      ASSERT_TRUE(service.start());
      EXPECT_TRUE(author.has_book("Après"));
      EXPECT_EQ(author.has_book("Pendant"), write.status == 200) << "answered " << write.status;
    } else {
      EXPECT_GE(write.status, 500) << write.body;
      expect_plain_failure(write, service, "the write");
      // No new, empty library in its place.
      auto read = service.get("books?lang=en", author.token);
      EXPECT_GE(read.status, 500) << read.body;
      EXPECT_GE(author.add_book("Après").status, 500);
    }
  }
}

TEST(StoreUnderTheService, ADamagedStoreIsToldToTheOperatorAndNotServed) {
  ServiceProcess service(json::object(), std::nullopt, true);
  Author author(service);
  const fs::path store = author.store();
  service.kill();
  // The last index of the store gets a page of noise: the author's book list never reads it.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  int64_t page = 0, page_size = 0;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT max(rootpage), (SELECT page_size FROM pragma_page_size) FROM sqlite_master WHERE type = 'index'", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  page = sqlite3_column_int64(st, 0);
  page_size = sqlite3_column_int64(st, 1);
  sqlite3_finalize(st);
  sqlite3_close(db);
  ASSERT_GT(page, 1);
  {
    std::fstream f(store, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((page - 1) * page_size);
    const std::string noise(static_cast<size_t>(page_size), '\x5a');
    f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
  }
  ASSERT_TRUE(service.start());

  for (int i = 0; i < 2; ++i) {  // and again: not served while the file stays as it is
    auto read = service.get("books?lang=en", author.token);
    EXPECT_GE(read.status, 500) << read.body;
    expect_plain_failure(read, service, "the read");
  }
  EXPECT_NE(service.log().find("is damaged"), std::string::npos) << service.log();
}

TEST(StoreUnderTheService, AMissingKeyAnswersAShortTextInTheClientsLanguage) {
  ServiceProcess service(json::object(), std::nullopt, true);
  Author author(service);
  const std::string id = author.id();
  service.kill();
  ASSERT_TRUE(fs::remove(service.data_dir() / "keys" / (id + ".key")));
  ASSERT_TRUE(service.start());
  for (const auto& [lang, text] : {std::pair{"en", "Internal service error."}, std::pair{"fr", "Erreur interne du service."}}) {
    const std::string q = std::string("?lang=") + lang;
    for (const auto& a : {service.post("books/synced" + q, {{"lastOnlineTimestamp", 0}, {"tombstones", json::array()}}, author.token),
                          service.get("book/sync/download" + q + "&bookId=" + author.book, author.token),
                          service.get("books" + q, author.token)}) {
      EXPECT_EQ(a.status, 500) << a.body;
      EXPECT_EQ(a.message(), text) << a.body;
      expect_plain_failure(a, service, lang);
    }
  }
  EXPECT_NE(service.log().find(id), std::string::npos) << "the operator is told whose store failed";
}

// ---- the disk itself ----

int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The authors' stores moved onto a small ext4 disk of their own (a loop device), the service
// stopped meanwhile and started again on it.
class SmallDisk {
 public:
  explicit SmallDisk(ServiceProcess& service) : dir_(service.data_dir() / "authors") {
    const fs::path image = service.data_dir() / "disk.img", held = service.data_dir() / "held";
    service.kill();
    std::ofstream(image).close();
    fs::resize_file(image, 8u << 20);
    if (run({"mkfs.ext4", "-q", "-F", image.string()}) != 0) return;
    fs::rename(dir_, held);
    fs::create_directory(dir_);
    if (run({"mount", "-o", "loop", image.string(), dir_.string()}) != 0) {
      fs::remove(dir_);
      fs::rename(held, dir_);
      service.start();
      return;
    }
    mounted_ = true;
    for (const auto& e : fs::directory_iterator(held)) fs::copy(e.path(), dir_ / e.path().filename());
    fs::remove_all(held);
    service.start();
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);  // the service may still hold its files
  }
  bool mounted() const { return mounted_; }
  bool remount(const char* how) { return run({"mount", "-o", std::string("remount,") + how, dir_.string()}) == 0; }

  // Fills what is left of the disk.
  void fill() {
    std::ofstream f(dir_ / "filler", std::ios::binary);
    const std::string block(64 * 1024, '\0');
    while (f.write(block.data(), static_cast<std::streamsize>(block.size())) && f.flush()) {
    }
  }
  void unfill() { fs::remove(dir_ / "filler"); }

 private:
  fs::path dir_;
  bool mounted_ = false;
};

#define SKIP_WITHOUT(disk) \
  if (!(disk).mounted()) GTEST_SKIP() << "this machine cannot mount a small ext4 disk (root and a loop device are needed)"

TEST(ServiceDisk, AFullDiskAnswers507ToBeRetriedAndRecoversWithoutARestart) {
  ServiceProcess service(json::object(), std::nullopt, true);
  Author author(service);
  SmallDisk disk(service);
  SKIP_WITHOUT(disk);
  ASSERT_TRUE(service.running());
  ASSERT_EQ(author.save(1000).status, 200);
  disk.fill();
  for (const std::string lang : {"en", "fr"}) {
    auto full = author.save(2u << 20, lang);
    EXPECT_EQ(full.status, 507) << full.body;
    EXPECT_FALSE(full.header("Retry-After").empty());
    expect_plain_failure(full, service, "chapter/content");
  }
  EXPECT_NE(service.log().find("full disk"), std::string::npos) << service.log();
  disk.unfill();
  auto after = author.save(2u << 20);
  EXPECT_EQ(after.status, 200) << after.body;
}

TEST(ServiceDisk, AReadOnlyDiskAnswers503ToBeRetried) {
  ServiceProcess service(json::object(), std::nullopt, true);
  Author author(service);
  SmallDisk disk(service);
  SKIP_WITHOUT(disk);
  service.kill();
  ASSERT_TRUE(disk.remount("ro"));
  ASSERT_TRUE(service.start());
  for (auto [what, answer] : {std::pair{"chapter/content", author.save(1000)}, std::pair{"book/add", author.add_book("Neuf")}}) {
    EXPECT_EQ(answer.status, 503) << what << ": " << answer.body;
    EXPECT_FALSE(answer.header("Retry-After").empty()) << what;
    expect_plain_failure(answer, service, what);
  }
  service.kill();
  EXPECT_TRUE(disk.remount("rw"));
}

}  // namespace
}  // namespace pennox::test
