/*
 * Checks that choose_script_tiers sets JSC_useFTLJIT to false when it is unset and keeps a value
 * already there.
 */
#include "shell/core/script_engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "../platform/test_env.h"

namespace pennox::shell {
namespace {

constexpr const char* kTopTier = "JSC_useFTLJIT";

std::string top_tier() {
  const char* v = std::getenv(kTopTier);
  return v ? v : "(unset)";
}

TEST(ScriptTiers, WebProcessesStopBelowTheTopTierUnlessTheUserChose) {
  test::ScopedEnv unset(kTopTier, std::nullopt);
  choose_script_tiers();
  EXPECT_EQ(top_tier(), "false");
  // With true and 1 an overwrite would show; false equals the default and could not reveal one.
  for (const char* chosen : {"true", "1", "false"}) {
    test::ScopedEnv user(kTopTier, chosen);
    choose_script_tiers();
    EXPECT_EQ(top_tier(), chosen);
  }
}

}  // namespace
}  // namespace pennox::shell
