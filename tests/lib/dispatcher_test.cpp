/*
 * Checks how a command is found by name and how its arguments are turned down before it runs.
 * Calls go through the store's `call`, `ok` and `err` helpers, or straight to `dispatch_command`
 * where the payload is not JSON. Answers and errors are compared as exact JSON texts, so the outer
 * quotes and the escaped inner ones are part of each expected value. The remaining tests cover the
 * table itself, commands with fixed answers, and commands that need a signed-in user.
 */
#include <gtest/gtest.h>

#include <set>

#include "lib/commands.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

TEST(Dispatcher, NamesMatchExactly) {
  TestStore store;
  struct Case {
    std::string_view name;
    bool known;
  };
  // Case, trailing blanks and near misses all count as different names. The long name has 40
  // characters, the upper bound checked in the table test below; with one more `s` it has 41 and
  // must not be cut down to a match.
  const std::vector<Case> cases = {
      {"get_books", true},          {"Get_books", false}, {"get_books ", false},
      {"get_bookz", false},         {"get_book", true},   {"", false},
      {"get_platform", true},       {"GET_PLATFORM", false},
      {"update_location_section_with_series_link", true},
      {"update_location_section_with_series_links", false},
  };
  // Only `known` is compared, because a command called without arguments may be found and still
  // fail.
  for (const auto& c : cases) EXPECT_EQ(store.call(c.name).known, c.known) << c.name;
  EXPECT_EQ(store.call("nope").json, R"("Command nope not found")");
}

TEST(Dispatcher, TableHasEveryCommandOnce) {
  std::set<std::string_view> names;
  for (const auto& c : lib::command_table()) {
    // Inserting a name that is already in the set reports false, which exposes a second entry
    // under the same name.
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_GE(c.name.size(), 8u) << c.name;
    EXPECT_LE(c.name.size(), 40u) << c.name;
  }
  // An exact count: adding or removing a command means changing this number as well.
  EXPECT_EQ(names.size(), 167u);
}

TEST(Dispatcher, ArgumentErrorsUseTheFixedTexts) {
  TestStore store;
  struct Case {
    std::string_view cmd, args, error;
  };
  // The message names the argument and the command, then the reason. Numbers are not converted:
  // 1.5 is not rounded and "5" is not parsed as an i64. Records may come as arrays, but the length
  // has to match, so two elements for the one field of `InitUserData` are refused just as none
  // are. An argument list that is itself an array has no keys, so `token` counts as missing.
  const std::vector<Case> cases = {
      {"sync_series_to_server", R"({"data":{}})",
       R"("invalid args `seriesId` for command `sync_series_to_server`: command sync_series_to_server missing required key seriesId")"},
      {"get_tombstones_since", R"({"since":1.5})",
       R"("invalid args `since` for command `get_tombstones_since`: invalid type: floating point `1.5`, expected i64")"},
      {"get_tombstones_since", R"({"since":"5"})",
       R"("invalid args `since` for command `get_tombstones_since`: invalid type: string \"5\", expected i64")"},
      {"init_user", R"({"data":["u1","u2"]})",
       R"("invalid args `data` for command `init_user`: invalid length 2, expected fewer elements in array")"},
      {"init_user", R"({"data":[]})",
       R"("invalid args `data` for command `init_user`: invalid length 0, expected struct InitUserData with 1 element")"},
      {"init_user", R"({"data":null})",
       R"("invalid args `data` for command `init_user`: invalid type: null, expected struct InitUserData")"},
      {"update_user_info", R"({"data":["name","mail"]})",
       R"("invalid args `data` for command `update_user_info`: invalid length 2, expected struct UpdateUserData with 3 elements")"},
      {"db_initialize", R"({"encryptionKey":"k"})",
       R"("invalid args `userId` for command `db_initialize`: command db_initialize missing required key userId")"},
      {"db_initialize", R"({"userId":"u"})",
       R"("invalid args `encryptionKey` for command `db_initialize`: command db_initialize missing required key encryptionKey")"},
      {"set_token", "[]",
       R"("invalid args `token` for command `set_token`: command set_token missing required key token")"},
      {"offline_mode_set", R"({"data":[1]})",
       R"("invalid args `data` for command `offline_mode_set`: invalid length 1, expected fewer elements in array")"},
  };
  for (const auto& c : cases) EXPECT_EQ(store.err(c.cmd, c.args), c.error) << c.cmd << c.args;
}

TEST(Dispatcher, BytesPayloadIsRefusedPerKey) {
  TestStore store;
  // The last member marks a bytes payload. There is no JSON to point to then, so the argument
  // pointer is null and must not be read.
  lib::Invocation inv{"set_token", nullptr, true};
  lib::Answer ans;
  // True although the command is refused: the return value tells that the name was found, and the
  // refusal is in `ans`.
  ASSERT_TRUE(lib::dispatch_command(store.state(), inv, ans));
  EXPECT_FALSE(ans.ok);
  EXPECT_EQ(ans.json,
            R"("invalid args `token` for command `set_token`: command set_token expected a value for key token but the IPC call used a bytes payload")");
}

TEST(Dispatcher, PlatformAndFixedAnswersIgnoreTheirArguments) {
  TestStore store;
  EXPECT_EQ(store.ok("get_platform", R"({"anything":[1,2]})"), R"("linux")");
  EXPECT_EQ(store.ok("offline_mode_set", R"({"data":{"enabled":true}})"), "true");
  // An empty array is accepted here, while the one-element array in the table above is refused as
  // too long.
  EXPECT_EQ(store.ok("offline_mode_set", R"({"data":[]})"), "true");
  EXPECT_EQ(store.ok("offline_sync_check", R"({"x":1})"),
            R"({"shouldSync":false,"daysSinceSync":null,"syncInterval":null})");
  EXPECT_EQ(store.err("dev_reset_all", R"({"x":1})"), R"("dev_reset_all is only available in dev mode")");
}

TEST(Dispatcher, UserCommandsBeforeSignInAskForASession) {
  TestStore store;
  EXPECT_EQ(store.err("get_user_info"), R"("No user session. Please log in first.")");
  // The arguments are complete, so the error can only come from the missing session and not from
  // reading them.
  EXPECT_EQ(store.err("update_user_info", R"({"data":{"username":"a","email":"b"}})"),
            R"("No user session. Please log in first.")");
  EXPECT_EQ(store.err("offline_pin_set", R"({"data":{"pin":"1234"}})"),
            R"("No user session. Please log in first.")");
}

}  // namespace
}  // namespace pennox::testing
