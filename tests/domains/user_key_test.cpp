// The user's key at sign-in: never made over a database that another key encrypted, a wrong one
// refused before anything is written under it, the right one accepted to recover.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "db/sqlite/sqlite.h"
#include "helpers/credentials.h"
#include "helpers/crypto.h"
#include "platform/credential_store.h"
#include "platform/memory_credential_store.h"
#include "support/no_writes.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class MissingKey : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    key = store.key();
    ASSERT_TRUE(db::execute(store.conn(),
                            "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                            "VALUES ('b1', 'u1', ?1, 'h')",
                            helpers::encrypt_field("Le titre", key).value()));
    ASSERT_TRUE(platform::credential_store().remove(helpers::encryption_key_entry("u1")));
    store.restart();  // the connection closes: everything is in the main file
    db_file = store.data_dir() / "ostrane-local-u1.db";
    before = file_bytes(db_file);
  }

  void expect_untouched() {
    EXPECT_EQ(store.ok("get_user_encryption_key", R"({"userId":"u1"})"), "null");
    EXPECT_EQ(file_bytes(db_file), before);
    EXPECT_EQ(store.err("get_books"), q("No user session. Please log in first."));
  }

  TestStore store;
  std::string key;
  std::filesystem::path db_file;
  std::string before;
};

TEST_F(MissingKey, SignInNamesTheSituationAndMakesNoKey) {
  std::string e = store.err("init_user", R"({"data":{"userId":"u1"}})");
  EXPECT_TRUE(e.starts_with(q("The key of this library is missing from the keyring").substr(0, 50)))
      << e;
  expect_untouched();
  e = store.err("db_initialize", R"({"userId":"u1","encryptionKey":""})");
  EXPECT_TRUE(e.find("missing from the keyring") != std::string::npos) << e;
  expect_untouched();
}

TEST_F(MissingKey, AWrongKeyIsRefusedAndTheRightOneRecovers) {
  const std::string wrong = helpers::generate_user_key("u1");
  std::string e = store.err("db_initialize", "{\"userId\":\"u1\",\"encryptionKey\":" + q(wrong) + "}");
  EXPECT_TRUE(e.find("does not open the library of user u1") != std::string::npos) << e;
  expect_untouched();

  EXPECT_EQ(store.ok("db_initialize", "{\"userId\":\"u1\",\"encryptionKey\":" + q(key) + "}"),
            "true");
  EXPECT_EQ(store.ok("get_user_encryption_key", R"({"userId":"u1"})"), q(key));
  auto books = nlohmann::json::parse(store.ok("get_books"));
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0]["title"], "Le titre");
  EXPECT_EQ(store.ok("init_user", R"({"data":{"userId":"u1"}})"),
            R"({"success":true,"error":null})");
}

TEST(UserKey, AKeyInTheStoreThatDoesNotOpenTheDatabaseIsRefused) {
  TestStore store;
  store.sign_in();
  ASSERT_TRUE(db::execute(store.conn(),
                          "INSERT INTO notes (note_id, owner_type, owner_id, user_id, title, "
                          "title_hash) VALUES ('n1', 'book', 'b', 'u1', ?1, 'h')",
                          helpers::encrypt_field("Note", store.key()).value()));
  ASSERT_TRUE(helpers::store_user_encryption_key("u1", helpers::generate_user_key("u1")));
  store.restart();
  std::string e = store.err("init_user", R"({"data":{"userId":"u1"}})");
  EXPECT_TRUE(e.find("does not open the library of user u1") != std::string::npos) << e;
}

TEST(UserKey, AnEmptyDatabaseWithoutAKeyGetsOneAndKeepsIt) {
  TestStore store;
  EXPECT_EQ(store.ok("init_user", R"({"data":{"userId":"n1"}})"),
            R"({"success":true,"error":null})");
  std::string first = store.ok("get_user_encryption_key", R"({"userId":"n1"})");
  EXPECT_EQ(first.size(), 130u);  // 128 characters, quoted
  store.restart();
  store.ok("init_user", R"({"data":{"userId":"n1"}})");
  EXPECT_EQ(store.ok("get_user_encryption_key", R"({"userId":"n1"})"), first);
  EXPECT_TRUE(std::filesystem::exists(store.data_dir() / "ostrane-local-n1.db.key-lock"));
}

}  // namespace
}  // namespace pennox::testing

