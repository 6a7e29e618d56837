#include "shell/core/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "shell/core/deep_link.h"

extern char** environ;

namespace pennox::shell {
namespace {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char tmpl[] = "/tmp/pennox-si-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Starts the probe (a second process) and returns its exit status.
std::future<int> start_probe(const std::filesystem::path& dir, std::vector<std::string> args) {
  return std::async(std::launch::async, [dir, args] {
    std::vector<std::string> argv_s = {PENNOX_PROBE_PATH, dir.string()};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, PENNOX_PROBE_PATH, nullptr, nullptr, argv.data(), environ) != 0)
      return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  });
}

std::optional<HandOver> accept_within(SingleInstance& si, int ms) {
  pollfd p{si.listen_fd(), POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return std::nullopt;
  return si.accept_one();
}

TEST(SingleInstance, ASecondProcessHandsItsCommandLineToTheRunningOneAndEnds) {
  TempDir dir;
  auto first = SingleInstance::acquire(dir.path / "instance", HandOver{{"ostrane-pennox"}, "/"});
  auto* running = std::get_if<std::unique_ptr<SingleInstance>>(&first);
  ASSERT_TRUE(running) << std::get<std::string>(first);

  constexpr std::string_view kSchemes[] = {"ostranepennox"};
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> link;
  };
  std::vector<Case> cases = {
      {{"/usr/bin/ostrane-pennox", "ostranepennox://callback?code=xyz"},
       "ostranepennox://callback/?code=xyz"},
      {{"/usr/bin/ostrane-pennox"}, std::nullopt},
      {{"/usr/bin/ostrane-pennox", "ostranepennox://a", "ostranepennox://b"}, std::nullopt},
      {{"/usr/bin/ostrane-pennox", "https://www.example.com/"}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto probe = start_probe(dir.path / "instance", c.args);
    auto got = accept_within(**running, 10000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->args, c.args);
    EXPECT_EQ(got->cwd, "/probe/cwd");
    EXPECT_EQ(deep_link_from_args(got->args, kSchemes), c.link);
    EXPECT_EQ(probe.get(), 0) << "the second process ends after the hand-over";
  }
}

TEST(SingleInstance, TheNextStartAfterTheRunningInstanceEndedRunsItself) {
  TempDir dir;
  {
    auto first = SingleInstance::acquire(dir.path / "i", HandOver{{"a"}, "/"});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(first));
  }
  // A socket left behind by a process that died does not hold a new start back.
  EXPECT_EQ(start_probe(dir.path / "i", {"prog"}).get(), 3);
  ::close(::open((dir.path / "i" / "instance.sock").c_str(), O_CREAT | O_WRONLY, 0600));
  EXPECT_EQ(start_probe(dir.path / "i", {"prog"}).get(), 3);
}

TEST(SingleInstance, RefusesAFolderOthersCanReach) {
  TempDir dir;
  auto shared = dir.path / "shared";
  std::filesystem::create_directory(shared);
  ::chmod(shared.c_str(), 0777);
  auto outcome = SingleInstance::acquire(shared, HandOver{{"a"}, "/"});
  ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
}

TEST(SingleInstance, AMalformedHandOverIsDropped) {
  TempDir dir;
  auto first = SingleInstance::acquire(dir.path / "i", HandOver{{"a"}, "/"});
  auto& running = std::get<std::unique_ptr<SingleInstance>>(first);
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string p = (dir.path / "i" / "instance.sock").string();
  std::memcpy(addr.sun_path, p.c_str(), p.size());
  ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string junk = R"({"args":[1,2]})";
  ::send(s, junk.data(), junk.size(), 0);
  ::shutdown(s, SHUT_WR);
  EXPECT_FALSE(accept_within(*running, 5000));
  ::close(s);
}

}  // namespace
}  // namespace pennox::shell
