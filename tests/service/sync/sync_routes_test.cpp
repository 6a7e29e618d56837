// The synchronisation endpoints through real HTTP on loopback: uploads, downloads, the deletion
// records of each side, the margin, the not-older guard, the listed-rows-only series answer, and
// a sync state that follows every change of the store whoever wrote it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "sync/book_sync/fixture.h"
#include "helpers/time_util.h"
#include "service/support/service_process.h"

namespace pennox::test {
namespace {

using nlohmann::json;

constexpr int64_t kT = 1800000000;

json tombstone(std::string table, std::string entity, json book, json at = kT) {
  return {{"table_name", table}, {"entity_id", entity}, {"book_id", book}, {"deleted_at", at}};
}

json small_series(const std::string& s = "s1", const std::string& b = "b1") {
  json x;
  x["series"] = json::array({{{"seriesId", s}, {"userId", "u1"}, {"name", "La Saga"},
                              {"hashedName", "h-saga"}, {"description", "Une longue histoire"},
                              {"coverImage", nullptr}, {"lastUpdate", 100}}});
  x["seriesBooks"] =
      json::array({{{"seriesId", s}, {"bookId", b}, {"bookOrder", 1}, {"lastUpdate", 101}}});
  auto character = [&](std::string id, std::string first) {
    return json{{"characterId", id}, {"seriesId", s}, {"userId", "u1"}, {"firstName", first},
                {"lastName", nullptr}, {"nickname", nullptr}, {"age", 30}, {"gender", "f"},
                {"species", "elfe"}, {"nationality", nullptr}, {"status", "vivante"},
                {"title", "Reine"}, {"category", "main"}, {"image", nullptr}, {"role", "héroïne"},
                {"biography", "Née sous la neige."}, {"history", nullptr}, {"speechPattern", "lent"},
                {"catchphrase", "« Jamais »"}, {"residence", nullptr}, {"notes", ""},
                {"color", "#aa0000"}, {"lastUpdate", 200}};
  };
  x["seriesCharacters"] = json::array({character("c1", "Aelis"), character("c2", "Borin")});
  x["seriesCharacterAttributes"] = json::array();
  for (auto [id, ch] : {std::pair{"a1", "c1"}, std::pair{"a3", "c2"}})
    x["seriesCharacterAttributes"].push_back({{"attrId", id}, {"characterId", ch},
                                              {"userId", "u1"}, {"attributeName", "qualities"},
                                              {"attributeValue", "brave"}, {"lastUpdate", 210}});
  x["seriesWorlds"] = json::array({{{"worldId", "w1"}, {"seriesId", s}, {"userId", "u1"},
                                    {"name", "Ostaria"}, {"hashedName", "h-ost"},
                                    {"history", "Ancienne"}, {"politics", nullptr},
                                    {"economy", "Troc"}, {"religion", nullptr},
                                    {"languages", "Ost"}, {"lastUpdate", 300}}});
  x["seriesWorldElements"] = json::array();
  x["seriesLocations"] = json::array();
  x["seriesLocationElements"] = json::array();
  x["seriesLocationSubElements"] = json::array();
  x["seriesSpells"] = json::array();
  x["seriesSpellTags"] = json::array();
  return x;
}

class SyncRoutes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = std::make_unique<ServiceProcess>(); }
  static void TearDownTestSuite() { service_.reset(); }

  // Every test is its own author.
  void SetUp() override {
    ASSERT_TRUE(service_->running());
    static std::atomic<int> n{0};
    token_ = service_->sign_up("author" + std::to_string(++n) + "@example.org");
    ASSERT_FALSE(token_.empty());
  }

  HttpAnswer post(const std::string& path, const json& body) const {
    return service_->post(path + "?lang=en", body, token_);
  }
  HttpAnswer patch(const std::string& path, const json& body) const {
    return service_->patch(path + "?lang=en", body, token_);
  }
  HttpAnswer get(const std::string& path) const { return service_->get(path + "&lang=en", token_); }

