#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "helpers/ids.h"
#include "helpers/time_util.h"

namespace pennox::helpers {
namespace {

TEST(IdsTest, GivenIdentifierIsReturnedUnchanged) {
  EXPECT_EQ(id_or_new_uuid(std::string("abc")), "abc");
  EXPECT_EQ(id_or_new_uuid(std::string("")), "");
  EXPECT_EQ(id_or_new_uuid(std::string(" x ")), " x ");
}

TEST(IdsTest, NewIdentifiersAreVersion4UuidsThatNeverRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = id_or_new_uuid(std::nullopt);
    ASSERT_EQ(id.size(), 36u);
    for (size_t k = 0; k < id.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        ASSERT_EQ(id[k], '-') << id;
      } else {
        ASSERT_TRUE((id[k] >= '0' && id[k] <= '9') || (id[k] >= 'a' && id[k] <= 'f')) << id;
      }
    }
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

}  // namespace
}  // namespace pennox::helpers
