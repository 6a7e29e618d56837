// ostrane-service-load: the service under many concurrent clients, on loopback, bounded in time.
// Each client signs in, then reads user/infos over one kept-alive connection until the time is
// up; a sign-in answered 503 with Retry-After (the hashing pool is full) is tried again after
// that delay, as the front end's user would. The same clients then read a trivial handler
// served by the same HTTP library with the same settings (the library's own ceiling). Prints
// requests per second, p50/p99 latency and errors for each, and the ratios of user/infos to
// the ceiling. The clients come from eight loopback addresses (127.0.0.10-17), 25 each by default.
//
//   ostrane-service-load [--seconds 20] [--clients 200] [--accounts 20] [--light]
//   ostrane-service-load --abuse [--seconds 10] [--light]
//   ostrane-service-load --sync [--authors 100] [--seconds 20] [--light] [--max-refresh-ms 2000]
//
// --light lowers the Argon2 cost (for the short smoke runs of the test suite).
// --abuse holds abusive connections from 127.0.0.1 for the given time (300 clients sending one
// byte a second, 260 idle kept-alive connections, eight unfinished 59 MB crash reports, four
// requests with 24 MB header blocks, and a signed-in author sending a DOCX manuscript of a
// million paragraphs again and again, and bodies nested 100,000 deep), and one author's 270 slow
// uploads from nine other addresses (64 KiB of an 8 MB chapter text, then a byte a second) while a
// normal client on 127.0.0.2 reads user/infos, and malformed requests come about two thousand a
// second; three equal rounds of it. Prints the normal reads' latency beside the same reads without
// the load, and the service's peak resident memory and its own (RssAnon). Exits non-zero when a
// normal read fails or takes a second or more, the peak passes --max-rss-mb (default 200; 0: none,
// for sanitizer builds), its own memory grows by --max-growth-mb (default 100) over the memory
// before the load, or a round after the first keeps --max-kept-mb (default 12) more of it. It
// also prints what an idle connection costs the service. Then, over HTTPS: a replayed hello
// flood, stalled handshakes, an office's hundred windows dropped and let in again, and a slow
// network's client beside a flood of stalled handshakes from a hundred addresses.
// --sync: N authors (and 10 first, when N is larger), each with a book of 100 chapters in five
// versions, notes and characters, refresh as the desktop does (see run_sync) over kept-alive
// connections for the given time; prints refreshes per second, p50/p99 of a whole refresh, the
// service's peak resident memory and its growth, and the ratios between the two runs. Fails on an
// error or a refresh over --max-refresh-ms (0: none, for sanitizer builds).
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
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/core/loopback_client.h"
#include "service/core/tls_probe.h"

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

// Where client `c` connects from: one of kSourceAddresses loopback addresses, as writers behind a
// few shared addresses would (none of them near its cap per address).
constexpr int kSourceAddresses = 8;
std::string source_address(int c) { return "127.0.0." + std::to_string(10 + c % kSourceAddresses); }

void connect_from_address(httplib::Client& cli, const std::string& from) {
  cli.set_socket_options([from](socket_t sock) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &a.sin_addr);
    (void)::bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a);
  });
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
      connect_from_address(cli, source_address(c));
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

// Whether the peer closes the connection before the deadline (what it still sends is dropped).
bool closed_by_peer(int fd, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[512];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0) return true;
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
  }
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

// What one round of the abusive load did, and the service's memory through it.
struct AbuseRound {
  size_t slow = 0, idle = 0, uploads_held = 0;
  int64_t large_taken = 0;
  int uploads_busy = 0;
  double idle_kib_each = 0;
  std::vector<int> flood_status;
  int docx_sent = 0, docx_refused = 0, deep_sent = 0, deep_refused = 0;
  int malformed_sent = 0, malformed_refused = 0;
  Stats loaded;
  int64_t rss_peak_kib = 0;
  // Its own memory (RssAnon): at the round's peak, and once the round's connections are closed.
  int64_t own_peak_kib = 0, own_after_kib = 0;
  bool settled = false;  // it closed them within the bound
};

// The sockets a process holds open (its listening socket among them).
int open_sockets(pid_t pid) {
  std::error_code ec;
  int n = 0;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec))
    n += fs::read_symlink(it->path(), ec).string().starts_with("socket:");
  return n;
}

