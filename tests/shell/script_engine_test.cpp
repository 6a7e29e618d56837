#include "shell/core/script_engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace pennox::shell {
namespace {

constexpr const char* kTopTier = "JSC_useFTLJIT";

class ScriptTiers : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* v = std::getenv(kTopTier);
    saved_ = v ? std::optional<std::string>(v) : std::nullopt;
    unsetenv(kTopTier);
  }
  void TearDown() override {
    if (saved_) setenv(kTopTier, saved_->c_str(), 1);
    else unsetenv(kTopTier);
  }
  static std::string top_tier() {
    const char* v = std::getenv(kTopTier);
    return v ? v : "(unset)";
  }
  std::optional<std::string> saved_;
};

TEST_F(ScriptTiers, WebProcessesStopBelowTheTopTierUnlessTheUserChose) {
  choose_script_tiers();
  EXPECT_EQ(top_tier(), "false");
  for (const char* chosen : {"true", "1", "false"}) {
    setenv(kTopTier, chosen, 1);
    choose_script_tiers();
    EXPECT_EQ(top_tier(), chosen);
  }
}

}  // namespace
}  // namespace pennox::shell