namespace pennox::testing {
namespace {

// A library that cannot be opened is refused with the reason and the file's place on its last
// line, and the file is left byte for byte as it was: cut short, empty beside its key, or
// opened by another key.
TEST(LibraryRefused, SaysWhyAndWhereAndChangesNothing) {
  struct Case {
    std::string what;
    std::function<void(const std::filesystem::path&)> damage;
    std::string kind;
  };
  const std::vector<Case> cases = {
      {"cut short",
       [](const std::filesystem::path& f) {
         std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2);
       },
       "damaged"},
      {"empty beside its key", [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 0); },
       "empty"},
      {"another key in the keyring",
       [](const std::filesystem::path&) {
         ASSERT_TRUE(helpers::store_user_encryption_key("u1", helpers::generate_user_key("u1")));
       },
       "wrong-key"},
  };
  for (const auto& c : cases) {
    TestStore store;
    store.sign_in();
    for (int i = 0; i < 200; ++i) {  // pages enough for a cut to lose some
      ASSERT_TRUE(db::execute(store.conn(),
                              "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                              "VALUES (?1, 'u1', ?2, 'h')",
                              "b" + std::to_string(i),
                              helpers::encrypt_field(std::string(200, 'x'), store.key()).value()));
    }
    store.restart();
    const auto file = store.data_dir() / "ostrane-local-u1.db";
    c.damage(file);
    const std::string before = file_bytes(file);
    const std::string line = "\n[library:" + c.kind + "] " + file.string();
    for (std::string_view cmd : {"init_user", "db_initialize"}) {
      std::string args = cmd == "init_user" ? R"({"data":{"userId":"u1"}})"
                                            : R"({"userId":"u1","encryptionKey":""})";
      auto e = nlohmann::json::parse(store.err(cmd, args)).get<std::string>();
      EXPECT_TRUE(e.ends_with(line)) << c.what << ": " << e;
      EXPECT_EQ(file_bytes(file), before) << c.what;
      EXPECT_EQ(store.err("get_books"), q("No user session. Please log in first.")) << c.what;
    }
  }
}

// A locked keyring may hold the token and the key: the sign-in commands say it is locked, and
// never answer "no token", "no key" or a missing-key refusal that would send the author to sign in.
TEST(LockedKeyring, IsNeverTakenForAMissingTokenOrKey) {
  TestStore store;
  store.sign_in();
  ASSERT_TRUE(db::execute(store.conn(),
                          "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                          "VALUES ('b1', 'u1', ?1, 'h')",
                          helpers::encrypt_field("Le titre", store.key()).value()));
  store.restart();
  helpers::forget_user_keys();
  auto previous = platform::set_credential_store(nullptr);
  auto locked = std::make_unique<platform::MemoryCredentialStore>();
  locked->set_failure(std::string(platform::kLockedDescription));
  platform::set_credential_store(std::move(locked));
  const std::string said = q(platform::kKeyringLocked);
  EXPECT_EQ(store.err("get_token"), said);
  EXPECT_EQ(store.err("get_user_encryption_key", R"({"userId":"u1"})"), said);
  EXPECT_EQ(store.err("init_user", R"({"data":{"userId":"u1"}})"), said);
  EXPECT_EQ(store.err("db_initialize", R"({"userId":"u1","encryptionKey":""})"), said);
  EXPECT_EQ(store.err("offline_mode_get"), said);
  platform::set_credential_store(std::move(previous));
}

// The last user is only the offline PIN's memory: a start that cannot write it (another author
// signs in here) goes on, and the front end is told.
TEST(RememberingWrites, AStartGoesOnWhenTheConfigurationCannotBeWritten) {
  TestStore store;
  store.sign_in("u2");
  store.sign_in();
  {
    NoWrites full;
    EXPECT_EQ(store.ok("init_user", R"({"data":{"userId":"u2"}})"),
              R"({"success":true,"error":null})");
  }
  EXPECT_EQ(store.ok("take_storage_notice"), R"({"diskFull":false,"what":"lastUser"})");
}

// A zero-length file without any key held nothing: the first sign-in makes it a library.
TEST(LibraryRefused, AnEmptyFileWithoutAKeyBecomesANewLibrary) {
  TestStore store;
  std::filesystem::create_directories(store.data_dir());
  std::ofstream(store.data_dir() / "ostrane-local-u1.db").close();
  EXPECT_EQ(store.ok("init_user", R"({"data":{"userId":"u1"}})"),
            R"({"success":true,"error":null})");
}

}  // namespace
}  // namespace pennox::testing