  void upload_book(const json& book) {
    auto a = post("book/sync/upload", {{"book", book}});
    ASSERT_EQ(a.status, 200) << a.body;
  }
  json download_book(const std::string& id) {
    auto a = get("book/sync/download?bookId=" + id);
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json();
  }
  json synced(const std::string& side, int64_t since, const json& records = json::array()) {
    auto a = post(side + "/synced", {{"lastOnlineTimestamp", since}, {"tombstones", records}});
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json();
  }

  static std::unique_ptr<ServiceProcess> service_;
  std::string token_;
};
std::unique_ptr<ServiceProcess> SyncRoutes::service_;

std::set<std::string> names_of(const json& records) {
  std::set<std::string> out;
  for (const auto& r : records) out.insert(r["table_name"].get<std::string>());
  return out;
}

// Writes to an author's store file through a connection of its own, as another process would.
void write_store_directly(const ServiceProcess& service, const std::string& author_id,
                          const std::string& sql) {
  auto path = service.data_dir() / "authors" / ("ostrane-local-" + author_id + ".db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  EXPECT_EQ(sqlite3_changes(db), 1) << sql;
  sqlite3_close(db);
}

// The time the sync state gives the first chapter of book b1.
int64_t chapter_time(const json& answer) {
  for (const auto& b : answer["books"])
    if (b["id"] == "b1")
      for (const auto& c : b["chapters"])
        if (c["id"] == "b1-ch1") return c["lastUpdate"].get<int64_t>();
  return -1;
}

// The same question asked again must see what changed in between, through any route of the
// service or by another connection to the store's file.
TEST_F(SyncRoutes, TheSyncStateFollowsEveryChangeOfTheStore) {
  json book = testing::realistic_book("b1");
  upload_book(book);
  const std::string author = service_->get("user/infos?lang=en", token_).json()["id"];
  const int64_t uploaded = book["chapters"][0]["last_update"];
  ASSERT_EQ(chapter_time(synced("books", 0)), uploaded);
  ASSERT_EQ(chapter_time(synced("books", 0)), uploaded);

  struct Case {
    std::string how;
    std::function<void()> change;
    int64_t expected;
  };
  const std::vector<Case> cases = {
      {"through the service",
       [&] {
         json sent = book;
         sent["chapters"][0]["last_update"] = 1710000000;
         ASSERT_EQ(patch("book/sync/client-to-server", {{"book", sent}}).status, 200);
       },
       1710000000},
      {"by another connection",
       [&] {
         write_store_directly(*service_, author,
                              "UPDATE book_chapters SET last_update = 1720000000 WHERE chapter_id = 'b1-ch1'");
       },
       1720000000},
      {"by a second upload", [&] { upload_book(testing::realistic_book("b2")); }, 1720000000},
  };
  for (const auto& c : cases) {
    c.change();
    json answer = synced("books", 0);
    EXPECT_EQ(chapter_time(answer), c.expected) << c.how;
    EXPECT_EQ(answer["books"].size(), c.how == "by a second upload" ? 2u : 1u) << c.how;
  }

  // A deletion the request itself brings is applied before the answer is made.
  json answer = synced("books", 0, json::array({tombstone("zorv_books", "b2", "b2")}));
  ASSERT_EQ(answer["books"].size(), 1u) << answer.dump();
  EXPECT_EQ(answer["books"][0]["id"], "b1");

  // The series side alike.
  ASSERT_EQ(synced("series", 0)["series"].size(), 0u);
  ASSERT_EQ(post("series/sync/upload", {{"series", small_series()}}).status, 200);
  EXPECT_EQ(synced("series", 0)["series"].size(), 1u);
}

TEST_F(SyncRoutes, UploadDownloadAndTheRefusedSecondUpload) {
  json book = testing::realistic_book("b1");
  upload_book(book);
  json down = download_book("b1");
  EXPECT_EQ(down["zorvBooks"][0]["title"], book["zorvBooks"][0]["title"]);
  EXPECT_EQ(down["chapterContents"].size(), 10u);
  EXPECT_EQ(down["notes"].size(), 1u);

  auto again = post("book/sync/upload", {{"book", book}});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.message(), "This book already exists on the service: synchronise it instead.");

  json answer = synced("books", 0);
  ASSERT_EQ(answer["books"].size(), 1u);
  EXPECT_EQ(answer["books"][0]["id"], "b1");
  EXPECT_TRUE(answer["books"][0]["lastUpdate"].is_number_integer());
  EXPECT_EQ(answer["tombstones"], json::array());

  // The series twin: uploaded once, refused the second time, downloaded whole.
  ASSERT_EQ(post("series/sync/upload", {{"series", small_series()}}).status, 200);
  auto twice = post("series/sync/upload", {{"series", small_series()}});
  EXPECT_EQ(twice.status, 409);
  EXPECT_EQ(twice.message(),
            "This series already exists on the service: synchronise it instead.");
  json series = get("series/sync/download?seriesId=s1").json();
  EXPECT_EQ(series["seriesCharacters"].size(), 2u);
  EXPECT_EQ(series["seriesBooks"].size(), 1u);
}

