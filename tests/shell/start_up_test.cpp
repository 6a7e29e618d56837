// The program's start: without a display no event loop, a crash report, and status 101; what it
// sets in its environment is set before any thread starts.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/loopback_server.h"

namespace pennox::test {
namespace {

struct Ended {
  int status = -1;  // the exit status; -1 when it did not exit by itself in time
  std::string standard_error;
};

// Runs the program without a display in a fresh home, with `extra_env` added, for at most a
// minute; stopped past that.
Ended start_without_display(const std::filesystem::path& home,
                            const std::vector<std::string>& extra_env = {}) {
  std::filesystem::create_directory(home / "runtime");
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  std::vector<std::string> env_s = {"PATH=/usr/bin:/bin",
                                    "HOME=" + home.string(),
                                    "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(),
                                    "ASAN_OPTIONS=detect_leaks=0",
                                    "GDK_BACKEND=x11"};
  env_s.insert(env_s.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> env;
  for (auto& e : env_s) env.push_back(e.data());
  env.push_back(nullptr);
  std::string program = PENNOX_APP_PATH;
  char* argv[] = {program.data(), nullptr};
  int err[2];
  if (::pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  pid_t pid;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(err[1]);
  Ended out;
  if (spawned != 0) {
    ::close(err[0]);
    return out;
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (char buf[4096];;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{err[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    ssize_t n = ::read(err[0], buf, sizeof buf);
    if (n <= 0) break;
    out.standard_error.append(buf, static_cast<size_t>(n));
  }
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) out.status = WEXITSTATUS(status);
  return out;
}

// Each start stands in for the local writing service (the crash report goes there) and has a
// fresh home.
class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(PENNOX_API_BASE) != "http://localhost:3001/")
      GTEST_SKIP() << "built for another API base";
    try {
      service_ = std::make_unique<LoopbackServer>(
          [](const HttpRequestSeen&) { return LoopbackServer::response(200, ""); }, 3001);
    } catch (const std::exception&) {
      GTEST_SKIP() << "port 3001 is taken";
    }
    char tmpl[] = "/tmp/pennox-startup-XXXXXX";
    home_ = ::mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    if (!home_.empty()) std::filesystem::remove_all(home_, ec);
  }
  std::unique_ptr<LoopbackServer> service_;
  std::filesystem::path home_;
};

TEST_F(StartUp, WithoutADisplayTheProgramReportsAndEndsWithStatus101) {
  EXPECT_EQ(start_without_display(home_).status, 101);
  auto seen = service_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/crash-report");
  auto body = nlohmann::json::parse(seen[0].body);
  EXPECT_TRUE(
      body["errorMessage"].get<std::string>().starts_with("error while running the application"))
      << body.dump();
  EXPECT_FALSE(std::filesystem::exists(home_ / "data" / "com.ostrane.pennox.desktop"))
      << "start-up creates no data folder";
}

TEST_F(StartUp, TheEnvironmentIsSetBeforeAnyThreadStarts) {
  // The early token read talks to the credential store over D-Bus, whose worker thread reads the
  // environment: a setenv beside it may crash the start.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus) GTEST_SKIP() << "no session bus for the credential store";
  auto ended = start_without_display(home_, {std::string("LD_PRELOAD=") + PENNOX_ENV_GUARD_SHIM,
                                             std::string("DBUS_SESSION_BUS_ADDRESS=") + bus});
  EXPECT_EQ(ended.status, 101) << ended.standard_error;
  EXPECT_EQ(ended.standard_error.find("env changed beside"), std::string::npos)
      << ended.standard_error;
}

}  // namespace
}  // namespace pennox::test
