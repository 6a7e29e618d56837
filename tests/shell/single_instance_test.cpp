#include "shell/core/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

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

struct Ended {
  int status = -1;  // the exit status, -1 when it did not end by itself within the bound
  std::string err;  // what it wrote to its standard error
};

// A later start of the real program with `runtime` as its runtime folder and no display: should it
// not end at the single-instance step it would fail at the display instead (status 101).
Ended start_program(const std::filesystem::path& runtime, std::vector<std::string> args) {
  auto home = runtime.parent_path();
  std::vector<std::string> env_s = {
      "PATH=/usr/bin:/bin", "HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
      "XDG_DATA_HOME=" + (home / "data").string(), "ASAN_OPTIONS=detect_leaks=0"};
  std::vector<char*> env;
  for (auto& e : env_s) env.push_back(e.data());
  env.push_back(nullptr);
  args.insert(args.begin(), PENNOX_APP_PATH);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto err_path = home / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid;
  Ended ended;
  int rc = posix_spawn(&pid, PENNOX_APP_PATH, &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return ended;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return ended;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  std::ifstream in(err_path);
  std::stringstream text;
  text << in.rdbuf();
  ended.err = text.str();
  return ended;
}

bool eventually_true(const std::function<bool()>& holds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The running instance where the real program looks for it with `runtime` as its runtime folder.
std::unique_ptr<SingleInstance> running_in(const std::filesystem::path& runtime) {
  std::filesystem::create_directory(runtime);
  auto first =
      SingleInstance::acquire(runtime / "com.ostrane.pennox.desktop", HandOver{{"a"}, "/"});
  auto* running = std::get_if<std::unique_ptr<SingleInstance>>(&first);
  return running ? std::move(*running) : nullptr;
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

// The running instance's main loop is busy (here: the test's thread, which takes nothing until
// the later start has ended); its own thread answers all the same.
TEST(SingleInstance, ABusyRunningInstanceStillTakesTheCommandLineAndTheLaterStartEnds) {
  TempDir home;
  auto runtime = home.path / "runtime";
  auto running = running_in(runtime);
  ASSERT_TRUE(running);
  running->answer_in_background();
  std::atomic<int> woken = 0;
  running->on_pending([&] { ++woken; });

  auto later = start_program(runtime, {"ostranepennox://callback?code=xyz"});
  EXPECT_EQ(later.status, 0) << later.err;
  // Acknowledged first, then queued: the wake says it is there.
  EXPECT_TRUE(eventually_true([&] { return woken > 0; }));
  auto got = running->take_pending();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].args,
            (std::vector<std::string>{PENNOX_APP_PATH, "ostranepennox://callback?code=xyz"}));
  EXPECT_EQ(woken, 1);
  EXPECT_TRUE(running->take_pending().empty());

  // A hand-over taken before the owner asked to be told is there when it asks.
  EXPECT_EQ(start_probe(runtime / "com.ostrane.pennox.desktop", {"prog", "x"}).get(), 0);
  std::atomic<int> told = 0;
  running->on_pending([&] { ++told; });
  EXPECT_TRUE(eventually_true([&] { return told > 0; }));
  EXPECT_EQ(running->take_pending().size(), 1u);
}

// An instance that holds the lock but does not answer (stopped, stuck, or not listening yet and
// never): the later start ends with a message instead of running on the same data folder.
TEST(SingleInstance, ALaterStartThatCannotHandOverEndsWithAMessage) {
  struct Case {
    std::string what;
    bool listens;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"a running instance that never answers", true, "the running instance did not answer"},
      {"a running instance that does not listen", false, "the running instance does not listen"},
  };
  for (const auto& c : cases) {
    TempDir home;
    auto runtime = home.path / "runtime";
    auto dir = runtime / "com.ostrane.pennox.desktop";
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    int lock = ::open((dir / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (c.listens) {
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::string p = (dir / "instance.sock").string();
      std::memcpy(addr.sun_path, p.c_str(), p.size());
      ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      ASSERT_EQ(::listen(listener, 8), 0);
    }
    auto later = start_program(runtime, {"ostranepennox://callback?code=1"});
    EXPECT_EQ(later.status, 1) << c.what << ": " << later.err;
    EXPECT_NE(later.err.find("is already running and did not take this start: " + c.said),
              std::string::npos)
        << c.what << ": " << later.err;
    ::close(listener);
    ::close(lock);
  }
}

TEST(SingleInstance, AnOverLongCommandLineIsRefusedByTheLaterStartItself) {
  TempDir home;
  auto runtime = home.path / "runtime";
  auto running = running_in(runtime);
  ASSERT_TRUE(running);
  // Served by a thread of the test's own, so that nothing here depends on the background answer.
  std::atomic<bool> stop = false;
  std::atomic<int> connections = 0;
  std::thread server([&] {
    while (!stop) {
      pollfd p{running->listen_fd(), POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        ++connections;
        running->accept_one();
      }
    }
  });
  // One argument may hold at most 128 KiB: ten of 110 KiB make more than 1 MiB.
  std::vector<std::string> args(10, std::string(110 * 1024, 'a'));
  auto later = start_program(runtime, args);
  stop = true;
  server.join();
  EXPECT_EQ(later.status, 1) << later.err.substr(0, 500);
  EXPECT_NE(later.err.find("the command line is too long to hand over"), std::string::npos)
      << later.err.substr(0, 500);
  EXPECT_EQ(connections, 0) << "nothing was sent";
}

}  // namespace
}  // namespace pennox::shell
