/*
 * Exercises sign-in, the auth token, the user record and the offline PIN by sending commands with
 * JSON text to a fresh TestStore in each test and comparing the raw replies, so field order and
 * quoting matter. Successful replies come through ok and refusals through err, but a failed PIN
 * check is a normal reply with success false. The tests build on state earlier commands leave
 * behind: the session user, the open database, the stored key and token, and the remembered last
 * user. A restart ends the session, yet the PIN and the last user survive it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "db/sqlite/sqlite.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

const std::string kKey(128, 'A');  // decodes to 96 zero bytes: valid key material

TEST(SignIn, FirstInitUserPreparesTheStoreAndTheKey) {
  TestStore store;
  EXPECT_EQ(store.ok("init_user", R"({"data":{"userId":"u1","extra":1}})"),
            R"({"success":true,"error":null})");
  EXPECT_TRUE(std::filesystem::exists(store.data_dir() / "ostrane-local-u1.db"));
  std::string key = store.ok("get_user_encryption_key", R"({"userId":"u1"})");
  EXPECT_EQ(key.size(), 130u);  // 128 characters in quotes
  // A second init_user keeps the key.
  store.ok("init_user", R"({"data":["u1"]})");
  EXPECT_EQ(store.ok("get_user_encryption_key", R"({"userId":"u1"})"), key);
  EXPECT_EQ(store.ok("offline_mode_get"),
            R"({"enabled":false,"syncInterval":30,"hasPin":false,"lastUserId":"u1"})");
  // An id that has no key gets null as a normal reply, not an error.
  EXPECT_EQ(store.ok("get_user_encryption_key", R"({"userId":"nobody"})"), "null");
}

TEST(SignIn, DbInitializeStoresTheGivenKeyOnlyWhenNoneExists) {
  TestStore store;
  // The raw strings supply the quotes around the key: the first ends just after the opening quote
  // and the last starts with the closing one.
  EXPECT_EQ(store.ok("db_initialize", R"({"userId":"u1","encryptionKey":")" + kKey + R"("})"), "true");
  EXPECT_EQ(store.ok("get_user_encryption_key", R"({"userId":"u1"})"), q(kKey));
  // The key already stored wins, so the short text "other" neither replaces it nor makes the
  // command fail.
  store.ok("db_initialize", R"({"userId":"u1","encryptionKey":"other"})");
  EXPECT_EQ(store.ok("get_user_encryption_key", R"({"userId":"u1"})"), q(kKey));
  // Empty key text: new material is made.
  store.ok("db_initialize", R"({"userId":"u2","encryptionKey":""})");
  EXPECT_EQ(store.ok("get_user_encryption_key", R"({"userId":"u2"})").size(), 130u);
  // db_initialize does not record a last user.
  EXPECT_EQ(store.ok("offline_mode_get"),
            R"({"enabled":false,"syncInterval":30,"hasPin":false,"lastUserId":null})");
}

TEST(SignIn, UnsafeUserIdsOpenNothing) {
  TestStore store;
  // Each id is pasted into JSON unescaped, so the backslash is escaped twice: the C++ literal
  // yields two backslashes, and JSON reads them as the single one in a\b.
  for (std::string_view id : {"../x", "a/b", "a\\\\b", "..", ""}) {
    store.err("init_user", std::string(R"({"data":{"userId":")") + std::string(id) + R"("}})");
  }
  // One store takes all five ids, so a data directory created for a single one of them would fail
  // this check. It also relies on TestStore not creating the directory itself.
  EXPECT_FALSE(std::filesystem::exists(store.data_dir()));
}

TEST(Token, SetGetRemove) {
  TestStore store;
  EXPECT_EQ(store.ok("get_token"), "null");
  EXPECT_EQ(store.ok("set_token", R"({"token":"t-1"})"), "null");
  EXPECT_EQ(store.ok("get_token"), R"("t-1")");
  EXPECT_EQ(store.ok("remove_token"), "null");  // no user: only the token goes
  EXPECT_EQ(store.ok("get_token"), "null");
  EXPECT_EQ(store.ok("remove_token"), "null");  // deleting an absent token succeeds
}

TEST(Token, RemoveTokenClosesTheStoreButKeepsTheSessionUser) {
  TestStore store;
  store.sign_in();
  store.ok("sync_user", R"({"data":{"userId":"u1","username":"Ana","email":"a@x"}})");
  // Reading the record while the store is still open ties the error below to remove_token.
  store.ok("get_user_info");
  store.ok("remove_token");
  // The error names u1, which shows the session still holds the user; without a session the reply
  // would be "No user session. Please log in first."
  EXPECT_EQ(store.err("get_user_info"),
            R"("Invalid parameter name: No database connection for user: u1")");
}

TEST(UserRecord, SyncThenReadThenUpdate) {
  TestStore store;
  store.sign_in();
  // Signing in opens the store but writes no user record; the first sync_user does that.
  EXPECT_EQ(store.err("get_user_info"), R"("Utilisateur non trouvé.")");
  store.set_english(true);
  EXPECT_EQ(store.err("get_user_info"), R"("User not found.")");
  store.set_english(false);
  EXPECT_EQ(store.ok("sync_user", R"({"data":{"userId":"u1","username":"Ana","email":"a@x"}})"), "true");
  EXPECT_EQ(store.ok("sync_user", R"({"data":["u1","Élodie","e@x"]})"), "true");
  EXPECT_EQ(store.ok("get_user_info"),
            R"({"id":"u1","username":"Élodie","email":"e@x","authorName":"","groupId":4})");
  // The names are stored encrypted, with digests beside them.
  auto stored = db::query_one(store.conn(), "SELECT username, origin_username FROM zorv_users",
                              [](db::Row& r) { return std::pair{r.text(0), r.text(1)}; });
  // Stops the test here if no row came back, since the next lines dereference the result.
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->first.find("Élodie"), std::string::npos);
  EXPECT_EQ(stored->second.size(), 64u);

  EXPECT_EQ(store.ok("update_user_info", R"({"data":{"username":"E","email":"e@x","authorName":"E. B."}})"), "true");
  EXPECT_EQ(store.ok("get_user_info"),
            R"({"id":"u1","username":"E","email":"e@x","authorName":"E. B.","groupId":4})");
  // Another address changes nothing.
  EXPECT_EQ(store.ok("update_user_info", R"({"data":["X","other@x",null]})"), "false");
  // Leaving authorName out clears it: "E. B." becomes an empty string in the next read.
  EXPECT_EQ(store.ok("update_user_info", R"({"data":{"username":"E","email":"e@x"}})"), "true");
  EXPECT_EQ(store.ok("get_user_info"),
            R"({"id":"u1","username":"E","email":"e@x","authorName":"","groupId":4})");
  // sync_user leaves the author name and the session alone.
  store.ok("sync_user", R"({"data":{"userId":"u1","username":"F","email":"e@x"}})");
  EXPECT_EQ(store.state().session.lock()->user_id, "u1");
}

// The PIN payload alone refuses a repeated "pin"; everywhere else the last value counts.
TEST(OfflinePin, ARepeatedPinKeyIsRefusedNothingStored) {
  TestStore store;
  store.sign_in();
  const std::string refused = "duplicate field `pin`";
  EXPECT_EQ(store.err("offline_pin_set", R"({"data":{"pin":"1111","pin":"2222"}})"),
            q("invalid args `data` for command `offline_pin_set`: " + refused));
  // The repeats need not be adjacent: another field between them changes nothing.
  EXPECT_EQ(store.err("offline_pin_verify", R"({"data":{"pin":"1","x":0,"pin":"2"}})"),
            q("invalid args `data` for command `offline_pin_verify`: " + refused));
  EXPECT_EQ(store.ok("offline_mode_get"),
            R"({"enabled":false,"syncInterval":30,"hasPin":false,"lastUserId":"u1"})");
  // A repeated key elsewhere in the message, or beside "data", is no concern of the payload.
  store.ok("offline_pin_set", R"({"data":{"pin":"1","pin":"2"},"data":{"pin":"3","x":1,"x":2}})");
  // The last "data" is the one that counts, so the repeated pin in the first is never refused and
  // the stored PIN is 3.
  EXPECT_EQ(store.ok("offline_pin_verify", R"({"data":{"pin":"3"}})"),
            R"({"success":true,"error":null,"userId":"u1"})");
  EXPECT_EQ(store.ok("get_user_encryption_key", R"({"userId":"u1","userId":"u1"})"), q(store.key()));
}

TEST(OfflinePin, SetVerifyAndLockOutAcrossRestarts) {
  TestStore store;
  EXPECT_EQ(store.ok("offline_pin_verify", R"({"data":{"pin":"1"}})"),
            R"({"success":false,"error":"No offline account found","userId":null})");
  store.sign_in();
  EXPECT_EQ(store.ok("offline_pin_verify", R"({"data":{"pin":"1"}})"),
            R"({"success":false,"error":"No PIN configured","userId":null})");
  store.ok("offline_pin_set", R"({"data":{"pin":"1111"}})");
  store.ok("offline_pin_set", R"({"data":["2468"]})");  // replaces the first
  EXPECT_EQ(store.ok("offline_mode_get"),
            R"({"enabled":false,"syncInterval":30,"hasPin":true,"lastUserId":"u1"})");
  // The old PIN 1111 serves as the wrong one, which also proves that 2468 replaced it. All five
  // failures still answer "Invalid PIN"; the lockout shows only on the sixth attempt.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(store.ok("offline_pin_verify", R"({"data":{"pin":"1111"}})"),
              R"({"success":false,"error":"Invalid PIN","userId":null})")
        << i;
    store.restart();  // the counter lives in app-config.json, not in memory
  }
  // Even the right PIN is refused now, and as an error instead of a success false reply.
  std::string locked = store.err("offline_pin_verify", R"({"data":{"pin":"2468"}})");
  // The number of seconds left varies, so only the text around it is compared.
  EXPECT_TRUE(locked.starts_with(R"("Too many attempts. Try again in )")) << locked;
  EXPECT_TRUE(locked.ends_with(R"( seconds.")")) << locked;
}

TEST(OfflinePin, RightPinSignsInTheLastUser) {
  TestStore store;
  store.sign_in();
  store.ok("offline_pin_set", R"({"data":{"pin":""}})");  // an empty PIN is allowed
  store.restart();
  EXPECT_EQ(store.err("get_user_info"), R"("No user session. Please log in first.")");
  // No user id is sent: the account comes from the last user remembered before the restart.
  EXPECT_EQ(store.ok("offline_pin_verify", R"({"data":{"pin":""}})"),
            R"({"success":true,"error":null,"userId":"u1"})");
  EXPECT_EQ(store.state().session.lock()->user_id, "u1");
  EXPECT_EQ(store.err("get_user_info"), R"("Utilisateur non trouvé.")");  // the store is open
}

}  // namespace
}  // namespace pennox::testing
