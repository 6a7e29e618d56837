// ostrane-service-load: the service under many concurrent clients, on loopback, bounded in time.
// Each client signs in, then reads user/infos over one kept-alive connection until the time is
// up; a sign-in answered 503 with Retry-After (the hashing pool is full) is tried again after
// that delay, as the front end's user would. The same clients then read a trivial handler
// served by the same HTTP library with the same settings (the library's own ceiling). Prints
// requests per second, p50/p99 latency and errors for each, and the ratios of user/infos to
// the ceiling.
//
//   ostrane-service-load [--seconds 20] [--clients 200] [--accounts 20] [--light]
//
// --light lowers the Argon2 cost (for the short smoke run of the test suite).
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Stats {
  std::vector<double> ms;
  int64_t errors = 0;
  void merge(const Stats& o) {
    ms.insert(ms.end(), o.ms.begin(), o.ms.end());
    errors += o.errors;
  }
  double pct(double p) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<size_t>(p * static_cast<double>(ms.size())))];
  }
};

void print(const char* name, Stats& s, double seconds) {
  std::printf("%-28s %9zu req %10.0f req/s   p50 %7.2f ms   p99 %7.2f ms   errors %lld\n", name,
              s.ms.size(), static_cast<double>(s.ms.size()) / seconds, s.pct(0.50), s.pct(0.99),
              static_cast<long long>(s.errors));
}

pid_t spawn(const std::vector<std::string>& args, int* out_fd, int in_fd = -1) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  if (in_fd >= 0) posix_spawn_file_actions_adddup2(&fa, in_fd, 0);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  *out_fd = out[0];
  return pid;
}

std::string read_line(int fd, int timeout_s) {
  std::string line;
  auto deadline = Clock::now() + std::chrono::seconds(timeout_s);
  while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  return line;
}

// The load: `clients` threads for `seconds`, each with its own kept-alive connection.
template <class Setup, class Step>
void run_clients(int port, int clients, double seconds, Setup&& setup, Step&& step,
                 std::vector<Stats>& per_kind) {
  std::vector<std::vector<Stats>> local(clients, std::vector<Stats>(per_kind.size()));
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_keep_alive(true);
      cli.set_tcp_nodelay(true);
      cli.set_read_timeout(30, 0);
      while (!go) std::this_thread::yield();
      auto state = setup(c, cli, local[c]);
      auto end = Clock::now() + std::chrono::duration<double>(seconds);
      for (int64_t i = 0; Clock::now() < end; ++i) step(c, i, cli, state, local[c]);
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (auto& l : local) {
    for (size_t k = 0; k < per_kind.size(); ++k) per_kind[k].merge(l[k]);
  }
}

