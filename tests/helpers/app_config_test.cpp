/*
 * Exercises the stored app config against a real file in a temporary directory. The fixture
 * redirects XDG_DATA_HOME there, so the functions under test find their path by themselves. Tests
 * either write through the API or plant raw bytes with put, then compare the parsed config or the
 * exact file contents. The lock-out tests also hold a TestClock, so that seconds pass only when
 * told to.
 */
#include "helpers/app_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "helpers/time_util.h"
#include "platform/test_env.h"
#include "support/test_clock.h"

namespace pennox::helpers {
namespace {

// GoogleTest builds a new fixture for each test, so each starts with its own temporary directory
// and no config folder in it.
class AppConfigTest : public ::testing::Test {
 protected:
  AppConfigTest() : data_home_("XDG_DATA_HOME", tmp_.path().string()) {}

  std::filesystem::path dir() const { return tmp_.path() / "com.ostrane.pennox.desktop"; }
  std::filesystem::path file() const { return dir() / "app-config.json"; }
  // Creates the folder if needed and replaces any earlier contents. The stream is a temporary that
  // closes at the end of the statement, so the bytes are written out before the next call reads
  // them.
  void put(std::string_view text) {
    std::filesystem::create_directories(dir());
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::string contents() const {
    std::ifstream in(file(), std::ios::binary);
    // The braces build the string from an iterator pair, the empty second one marking the end of
    // the stream. A missing file gives an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Must stay declared before data_home_: members are initialised in declaration order, and
  // data_home_ needs the path from tmp_.
  test::TempDir tmp_;
  test::ScopedEnv data_home_;
};

TEST_F(AppConfigTest, NoFileReadsAsDefaultsAndCreatesNothing) {
  EXPECT_EQ(app_config_path(), file());
  EXPECT_EQ(read_app_config().value(), AppConfig{});
  EXPECT_TRUE(check_pin_lock());
  // Neither the read nor the lock check may create the folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir()));
}

TEST_F(AppConfigTest, WritesTheExactBytesThroughARename) {
  // The folder does not exist yet, so this first write also has to create it.
  ASSERT_TRUE(write_app_config(AppConfig{"user-1", 0, std::nullopt}));
  EXPECT_EQ(contents(),
            "{\n  \"last_user_id\": \"user-1\",\n  \"pin_failed_attempts\": 0,\n  "
            "\"pin_locked_until\": null\n}");
  ASSERT_TRUE(write_app_config(AppConfig{std::nullopt, -3, 1700000300}));
  EXPECT_EQ(contents(),
            "{\n  \"last_user_id\": null,\n  \"pin_failed_attempts\": -3,\n  \"pin_locked_until\": "
            "1700000300\n}");
  // Quote, backslash and tab must come out escaped, while the two UTF-8 bytes of the accented
  // letter are written raw.
  ASSERT_TRUE(write_app_config(AppConfig{"quote\"back\\slash\ttab\xC3\xA9", 1, std::nullopt}));
  EXPECT_EQ(contents(),
            "{\n  \"last_user_id\": \"quote\\\"back\\\\slash\\ttab\xC3\xA9\",\n  "
            "\"pin_failed_attempts\": 1,\n"
            "  \"pin_locked_until\": null\n}");
  // Only the file itself is left in the folder: no temporary file survives.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir()))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"app-config.json"});
}

TEST_F(AppConfigTest, ReadingAcceptsAnyOrderAndDefaults) {
  struct Case {
    std::string text;
    std::string want;  // "ok" and the config read
  };
  // Missing keys take their defaults and unknown keys are ignored. 2147483647 is the largest
  // 32-bit count and must still be accepted.
  const std::vector<Case> cases = {
      {"{}", "ok {null,0,null}"},
      {R"({"pin_locked_until": 5, "extra": [1], "last_user_id": "u"})", "ok {u,0,5}"},
      {R"({"pin_failed_attempts": -3})", "ok {null,-3,null}"},
      {R"({"pin_failed_attempts": 2147483647, "pin_locked_until": null})",
       "ok {null,2147483647,null}"},
  };
  for (const auto& c : cases) {
    put(c.text);
    auto r = read_app_config();
    ASSERT_TRUE(r) << c.text;
    std::string got = "ok {" + r->last_user_id.value_or("null") + "," +
                      std::to_string(r->pin_failed_attempts) + "," +
                      (r->pin_locked_until ? std::to_string(*r->pin_locked_until) : "null") + "}";
    EXPECT_EQ(got, c.want) << c.text;
  }
}

// Each kind of damage reads as no file, keeps the damaged bytes beside it, and the next change
// writes a sound file in its place.
TEST_F(AppConfigTest, ADamagedFileIsSetAsideReadAsAbsentAndRewrittenSound) {
  // Null is accepted for the user and the lock time but not for the count. 2147483648 is one more
  // than the count can hold, and "text" is valid JSON but not an object.
  const std::vector<std::string> damaged = {
      R"({"last_user_id": "u", "pin_fail)",             // truncated
      "not json",                                       // not JSON
      R"({"pin_failed_attempts": 1.5})",                // wrong types
      R"({"pin_failed_attempts": 2147483648})",
      R"({"pin_failed_attempts": null})",
      R"({"pin_locked_until": "soon"})",
      R"("text")",
      R"({"last_user_id": "a", "last_user_id": "b"})",  // a repeated key
      "{\"last_user_id\": \"\xFF\"}",                 // not UTF-8
      "",                                               // empty
      "<dir>",                                          // a folder in its place
  };
  for (const auto& text : damaged) {
    // Clears what the previous case set aside; otherwise the count of exactly one below would
    // fail.
    std::filesystem::remove_all(dir());
    // The inner folder makes it possible to see later that the directory was moved whole.
    if (text == "<dir>") std::filesystem::create_directories(file() / "inside");
    else put(text);
    EXPECT_EQ(read_app_config().value(), AppConfig{}) << text;
    // The read above has already moved the damage away, so this check finds no file and must not
    // set a second one aside.
    EXPECT_TRUE(check_pin_lock()) << text;
    std::vector<std::filesystem::path> aside;
    for (const auto& e : std::filesystem::directory_iterator(dir()))
      if (e.path().filename().string().starts_with("app-config.json.damaged-")) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u) << text;
    if (text == "<dir>") {
      EXPECT_TRUE(std::filesystem::exists(aside[0] / "inside"));
    } else {
      std::ifstream in(aside[0], std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    }
    // Plants the damage again so that set_last_user_id meets it directly. For the folder case this
    // writes the literal text "<dir>", which is not JSON either.
    put(text);
    ASSERT_TRUE(set_last_user_id("u9")) << text;
    EXPECT_EQ(read_app_config().value(), (AppConfig{"u9", 0, std::nullopt})) << text;
    EXPECT_EQ(contents(), app_config_text(AppConfig{"u9", 0, std::nullopt}));
  }
}

TEST_F(AppConfigTest, WriteFailuresAreInternalErrors) {
  // A directory at the file's own path makes the write fail.
  std::filesystem::create_directories(file());
  auto w = write_app_config(AppConfig{});
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), AppError::internal("Failed to write config: Is a directory"));
  // These removals work only on empty directories, so a temporary file left behind by the failed
  // write would make the second one throw.
  std::filesystem::remove(file());
  std::filesystem::remove(dir());
  std::ofstream(dir()) << "a file where the folder should be";
  auto d = write_app_config(AppConfig{});
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().kind(), ErrorKind::Internal);
  // Only the prefix is compared, since the rest is the system's own wording.
  EXPECT_TRUE(d.error().message().starts_with("Failed to create dir: ")) << d.error().message();
}