TEST_F(SyncRoutes, BadRequestsAnswerAClearMessage) {
  struct Case {
    std::string method, path;
    json body;
    int status;
  };
  const std::vector<Case> cases = {
      {"POST", "book/sync/upload", json::object(), 400},
      {"POST", "book/sync/upload", {{"book", {{"zorvBooks", json::array()}}}}, 400},
      {"POST", "series/sync/upload", {{"series", "s1"}}, 400},
      {"POST", "book/sync/server-to-client", json::object(), 400},
      {"POST", "series/sync/server-to-client", {{"seriesToSync", {{"books", json::array()}}}}, 400},
      {"PATCH", "book/sync/client-to-server", {{"book", json::array()}}, 400},
      {"POST", "books/synced", json::array(), 400},
  };
  for (const auto& c : cases) {
    auto a = service_->request(c.method, c.path + "?lang=en", c.body.dump(), token_,
                               "application/json");
    EXPECT_EQ(a.status, c.status) << c.path << " " << a.body;
    EXPECT_FALSE(a.message().empty()) << c.path;
  }
  EXPECT_EQ(get("book/sync/download?bookId=").status, 400);
  EXPECT_EQ(get("series/sync/download?x=1").message(), "Missing series id.");
  EXPECT_EQ(service_->post("books/synced", json::object()).status, 401);
}

TEST_F(SyncRoutes, EachSideAppliesAndAnswersOnlyItsOwnRecords) {
  upload_book(testing::realistic_book("b1"));
  ASSERT_EQ(post("series/sync/upload", {{"series", small_series()}}).status, 200);

  // The client sends all its records to both: each side takes its own, and an unknown or
  // foreign name fails nothing.
  // The incident record comes without its book (an older client): the service finds it.
  json all = json::array({tombstone("book_incidents", "b1-inc1", nullptr),
                          tombstone("notes", "b1-n1", "b1"),
                          tombstone("series_characters", "c1", nullptr),
                          tombstone("series_books", "s1_b1", nullptr),  // as local deletes write it
                          tombstone("a_table_of_tomorrow", "x", nullptr)});
  json books = synced("books", 0, all);
  json series = synced("series", 0, all);

  json b1 = download_book("b1");
  EXPECT_TRUE(b1["incidents"].empty());
  EXPECT_TRUE(b1["notes"].empty());
  json s1 = get("series/sync/download?seriesId=s1").json();
  ASSERT_EQ(s1["seriesCharacters"].size(), 1u);
  EXPECT_EQ(s1["seriesCharacters"][0]["characterId"], "c2");
  EXPECT_TRUE(s1["seriesBooks"].empty());

  // The answers: this side's names only, the link in the form the applier accepts, book ids
  // filled, times in whole seconds; the note (recorded by the service itself) goes to both.
  EXPECT_EQ(names_of(books["tombstones"]), (std::set<std::string>{"book_incidents", "notes"}));
  EXPECT_EQ(names_of(series["tombstones"]),
            (std::set<std::string>{"series_characters", "series_books", "notes"}));
  for (const auto& r : books["tombstones"]) {
    EXPECT_EQ(r["book_id"], "b1") << r.dump();
    EXPECT_TRUE(r["deleted_at"].is_number_integer());
  }
  for (const auto& r : series["tombstones"])
    if (r["table_name"] == "series_books") {
      EXPECT_EQ(r["entity_id"], "b1");
      EXPECT_EQ(r["book_id"], "s1");
    }
}