template <class F>
bool timed(Stats& s, F&& f) {
  auto t0 = Clock::now();
  bool ok = f();
  s.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  if (!ok) ++s.errors;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20;
  int clients = 200, accounts = 20;
  bool light = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--clients" && i + 1 < argc) clients = std::atoi(argv[++i]);
    else if (a == "--accounts" && i + 1 < argc) accounts = std::atoi(argv[++i]);
    else if (a == "--light") light = true;
    else {
      std::cerr << "usage: ostrane-service-load [--seconds S] [--clients N] [--accounts N] [--light]\n";
      return 2;
    }
  }
  seconds = std::clamp(seconds, 0.5, 120.0);
  clients = std::clamp(clients, 1, 1000);
  accounts = std::clamp(accounts, 1, clients);
  ::signal(SIGPIPE, SIG_IGN);

  fs::path program = fs::canonical("/proc/self/exe").parent_path() / "ostrane-service";
  fs::path dir = fs::temp_directory_path() / ("pennox-load-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  std::ofstream(dir / "service.json")
      << (light ? R"({"argon2MemoryKib":1024,"argon2Passes":1,"maxFailuresPerAddress":1000000})"
                : R"({"maxFailuresPerAddress":1000000})");
  const std::string password = "load test password";
  for (int a = 0; a < accounts; ++a) {
    fs::path in = dir / "password.txt";
    std::ofstream(in) << password << "\n";
    FILE* f = std::fopen(in.c_str(), "r");
    int out = -1;
    pid_t pid = spawn({program.string(), "account", "--data", dir.string(), "create", "--email",
                       "load" + std::to_string(a) + "@example.org", "--password-stdin"},
                      &out, fileno(f));
    int st = 0;
    ::waitpid(pid, &st, 0);
    ::close(out);
    std::fclose(f);
  }
  int out = -1;
  pid_t service = spawn({program.string(), "--listen", "127.0.0.1:0", "--data", dir.string()}, &out);
  std::string line = read_line(out, 30);
  auto at = line.find("127.0.0.1:");
  if (service <= 0 || at == std::string::npos) {
    std::cerr << "the service did not start\n";
    return 1;
  }
  int port = std::atoi(line.c_str() + at + 10);

  std::printf("%d clients, %d accounts, %.0f s per run%s\n", clients, accounts, seconds,
              light ? " (light Argon2 cost)" : "");
  // The service: each client signs in (Argon2id at the configured cost), then reads user/infos.
  std::vector<Stats> service_stats(3);  // 0: login answered 200, 1: user/infos, 2: login busy
  struct Client {
    std::string token;
    Clock::time_point retry_at{};
  };
  auto sign_in = [&](int c, httplib::Client& cli, std::vector<Stats>& st) {
    Client state;
    std::string body = "{\"email\":\"load" + std::to_string(c % accounts) +
                       "@example.org\",\"password\":\"" + password + "\"}";
    auto t0 = Clock::now();
    auto r = cli.Post("/login?lang=fr&plateforme=linux", body, "application/json");
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    int retry = r && r->status == 503 ? std::atoi(r->get_header_value("Retry-After").c_str()) : 0;
    if (retry > 0) {
      st[2].ms.push_back(ms);
      state.retry_at = Clock::now() + std::chrono::seconds(retry);
      return state;
    }
    st[0].ms.push_back(ms);
    if (!r || r->status != 200 || r->body.size() != 66) {
      ++st[0].errors;
      static std::atomic<int> shown{0};
      if (shown++ < 3) {
        std::fprintf(stderr, "login failed: %s\n",
                     r ? (std::to_string(r->status) + " " + r->body).c_str()
                       : httplib::to_string(r.error()).c_str());
      }
      return state;
    }
    state.token = r->body.substr(1, 64);
    return state;
  };
  run_clients(
      port, clients, seconds, sign_in,
      [&](int c, int64_t, httplib::Client& cli, Client& state, std::vector<Stats>& st) {
        if (state.token.empty()) {
          // Not signed in yet: wait out the Retry-After (in short steps, so the run ends on
          // time), then try again; an error gives up.
          if (state.retry_at == Clock::time_point{} || Clock::now() < state.retry_at) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          } else {
            state = sign_in(c, cli, st);
          }
          return;
        }
        httplib::Headers h{{"Authorization", "Bearer " + state.token}};
        timed(st[1], [&] {
          auto r = cli.Get("/user/infos?lang=fr&plateforme=linux", h);
          return r && r->status == 200 && r->body.find("\"email\"") != std::string::npos;
        });
      },
      service_stats);
  ::kill(service, SIGTERM);
  int st = 0;
  ::waitpid(service, &st, 0);

  // The library's ceiling: a trivial handler with the same server settings.
  httplib::Server trivial;
  trivial.new_task_queue = [] { return new httplib::ThreadPool(256); };
  trivial.set_keep_alive_max_count(100000);
  trivial.set_keep_alive_timeout(30);
  trivial.set_tcp_nodelay(true);
  const std::string fixed =
      R"({"id":"00000000-0000-0000-0000-000000000000","username":"load","email":"load@example.org"})";
  trivial.Get("/trivial", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(fixed, "application/json");
  });
  auto trivial_fd = std::make_shared<int>(-1);
  trivial.set_socket_options([trivial_fd](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    *trivial_fd = sock;
  });
  int tport = trivial.bind_to_any_port("127.0.0.1");
  if (*trivial_fd >= 0) ::listen(*trivial_fd, SOMAXCONN);
  std::thread serve([&] { trivial.listen_after_bind(); });
  std::vector<Stats> trivial_stats(1);
  run_clients(
      tport, clients, seconds, [](int, httplib::Client&, std::vector<Stats>&) { return 0; },
      [&](int, int64_t, httplib::Client& cli, int&, std::vector<Stats>& s) {
        httplib::Headers h{{"Authorization", "Bearer x"}};
        timed(s[0], [&] {
          auto r = cli.Get("/trivial?lang=fr&plateforme=linux", h);
          return r && r->status == 200;
        });
      },
      trivial_stats);
  trivial.stop();
  serve.join();

  print("service: login", service_stats[0], seconds);
  print("service: login busy (503)", service_stats[2], seconds);
  print("service: user/infos", service_stats[1], seconds);
  print("trivial handler (ceiling)", trivial_stats[0], seconds);
  double ours = static_cast<double>(service_stats[1].ms.size());
  double ceiling = static_cast<double>(trivial_stats[0].ms.size());
  std::printf("user/infos throughput / ceiling: %.2f\n", ceiling > 0 ? ours / ceiling : 0.0);
  double p99 = service_stats[1].pct(0.99), ceiling_p99 = trivial_stats[0].pct(0.99);
  std::printf("user/infos p99 / ceiling p99: %.2f ms / %.2f ms = %.2f\n", p99, ceiling_p99,
              ceiling_p99 > 0 ? p99 / ceiling_p99 : 0.0);
  std::error_code ec;
  fs::remove_all(dir, ec);
  int64_t errors = service_stats[0].errors + service_stats[1].errors + trivial_stats[0].errors;
  return errors == 0 ? 0 : 1;
}
