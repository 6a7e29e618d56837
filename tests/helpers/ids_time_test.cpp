/*
 * Checks how identifiers are accepted or made, and how the current time is read. A given
 * identifier is returned unchanged or refused with a message; without one, a random UUID is made.
 * The time comes from a replaceable clock shared by the whole process, so the test that installs
 * one ends by putting the system clock back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <vector>

#include "helpers/file_clock.h"
#include "helpers/ids.h"
#include "helpers/time_util.h"
#include "platform/test_env.h"

namespace pennox::helpers {
namespace {

TEST(IdsTest, AGivenIdOfTheFormIsKeptAndAnyOtherRefused) {
  struct Case {
    std::string id;
    bool kept;
  };
  // The rows of 64 and 65 letters fix the longest accepted length. The NUL row needs its explicit
  // length, since the literal alone would end after the a and be accepted.
  const std::vector<Case> cases{
      {"abc", true},
      {"3f2b8c1e-9a4d-4e6f-8b2a-1c3d5e7f9a0b", true},
      {"B_1-x", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", true},  // the empty id has always been one of its own
      {" x ", false},
      {"<!DOCTYPE html><html><body>Wi-Fi</body></html>", false},
      {"../../etc/passwd", false},
      {std::string("a\0b", 3), false},
      {"é", false},
  };
  for (const auto& c : cases) {
    auto id = id_or_new_uuid(c.id, true);
    EXPECT_EQ(id.has_value(), c.kept) << c.id;
    if (c.kept) EXPECT_EQ(*id, c.id);
    else EXPECT_EQ(id.error().message(), "Invalid identifier: it is not of the form the program makes.");
  }
  // The flag picks the language of the message: true gives English, false gives French.
  EXPECT_EQ(id_or_new_uuid(std::string("<p>"), false).error().message(),
            "Identifiant invalide : il n'a pas la forme de ceux que le programme crée.");
}

TEST(IdsTest, NewIdentifiersAreVersion4UuidsThatNeverRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = *id_or_new_uuid(std::nullopt, false);
    ASSERT_EQ(id.size(), 36u);
    for (size_t k = 0; k < id.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        ASSERT_EQ(id[k], '-') << id;
      } else {
        ASSERT_TRUE((id[k] >= '0' && id[k] <= '9') || (id[k] >= 'a' && id[k] <= 'f')) << id;
      }
    }
    // Character 14 holds the version. Character 19 begins with the variant bits 10, which leaves
    // 8, 9, a or b.
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;  // RFC 4122 variant
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
}

TEST(TimeTest, WholeSecondsSince1970AndNeverNegative) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  struct Case {
    system_clock::duration since_epoch;
    int64_t want;
  };
  // Times before 1970 become 0 and fractions are dropped, so 1900 ms gives 1 and not 2.
  const std::vector<Case> cases = {
      {-seconds(1), 0},  // 1969-12-31 23:59:59
      {-milliseconds(1), 0},
      {seconds(0), 0},
      {milliseconds(1900), 1},  // 1970-01-01 00:00:01.9
      {seconds(1700000000) + milliseconds(999), 1700000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unix_seconds(epoch + c.since_epoch), c.want) << c.since_epoch.count();
  }
  const int64_t before = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  const int64_t now = now_unix();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 5);
}

TEST(TimeTest, TheInstalledClockIsFollowedUntilTheSystemClockIsPutBack) {
  ManualClock manual(1767225600);
  // The clock is passed by address and lives in this function, so it has to stay in scope until
  // another clock or nullptr replaces it.
  set_clock(&manual);
  EXPECT_EQ(now_unix(), 1767225600);
  manual.advance(299);
  EXPECT_EQ(now_unix(), 1767225899);

  // A file clock follows every rewrite; a file it cannot read leaves the last time standing.
  test::TempDir dir;
  auto file = dir.path() / "clock";
  std::ofstream(file) << "1767225600\n";
  FileClock from_file(file);
  set_clock(&from_file);
  EXPECT_EQ(now_unix(), 1767225600);
  // There is no newline this time and no new FileClock: the next now_unix has to read the file
  // again and accept the number either way.
  std::ofstream(file) << "1767226500";
  EXPECT_EQ(now_unix(), 1767226500);
  for (const char* unreadable : {"", "soon"}) {
    std::ofstream(file) << unreadable;
    EXPECT_EQ(now_unix(), 1767226500) << unreadable;
  }
  std::filesystem::remove(file);
  EXPECT_EQ(now_unix(), 1767226500);

  set_clock(nullptr);
  const auto system_now = [] { return unix_seconds(std::chrono::system_clock::now()); };
  const int64_t before = system_now();
  const int64_t now = now_unix();
  EXPECT_GE(now, before);
  EXPECT_LE(now, system_now());
}

}  // namespace
}  // namespace pennox::helpers