// Records are answered by when the service received them, with a day of margin for clocks,
// whatever deletion time the writer gave (here one long before both; a time ahead of the
// service's clock is stored as its own).
TEST_F(SyncRoutes, RecordsAreAnsweredByTheirReceiptWithADayOfMargin) {
  constexpr int64_t kLongBefore = 1600000000;
  upload_book(testing::realistic_book("b1"));
  const int64_t before = helpers::now_unix();
  synced("books", 0, json::array({tombstone("book_issues", "b1-iss1", "b1", kLongBefore + 0.6)}));
  const int64_t after = helpers::now_unix();
  struct Case {
    int64_t since;
    size_t records;
  };
  for (auto c : {Case{0, 1}, Case{before - 10, 1}, Case{before + 3600, 1},
                 Case{before + 86399, 1}, Case{after + 86400, 0}, Case{after + 2 * 86400, 0}}) {
    json a = synced("books", c.since);
    EXPECT_EQ(a["tombstones"].size(), c.records) << c.since;
    if (!a["tombstones"].empty()) EXPECT_EQ(a["tombstones"][0]["deleted_at"], kLongBefore);
  }
}

TEST_F(SyncRoutes, ClientToServerKeepsNewerServerRows) {
  json book = testing::realistic_book("b1");
  upload_book(book);
  json sent = book;
  // Older tool switches and book row (the client always sends them), a newer chapter.
  sent["bookTools"][0]["characters_enabled"] = 0;
  sent["bookTools"][0]["last_update"] = 1600000000;
  sent["zorvBooks"][0]["title"] = "Ancien titre";
  sent["zorvBooks"][0]["last_update"] = 1600000000;
  sent["chapters"][0]["title"] = "Chapitre réécrit";
  sent["chapters"][0]["last_update"] = 1750000000;
  sent["chapters"][1]["title"] = "Chapitre périmé";
  sent["chapters"][1]["last_update"] = 1600000000;
  auto a = patch("book/sync/client-to-server", {{"book", sent}});
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.json(), true);

  json down = download_book("b1");
  EXPECT_EQ(down["bookTools"][0]["characters_enabled"], 1);
  EXPECT_EQ(down["zorvBooks"][0]["title"], book["zorvBooks"][0]["title"]);
  EXPECT_EQ(down["chapters"][0]["title"], "Chapitre réécrit");
  EXPECT_EQ(down["chapters"][1]["title"], book["chapters"][1]["title"]);

  // A newer switch goes through.
  sent["bookTools"][0]["last_update"] = 1760000000;
  ASSERT_EQ(patch("book/sync/client-to-server", {{"book", sent}}).status, 200);
  EXPECT_EQ(download_book("b1")["bookTools"][0]["characters_enabled"], 0);

  // The series twin: an older character is not written, a newer one is.
  ASSERT_EQ(post("series/sync/upload", {{"series", small_series()}}).status, 200);
  json s = small_series();
  s["seriesCharacters"][0]["firstName"] = "Périmée";
  s["seriesCharacters"][0]["lastUpdate"] = 150;
  s["seriesCharacters"][1]["firstName"] = "Borin le Jeune";
  s["seriesCharacters"][1]["lastUpdate"] = 250;
  ASSERT_EQ(patch("series/sync/client-to-server", {{"series", s}}).status, 200);
  json stored = get("series/sync/download?seriesId=s1").json();
  std::map<std::string, std::string> names;
  for (const auto& c : stored["seriesCharacters"]) names[c["characterId"]] = c["firstName"];
  EXPECT_EQ(names["c1"], "Aelis");
  EXPECT_EQ(names["c2"], "Borin le Jeune");
}