TEST_F(AppConfigTest, LockOutFromTheFifthFailureOnForFiveMinutes) {
  testing::TestClock clock;
  ASSERT_TRUE(set_last_user_id("u1"));
  // Four failures are counted without setting a lock.
  for (int i = 1; i <= 4; ++i) {
    ASSERT_TRUE(record_pin_failure());
    EXPECT_EQ(read_app_config()->pin_failed_attempts, i);
    EXPECT_EQ(read_app_config()->pin_locked_until, std::nullopt);
    EXPECT_TRUE(check_pin_lock());
  }
  const int64_t locked_at = clock.now();
  ASSERT_TRUE(record_pin_failure());
  AppConfig locked = read_app_config().value();
  EXPECT_EQ(locked.pin_failed_attempts, 5);
  EXPECT_EQ(locked.pin_locked_until, locked_at + 300);
  struct Case {
    int64_t after;
    const char* refusal;  // nullptr: the lock has lifted
  };
  // The lock holds while the time is before locked_at + 300. After 299 seconds one remains, and at
  // exactly 300 the check passes.
  for (const Case& c : std::vector<Case>{{0, "Too many attempts. Try again in 300 seconds."},
                                         {299, "Too many attempts. Try again in 1 seconds."},
                                         {300, nullptr}}) {
    // The clock moves by a difference, so the target time is turned into a step from now: 0, then
    // 299, then 1.
    clock.advance(locked_at + c.after - clock.now());
    auto checked = check_pin_lock();
    if (!c.refusal) {
      EXPECT_TRUE(checked) << c.after;
      continue;
    }
    ASSERT_FALSE(checked) << c.after;
    EXPECT_EQ(checked.error().kind(), ErrorKind::Authentication);
    EXPECT_EQ(checked.error().message(), c.refusal);
  }
  // The check writes nothing; the last user stays through it all.
  EXPECT_EQ(read_app_config().value(), locked);
  EXPECT_EQ(locked.last_user_id, "u1");
}

