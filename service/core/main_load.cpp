// ostrane-service-load: the service under many concurrent clients, on loopback, bounded in time.
// Each client signs in, then reads user/infos over one kept-alive connection until the time is
// up; a sign-in answered 503 with Retry-After (the hashing pool is full) is tried again after
// that delay, as the front end's user would. The same clients then read a trivial handler
// served by the same HTTP library with the same settings (the library's own ceiling). Prints
// requests per second, p50/p99 latency and errors for each, and the ratios of user/infos to
// the ceiling.
//
//   ostrane-service-load [--seconds 20] [--clients 200] [--accounts 20] [--light]
//   ostrane-service-load --abuse [--seconds 10] [--light]
//
// --light lowers the Argon2 cost (for the short smoke runs of the test suite).
// --abuse holds abusive connections from 127.0.0.1 for the given time (300 clients sending one
// byte a second, 260 idle kept-alive connections, eight unfinished 59 MB crash reports, four
// requests with 24 MB header blocks, and a signed-in author sending a DOCX manuscript of a
// million paragraphs again and again) while a
// normal client on 127.0.0.2 reads user/infos; prints its latency beside the same reads without
// the load, and the service's peak resident memory. Exits non-zero when a normal read fails or
// takes a second or more, or the peak passes --max-rss-mb (default 200; 0: none, for sanitizer
// builds) or grows by --max-growth-mb (default 100) over the memory before the load.
#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "service/core/loopback_client.h"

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


// --- the abusive load -----------------------------------------------------------------------

// A non-blocking TCP connection to 127.0.0.1:port from the given source address; -1 on failure.
int connect_from(const char* source, int port) {
  int fd = pennox::service::connect_loopback(port, source);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// Sends all of `data` before the deadline; false when the peer refuses or time runs out.
bool send_until(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
  return true;
}

// Reads one response (headers and a Content-Length body) before the deadline: its status, or 0.
int read_status(int fd, Clock::time_point deadline, std::string* body = nullptr) {
  std::string in;
  size_t need = std::string::npos;
  while (Clock::now() < deadline) {
    auto head = in.find("\r\n\r\n");
    if (head != std::string::npos && need == std::string::npos) {
      auto cl = in.find("Content-Length: ");
      need = head + 4 + (cl != std::string::npos && cl < head ? std::stoul(in.substr(cl + 16)) : 0);
    }
    if (need != std::string::npos && in.size() >= need) {
      if (body) *body = in.substr(head + 4);
      return in.starts_with("HTTP/1.1 ") ? std::atoi(in.c_str() + 9) : 0;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(1, left.count()))) <= 0) continue;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return 0;
    if (n > 0) in.append(buf, static_cast<size_t>(n));
  }
  return 0;
}

int64_t resident_kib(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field)) return std::atoll(line.c_str() + std::strlen(field));
  }
  return 0;
}

// One user/infos on a new connection from 127.0.0.2 (the per-address caps do not join it to the
// load): its latency in ms, or a negative value when it failed within five seconds.
double normal_read(int port, const std::string& token) {
  auto t0 = Clock::now();
  auto deadline = t0 + std::chrono::seconds(5);
  int fd = connect_from("127.0.0.2", port);
  if (fd < 0) return -1;
  std::string req = "GET /user/infos?lang=fr&plateforme=linux HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                    "Authorization: Bearer " + token + "\r\nConnection: close\r\n\r\n";
  std::string body;
  bool ok = send_until(fd, req, deadline) && read_status(fd, deadline, &body) == 200 &&
            body.find("\"email\"") != std::string::npos;
  ::close(fd);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return ok ? ms : -1;
}

// A DOCX of `paragraphs` one-letter paragraphs (35 bytes of XML each, packed some thousand
// times), made here rather than kept as a file.
std::string many_paragraphs_docx(int paragraphs) {
  std::string xml = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  xml.reserve(xml.size() + 35 * static_cast<size_t>(paragraphs) + 64);
  for (int i = 0; i < paragraphs; ++i) xml += "<w:p><w:r><w:t>a</w:t></w:r></w:p>";
  xml += "</w:body></w:document>";
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(out);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  zip_file_add(z, "word/document.xml", zip_source_buffer(z, xml.data(), xml.size(), 0), 0);
  zip_set_file_compression(z, 0, ZIP_CM_DEFLATE, 9);
  zip_close(z);
  std::string bytes;
  if (zip_source_open(out) == 0) {
    zip_source_seek(out, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(zip_source_tell(out)));
    zip_source_seek(out, 0, SEEK_SET);
    zip_source_read(out, bytes.data(), bytes.size());
    zip_source_close(out);
  }
  zip_source_free(out);
  zip_error_fini(&err);
  return bytes;
}

