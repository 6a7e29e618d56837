// The program's start-up failure: no display means no event loop, a crash report, and status 101.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/loopback_server.h"

namespace pennox::test {
namespace {

TEST(StartUp, WithoutADisplayTheProgramReportsAndEndsWithStatus101) {
  if (std::string(PENNOX_API_BASE) != "http://localhost:3001/")
    GTEST_SKIP() << "built for another API base";
  std::unique_ptr<LoopbackServer> service;
  try {
    service = std::make_unique<LoopbackServer>(
        [](const HttpRequestSeen&) { return LoopbackServer::response(200, ""); }, 3001);
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 3001 is taken";
  }
  char tmpl[] = "/tmp/pennox-startup-XXXXXX";
  std::filesystem::path home = ::mkdtemp(tmpl);
  std::filesystem::create_directory(home / "runtime");
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  std::vector<std::string> env_s = {"PATH=/usr/bin:/bin",
                                    "HOME=" + home.string(),
                                    "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(),
                                    "ASAN_OPTIONS=detect_leaks=0",
                                    "GDK_BACKEND=x11"};
  std::vector<char*> env;
  for (auto& e : env_s) env.push_back(e.data());
  env.push_back(nullptr);
  std::string program = PENNOX_APP_PATH;
  char* argv[] = {program.data(), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  auto seen = service->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/crash-report");
  auto body = nlohmann::json::parse(seen[0].body);
  EXPECT_TRUE(
      body["errorMessage"].get<std::string>().starts_with("error while running the application"))
      << body.dump();
  EXPECT_FALSE(std::filesystem::exists(home / "data" / "com.ostrane.pennox.desktop"))
      << "start-up creates no data folder";
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace pennox::test
