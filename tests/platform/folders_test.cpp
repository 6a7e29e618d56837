/*
 * Checks how the data, config and profile folders follow from the environment, and where the
 * application's own folder sits below the data folder. Each test sets or unsets the variables
 * through scoped guards, which put the former values back when they go out of scope.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include "platform/test_env.h"

namespace pennox::platform {
namespace {

TEST(FoldersTest, XdgVariablesAreUsedOnlyWhenAbsolute) {
  struct Case {
    // An unset variable (nullopt) and one set to an empty string are separate cases with the same
    // fallback.
    std::optional<std::string> data_home, config_home;
    std::string want_data, want_config;
  };
  const std::vector<Case> cases = {
      {"/xdg/data", "/xdg/config", "/xdg/data", "/xdg/config"},
      {std::nullopt, std::nullopt, "/home/ann/.local/share", "/home/ann/.config"},
      {"", "", "/home/ann/.local/share", "/home/ann/.config"},
      {"relative/data", "relative/config", "/home/ann/.local/share", "/home/ann/.config"},
  };
  // HOME outlives the loop because the fallback paths are built from it.
  test::ScopedEnv home("HOME", "/home/ann");
  for (const auto& c : cases) {
    test::ScopedEnv data("XDG_DATA_HOME", c.data_home);
    test::ScopedEnv config("XDG_CONFIG_HOME", c.config_home);
    EXPECT_EQ(roaming_app_data_dir(), std::filesystem::path(c.want_data))
        << c.data_home.value_or("<unset>");
    EXPECT_EQ(config_dir(), std::filesystem::path(c.want_config))
        << c.config_home.value_or("<unset>");
    EXPECT_EQ(user_profile_dir(), std::filesystem::path("/home/ann"));
  }
}

TEST(FoldersTest, AppDataDirIsTheIdentifierUnderTheRoamingFolder) {
  test::ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
  EXPECT_EQ(app_data_dir(), std::filesystem::path("/xdg/data/com.ostrane.pennox.desktop"));
}

TEST(FoldersTest, WithoutHomeTheProfileComesFromThePasswdEntry) {
  test::ScopedEnv home("HOME", std::nullopt);
  // With this variable set, the last check would see its value instead of a path derived from the
  // profile, such as /home/ann giving /home/ann/.local/share.
  test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  auto profile = user_profile_dir();
  if (!profile) GTEST_SKIP() << "this user has no passwd entry with a home folder";
  EXPECT_TRUE(profile->is_absolute());
  EXPECT_EQ(roaming_app_data_dir(), *profile / ".local/share");
}

}  // namespace
}  // namespace pennox::platform
