#include "platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace pennox::platform {
namespace {

TEST(RandomTest, FillsEveryByteOfLargeAndSmallBuffers) {
  // A buffer beyond getrandom's single-call size is filled completely: with 1 MiB of random
  // bytes every value occurs, and no 4 KiB page stays zero.
  std::vector<uint8_t> big(1 << 20, 0);
  fill_random(big);
  std::set<uint8_t> seen(big.begin(), big.end());
  EXPECT_EQ(seen.size(), 256u);
  for (size_t page = 0; page < big.size(); page += 4096) {
    EXPECT_NE(std::count(big.begin() + page, big.begin() + page + 4096, 0), 4096) << page;
  }
  EXPECT_NE(random_bytes<16>(), random_bytes<16>());
}

}  // namespace
}  // namespace pennox::platform