// One round of the abuse, from 127.0.0.1 but for the slow uploads: all of it is set up, held for
// `seconds` while the normal client reads, then closed.
AbuseRound abuse_round(int port, pid_t service, const std::string& token, const std::string& attacker,
                       const std::string& uploader, double seconds, const std::string& docx, int sockets_before) {
  constexpr int kSlow = 300, kIdle = 260, kLarge = 8;
  constexpr size_t kLargeBytes = 59u << 20;
  AbuseRound round;
  int64_t rss_start = resident_kib(service, "VmRSS:");
  round.rss_peak_kib = rss_start;
  round.own_peak_kib = resident_kib(service, "RssAnon:");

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
  int64_t rss_idle = resident_kib(service, "VmRSS:");
  // One author's slow uploads: from nine addresses (each under its cap), the first 64 KiB of an
  // 8 MB chapter text, then a byte a second.
  constexpr int kUploads = 270, kUploadAddresses = 9;
  const std::string upload =
      "POST /chapter/content?lang=en HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + uploader +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(8u << 20) +
      "\r\n\r\n{\"chapterId\":\"x\",\"content\":\"" + std::string(64 * 1024, 'a');
  std::vector<int> uploads;
  for (int i = 0; i < kUploads; ++i) {
    int fd = connect_from(("127.0.0." + std::to_string(3 + i % kUploadAddresses)).c_str(), port);
    if (fd < 0) continue;
    uploads.push_back(fd);
    (void)send_until(fd, upload, Clock::now() + std::chrono::milliseconds(200));
  }
  // Those told to come back are answered on their headers, as the workers take them; the others
  // go on, a byte a second. Read until a second passes with no new answer.
  for (auto quiet_since = Clock::now(), give_up = quiet_since + std::chrono::seconds(10);
       Clock::now() - quiet_since < std::chrono::seconds(1) && Clock::now() < give_up;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::erase_if(uploads, [&](int fd) {
      char buf[16];
      ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_PEEK);
      if (n < 12 || !std::string_view(buf, static_cast<size_t>(n)).starts_with("HTTP/1.1 503")) return false;
      ++round.uploads_busy;
      quiet_since = Clock::now();
      ::close(fd);
      return true;
    });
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
      for (int fd : uploads) (void)::send(fd, "a", 1, MSG_NOSIGNAL);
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
  round.flood_status.assign(kFlood, 0);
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
      round.flood_status[i] = read_status(fd, end);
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

  // Deep bodies: one author's chapter text 40,000 arrays deep and sync deletions 100,000 deep,
  // over and over; each is refused at once, and the service stays up.
  std::atomic<int> deep_sent{0}, deep_refused{0};
  std::thread deep([&] {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(5, 0);
    httplib::Headers h{{"Authorization", "Bearer " + attacker}};
    auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::string content = "{\"chapterId\":\"x\",\"version\":1,\"content\":" + nested(40000) + "}";
    const std::string tombstones = "{\"tombstones\":" + nested(100000) + "}";
    for (int i = 0; !stop; ++i) {
      auto r = cli.Post(i % 2 ? "/books/synced" : "/chapter/content", h, i % 2 ? tombstones : content,
                        "application/json");
      ++deep_sent;
      if (r && r->status == 400) ++deep_refused;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  // Malformed requests (two Host headers), each on a new connection, about two thousand a second:
  // the many small refusals in which a cost kept per request would add up. Each answer is read
  // to the service's close, so that the ports in TIME_WAIT are the service's.
  std::atomic<int> malformed_sent{0}, malformed_refused{0};
  std::thread malformed([&] {
    const std::string bad =
        "GET /changelog/latest?product=x HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: 127.0.0.9\r\n\r\n";
    for (auto next = Clock::now(); !stop; next += std::chrono::microseconds(500)) {
      std::this_thread::sleep_until(next);
      int fd = connect_from("127.0.0.1", port);
      if (fd < 0) continue;
      auto d = Clock::now() + std::chrono::seconds(5);
      if (send_until(fd, bad, d)) {
        ++malformed_sent;
        if (read_status(fd, d) == 400 && closed_by_peer(fd, d)) ++malformed_refused;
      }
      ::close(fd);
      next = std::max(next, Clock::now() - std::chrono::milliseconds(100));
    }
  });

  auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  auto sample = [&] {
    round.rss_peak_kib = std::max(round.rss_peak_kib, resident_kib(service, "VmRSS:"));
    round.own_peak_kib = std::max(round.own_peak_kib, resident_kib(service, "RssAnon:"));
  };
  while (Clock::now() < end) {
    double ms = normal_read(port, token);
    round.loaded.ms.push_back(ms < 0 ? 5000.0 : ms);
    if (ms < 0) ++round.loaded.errors;
    sample();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (auto& t : floods) t.join();
  sample();
  stop = true;
  trickle.join();
  manuscripts.join();
  deep.join();
  malformed.join();
  for (auto& t : large) t.join();
  sample();
  for (int fd : slow) ::close(fd);
  for (int fd : idle) ::close(fd);
  for (int fd : uploads) ::close(fd);
  // What it keeps once it has closed them all (within ten seconds; a held upload's worker ends
  // at its next read).
  for (auto give_up = Clock::now() + std::chrono::seconds(10); Clock::now() < give_up;) {
    if (open_sockets(service) <= sockets_before) {
      round.settled = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  round.own_after_kib = resident_kib(service, "RssAnon:");
  round.slow = slow.size();
  round.idle = idle.size();
  round.idle_kib_each = idle.empty() ? 0.0 : static_cast<double>(rss_idle - rss_start) / static_cast<double>(idle.size());
  round.uploads_held = uploads.size();
  round.large_taken = large_sent;
  round.docx_sent = docx_sent;
  round.docx_refused = docx_refused;
  round.deep_sent = deep_sent;
  round.deep_refused = deep_refused;
  round.malformed_sent = malformed_sent;
  round.malformed_refused = malformed_refused;
  return round;
}

// Three equal rounds of the abuse, each once the last one's connections are closed. What a round
// leaves in the service's own memory once (caches filled, workers woken for the first time, the
// sanitizer's bounded quarantine) stays for the next; what is kept per request grows again in
// every round. So the lesser of the two later increments is what a round keeps.
int run_abuse(int port, pid_t service, const std::string& token, const std::string& attacker,
              const std::string& uploader, double seconds, double max_rss_mb, double max_growth_mb,
              double max_kept_mb) {
  constexpr int kParagraphs = 1000000;
  const std::string docx = many_paragraphs_docx(kParagraphs);
  Stats quiet;
  for (int i = 0; i < 20; ++i) {
    double ms = normal_read(port, token);
    quiet.ms.push_back(std::max(ms, 0.0));
    if (ms < 0) ++quiet.errors;
  }
  int64_t rss_before = resident_kib(service, "VmRSS:"), own_before = resident_kib(service, "RssAnon:");
  int sockets = open_sockets(service);
  std::vector<AbuseRound> rounds;
  for (int r = 0; r < 3; ++r)
    rounds.push_back(abuse_round(port, service, token, attacker, uploader, seconds, docx, sockets));

  bool ok = quiet.errors == 0;
  int64_t rss_peak = rss_before, own_peak = own_before;
  print("user/infos without load", quiet, 1);
  for (size_t r = 0; r < rounds.size(); ++r) {
    AbuseRound& a = rounds[r];
    std::printf("round %zu of the abusive load, %.0f s:\n", r + 1, seconds);
    std::printf("  from 127.0.0.1: %zu slow, %zu idle, 8 unfinished 59 MB bodies (%lld MB of them taken)\n", a.slow,
                a.idle, static_cast<long long>(a.large_taken >> 20));
    std::printf("  idle connections: %.1f kB each in the service's resident memory\n", a.idle_kib_each);
    std::printf("  one author's slow uploads: 270 from 9 addresses, %d told to come back (503), %zu held\n",
                a.uploads_busy, a.uploads_held);
    std::printf("  header floods: %zu of 24 MB, answered", a.flood_status.size());
    for (int st : a.flood_status) std::printf(" %d", st);
    std::printf(" (0: closed unanswered)\n");
    std::printf("  manuscripts of %d paragraphs (%zu kB): %d sent, %d refused as past the import limits\n",
                kParagraphs, docx.size() >> 10, a.docx_sent, a.docx_refused);
    std::printf("  bodies nested 40,000 and 100,000 deep: %d sent, %d refused (400)\n", a.deep_sent, a.deep_refused);
    std::printf("  malformed requests (two Host headers), each on a new connection: %d sent, %d refused (400)\n",
                a.malformed_sent, a.malformed_refused);
    print("  user/infos under load", a.loaded, 1);
    double worst = a.loaded.ms.empty() ? 0 : *std::max_element(a.loaded.ms.begin(), a.loaded.ms.end());
    std::printf("  user/infos p50 under load / without: %.2f; worst %.1f ms\n",
                quiet.pct(0.5) > 0 ? a.loaded.pct(0.5) / quiet.pct(0.5) : 0.0, worst);
    std::printf("  service's own memory (RssAnon): %.1f MB at the peak, %.1f MB once its connections were closed%s\n",
                a.own_peak_kib / 1024.0, a.own_after_kib / 1024.0, a.settled ? "" : " (some still open)");
    // A header block of 24 MB is never taken as a request.
    bool floods_refused = std::none_of(a.flood_status.begin(), a.flood_status.end(), [](int st) { return st == 200; });
    ok = ok && a.loaded.errors == 0 && worst < 1000 && floods_refused && a.docx_sent > 0 &&
         a.docx_refused == a.docx_sent && a.deep_sent > 0 && a.deep_refused == a.deep_sent &&
         a.malformed_sent > 0 && a.malformed_refused == a.malformed_sent && a.settled;
    rss_peak = std::max(rss_peak, a.rss_peak_kib);
    own_peak = std::max(own_peak, a.own_peak_kib);
  }
  rss_peak = std::max(rss_peak, resident_kib(service, "VmHWM:"));
  double growth = static_cast<double>(own_peak - own_before) / 1024.0;
  double kept = static_cast<double>(std::min(rounds[1].own_after_kib - rounds[0].own_after_kib,
                                             rounds[2].own_after_kib - rounds[1].own_after_kib)) / 1024.0;
  std::printf("service resident memory: %.1f MB before, %.1f MB peak\n", rss_before / 1024.0, rss_peak / 1024.0);
  std::printf("service's own memory (RssAnon): %.1f MB before, %.1f MB peak (growth %.1f MB); kept by a round "
              "after the first: %.1f MB\n", own_before / 1024.0, own_peak / 1024.0, growth, kept);
  ok = ok && (max_rss_mb <= 0 || rss_peak / 1024.0 < max_rss_mb) && growth < max_growth_mb && kept < max_kept_mb;
  return ok ? 0 : 1;
}

// Another author's reads on new connections from 127.0.0.2, each to be answered within a
// second: prints them, and answers whether they were.
bool others_served(int port, const std::string& token, const char* while_what) {
  Stats reads;
  for (int i = 0; i < 10; ++i) {
    double ms = normal_read(port, token);
    reads.ms.push_back(std::max(ms, 0.0));
    if (ms < 0) ++reads.errors;
  }
  double worst = *std::max_element(reads.ms.begin(), reads.ms.end());
  print(while_what, reads, 1);
  std::printf("  worst %.1f ms\n", worst);
  return reads.errors == 0 && worst < 1000;
}

// One author's whole-book downloads, more than there are workers (300, from ten addresses), each
// read one byte and then left hanging, while another author reads user/infos. The book is larger
// than every buffer between the service and a reader that reads nothing, so each download let
// through holds its worker until the service gives up writing.
bool run_held_downloads(int port, const std::string& other, const std::string& hoarder) {
  constexpr int kDownloads = 300;
  httplib::Client cli("127.0.0.1", port);
  cli.set_read_timeout(60, 0);
  httplib::Headers h{{"Authorization", "Bearer " + hoarder}};
  auto made = [](const httplib::Result& r) {
    auto j = r && r->status == 200 ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
    return j.is_string() ? j.get<std::string>() : std::string();
  };
  std::string book = made(cli.Post("/book/add?lang=en", h, R"({"title":"Le Phare","subTitle":"","serie":0})", "application/json"));
  std::string chapter = made(cli.Post("/chapter/add?lang=en", h,
                                      nlohmann::json{{"bookId", book}, {"chapterOrder", 1}, {"title", "Un"}}.dump(),
                                      "application/json"));
  std::string text;
  while (text.size() < (6u << 20)) text += "La mer montait lentement sur la grève du phare. ";
  nlohmann::json doc = {{"type", "doc"}, {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", text}}}}}}}};
  auto saved = cli.Post("/chapter/content?lang=en", h,
                        nlohmann::json{{"chapterId", chapter}, {"version", 2}, {"content", doc}, {"totalWordCount", 9}}.dump(),
                        "application/json");
  if (book.empty() || !saved || saved->status != 200) {
    std::printf("hanging downloads: the book could not be made\n");
    return false;
  }
  const std::string get = "GET /book/sync/download?lang=en&bookId=" + book +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + hoarder + "\r\n\r\n";
  std::vector<int> hanging;
  auto until = Clock::now() + std::chrono::seconds(10);
  for (int i = 0; i < kDownloads; ++i) {
    std::string from = "127.0.0." + std::to_string(20 + i % 10);
    int fd = connect_from(from.c_str(), port);
    if (fd < 0) continue;
    hanging.push_back(fd);
    (void)send_until(fd, get, until);
  }
  // Each read as far as its status.
  int busy = 0, begun = 0;
  for (int fd : hanging) {
    std::string start;
    for (auto deadline = Clock::now() + std::chrono::milliseconds(500); start.size() < 12 && Clock::now() < deadline;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[12];
      ssize_t n = ::recv(fd, buf, 12 - start.size(), 0);
      if (n <= 0) break;
      start.append(buf, static_cast<size_t>(n));
    }
    busy += start == "HTTP/1.1 503";
    begun += start == "HTTP/1.1 200";
  }
  bool ok = others_served(port, other, "user/infos beside one author's hanging downloads");
  std::printf("  %d hanging downloads of a %zu MB book: %d begun, %d told to come back (503)\n", kDownloads,
              text.size() >> 20, begun, busy);
  for (int fd : hanging) ::close(fd);
  return ok && busy > 0;
}

// Connections that send the first bytes of a TLS record and stall, 16 from each of 34 addresses
// (127.0.1.1-34, as many as the service takes in their handshake at once), while another author
// makes new TLS connections and reads user/infos: each to be answered within a second.
bool run_stalled_handshakes(int port, const std::string& token) {
  std::vector<int> stalled;
  for (int a = 1; a <= 34; ++a) {
    std::string from = "127.0.1." + std::to_string(a);
    for (int i = 0; i < 16; ++i) {
      int fd = pennox::service::connect_loopback(port, from.c_str());
      if (fd < 0) continue;
      (void)::send(fd, "\x16\x03\x01", 3, MSG_NOSIGNAL);
      stalled.push_back(fd);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Stats fresh;
  for (int i = 0; i < 10; ++i) {
    auto t0 = Clock::now();
    pennox::service::TlsProbe probe(port, "127.0.0.2", std::chrono::seconds(5));
    if (probe.get("user/infos", token) != 200) ++fresh.errors;
    fresh.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  double worst = *std::max_element(fresh.ms.begin(), fresh.ms.end());
  print("HTTPS user/infos, new conn. beside 544 stalled handshakes", fresh, 1);
  std::printf("  worst %.1f ms\n", worst);
  for (int fd : stalled) ::close(fd);
  return fresh.errors == 0 && worst < 1000;
}

// --- the sync load -------------------------------------------------------------------------

constexpr int kChapters = 100, kVersions = 5, kNotes = 10, kCharacters = 10;

// A chapter version of about 200 words in three paragraphs, different for each seed.
nlohmann::json chapter_text(const std::string& seed) {
  nlohmann::json paragraphs = nlohmann::json::array();
  for (int p = 0; p < 3; ++p) {
    std::string text;
    for (int w = 0; w < 66; ++w) text += (w ? " " : "") + std::string("mot") + std::to_string((w * 7 + p) % 97) + seed;
    paragraphs.push_back({{"type", "paragraph"}, {"content", nlohmann::json::array({{{"type", "text"}, {"text", text}}})}});
  }
  return {{"type", "doc"}, {"content", paragraphs}};
}

// An author's whole book as the desktop uploads it: 100 chapters in five versions, notes and
// characters.
nlohmann::json whole_book(const std::string& b, const std::string& u, int64_t now) {
  using J = nlohmann::json;
  J g;
  g["zorvBooks"] = J::array({J{{"book_id", b}, {"author_id", u}, {"title", "Le livre " + b},
                               {"hashed_title", "h-" + b}, {"sub_title", ""}, {"hashed_sub_title", ""},
                               {"summary", "Un roman."}, {"serie_id", 0}, {"desired_release_date", ""},
                               {"desired_word_count", 100000}, {"words_count", 100000}, {"last_update", now}}});
  g["chapters"] = J::array();
  g["chapterContents"] = J::array();
  for (int c = 1; c <= kChapters; ++c) {
    std::string cid = b + "-ch" + std::to_string(c);
    g["chapters"].push_back({{"chapter_id", cid}, {"book_id", b}, {"author_id", u},
                             {"title", "Chapitre " + std::to_string(c)}, {"hashed_title", "h-" + cid},
                             {"words_count", 200}, {"chapter_order", c}, {"last_update", now}});
    for (int v = 1; v <= kVersions; ++v)
      g["chapterContents"].push_back({{"content_id", cid + "-v" + std::to_string(v)}, {"chapter_id", cid},
                                      {"author_id", u}, {"version", v},
                                      {"content", chapter_text(std::to_string(c * 10 + v))},
                                      {"words_count", 200}, {"time_on_it", 60}, {"last_update", now}});
  }
  g["characters"] = J::array();
  for (int i = 1; i <= kCharacters; ++i)
    g["characters"].push_back({{"character_id", b + "-char" + std::to_string(i)}, {"book_id", b}, {"user_id", u},
                               {"first_name", "Personne " + std::to_string(i)}, {"last_name", "Vauclair"},
                               {"nickname", ""}, {"age", "30"}, {"gender", ""}, {"species", "humaine"},
                               {"nationality", ""}, {"status", "alive"}, {"category", "main"}, {"title", ""},
                               {"image", ""}, {"role", "second rôle"}, {"biography", "Née quelque part, un jour."},
                               {"history", ""}, {"speech_pattern", ""}, {"catchphrase", ""}, {"residence", ""},
                               {"notes", ""}, {"color", "#aa3366"}, {"last_update", now}});
  g["notes"] = J::array();
  for (int i = 1; i <= kNotes; ++i)
    g["notes"].push_back({{"note_id", b + "-n" + std::to_string(i)}, {"book_id", b}, {"series_id", nullptr},
                          {"user_id", u}, {"title", "Note " + std::to_string(i)}, {"title_hash", "h-n" + std::to_string(i)},
                          {"content", chapter_text("n" + std::to_string(i)).dump()}, {"tags", "[]"}, {"last_update", now}});
  for (const char* empty : {"actSummaries", "aiGuideLine", "chapterInfos", "characterAttributes", "guideLine",
                            "incidents", "issues", "locations", "plotPoints", "worlds", "worldElements",
                            "locationElements", "locationSubElements", "bookTools", "spells", "spellTags", "noteTags"})
    g[empty] = J::array();
  return g;
}

// What a book's summary on the service holds that `before` (the summary a second machine of the
// author took at its last refresh, and so holds) lacks or holds older: the comparison record the
// desktop sends to book/sync/server-to-client, built as its compare does. A text is listed when
// its digest moved (that machine changed nothing since it took it); other rows when they are later.
nlohmann::json changed_since(const nlohmann::json& now, const nlohmann::json& before) {
  using J = nlohmann::json;
  auto later = [](const J& a, const J& b) {
    auto x = a.find("lastUpdate"), y = b.find("lastUpdate");
    return x != a.end() && y != b.end() && x->is_number() && y->is_number() && x->get<int64_t>() > y->get<int64_t>();
  };
  auto by = [](const J& list, const char* key) {
    std::unordered_map<std::string, const J*> m;
    if (list.is_array())
      for (const auto& x : list) m.try_emplace(x.contains(key) ? x[key].dump() : std::string(), &x);
    return m;
  };
  auto list_of = [](const J& o, const char* key) -> const J& {
    static const J kNone = J::array();
    auto it = o.find(key);
    return it != o.end() && it->is_array() ? *it : kNone;
  };
  auto text_moved = [&](const J& x, const J* y) {
    if (!y) return true;
    if (!x.value("digest", J()).is_string() || !y->value("digest", J()).is_string()) return later(x, *y);
    return x["digest"] != (*y)["digest"];
  };
  J r{{"id", now.value("id", "")}, {"guideLine", false}, {"aiGuideLine", false}, {"bookTools", false}};
  for (const char* k : {"chapters", "chapterContents", "chapterInfos", "characters", "characterAttributes", "locations",
                        "locationElements", "locationSubElements", "worlds", "worldElements", "incidents", "plotPoints",
                        "issues", "actSummaries", "spells", "spellTags", "notes", "noteTags"})
    r[k] = J::array();
  // Rows of one list (and the rows under each, one level down) that `before` lacks or holds older.
  std::function<void(const J&, const J&, const char*, const std::vector<std::pair<const char*, const char*>>&)> rows;
  rows = [&](const J& a, const J& b, const char* out, const std::vector<std::pair<const char*, const char*>>& under) {
    auto other = by(b, "id");
    for (const auto& x : a) {
      auto found = other.find(x.value("id", J()).dump());
      const J* y = found == other.end() ? nullptr : found->second;
      if (!y || later(x, *y)) r[out].push_back(x["id"]);
      if (!under.empty()) {
        std::vector<std::pair<const char*, const char*>> rest(under.begin() + 1, under.end());
        rows(list_of(x, under[0].first), y ? list_of(*y, under[0].first) : J::array(), under[0].second, rest);
      }
    }
  };
  auto version_key = [](const J& c) { return c.contains("version") ? "v" + c["version"].dump() : "i" + c.value("id", ""); };
  auto chapters = by(list_of(before, "chapters"), "id");
  for (const auto& x : list_of(now, "chapters")) {
    auto found = chapters.find(x["id"].dump());
    const J* y = found == chapters.end() ? nullptr : found->second;
    if (!y || later(x, *y)) r["chapters"].push_back(x["id"]);
    std::unordered_map<std::string, const J*> versions;
    if (y)
      for (const auto& v : list_of(*y, "contents")) versions.try_emplace(version_key(v), &v);
    for (const auto& v : list_of(x, "contents")) {
      auto seen = versions.find(version_key(v));
      if (text_moved(v, seen == versions.end() ? nullptr : seen->second)) r["chapterContents"].push_back(v["id"]);
    }
    const J& info = x.contains("info") ? x["info"] : J();
    if (info.is_object()) {
      const J& was = y && y->contains("info") ? (*y)["info"] : J();
      if (!was.is_object() || was["id"] != info["id"] || later(info, was)) r["chapterInfos"].push_back(info["id"]);
    }
  }
  rows(list_of(now, "characters"), list_of(before, "characters"), "characters", {{"attributes", "characterAttributes"}});
  rows(list_of(now, "worlds"), list_of(before, "worlds"), "worlds", {{"elements", "worldElements"}});
  rows(list_of(now, "locations"), list_of(before, "locations"), "locations",
       {{"elements", "locationElements"}, {"subElements", "locationSubElements"}});
  for (const char* k : {"incidents", "plotPoints", "issues", "actSummaries", "spells", "spellTags", "noteTags"})
    rows(list_of(now, k), list_of(before, k), k, {});
  auto notes = by(list_of(before, "notes"), "id");
  for (const auto& x : list_of(now, "notes")) {
    auto found = notes.find(x["id"].dump());
    if (text_moved(x, found == notes.end() ? nullptr : found->second)) r["notes"].push_back(x["id"]);
  }
  for (const char* k : {"guideLine", "aiGuideLine", "bookTools"}) {
    const J& x = now.contains(k) ? now[k] : J();
    const J& y = before.contains(k) ? before[k] : J();
    r[k] = x.is_object() && (!y.is_object() || later(x, y));
  }
  return r;
}

struct SyncRun {
  int authors = 0;
  double seconds = 0;
  Stats refreshes;
  int64_t rss_before_kib = 0, peak_kib = 0;
  // Its own memory apart: the resident size counts the pages of the authors' stores that SQLite
  // maps (the system's file cache, given back under pressure).
  int64_t own_before_kib = 0, own_peak_kib = 0;
  double per_second() const { return static_cast<double>(refreshes.ms.size()) / seconds; }
  double growth_mb() const { return static_cast<double>(peak_kib - rss_before_kib) / 1024.0; }
};

// Each author, on a kept-alive connection of its own, refreshes as the desktop does, again and
// again: both summaries (books/synced, series/synced, with the cursor and generation of the last
// answer), then the rows of its book that changed on the service since the last refresh
// (book/sync/server-to-client with the ids the comparison lists: every time here, since each
// refresh changes the book, as a second machine of the author would see it), then the upload of
// one changed chapter version with the digest last exchanged.
bool run_sync(int port, pid_t service, const std::vector<std::string>& tokens, double seconds, SyncRun& run) {
  const int n = static_cast<int>(tokens.size());
  run.authors = n;
  run.seconds = seconds;
  std::vector<Stats> per(n);
  std::vector<std::string> failures(n);
  std::atomic<int> ready{0};
  std::atomic<bool> go{false}, done{false};
  constexpr int kSetUpUploads = 4;
  std::mutex uploading_mutex;
  std::condition_variable uploading_free;
  int uploading = 0;
  std::vector<std::thread> threads;
  for (int a = 0; a < n; ++a) {
    threads.emplace_back([&, a] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_keep_alive(true);
      cli.set_tcp_nodelay(true);
      cli.set_read_timeout(60, 0);
      cli.set_write_timeout(60, 0);
      connect_from_address(cli, source_address(a));
      httplib::Headers h{{"Authorization", "Bearer " + tokens[a]}};
      auto fail = [&](const std::string& what, const httplib::Result& r) {
        if (failures[a].empty())
          failures[a] = what + ": " + (r ? std::to_string(r->status) + " " + r->body.substr(0, 200) : httplib::to_string(r.error()));
        ++per[a].errors;
      };
      auto info = cli.Get("/user/infos?lang=en&plateforme=linux", h);
      std::string user = "u";
      if (info && info->status == 200) user = nlohmann::json::parse(info->body, nullptr, false).value("id", "u");
      const std::string book = "load-book-" + std::to_string(a);
      int64_t now = static_cast<int64_t>(std::time(nullptr));
      nlohmann::json whole = whole_book(book, user, now - 60);
      // The books reach the service a few at a time (this is set-up, not the load).
      httplib::Result up{nullptr, httplib::Error::Unknown};
      {
        std::unique_lock lock(uploading_mutex);
        uploading_free.wait(lock, [&] { return uploading < kSetUpUploads; });
        ++uploading;
      }
      // The wait may have outlasted the service's idle time: a kept-alive connection it closes
      // just as the book is written fails the write. The book goes on a new one.
      cli.stop();
      up = cli.Post("/book/sync/upload?lang=en&plateforme=linux", h, nlohmann::json{{"book", whole}}.dump(),
                    "application/json");
      {
        std::lock_guard lock(uploading_mutex);
        --uploading;
      }
      uploading_free.notify_one();
      // What each upload of one chapter takes from (made once: the load measures the service).
      const nlohmann::json book_row = whole["zorvBooks"], chapters = whole["chapters"],
                           contents = whole["chapterContents"];
      std::vector<std::pair<std::string, int>> whole_keys;
      for (const auto& [key, value] : whole.items()) whole_keys.emplace_back(key, 0);
      whole = nullptr;
      if (!up || up->status != 200) fail("upload", up);
      int64_t books_cursor = 0, series_cursor = 0;
      std::string generation;
      // Both sides' summaries, with the cursor and generation of the last answer: this book's
      // summary, or null after a failure.
      auto summaries = [&]() -> nlohmann::json {
        nlohmann::json books;
        for (int side = 0; side < 2; ++side) {
          int64_t& cursor = side == 0 ? books_cursor : series_cursor;
          nlohmann::json ask{{"lastOnlineTimestamp", cursor}, {"deletionCursor", cursor}, {"tombstones", nlohmann::json::array()}};
          if (!generation.empty()) ask["generation"] = generation;
          auto r = cli.Post(side == 0 ? "/books/synced?lang=en&plateforme=linux" : "/series/synced?lang=en&plateforme=linux",
                            h, ask.dump(), "application/json");
          if (!r || r->status != 200) {
            fail(side == 0 ? "books/synced" : "series/synced", r);
            return nullptr;
          }
          auto answer = nlohmann::json::parse(r->body, nullptr, false);
          cursor = answer.value("deletionCursor", cursor);
          generation = answer.value("generation", generation);
          if (side == 0) books = std::move(answer["books"]);
        }
        if (books.is_array())
          for (auto& b : books)
            if (b.value("id", "") == book) return std::move(b);
        fail("books/synced: the book is missing", httplib::Result{nullptr, httplib::Error::Success});
        return nullptr;
      };
      // The other machine of the author took the book whole when it was uploaded.
      nlohmann::json taken = per[a].errors == 0 ? summaries() : nlohmann::json();
      // The others may take longer than the service keeps an idle connection: the load starts on
      // a new one.
      cli.stop();
      ++ready;
      while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      for (int64_t i = 0; !done && per[a].errors == 0; ++i) {
        auto t0 = Clock::now();
        // The summaries of both sides.
        nlohmann::json seen = summaries();
        bool ok = !seen.is_null();
        const nlohmann::json* summary = ok ? &seen : nullptr;
        // The book changed on the service: the rows the comparison lists, as the desktop asks for
        // them (the whole book is downloaded only where this machine does not hold it).
        nlohmann::json listed = ok ? changed_since(seen, taken) : nlohmann::json();
        bool changed = false;
        for (const auto& [key, value] : listed.items())
          changed = changed || (value.is_array() && !value.empty()) || value == true;
        if (ok && changed) {
          auto r = cli.Post("/book/sync/server-to-client?lang=en&plateforme=linux", h,
                            nlohmann::json{{"bookToSync", listed}}.dump(), "application/json");
          nlohmann::json rows = r && r->status == 200 ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
          // Every listed version comes back.
          size_t got = 0;
          if (rows.is_object() && rows["chapterContents"].is_array())
            for (const auto& c : rows["chapterContents"])
              for (const auto& id : listed["chapterContents"])
                if (c.value("content_id", nlohmann::json()) == id) ++got;
          if (!rows.is_object() || got != listed["chapterContents"].size()) {
            fail("book/sync/server-to-client", r);
            ok = false;
          }
        }
        // One chapter version changed here: sent with the digest last exchanged.
        if (ok) {
          int chapter = static_cast<int>(i % kChapters), version = static_cast<int>((i / kChapters) % kVersions);
          std::string cid = book + "-ch" + std::to_string(chapter + 1);
          std::string content_id = cid + "-v" + std::to_string(version + 1);
          nlohmann::json base = nullptr;
          for (const auto& c : (*summary)["chapters"])
            if (c.value("id", "") == cid)
              for (const auto& v : c["contents"])
                if (v.value("id", "") == content_id && v.contains("digest")) base = v["digest"];
          now = static_cast<int64_t>(std::time(nullptr));
          // The book's row, the chapter's and the version's, as the back end lists what changed.
          nlohmann::json rows = nlohmann::json::object();
          rows["zorvBooks"] = book_row;
          rows["zorvBooks"][0]["last_update"] = now;
          rows["chapters"] = nlohmann::json::array({chapters[chapter]});
          rows["chapters"][0]["last_update"] = now;
          nlohmann::json one_content = contents[chapter * kVersions + version];
          one_content["content"] = chapter_text("r" + std::to_string(i));
          one_content["last_update"] = now;
          rows["chapterContents"] = nlohmann::json::array({std::move(one_content)});
          for (const auto& [key, value] : whole_keys)
            if (!rows.contains(key)) rows[key] = nlohmann::json::array();
          auto r = cli.Patch("/book/sync/client-to-server?lang=en&plateforme=linux", h,
                             nlohmann::json{{"book", rows}, {"bases", {{content_id, base}}}}.dump(), "application/json");
          if (!r || r->status != 200) {
            fail("book/sync/client-to-server", r);
            ok = false;
          }
        }
        if (ok) per[a].ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (ok) taken = std::move(seen);
      }
    });
  }
  auto setup_end = Clock::now() + std::chrono::seconds(600);
  while (ready < n && Clock::now() < setup_end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  run.rss_before_kib = resident_kib(service, "VmRSS:");
  run.peak_kib = run.rss_before_kib;
  run.own_before_kib = run.own_peak_kib = resident_kib(service, "RssAnon:");
  go = true;
  auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    run.peak_kib = std::max(run.peak_kib, resident_kib(service, "VmRSS:"));
    run.own_peak_kib = std::max(run.own_peak_kib, resident_kib(service, "RssAnon:"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  done = true;
  for (auto& t : threads) t.join();
  run.peak_kib = std::max(run.peak_kib, resident_kib(service, "VmRSS:"));
  run.own_peak_kib = std::max(run.own_peak_kib, resident_kib(service, "RssAnon:"));
  for (int a = 0; a < n; ++a) run.refreshes.merge(per[a]);
  int shown = 0;
  for (const auto& f : failures)
    if (!f.empty() && shown++ < 3) std::fprintf(stderr, "sync refresh failed: %s\n", f.c_str());
  return run.refreshes.errors == 0;
}

void print_sync(SyncRun& r) {
  std::printf("%4d authors: %7zu refreshes %8.1f /s (%.2f /s per author)   p50 %7.1f ms   p99 %7.1f ms   worst %7.1f ms   "
              "errors %lld\n", r.authors, r.refreshes.ms.size(), r.per_second(), r.per_second() / r.authors,
              r.refreshes.pct(0.5), r.refreshes.pct(0.99),
              r.refreshes.ms.empty() ? 0.0 : *std::max_element(r.refreshes.ms.begin(), r.refreshes.ms.end()),
              static_cast<long long>(r.refreshes.errors));
  std::printf("              service memory: %.1f MB before, %.1f MB peak, growth %.1f MB (%.0f kB per author)\n",
              r.rss_before_kib / 1024.0, r.peak_kib / 1024.0, r.growth_mb(),
              static_cast<double>(r.peak_kib) / r.authors);
  std::printf("              of which its own (not the stores' mapped pages): %.1f MB before, %.1f MB peak, "
              "growth %.1f MB\n", r.own_before_kib / 1024.0, r.own_peak_kib / 1024.0,
              (r.own_peak_kib - r.own_before_kib) / 1024.0);
}

// A service of its own on a free loopback port, in a fresh folder with `accounts` accounts named
// "{prefix}{n}@example.org", all with `password`. Answers its process and port (0 when it did not start).
struct StartedService {
  pid_t pid = -1;
  int port = 0;
};
StartedService start_service(const fs::path& program, const fs::path& dir, const std::string& settings,
                             const std::string& prefix, int accounts, const std::string& password) {
  std::ofstream(dir / "service.json") << "{" << settings << "}";
  for (int a = 0; a < accounts; ++a) {
    fs::path in = dir / "password.txt";
    std::ofstream(in) << password << "\n";
    FILE* f = std::fopen(in.c_str(), "r");
    int out = -1;
    pid_t pid = spawn({program.string(), "account", "--data", dir.string(), "create", "--email",
                       prefix + std::to_string(a) + "@example.org", "--password-stdin"},
                      &out, fileno(f));
    int st = 0;
    ::waitpid(pid, &st, 0);
    ::close(out);
    std::fclose(f);
  }
  int out = -1;
  StartedService started;
  started.pid = spawn({program.string(), "--listen", "127.0.0.1:0", "--data", dir.string()}, &out);
  std::string line = read_line(out, 30);
  auto at = line.find("127.0.0.1:");
  if (started.pid > 0 && at != std::string::npos) started.port = std::atoi(line.c_str() + at + 10);
  return started;
}

// A fresh service with `authors` accounts, each signed in; then the sync load on it.
bool sync_run(const fs::path& program, int authors, double seconds, bool light, SyncRun& run) {
  fs::path dir = fs::temp_directory_path() / ("pennox-sync-load-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  std::string settings = R"("maxFailuresPerAddress":1000000)";
  if (light) settings += R"(,"argon2MemoryKib":1024,"argon2Passes":1)";
  const std::string password = "load test password";
  const StartedService started = start_service(program, dir, settings, "sync", authors, password);
  const pid_t service = started.pid;
  const int port = started.port;
  bool ok = port != 0;
  if (!ok) std::cerr << "the service did not start\n";
  std::vector<std::string> tokens;
  httplib::Client cli("127.0.0.1", port);
  cli.set_read_timeout(30, 0);
  for (int a = 0; ok && a < authors; ++a) {
    std::string body = "{\"email\":\"sync" + std::to_string(a) + "@example.org\",\"password\":\"" + password + "\"}";
    for (int tries = 0; tries < 20; ++tries) {
      auto r = cli.Post("/login", body, "application/json");
      if (r && r->status == 503) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      if (r && r->status == 200 && r->body.size() == 66) tokens.push_back(r->body.substr(1, 64));
      break;
    }
    if (static_cast<int>(tokens.size()) != a + 1) {
      std::cerr << "the sign-in failed\n";
      ok = false;
    }
  }
  if (ok) ok = run_sync(port, service, tokens, seconds, run);
  if (service > 0) {
    ::kill(service, SIGTERM);
    int st = 0;
    ::waitpid(service, &st, 0);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return ok;
}

// The sync form: at 10 authors and at `authors` (one run when that is 10 or fewer), each on a
// service of its own; fails on an error or a refresh over two seconds.
int sync_main(const fs::path& program, int authors, double seconds, bool light, double max_refresh_ms) {
  std::printf("sync load: each author a book of %d chapters x %d versions, %d notes, %d characters; "
              "%.0f s per run%s\n", kChapters, kVersions, kNotes, kCharacters, seconds, light ? " (light Argon2 cost)" : "");
  std::vector<int> sizes = authors > 10 ? std::vector<int>{10, authors} : std::vector<int>{authors};
  std::vector<SyncRun> runs(sizes.size());
  bool ok = true;
  for (size_t i = 0; i < sizes.size() && ok; ++i) {
    ok = sync_run(program, sizes[i], seconds, light, runs[i]);
    print_sync(runs[i]);
  }
  if (ok && runs.size() == 2) {
    SyncRun &small = runs[0], &large = runs[1];
    double authors_ratio = static_cast<double>(large.authors) / small.authors;
    std::printf("%d vs %d authors: refreshes/s x%.2f (authors x%.0f), p99 x%.2f, peak memory x%.2f, "
                "memory per added author %.0f kB (its own %.0f kB)\n", large.authors, small.authors,
                small.per_second() > 0 ? large.per_second() / small.per_second() : 0.0, authors_ratio,
                small.refreshes.pct(0.99) > 0 ? large.refreshes.pct(0.99) / small.refreshes.pct(0.99) : 0.0,
                small.peak_kib > 0 ? static_cast<double>(large.peak_kib) / small.peak_kib : 0.0,
                static_cast<double>(large.peak_kib - small.peak_kib) / (large.authors - small.authors),
                static_cast<double>(large.own_peak_kib - small.own_peak_kib) / (large.authors - small.authors));
  }
  for (auto& r : runs) {
    if (max_refresh_ms > 0 && !r.refreshes.ms.empty() &&
        *std::max_element(r.refreshes.ms.begin(), r.refreshes.ms.end()) > max_refresh_ms) {
      std::printf("a refresh took over %.0f ms at %d authors\n", max_refresh_ms, r.authors);
      ok = false;
    }
    if (r.authors > 0 && r.refreshes.ms.empty()) ok = false;
  }
  return ok ? 0 : 1;
}

// A hundred windows behind one address (127.0.3.1) open a TLS connection at once: those past the
// address's limits are refused, and so many refusals have the kernel drop the address for two
// seconds. Past them a window of that address connects again and reads user/infos, within a few
// seconds (each try given a second, as long as the window's connection would wait).
bool run_dropped_office(int port, const std::string& token) {
  const char* office = "127.0.3.1";
  std::atomic<int> served{0};
  std::vector<std::thread> windows;
  for (int w = 0; w < 100; ++w)
    windows.emplace_back([&] {
      pennox::service::TlsProbe window(port, office, std::chrono::seconds(1));
      served += window.get("user/infos", token) == 200;
    });
  for (auto& t : windows) t.join();
  int fd = pennox::service::connect_loopback(port, office, 300);
  bool dropped = fd < 0;
  if (fd >= 0) ::close(fd);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the drop's time, on the service's own clock
  auto after = Clock::now();
  bool back = false;
  while (!back && Clock::now() - after < std::chrono::seconds(5)) {
    pennox::service::TlsProbe window(port, office, std::chrono::seconds(1));
    back = window.get("user/infos", token) == 200;
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - after).count();
  std::printf("100 windows behind one address at once: %d served, the address %s; after the drop's time, "
              "%s in %.0f ms\n", served.load(), dropped ? "dropped" : "not dropped",
              back ? "served again" : "still shut out", ms);
  return back && ms < 3000;
}

// Connections that send the first bytes of a TLS record and stall, 18 a second from each of a
// hundred addresses (127.0.4.1-100, each within its limits): the places turn over faster than a
// slow network's round trip, while another author connects with 400 ms between its flights and
// reads user/infos, each time within three seconds.
bool run_slow_network_under_flood(int port, const std::string& token) {
  std::vector<std::string> from;
  for (int a = 1; a <= 100; ++a) from.push_back("127.0.4." + std::to_string(a));
  pennox::service::StalledHandshakes flood(port, from, 18, "\x16\x03\x01", std::chrono::milliseconds(800));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Stats slow;
  for (int i = 0; i < 4; ++i) {
    auto t0 = Clock::now();
    pennox::service::TlsProbe probe(port, "127.0.0.2", std::chrono::seconds(5), std::chrono::milliseconds(400));
    if (probe.get("user/infos", token) != 200) ++slow.errors;
    slow.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  int opened = flood.stop();
  double worst = *std::max_element(slow.ms.begin(), slow.ms.end());
  print("HTTPS user/infos, 400 ms round trip, beside 1800 stalled handshakes a second", slow, 1);
  std::printf("  worst %.1f ms; %d stalled handshakes opened\n", worst, opened);
  return slow.errors == 0 && worst < 3000;
}

// The replayed-handshake flood, on a service of its own over HTTPS (an RSA 2048 certificate, the
// costlier kind to sign with): one ClientHello recorded from a real OpenSSL client, sent again on
// new connections from 127.0.0.1 about a thousand times a second (each closed at once: no crypto
// on this side), while another author on 127.0.0.2 reads user/infos on a connection kept alive
// from before and on a new connection each time. Fails when a read fails or takes a second or more.
int run_handshake_flood(const fs::path& program, double seconds, const std::string& settings) {
  fs::path dir = fs::temp_directory_path() / ("pennox-load-tls-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  int st = -1;
  bool made = pennox::service::write_self_signed(dir / "cert.pem", dir / "key.pem");
  const std::string password = "load test password";
  StartedService started;
  if (made) {
    started = start_service(program, dir,
                            settings + R"(,"tlsCert":")" + (dir / "cert.pem").string() + R"(","tlsKey":")" +
                                (dir / "key.pem").string() + "\"",
                            "tls", 1, password);
  }
  int rc = 1;
  std::string token;
  if (started.port != 0) {
    pennox::service::TlsProbe sign_in(started.port, "127.0.0.2", std::chrono::seconds(30));
    std::string body;
    if (sign_in.post("login", "{\"email\":\"tls0@example.org\",\"password\":\"" + password + "\"}", &body) == 200 &&
        body.size() == 66)
      token = body.substr(1, 64);
  }
  const std::string hello = pennox::service::record_client_hello();
  pennox::service::TlsProbe kept(started.port, "127.0.0.2", std::chrono::seconds(5));
  if (!token.empty() && kept.get("user/infos", token) == 200 && !hello.empty()) {
    pennox::service::HelloFlood flood(started.port, "127.0.0.1", hello, std::chrono::microseconds(2000));
    Stats on_kept, on_new;
    auto start = Clock::now();
    for (auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
         Clock::now() < end;) {
      for (bool fresh : {false, true}) {
        Stats& s = fresh ? on_new : on_kept;
        auto t0 = Clock::now();
        int status = 0;
        if (fresh) {
          pennox::service::TlsProbe probe(started.port, "127.0.0.2", std::chrono::seconds(5));
          status = probe.get("user/infos", token);
        } else {
          status = kept.get("user/infos", token);
        }
        s.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (status != 200) ++s.errors;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    int sent = 0;
    int tried = flood.stop(&sent);
    std::printf("replayed ClientHello (%zu bytes) from 127.0.0.1: %d connections tried, %d hellos sent in %.1f s (%.0f /s)\n",
                hello.size(), tried, sent, took, tried / took);
    print("HTTPS user/infos, kept alive", on_kept, took);
    print("HTTPS user/infos, new conn.", on_new, took);
    double worst = 0;
    for (auto* s : {&on_kept, &on_new})
      if (!s->ms.empty()) worst = std::max(worst, *std::max_element(s->ms.begin(), s->ms.end()));
    std::printf("HTTPS user/infos under the flood: worst %.1f ms\n", worst);
    rc = on_kept.errors == 0 && on_new.errors == 0 && worst < 1000 && tried > 0 ? 0 : 1;
    if (!run_stalled_handshakes(started.port, token)) rc = 1;
    if (!run_dropped_office(started.port, token)) rc = 1;
    if (!run_slow_network_under_flood(started.port, token)) rc = 1;
  } else {
    std::cerr << "the HTTPS service did not start or sign in\n";
  }
  if (started.pid > 0) {
    ::kill(started.pid, SIGTERM);
    ::waitpid(started.pid, &st, 0);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20;
  int clients = 200, accounts = 20;
  bool light = false, abuse = false, sync = false;
  int authors = 100;
  double max_refresh_ms = 2000;
  double max_rss_mb = 200, max_growth_mb = 100, max_kept_mb = 12;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--clients" && i + 1 < argc) clients = std::atoi(argv[++i]);
    else if (a == "--accounts" && i + 1 < argc) accounts = std::atoi(argv[++i]);
    else if (a == "--light") light = true;
    else if (a == "--abuse") abuse = true;
    else if (a == "--sync") sync = true;
    else if (a == "--authors" && i + 1 < argc) authors = std::atoi(argv[++i]);
    else if (a == "--max-refresh-ms" && i + 1 < argc) max_refresh_ms = std::atof(argv[++i]);
    else if (a == "--max-rss-mb" && i + 1 < argc) max_rss_mb = std::atof(argv[++i]);
    else if (a == "--max-growth-mb" && i + 1 < argc) max_growth_mb = std::atof(argv[++i]);
    else if (a == "--max-kept-mb" && i + 1 < argc) max_kept_mb = std::atof(argv[++i]);
    else {
      std::cerr << "usage: ostrane-service-load [--seconds S] [--clients N] [--accounts N] [--light]\n"
                   "       ostrane-service-load --abuse [--seconds S] [--light] [--max-rss-mb M] [--max-growth-mb G] [--max-kept-mb K]\n"
                   "       ostrane-service-load --sync [--authors N] [--seconds S] [--light] [--max-refresh-ms M]\n";
      return 2;
    }
  }
  seconds = std::clamp(seconds, 0.5, 120.0);
  clients = std::clamp(clients, 1, 1000);
  accounts = abuse ? 3 : std::clamp(accounts, 1, clients);
  ::signal(SIGPIPE, SIG_IGN);

  fs::path program = fs::canonical("/proc/self/exe").parent_path() / "ostrane-service";
  if (sync) return sync_main(program, std::clamp(authors, 1, 1000), seconds, light, max_refresh_ms);
  fs::path dir = fs::temp_directory_path() / ("pennox-load-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  // The abusive load runs with no cap per address, so that every one of its connections reaches
  // the server and the other defences alone keep it serving.
  std::string settings = R"("maxFailuresPerAddress":1000000)";
  if (light) settings += R"(,"argon2MemoryKib":1024,"argon2Passes":1)";
  if (abuse) settings += R"(,"maxConnectionsPerAddress":100000)";
  const std::string password = "load test password";
  const StartedService started = start_service(program, dir, settings, "load", accounts, password);
  const pid_t service = started.pid;
  const int port = started.port;
  if (port == 0) {
    std::cerr << "the service did not start\n";
    return 1;
  }

  if (abuse) {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(30, 0);
    auto sign_in = [&](const char* email) {
      auto r = cli.Post("/login", std::string("{\"email\":\"") + email + "\",\"password\":\"" + password + "\"}",
                        "application/json");
      return r && r->status == 200 && r->body.size() == 66 ? r->body.substr(1, 64) : std::string();
    };
    // The normal client and the author who abuses the imports are two accounts.
    std::string normal = sign_in("load0@example.org"), attacker = sign_in("load1@example.org"),
                uploader = sign_in("load2@example.org");
    int rc = 1;
    if (!normal.empty() && !attacker.empty() && !uploader.empty()) {
      rc = run_abuse(port, service, normal, attacker, uploader, seconds, max_rss_mb, max_growth_mb, max_kept_mb);
      if (!run_held_downloads(port, normal, uploader) && rc == 0) rc = 1;
    } else {
      std::cerr << "the sign-in failed\n";
    }
    ::kill(service, SIGTERM);
    int st = 0;
    ::waitpid(service, &st, 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
    int flood_rc = run_handshake_flood(program, seconds, settings);
    return rc != 0 ? rc : flood_rc;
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
      // The wait is as long as the service keeps an idle connection: the next try opens its own
      // rather than meet this one as the service closes it.
      cli.stop();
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