TEST_F(AppConfigTest, AfterAnExpiredLockOneFailureLocksAgainAndARightPinClears) {
  testing::TestClock clock;
  const int64_t expired = clock.now() - 1;
  ASSERT_TRUE(write_app_config(AppConfig{"u1", 5, expired}));
  EXPECT_TRUE(check_pin_lock());  // expired: passes, and stays in the file
  EXPECT_EQ(read_app_config()->pin_locked_until, expired);
  // Expiry does not reset the count, so it goes from 5 to 6, still at or over the limit, and a new
  // 300-second lock starts at once.
  ASSERT_TRUE(record_pin_failure());
  AppConfig again = read_app_config().value();
  EXPECT_EQ(again.pin_failed_attempts, 6);
  EXPECT_EQ(again.pin_locked_until, clock.now() + 300);
  EXPECT_FALSE(check_pin_lock());

  ASSERT_TRUE(write_app_config(AppConfig{"u1", 6, now_unix() - 1}));
  // Clears both the count and the lock time but keeps the last user.
  ASSERT_TRUE(reset_pin_attempts());
  EXPECT_EQ(contents(),
            "{\n  \"last_user_id\": \"u1\",\n  \"pin_failed_attempts\": 0,\n  "
            "\"pin_locked_until\": null\n}");
}

TEST_F(AppConfigTest, CountingGoesOnFromTheStoredValue) {
  struct Case {
    int32_t start;
    int failures;
    int32_t want_count;
    bool want_locked;
  };
  // From -3, seven failures reach 4 and an eighth reaches 5, which locks. At the 32-bit maximum
  // the count stays put instead of wrapping to a negative number, which would let the lock be
  // missed.
  const std::vector<Case> cases = {
      {-3, 7, 4, false},
      {-3, 8, 5, true},
      {std::numeric_limits<int32_t>::max(), 1, std::numeric_limits<int32_t>::max(),
       true},  // saturates
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_app_config(AppConfig{std::nullopt, c.start, std::nullopt}));
    for (int i = 0; i < c.failures; ++i) ASSERT_TRUE(record_pin_failure());
    AppConfig got = read_app_config().value();
    EXPECT_EQ(got.pin_failed_attempts, c.want_count) << c.start;
    EXPECT_EQ(got.pin_locked_until.has_value(), c.want_locked) << c.start;
  }
}

TEST_F(AppConfigTest, TheSameLastUserAgainWritesNothing) {
  // Written otherwise than the program writes it: any rewrite would show.
  const std::string text =
      R"({ "last_user_id": "u1", "pin_failed_attempts": 2, "pin_locked_until": null })";
  put(text);
  ASSERT_TRUE(set_last_user_id("u1"));
  EXPECT_EQ(contents(), text);
  // A different user does cause a write, and the stored count of 2 is carried over.
  ASSERT_TRUE(set_last_user_id("u2"));
  EXPECT_EQ(read_app_config().value(), (AppConfig{"u2", 2, std::nullopt}));
}

TEST_F(AppConfigTest, SettingTheLastUserKeepsTheLockOut) {
  ASSERT_TRUE(write_app_config(AppConfig{"old", 5, 4102444800}));
  // If this reset the count or the lock time, switching users would lift a running lock-out.
  ASSERT_TRUE(set_last_user_id("new"));
  EXPECT_EQ(read_app_config().value(), (AppConfig{"new", 5, 4102444800}));
}

}  // namespace
}  // namespace pennox::helpers