int run_abuse(int port, pid_t service, const std::string& token, const std::string& attacker,
              double seconds, double max_rss_mb, double max_growth_mb) {
  constexpr int kSlow = 300, kIdle = 260, kLarge = 8;
  constexpr size_t kLargeBytes = 59u << 20;
  constexpr int kParagraphs = 1000000;
  const std::string docx = many_paragraphs_docx(kParagraphs);
  Stats quiet, loaded;
  for (int i = 0; i < 20; ++i) {
    double ms = normal_read(port, token);
    quiet.ms.push_back(std::max(ms, 0.0));
    if (ms < 0) ++quiet.errors;
  }
  int64_t rss_before = resident_kib(service, "VmRSS:");

  std::atomic<bool> stop{false};
  std::vector<int> slow, idle;
  // Idle: one request answered, then the connection stays open and silent.
  auto setup_end = Clock::now() + std::chrono::seconds(5);
  for (int i = 0; i < kIdle; ++i) {
    int fd = connect_from("127.0.0.1", port);
    if (fd < 0) continue;
    idle.push_back(fd);
    auto d = std::min(setup_end, Clock::now() + std::chrono::milliseconds(50));
    if (send_until(fd, "GET /changelog/latest?product=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", d)) {
      (void)read_status(fd, d);
    }
  }
  // Slow: a sign-in whose headers come one byte a second.
  const std::string slow_request =
      "POST /login?lang=fr HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "X-Padding: " + std::string(4096, 'a');
  for (int i = 0; i < kSlow; ++i) {
    int fd = connect_from("127.0.0.1", port);
    if (fd < 0) continue;
    slow.push_back(fd);
    (void)send_until(fd, slow_request.substr(0, 20), Clock::now() + std::chrono::milliseconds(20));
  }
  std::thread trickle([&] {
    for (size_t at = 20; !stop; ++at) {
      for (int fd : slow) (void)::send(fd, &slow_request[at % slow_request.size()], 1, MSG_NOSIGNAL);
      for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Large: crash reports announced at 59 MB, sent but for their last byte, as fast as the
  // service takes them (a refused one stops early).
  std::atomic<int64_t> large_sent{0};
  std::vector<std::thread> large;
  for (int i = 0; i < kLarge; ++i) {
    large.emplace_back([&] {
      int fd = connect_from("127.0.0.1", port);
      if (fd < 0) return;
      std::string head = "POST /crash-report HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                         "application/json\r\nContent-Length: " + std::to_string(kLargeBytes) + "\r\n\r\n";
      std::string chunk(1 << 20, ' ');
      chunk[0] = '{';
      auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
      bool ok = send_until(fd, head, end);
      for (size_t sent = 0; ok && sent + chunk.size() < kLargeBytes && !stop; sent += chunk.size()) {
        ok = send_until(fd, chunk, std::min(end, Clock::now() + std::chrono::seconds(1)));
        if (ok) large_sent += static_cast<int64_t>(chunk.size());
        chunk[0] = ' ';
      }
      while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::close(fd);
    });
  }

  // Header floods: a request whose header block, short lines one after another, runs to 24 MB
  // before its blank line; each is sent until the service stops taking it, and its answer waited
  // for (past the load's time, so that the memory they cost is seen whole).
  constexpr int kFlood = 4;
  constexpr size_t kFloodBytes = 24u << 20;
  std::vector<int> flood_status(kFlood, 0);
  std::vector<std::thread> floods;
  for (int i = 0; i < kFlood; ++i) {
    floods.emplace_back([&, i] {
      int fd = connect_from("127.0.0.1", port);
      if (fd < 0) return;
      auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds + 60));
      std::string lines;
      while (lines.size() < (1u << 20)) lines += "X-Flood: " + std::to_string(lines.size()) + "\r\n";
      bool ok = send_until(fd, "GET /changelog/latest?product=x HTTP/1.1\r\nHost: 127.0.0.1\r\n", end);
      for (size_t sent = 0; ok && sent < kFloodBytes; sent += lines.size()) ok = send_until(fd, lines, end);
      if (ok) ok = send_until(fd, "\r\n", end);
      flood_status[i] = read_status(fd, end);
      ::close(fd);
    });
  }
  // Manuscripts: one author parses the million paragraphs, over and over.
  std::atomic<int> docx_sent{0}, docx_refused{0};
  std::thread manuscripts([&] {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(60, 0);
    httplib::Headers h{{"Authorization", "Bearer " + attacker}};
    httplib::MultipartFormDataItems items{{"file", docx, "many.docx", ""}};
    while (!stop) {
      auto r = cli.Post("/book/import/parse?lang=en", h, items);
      ++docx_sent;
      if (r && r->status == 413) ++docx_refused;
    }
  });

  int64_t peak = rss_before;
  auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    double ms = normal_read(port, token);
    loaded.ms.push_back(ms < 0 ? 5000.0 : ms);
    if (ms < 0) ++loaded.errors;
    peak = std::max(peak, resident_kib(service, "VmRSS:"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (auto& t : floods) t.join();
  peak = std::max(peak, resident_kib(service, "VmHWM:"));
  stop = true;
  trickle.join();
  manuscripts.join();
  for (auto& t : large) t.join();
  for (int fd : slow) ::close(fd);
  for (int fd : idle) ::close(fd);

  std::printf("abusive load from 127.0.0.1: %zu slow, %zu idle, %d unfinished %zu MB bodies "
              "(%lld MB of them taken), %.0f s\n", slow.size(), idle.size(), kLarge,
              kLargeBytes >> 20, static_cast<long long>(large_sent >> 20), seconds);
  std::printf("header floods: %d of %zu MB, answered", kFlood, kFloodBytes >> 20);
  for (int st : flood_status) std::printf(" %d", st);
  std::printf(" (0: closed unanswered)\n");
  std::printf("manuscripts of %d paragraphs (%zu kB): %d sent, %d refused as past the import limits\n",
              kParagraphs, docx.size() >> 10, docx_sent.load(), docx_refused.load());
  print("user/infos without load", quiet, 1);
  print("user/infos under load", loaded, 1);
  double worst = loaded.ms.empty() ? 0 : *std::max_element(loaded.ms.begin(), loaded.ms.end());
  std::printf("user/infos p50 under load / without: %.2f; worst %.1f ms\n",
              quiet.pct(0.5) > 0 ? loaded.pct(0.5) / quiet.pct(0.5) : 0.0, worst);
  std::printf("service resident memory: %.1f MB before, %.1f MB peak\n", rss_before / 1024.0,
              peak / 1024.0);
  // A header block of 24 MB is never taken as a request.
  bool floods_refused = std::none_of(flood_status.begin(), flood_status.end(), [](int st) { return st == 200; });
  bool ok = quiet.errors == 0 && loaded.errors == 0 && worst < 1000 && floods_refused &&
            docx_sent > 0 && docx_refused == docx_sent &&
            (max_rss_mb <= 0 || peak / 1024.0 < max_rss_mb) &&
            (peak - rss_before) / 1024.0 < max_growth_mb;
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20;
  int clients = 200, accounts = 20;
  bool light = false, abuse = false;
  double max_rss_mb = 200, max_growth_mb = 100;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--clients" && i + 1 < argc) clients = std::atoi(argv[++i]);
    else if (a == "--accounts" && i + 1 < argc) accounts = std::atoi(argv[++i]);
    else if (a == "--light") light = true;
    else if (a == "--abuse") abuse = true;
    else if (a == "--max-rss-mb" && i + 1 < argc) max_rss_mb = std::atof(argv[++i]);
    else if (a == "--max-growth-mb" && i + 1 < argc) max_growth_mb = std::atof(argv[++i]);
    else {
      std::cerr << "usage: ostrane-service-load [--seconds S] [--clients N] [--accounts N] [--light]\n"
                   "       ostrane-service-load --abuse [--seconds S] [--light] [--max-rss-mb M] [--max-growth-mb G]\n";
      return 2;
    }
  }
  seconds = std::clamp(seconds, 0.5, 120.0);
  clients = std::clamp(clients, 1, 1000);
  accounts = abuse ? 2 : std::clamp(accounts, 1, clients);
  ::signal(SIGPIPE, SIG_IGN);

  fs::path program = fs::canonical("/proc/self/exe").parent_path() / "ostrane-service";
  fs::path dir = fs::temp_directory_path() / ("pennox-load-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  // The abusive load runs with no cap per address, so that every one of its connections reaches
  // the server and the other defences alone keep it serving.
  std::string settings = R"("maxFailuresPerAddress":1000000)";
  if (light) settings += R"(,"argon2MemoryKib":1024,"argon2Passes":1)";
  if (abuse) settings += R"(,"maxConnectionsPerAddress":100000)";
  std::ofstream(dir / "service.json") << "{" << settings << "}";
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

  if (abuse) {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(30, 0);
    auto sign_in = [&](const char* email) {
      auto r = cli.Post("/login", std::string("{\"email\":\"") + email + "\",\"password\":\"" + password + "\"}",
                        "application/json");
      return r && r->status == 200 && r->body.size() == 66 ? r->body.substr(1, 64) : std::string();
    };
    // The normal client and the author who abuses the imports are two accounts.
    std::string normal = sign_in("load0@example.org"), attacker = sign_in("load1@example.org");
    int rc = 1;
    if (!normal.empty() && !attacker.empty()) {
      rc = run_abuse(port, service, normal, attacker, seconds, max_rss_mb, max_growth_mb);
    } else {
      std::cerr << "the sign-in failed\n";
    }
    ::kill(service, SIGTERM);
    int st = 0;
    ::waitpid(service, &st, 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
  }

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
