#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/test_clock.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

using nlohmann::json;

json call(TestStore& s, std::string_view cmd, const json& args = json::object()) {
  return json::parse(s.ok(cmd, args.dump()));
}

// The stored times of the chapters, by title.
std::map<std::string, int64_t> chapter_times(TestStore& s) {
  std::map<std::string, int64_t> out;
  for (const auto& b : call(s, "get_synced_books"))
    for (const auto& c : b["chapters"]) out[c["name"]] = c["lastUpdate"];
  return out;
}

// This machine is an hour ahead of the service. Before the first exchange it stamps by its own
// clock; once the offset is learnt, by the service's: new rows and deletion times alike, and the
// rows stamped ahead are brought back. A clock put back by hand never stamps earlier than before.
// Each author of the machine has an offset of their own.
TEST(SyncState, StampsFollowTheServiceClockOnceTheOffsetIsLearnt) {
  TestClock clock(1790003600);
  TestStore store;
  store.sign_in("u1");
  const std::string book = call(store, "create_book", {{"data", {{"title", "Heures"}, {"subTitle", ""}, {"summary", ""}}}});
  auto chapter = [&](const std::string& title) {
    return call(store, "add_chapter", {{"data", {{"bookId", book}, {"title", title}, {"chapterOrder", 1}}}}).get<std::string>();
  };
  chapter("avant");
  EXPECT_EQ(chapter_times(store)["avant"], 1790003600);

  EXPECT_EQ(store.ok("set_sync_state", R"({"data":{"clockOffset":-3600}})"), "true");
  clock.advance(10);
  const std::string later = chapter("après");
  EXPECT_EQ(call(store, "get_sync_state")["clockOffset"], -3600);
  EXPECT_EQ(chapter_times(store), (std::map<std::string, int64_t>{{"avant", 1790000000}, {"après", 1790000010}}));
  call(store, "remove_chapter", {{"data", {{"chapterId", later}, {"bookId", book}, {"deletedAt", clock.now()}}}});
  EXPECT_EQ(call(store, "get_tombstones_since", {{"since", 0}})[0]["deleted_at"], 1790000010);

  clock.advance(-2 * 3600);  // put back by hand, offset not yet learnt again
  chapter("reculé");
  EXPECT_EQ(chapter_times(store)["reculé"], 1790000010);

  store.sign_in("u2");
  EXPECT_EQ(call(store, "get_sync_state")["clockOffset"], 0);
  const std::string other = call(store, "create_book", {{"data", {{"title", "Autre"}, {"subTitle", ""}, {"summary", ""}}}});
  call(store, "add_chapter", {{"data", {{"bookId", other}, {"title", "à elle"}, {"chapterOrder", 1}}}});
  EXPECT_EQ(chapter_times(store)["à elle"], clock.now());
  store.sign_in("u1");
  clock.advance(2 * 3600 + 20);
  chapter("revenu");
  EXPECT_EQ(chapter_times(store)["revenu"], 1790000030);
}

// Records count as sent only up to the batch the engine confirms: one made while an exchange ran
// stays pending, and "all" lists every record however long ago it was sent.
TEST(SyncState, PendingDeletionRecordsLeaveOnlyWithTheirConfirmedBatch) {
  TestClock clock(1790000000);
  TestStore store;
  store.sign_in("u1");
  const std::string book = call(store, "create_book", {{"data", {{"title", "Effacé"}, {"subTitle", ""}, {"summary", ""}}}});
  std::map<std::string, std::string> note;  // title -> id
  for (const char* n : {"n1", "n2", "n3"})
    note[n] = call(store, "create_note", {{"data", {{"ownerType", "book"}, {"ownerId", book}, {"title", n},
                                                    {"content", ""}, {"tags", json::array()}}}});
  auto remove = [&](const std::string& n) {
    call(store, "delete_note", {{"data", {{"bookId", book}, {"noteId", note[n]}, {"deletedAt", 1}}}});
  };
  auto ids = [&](const json& pending) {
    std::vector<std::string> out;
    for (const auto& t : pending["tombstones"])
      for (const auto& [n, id] : note)
        if (t["entity_id"] == id) out.push_back(n);
    std::sort(out.begin(), out.end());
    return out;
  };
  remove("n1");
  remove("n2");
  json first = call(store, "get_pending_tombstones", {{"all", false}});
  EXPECT_EQ(first["batch"], 1);
  EXPECT_EQ(ids(first), (std::vector<std::string>{"n1", "n2"}));
  remove("n3");  // while the exchange runs
  call(store, "set_sync_state", {{"data", {{"sentBatch", first["batch"]}}}});
  json next = call(store, "get_pending_tombstones", {{"all", false}});
  EXPECT_EQ(next["batch"], 2);
  EXPECT_EQ(ids(next), (std::vector<std::string>{"n3"}));
  EXPECT_EQ(ids(call(store, "get_pending_tombstones", {{"all", true}})), (std::vector<std::string>{"n1", "n2", "n3"}));
  call(store, "set_sync_state", {{"data", {{"sentBatch", 2}}}});
  EXPECT_EQ(ids(call(store, "get_pending_tombstones", {{"all", false}})), std::vector<std::string>{});
}

}  // namespace
}  // namespace pennox::testing