TEST_F(SyncRoutes, ServerToClientAnswersTheListedRowsOnly) {
  upload_book(testing::realistic_book("b1"));
  ASSERT_EQ(post("series/sync/upload", {{"series", small_series()}}).status, 200);
  json listed = {{"id", "s1"},          {"books", json::array()},
                 {"characters", {"c2"}}, {"characterAttributes", {"a3"}},
                 {"worlds", json::array()}, {"worldElements", json::array()},
                 {"locations", json::array()}, {"locationElements", json::array()},
                 {"locationSubElements", json::array()}, {"spells", json::array()},
                 {"spellTags", json::array()}};
  auto a = post("series/sync/server-to-client", {{"seriesToSync", listed}});
  ASSERT_EQ(a.status, 200) << a.body;
  json s = a.json();
  ASSERT_EQ(s["seriesCharacters"].size(), 1u);
  EXPECT_EQ(s["seriesCharacters"][0]["characterId"], "c2");
  ASSERT_EQ(s["seriesCharacterAttributes"].size(), 1u);
  EXPECT_EQ(s["seriesCharacterAttributes"][0]["attrId"], "a3");
  EXPECT_TRUE(s["seriesBooks"].empty());
  EXPECT_TRUE(s["seriesWorlds"].empty());
  EXPECT_EQ(s["series"][0]["seriesId"], "s1");

  // The book twin: the back end's own selection.
  json compare = {{"id", "b1"}, {"chapters", {"b1-ch2"}}, {"chapterContents", json::array()},
                  {"chapterInfos", json::array()}, {"characters", json::array()},
                  {"characterAttributes", json::array()}, {"locations", json::array()},
                  {"locationElements", json::array()}, {"locationSubElements", json::array()},
                  {"worlds", json::array()}, {"worldElements", json::array()},
                  {"incidents", json::array()}, {"plotPoints", json::array()},
                  {"issues", json::array()}, {"actSummaries", json::array()},
                  {"guideLine", false}, {"aiGuideLine", false}, {"bookTools", false},
                  {"spells", json::array()}, {"spellTags", json::array()},
                  {"notes", json::array()}, {"noteTags", json::array()}};
  auto b = post("book/sync/server-to-client", {{"bookToSync", compare}});
  ASSERT_EQ(b.status, 200) << b.body;
  ASSERT_EQ(b.json()["chapters"].size(), 1u);
  EXPECT_EQ(b.json()["chapters"][0]["chapter_id"], "b1-ch2");
  EXPECT_TRUE(b.json()["incidents"].empty());
}

// A deletion from a release that reads no `keptCopies` (it states no version) keeps a copy of a
// text its machine had not seen: the next machine that states a version is told of it, once; a
// deleting machine that reads them is told in its own answer, and nothing waits for another.
TEST_F(SyncRoutes, ACopyKeptForAMachineThatReadsNoneIsToldToTheNextThatDoes) {
  upload_book(testing::realistic_book("b1"));
  // Each chapter's text written online since, after the deleting machines' last exchange.
  for (const char* chapter : {"b1-ch1", "b1-ch2"}) {
    auto saved = post("chapter/content", {{"chapterId", chapter}, {"version", 2},
                                          {"content", {{"type", "doc"}, {"content", json::array()}}},
                                          {"totalWordCount", 0}});
    ASSERT_EQ(saved.status, 200) << saved.body;
  }
  const int64_t before_texts = 1700000350;
  auto stating = [&](const json& records) {
    auto a = service_->post("books/synced?syncVersion=2&lang=en",
                            {{"lastOnlineTimestamp", before_texts}, {"tombstones", records}}, token_);
    EXPECT_EQ(a.status, 200) << a.body;
    // Each copy told by its own title; the rest compared below.
    json kept = a.json().value("keptCopies", json::array());
    for (auto& k : kept) {
      EXPECT_EQ(k.value("copy", "").rfind(k.value("name", "") + " (conflicting copy, ", 0), 0u) << k.dump();
      k.erase("copy");
    }
    return kept;
  };
  const json copy = {{"kind", "chapter"}, {"name", "Chapitre 1 — Où l’on s’égare"}};

  synced("books", before_texts, json::array({tombstone("book_chapters", "b1-ch1", "b1", before_texts)}));
  EXPECT_EQ(stating(json::array()), json::array({copy}));
  EXPECT_EQ(stating(json::array()), json::array());

  EXPECT_EQ(stating(json::array({tombstone("book_chapters", "b1-ch2", "b1", before_texts)})),
            json::array({{{"kind", "chapter"}, {"name", "Chapitre 2 — Où l’on s’égare"}}}));
  EXPECT_EQ(stating(json::array()), json::array());
}

}  // namespace
}  // namespace pennox::test
