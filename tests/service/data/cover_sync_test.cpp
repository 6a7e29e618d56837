// A book's cover, set through the service, travels with the book: the whole-book download and
// the row exchange carry it in clear, a second machine shows it after its refresh, and a store
// still holding a cover in clear (as written before covers were sealed) goes on syncing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "data_support.h"
#include "helpers/encoding.h"
#include "service/support/service_process.h"
#include "service/support/sync_machine.h"
#include "service/support/three_party_author.h"
#include "sync/book_sync/fixture.h"

namespace pennox::test {
namespace {

using nlohmann::json;

std::string png() { return service::data::testing::tiny_png(); }

std::string base64(const std::string& bytes) {
  return helpers::base64_encode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

std::filesystem::path store_of(const ServiceProcess& service, const std::string& token) {
  const std::string id = service.get("user/infos?lang=en", token).json().value("id", "");
  return service.data_dir() / "authors" / ("ostrane-local-" + id + ".db");
}

// The book's cover column as the store holds it; `set` writes it first (the service stopped).
std::string cover_column(const std::filesystem::path& store, const std::optional<std::string>& set = {}) {
  sqlite3* db = nullptr;
  std::string out;
  EXPECT_EQ(sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << store;
  sqlite3_stmt* st = nullptr;
  if (set) {
    sqlite3_prepare_v2(db, "UPDATE zorv_books SET cover_image = ?1 WHERE book_id = 'b1'", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, set->data(), static_cast<int>(set->size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(st);
  }
  sqlite3_prepare_v2(db, "SELECT cover_image FROM zorv_books WHERE book_id = 'b1'", -1, &st, nullptr);
  if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

struct CoverSync : ::testing::Test {
  ServiceProcess service;
  sync_driver::Author author{service, "cora", 2};

  void SetUp() override {
    ASSERT_TRUE(author.ready());
    author.m[0].call("sync_save_book", {{"data", testing::realistic_book("b1")}});
    author.m[0].exchange();
  }
  HttpAnswer set_cover(const std::string& picture) {
    return service.upload("book/cover?bookid=b1&lang=en&plateforme=desktop",
                          {{"bookId", "", "", "b1"}, {"picture", "cover.png", "image/png", picture}},
                          author.token);
  }
  // Every path that reads the cover gives `b64`, and the second machine takes it in its refresh.
  void expect_cover_everywhere(const std::string& b64) {
    auto info = service.get("book/basic-information?id=b1&lang=en", author.token);
    ASSERT_EQ(info.status, 200) << info.body;
    EXPECT_EQ(info.json()["coverImage"], b64);
    auto whole = service.get("book/sync/download?bookId=b1&lang=en", author.token);
    ASSERT_EQ(whole.status, 200) << whole.body;
    EXPECT_EQ(whole.json()["zorvBooks"][0]["cover_image"], b64);
    auto rows = service.post("book/sync/server-to-client?lang=en",
                             {{"bookToSync", sync_driver::every_list({{"id", "b1"}})}}, author.token);
    ASSERT_EQ(rows.status, 200) << rows.body;
    EXPECT_EQ(rows.json()["zorvBooks"][0]["cover_image"], b64);

    author.m[1].exchange();
    json books = author.m[1].call("get_books");
    ASSERT_EQ(books.size(), 1u) << books;
    EXPECT_EQ(books[0]["coverImage"], b64);
    author.m[0].exchange();  // the first machine's refresh of the book goes through too
  }
};

TEST_F(CoverSync, ABookWithACoverDownloadsAndRefreshesWithItsCover) {
  const std::string picture = png();
  auto set = set_cover(picture);
  ASSERT_EQ(set.status, 200) << set.body;
  EXPECT_EQ(set.body, picture);
  // Sealed in the store like the book's other texts, never the picture in clear.
  EXPECT_NE(cover_column(store_of(service, author.token)), base64(picture));
  expect_cover_everywhere(base64(picture));
}

TEST_F(CoverSync, AStoreHoldingAClearCoverKeepsSyncing) {
  const auto store = store_of(service, author.token);
  service.kill();
  cover_column(store, base64(png()));
  ASSERT_TRUE(service.start());
  expect_cover_everywhere(base64(png()));
}

}  // namespace
}  // namespace pennox::test
