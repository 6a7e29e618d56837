// What one client may hold of the service, through raw connections on loopback: body types and
// limits decided before a body is read, the request deadline, the idle close of kept-alive
// connections, the cap per client address, the address behind a trusted proxy, and the crash
// reports' quota. The service is started by each test.
#include <arpa/inet.h>
#include <brotli/decode.h>
#include <zstd.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <thread>

#include "sync/book_sync/fixture.h"
#include "service/core/loopback_client.h"
#include "service/support/service_process.h"

namespace pennox::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int64_t kStart = 1'800'000'000;

// One TCP connection to the service from a chosen loopback address, spoken to byte by byte.
class Raw {
 public:
  Raw(int port, const char* from = "127.0.0.1")
      : fd_(pennox::service::connect_loopback(port, from)) {}
  // A connection already made (another family's).
  struct Connected {
    int fd;
  };
  explicit Raw(Connected c) : fd_(c.fd) {}
  ~Raw() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool send(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // One response (headers and its Content-Length body) within the time: "" when none came.
  std::string response(std::chrono::seconds within = std::chrono::seconds(20)) {
    auto end = Clock::now() + within;
    for (;;) {
      auto head = in_.find("\r\n\r\n");
      if (head != std::string::npos) {
        auto cl = in_.find("Content-Length: ");
        size_t n = cl != std::string::npos && cl < head ? std::stoul(in_.substr(cl + 16)) : 0;
        if (in_.size() >= head + 4 + n) {
          std::string r = in_.substr(0, head + 4 + n);
          in_.erase(0, head + 4 + n);
          return r;
        }
      }
      if (!fill(end)) return "";
    }
  }
  // Whether the service closes the connection within the time (reading and dropping any answer).
  bool closed_within(std::chrono::seconds within) {
    auto end = Clock::now() + within;
    for (;;) {
      if (!fill(end)) return Clock::now() < end;
    }
  }
  bool open() const { return fd_ >= 0; }

 private:
  bool fill(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left, 1))) <= 0) return Clock::now() < end;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    in_.append(buf, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
  std::string in_;
};

// A connection to [::1]:port, or -1.
int connect_ipv6_loopback(int port) {
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(static_cast<uint16_t>(port));
  to.sin6_addr = in6addr_loopback;
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Whether this machine (or the test's namespace) has an IPv6 loopback to listen on.
bool has_ipv6_loopback() {
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) ::close(fd);
  return bound;
}

int status_of(const std::string& response) {
  return response.starts_with("HTTP/1.1 ") ? std::atoi(response.c_str() + 9) : 0;
}

std::string message_of(const std::string& response) {
  auto j = json::parse(response.substr(response.find("\r\n\r\n") + 4), nullptr, false);
  return j.is_object() && j["message"].is_string() ? j["message"].get<std::string>() : "";
}

std::string head(const std::string& method, const std::string& path, const std::string& extra) {
  return method + " /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// Rows of the accounts directory, as the operator would read them.
std::vector<std::string> crash_report_remotes(const ServiceProcess& s, int64_t* total_bytes = nullptr) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  std::string file = (s.data_dir() / "accounts.db").string();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT remote, length(CAST(body AS BLOB)) FROM crash_reports ORDER BY rowid", -1, &st,
                       nullptr);
    if (total_bytes) *total_bytes = 0;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      if (total_bytes) *total_bytes += sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

TEST(ServiceTransport, JsonRoutesRefuseBodiesOfAnotherType) {
  ServiceProcess s;
  ASSERT_TRUE(s.running());
  std::string token = s.sign_up("type@example.org");
  const std::string login = R"({"email":"type@example.org","password":"correct horse 1"})";
  const std::string fr = "Type de contenu non pris en charge : le corps doit être en JSON (application/json).";
  const std::string en = "Unsupported content type: the body must be JSON (application/json).";
  const std::string form_fr =
      "Type de contenu non pris en charge : le corps doit être un formulaire multipart/form-data.";
  const std::string form_en = "Unsupported content type: the body must be a multipart/form-data form.";
  struct Case {
    std::string method, path, type, body;
    bool with_token;
    int status;  // 0: anything but 415
    std::string fr, en;
  } cases[] = {
      // What a foreign page can send from a browser without a preflight.
      {"POST", "login", "text/plain", login, false, 415, fr, en},
      {"POST", "login", "text/plain;charset=UTF-8", login, false, 415, fr, en},
      {"POST", "user/email-check", "application/x-www-form-urlencoded", R"({"email":"a@b.c"})", false, 415, fr, en},
      {"POST", "register/pre", "multipart/form-data; boundary=x", "--x--\r\n", false, 415, fr, en},
      {"POST", "crash-report", "", R"({"errorType":"x"})", false, 415, fr, en},
      {"POST", "book/add", "text/plain", R"({"title":"T","subTitle":"","serie":0})", true, 415, fr, en},
      {"DELETE", "book/delete", "text/plain", R"({"bookId":"x"})", true, 415, fr, en},
      // An upload route takes its form only.
      {"POST", "book/import/parse", "application/json", R"({"file":"x"})", true, 415, form_fr, form_en},
      // JSON with parameters, in any case, is JSON; a request without a body has no type to check.
      {"POST", "login", "application/json; charset=utf-8", login, false, 200, "", ""},
      {"POST", "login", "Application/JSON", login, false, 200, "", ""},
      {"POST", "user/terms/accept", "", "", true, 0, "", ""},
      {"GET", "user/infos", "", "", true, 200, "", ""},
  };
  for (const auto& c : cases) {
    for (bool english : {false, true}) {
      std::string path = c.path + (english ? "?lang=en" : "");
      auto a = s.request(c.method, path, c.body, c.with_token ? token : "", c.type);
      if (c.status == 0) {
        EXPECT_NE(a.status, 415) << c.method << " " << c.path << " " << c.type;
        continue;
      }
      EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " " << c.type << " " << a.body;
      if (c.status == 415) EXPECT_EQ(a.message(), english ? c.en : c.fr) << c.path;
    }
  }
}

std::string body_of(const std::string& response) { return response.substr(response.find("\r\n\r\n") + 4); }

bool has_header(const std::string& response, const std::string& line) {
  return response.substr(0, response.find("\r\n\r\n") + 2).find("\r\n" + line + "\r\n") != std::string::npos;
}

// The body unpacked as its Content-Encoding says ("br", "zstd" or none).
std::string unpacked(const std::string& body, const std::string& coding) {
  std::string out(64u << 20, '\0');
  size_t size = out.size();
  if (coding == "br") {
    if (BrotliDecoderDecompress(body.size(), reinterpret_cast<const uint8_t*>(body.data()), &size,
                                reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
      return "<not brotli>";
  } else if (coding == "zstd") {
    size = ZSTD_decompress(out.data(), out.size(), body.data(), body.size());
    if (ZSTD_isError(size)) return "<not zstd>";
  } else {
    return body;
  }
  out.resize(size);
  return out;
}

TEST(ServiceTransport, LargeAnswersAreCompressedOnlyForClientsThatTakeZstdOrBrotli) {
  ServiceProcess s;
  ASSERT_TRUE(s.running());
  std::string token = s.sign_up("packed@example.org");
  ASSERT_EQ(s.post("book/sync/upload", {{"book", testing::realistic_book("b1")}}, token).status, 200);
  const std::string book = s.get("book/sync/download?bookId=b1", token).body;
  const std::string infos = s.get("user/infos", token).body;
  ASSERT_GT(book.size(), 1024u);
  ASSERT_LT(infos.size(), 1024u);
  struct Case {
    std::string path, accepted;
    std::string coding;  // the answer's Content-Encoding, "" for none
  } cases[] = {
      {"book/sync/download?bookId=b1", "br", "br"},
      // The desktop's libcurl: zstd, the cheaper of the two, wherever it is taken.
      {"book/sync/download?bookId=b1", "deflate, gzip, br, zstd", "zstd"},
      {"book/sync/download?bookId=b1", "ZSTD", "zstd"},
      {"book/sync/download?bookId=b1", "zstd;q=0, br", "br"},
      {"book/sync/download?bookId=b1", "BR;q=0.5", "br"},
      {"book/sync/download?bookId=b1", "gzip, br;q=0", ""},
      {"book/sync/download?bookId=b1", "gzip, zstd;q=0.0", ""},
      {"book/sync/download?bookId=b1", "gzip", ""},
      {"book/sync/download?bookId=b1", "", ""},
      // A small answer is not worth it.
      {"user/infos", "br, zstd", ""},
  };
  Raw c(s.port());
  for (const auto& k : cases) {
    std::string extra = "Authorization: Bearer " + token + "\r\n";
    if (!k.accepted.empty()) extra += "Accept-Encoding: " + k.accepted + "\r\n";
    ASSERT_TRUE(c.send(head("GET", k.path, extra)));
    std::string r = c.response();
    ASSERT_EQ(status_of(r), 200) << k.path << " " << k.accepted;
    const std::string& clear = k.path == "user/infos" ? infos : book;
    if (k.coding.empty())
      EXPECT_EQ(r.find("Content-Encoding"), std::string::npos) << k.path << " " << k.accepted;
    else
      EXPECT_TRUE(has_header(r, "Content-Encoding: " + k.coding)) << k.accepted;
    EXPECT_EQ(json::parse(unpacked(body_of(r), k.coding), nullptr, false), json::parse(clear))
        << k.path << " " << k.accepted;
  }
}

TEST(ServiceTransport, BodiesPastTheirLimitAreRefusedBeforeTheyAreSent) {
  ServiceProcess s;
  ASSERT_TRUE(s.running());
  std::string token = s.sign_up("limits@example.org");
  const std::string json_type = "Content-Type: application/json\r\n";
  struct Case {
    std::string path;
    bool with_token;
    std::string type;
    uint64_t announced;
    int status;
  } cases[] = {
      {"crash-report", false, json_type, 59u << 20, 413},  // past the crash report's own limit
      {"login", false, json_type, 1u << 20, 413},          // past the limit of routes without a token
      {"book/add", false, json_type, 10u << 20, 401},      // a token route refuses a missing token first
      {"feedback", true, json_type, 1u << 20, 413},        // the route's own limit, after the token
      {"book/sync/upload", true, json_type, 100u << 20, 413},  // past the limit of token routes
      {"book/import/parse", true, "Content-Type: multipart/form-data; boundary=x\r\n", 30u << 20, 413},
  };
  for (const auto& c : cases) {
    Raw r(s.port());
    ASSERT_TRUE(r.open());
    std::string auth = c.with_token ? "Authorization: Bearer " + token + "\r\n" : "";
    // The headers and the start of the body only: the answer must not wait for the rest.
    ASSERT_TRUE(r.send(head("POST", c.path + "?lang=en", auth + c.type + "Content-Length: " +
                                                            std::to_string(c.announced) + "\r\n") +
                       "{\"a\":\""));
    std::string answer = r.response();
    EXPECT_EQ(status_of(answer), c.status) << c.path << ": " << answer;
    if (c.status == 413) EXPECT_EQ(message_of(answer), "Request too large.") << c.path;
  }
  // A body of unknown length (chunked) is cut off as it passes the limit.
  Raw r(s.port());
  ASSERT_TRUE(r.send(head("POST", "crash-report", json_type + "Transfer-Encoding: chunked\r\n")));
  std::string chunk(32 * 1024, ' ');
  std::string answer;
  for (int i = 0; i < 8 && answer.empty(); ++i) {
    std::ostringstream hex;
    hex << std::hex << chunk.size();
    if (!r.send(hex.str() + "\r\n" + chunk + "\r\n")) break;
    answer = r.response(std::chrono::seconds(i < 7 ? 0 : 20));
  }
  if (answer.empty()) answer = r.response();
  EXPECT_EQ(status_of(answer), 413) << answer;
  // Within the limits, both still work.
  EXPECT_EQ(s.post("crash-report", {{"errorType", "UncaughtError"}, {"errorMessage", "x"}}).status, 200);
  EXPECT_EQ(s.post("feedback", {{"subject", "s"}, {"message", "m"}}, token).status, 200);
}

TEST(ServiceTransport, ARequestMustArriveWithinItsDeadline) {
  ServiceProcess s(json{{"requestSeconds", 3}}, kStart);
  ASSERT_TRUE(s.running());
  // A client that sends its headers a byte a second, on the service's clock: bytes that keep
  // arriving do not move the deadline, which passes three seconds after the first.
  Raw slow(s.port());
  std::string request = head("POST", "login?lang=en", "Content-Type: application/json\r\nX-Pad: " + std::string(200, 'a') + "\r\n");
  size_t sent = request.find("\r\n") + 2;
  ASSERT_TRUE(slow.send(request.substr(0, sent)));
  std::string answer;
  for (int second = 0; second < 20 && answer.empty() && slow.send(request.substr(sent++, 1)); ++second) {
    s.advance(1);
    answer = slow.response(std::chrono::seconds(1));
  }
  if (answer.empty()) answer = slow.response(std::chrono::seconds(5));
  EXPECT_EQ(status_of(answer), 408) << answer;
  EXPECT_EQ(message_of(answer), "Request timed out.");
  EXPECT_TRUE(slow.closed_within(std::chrono::seconds(10)));
}

TEST(ServiceTransport, KeptAliveConnectionsCloseWhenIdle) {
  ServiceProcess s(json{{"idleSeconds", 1}}, kStart);
  ASSERT_TRUE(s.running());
  Raw r(s.port());
  std::string get = head("GET", "changelog/latest?product=x", "");
  // Kept alive between requests that follow each other, however slowly the test runs: the
  // service's clock stands still until the test moves it...
  ASSERT_TRUE(r.send(get));
  EXPECT_EQ(status_of(r.response()), 200);
  ASSERT_TRUE(r.send(get));
  EXPECT_EQ(status_of(r.response()), 200);
  // ...and closed once it stays silent. The service may start the idle time only after the test
  // has read the answer, so the clock is moved until it has noticed.
  bool closed = false;
  for (int i = 0; i < 10 && !closed; ++i) {
    s.advance(2);
    closed = r.closed_within(std::chrono::seconds(2));
  }
  EXPECT_TRUE(closed);
}

TEST(ServiceTransport, ConnectionsPastTheCapPerClientAddressAreToldToComeBack) {
  ServiceProcess s(json{{"maxConnectionsPerAddress", 3}});
  ASSERT_TRUE(s.running());
  std::string get = head("GET", "changelog/latest?product=x", "");
  std::vector<std::unique_ptr<Raw>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<Raw>(s.port()));
    ASSERT_TRUE(held.back()->send(get));
    ASSERT_EQ(status_of(held.back()->response()), 200) << i;
  }
  // One more from the same address is answered 503 in the service's format and its language,
  // with the time to come back, and closed.
  for (const char* lang : {"en", "fr"}) {
    Raw over(s.port());
    ASSERT_TRUE(over.send(head("GET", std::string("user/infos?lang=") + lang, "")));
    std::string answer = over.response(std::chrono::seconds(5));
    EXPECT_EQ(status_of(answer), 503) << answer;
    EXPECT_TRUE(has_header(answer, "Retry-After: 2")) << answer;
    EXPECT_TRUE(has_header(answer, "Connection: close")) << answer;
    EXPECT_EQ(message_of(answer), std::string(lang) == "en" ? "The service is busy. Please try again in a moment."
                                                            : "Le service est très sollicité. Réessayez dans un instant.");
    EXPECT_TRUE(over.closed_within(std::chrono::seconds(10)));
  }
  // Every connection within the cap is still served; another address is too.
  for (auto& h : held) {
    ASSERT_TRUE(h->send(get));
    EXPECT_EQ(status_of(h->response()), 200);
  }
  Raw other(s.port(), "127.0.0.2");
  ASSERT_TRUE(other.send(get));
  EXPECT_EQ(status_of(other.response()), 200);
  // A closed connection frees its place.
  held.pop_back();
  bool served = false;
  for (int i = 0; i < 50 && !served; ++i) {
    Raw again(s.port());
    served = again.send(get) && status_of(again.response(std::chrono::seconds(5))) == 200;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(served);
}

TEST(ServiceTransport, TheForwardedClientAddressIsTakenFromATrustedProxyOnly) {
  const std::string report = R"({"errorType":"UncaughtError","errorMessage":"x"})";
  const std::string forwarded = "Content-Type: application/json\r\nX-Forwarded-For: 198.51.100.7, 203.0.113.5\r\n";
  struct Case {
    json trusted;
    std::string remote;
  } cases[] = {{json::array({"127.0.0.1"}), "203.0.113.5"}, {json::array(), "127.0.0.1"}};
  for (const auto& c : cases) {
    ServiceProcess s(json{{"trustedProxies", c.trusted}});
    ASSERT_TRUE(s.running());
    Raw r(s.port());
    ASSERT_TRUE(r.send(head("POST", "crash-report",
                            forwarded + "Content-Length: " + std::to_string(report.size()) + "\r\n") + report));
    ASSERT_EQ(status_of(r.response()), 200);
    EXPECT_EQ(crash_report_remotes(s), std::vector<std::string>{c.remote}) << c.trusted.dump();
  }
}

TEST(ServiceTransport, CrashReportsKeepTheNewestWithinTheirQuota) {
  ServiceProcess s(json{{"crashReportQuotaBytes", 3000}});
  ASSERT_TRUE(s.running());
  for (int i = 0; i < 6; ++i) {
    json report = {{"errorType", "UncaughtError"}, {"errorMessage", std::string(900, 'a' + i)}};
    ASSERT_EQ(s.post("crash-report", report).status, 200);
  }
  int64_t bytes = 0;
  auto rows = crash_report_remotes(s, &bytes);
  EXPECT_LE(bytes, 3000);
  EXPECT_EQ(rows.size(), 3u);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((s.data_dir() / "accounts.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT body FROM crash_reports ORDER BY rowid DESC LIMIT 1", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_NE(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).find(std::string(900, 'f')),
            std::string::npos);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// The whole header block is bounded (bytes and lines) in the event loop: past either bound the
// request is answered 431 and the connection closed, whatever follows.
TEST(ServiceTransport, HeaderBlocksPastTheirBoundsAreRefused) {
  struct Case {
    const char* what;
    json config;
    int lines;
    size_t line_bytes;
    int status;
  } cases[] = {
      {"64 KiB in 90 lines", json::object(), 90, 700, 200},
      {"past 64 KiB", json::object(), 70, 1024, 431},
      {"past 100 lines", json::object(), 101, 16, 431},
      {"past the configured lines", json{{"headerMaxLines", 20}}, 21, 16, 431},
  };
  std::optional<ServiceProcess> s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!s || c.config != json::object()) s.emplace(c.config);
    ASSERT_TRUE(s->running());
    std::string extra;
    for (int i = 0; i < c.lines; ++i) {
      std::string line = "X" + std::to_string(i) + ": ";
      extra += line + std::string(c.line_bytes - line.size() - 2, 'a') + "\r\n";
    }
    Raw r(s->port());
    std::string get = head("GET", "changelog/latest?product=x&lang=en", "");
    ASSERT_TRUE(r.send(head("GET", "changelog/latest?product=x&lang=en", extra) + get));
    std::string answer = r.response();
    ASSERT_EQ(status_of(answer), c.status) << answer.substr(0, 300);
    if (c.status == 431) {
      EXPECT_EQ(message_of(answer), "Request headers too large.");
      EXPECT_TRUE(r.closed_within(std::chrono::seconds(10)));
    } else {
      EXPECT_EQ(status_of(r.response()), 200);
    }
  }
}

// A request sent with a second one straight behind it: answered `status`; refused (400) as
// malformed and the connection closed with nothing more read, or else the second one answered.
void expect_framed(Raw& r, int status) {
  std::string answer = r.response();
  ASSERT_EQ(status_of(answer), status) << answer;
  if (status == 400) {
    EXPECT_EQ(message_of(answer), "Malformed request.");
    EXPECT_TRUE(has_header(answer, "Connection: close")) << answer;
    EXPECT_EQ(r.response(std::chrono::seconds(5)), "");
    EXPECT_TRUE(r.closed_within(std::chrono::seconds(10)));
  } else {
    EXPECT_EQ(status_of(r.response()), 200);
  }
}

// RFC 9112 §6.1 and §6.3: a body whose length two readers could tell apart is refused 400, and
// the connection closed, so that nothing sent after it is read as a request.
TEST(ServiceTransport, AmbiguousFramingIsRefusedAndEndsTheConnection) {
  ServiceProcess s;
  ASSERT_TRUE(s.running());
  const std::string report = "{}";
  const std::string chunked = "2\r\n{}\r\n0\r\n\r\n";
  struct Case {
    const char* what;
    std::string headers, body;
    int status;
  } cases[] = {
      {"a length", "Content-Length: 2\r\n", report, 200},
      {"chunked", "Transfer-Encoding: chunked\r\n", chunked, 200},
      {"chunked, any case", "Transfer-Encoding: Chunked\r\n", chunked, 200},
      {"the same length twice", "Content-Length: 2\r\nContent-Length: 2\r\n", report, 200},
      {"the same length listed twice", "Content-Length: 2, 2\r\n", report, 200},
      {"chunked and a length", "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n", chunked, 400},
      {"a length and chunked", "Content-Length: 16\r\nTransfer-Encoding: chunked\r\n", chunked, 400},
      {"an unknown coding", "Transfer-Encoding: gzip, chunked\r\n", chunked, 400},
      {"chunked not last", "Transfer-Encoding: chunked, gzip\r\n", chunked, 400},
      {"identity", "Transfer-Encoding: identity\r\nContent-Length: 2\r\n", report, 400},
      {"chunked twice", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunked, 400},
      {"two lengths", "Content-Length: 2\r\nContent-Length: 3\r\n", report + " ", 400},
      {"two lengths in one line", "Content-Length: 2, 3\r\n", report + " ", 400},
      {"a signed length", "Content-Length: +2\r\n", report, 400},
      {"a blank before the colon", "Content-Length : 2\r\n", report, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Raw r(s.port());
    std::string request = head("POST", "crash-report?lang=en", "Content-Type: application/json\r\n" + c.headers);
    // A second request straight behind: answered only when the first one's end was certain.
    ASSERT_TRUE(r.send(request + c.body + head("GET", "changelog/latest?product=x", "")));
    expect_framed(r, c.status);
  }
}

// One reading of line ends for the event loop's framing check and the HTTP library (RFC 9112
// §2.2, §3.2, §5.2): a bare LF or CR, a NUL or a folded line in the header block, or a missing or
// repeated Host, is refused 400 and the connection closed, so that no header hidden from the
// check (a Transfer-Encoding, a second Content-Length) frames a request hidden in a body.
TEST(ServiceTransport, HeaderBlocksWithStrayLineEndsOrHostsAreRefused) {
  ServiceProcess s;
  ASSERT_TRUE(s.running());
  const std::string type = "Content-Type: application/json\r\n";
  // Behind each first request, a request that only a reader that took the hidden header would
  // find in the body; then a request of its own.
  const std::string hidden = head("GET", "user/infos", "");
  const std::string chunked = "0\r\n\r\n" + hidden;
  const std::string next = head("GET", "changelog/latest?product=x", "");
  auto post = [&](const std::string& lines) {
    return "POST /crash-report?lang=en HTTP/1.1\r\n" + lines + "\r\n";
  };
  const std::string host = "Host: 127.0.0.1\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"a plain request", post(host + type + "Content-Length: 2\r\n") + "{}", 200},
      {"HTTP/1.0 without a Host", "POST /crash-report?lang=en HTTP/1.0\r\nConnection: Keep-Alive\r\n" + type + "Content-Length: 2\r\n\r\n{}", 200},
      {"a hidden coding", post(host + type + "Content-Length: " + std::to_string(chunked.size()) +
                               "\r\nX-A: a\nTransfer-Encoding: chunked\r\n") + chunked, 400},
      {"a hidden second length",
       post(host + type + "Content-Length: " + std::to_string(2 + hidden.size()) + "\r\nX-A: a\nContent-Length: 2\r\n") +
           "{}" + hidden, 400},
      {"a bare LF ends the block", "POST /crash-report?lang=en HTTP/1.1\r\n" + host + type +
                                       "Content-Length: 2\r\n\n{}" + hidden, 400},
      {"a bare LF after the request line", "POST /crash-report?lang=en HTTP/1.1\n" + host + type + "Content-Length: 2\r\n\r\n{}", 400},
      {"a bare CR", post(host + type + "X-A: a\rTransfer-Encoding: chunked\r\nContent-Length: 2\r\n") + "{}", 400},
      {"a NUL", post(host + type + "X-A: a" + std::string(1, '\0') + "b\r\nContent-Length: 2\r\n") + "{}", 400},
      {"a folded line", post(host + type + "X-A: a\r\n Transfer-Encoding: chunked\r\nContent-Length: 2\r\n") + "{}", 400},
      {"a folded line with a tab", post(host + type + "X-A: a\r\n\tb\r\nContent-Length: 2\r\n") + "{}", 400},
      {"no Host", post(type + "Content-Length: 2\r\n") + "{}", 400},
      {"two Hosts", post(host + "host: 127.0.0.2\r\n" + type + "Content-Length: 2\r\n") + "{}", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Raw r(s.port());
    ASSERT_TRUE(r.send(c.request + next));
    expect_framed(r, c.status);
  }
}

// RFC 9112 §7.1: a chunk size is hexadecimal digits, then extensions, then CRLF, and a chunk's
// data ends with CRLF; anything else is refused 400 and the connection closed, so that a size
// another reader takes otherwise ("0x0" as 0) cannot end a body early and make a request of the
// rest.
TEST(ServiceTransport, ChunkSizesOutsideTheirGrammarAreRefused) {
  ServiceProcess s;
  ASSERT_TRUE(s.running());
  const std::string report = R"({"errorType":"UncaughtError","errorMessage":")" + std::string(30, 'a') + "\"}";
  ASSERT_EQ(report.size(), 0x4du);
  const std::string hidden = head("GET", "user/infos", "");
  struct Case {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"hex digits", "4d\r\n" + report + "\r\n0\r\n\r\n", 200},
      {"upper case, leading zeros", "004D\r\n" + report + "\r\n000\r\n\r\n", 200},
      {"an extension", "4d;name=value\r\n" + report + "\r\n0;x\r\n\r\n", 200},
      {"two chunks", "4\r\n" + report.substr(0, 4) + "\r\n49\r\n" + report.substr(4) + "\r\n0\r\n\r\n", 200},
      {"0x", "0x4d\r\n" + report + "\r\n0\r\n\r\n", 400},
      {"a sign", "+4d\r\n" + report + "\r\n0\r\n\r\n", 400},
      {"a leading blank", " 4d\r\n" + report + "\r\n0\r\n\r\n", 400},
      {"a trailing blank", "4d \r\n" + report + "\r\n0\r\n\r\n", 400},
      {"letters after", "4dzz\r\n" + report + "\r\n0\r\n\r\n", 400},
      {"no digits", "\r\n" + report + "\r\n0\r\n\r\n", 400},
      {"a bare LF", "4d\n" + report + "\r\n0\r\n\r\n", 400},
      {"a bare LF after the data", "4d\r\n" + report + "\n0\r\n\r\n", 400},
      {"no CRLF after the data", "4d\r\n" + report + "xx0\r\n\r\n", 400},
      {"0x0 ends it early", "0x0\r\n\r\n" + hidden, 400},
      {"a bare LF in the last chunk", "0\n\r\n" + hidden, 400},
      {"too many digits", std::string(40, 'f') + "\r\n" + report, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Raw r(s.port());
    ASSERT_TRUE(r.send(head("POST", "crash-report?lang=en",
                            "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n") +
                       c.body + head("GET", "changelog/latest?product=x", "")));
    expect_framed(r, c.status);
  }
}

// A route is named by the target as sent, "/" and its path: an escape ("%2F", or "%69" for "i")
// or a target of another form names no route, so that a front end's rules per path (rate limits
// on "password/reset", "login") see every request that reaches that route.
TEST(ServiceTransport, RoutesAreMatchedOnTheTargetAsSent) {
  ServiceProcess s;
  ASSERT_TRUE(s.running());
  std::string token = s.sign_up("target@example.org");
  const std::string auth = "Authorization: Bearer " + token + "\r\n";
  const std::string login = R"({"email":"target@example.org","password":"correct horse 1"})";
  const std::string json_body = "Content-Type: application/json\r\nContent-Length: " + std::to_string(login.size()) + "\r\n";
  auto line = [](const std::string& method, const std::string& target, const std::string& extra) {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
  };
  struct Case {
    std::string method, target;
    bool token;
    int status;
  } cases[] = {
      {"GET", "/user/infos?lang=en", true, 200},
      {"POST", "/login?lang=en", false, 200},
      // The query is decoded as ever.
      {"GET", "/user/infos?l%61ng=en", true, 200},
      {"GET", "/user%2Finfos?lang=en", true, 404},
      {"GET", "/user%2finfos?lang=en", true, 404},
      {"POST", "/password%2Freset?lang=en", false, 404},
      {"POST", "/log%69n?lang=en", false, 404},
      {"POST", "/%6Cogin?lang=en", false, 404},
      {"POST", "login?lang=en", false, 404},
      {"GET", "user/infos?lang=en", true, 404},
      {"POST", "//login?lang=en", false, 404},
      {"POST", "http://127.0.0.1/login?lang=en", false, 404},
      {"GET", "*", true, 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    Raw r(s.port());
    bool post = c.method == "POST";
    ASSERT_TRUE(r.send(line(c.method, c.target, (c.token ? auth : "") + (post ? json_body : "")) + (post ? login : "")));
    std::string answer = r.response();
    EXPECT_EQ(status_of(answer), c.status) << answer.substr(0, 300);
    if (c.status == 404)
      EXPECT_EQ(message_of(answer), c.target.find("lang=en") != std::string::npos ? "Not found." : "Ressource introuvable.");
  }
}

// A proxy such as HAProxy with "option forwardfor" adds a line of its own: every line counts, in
// order, and the client is the last address before the trusted proxies.
TEST(ServiceTransport, EveryForwardedLineIsReadPastTheTrustedProxies) {
  ServiceProcess s(json{{"trustedProxies", {"127.0.0.1", "10.0.0.1"}}});
  ASSERT_TRUE(s.running());
  const std::string report = R"({"errorType":"UncaughtError","errorMessage":"x"})";
  struct Case {
    std::string lines;
    std::string client;
  } cases[] = {
      {"X-Forwarded-For: 198.51.100.7\r\nX-Forwarded-For: 203.0.113.5\r\n", "203.0.113.5"},
      {"X-Forwarded-For: 198.51.100.7, 203.0.113.6\r\n", "203.0.113.6"},
      {"x-forwarded-for: 198.51.100.7\r\nX-Forwarded-For: 203.0.113.7, 10.0.0.1\r\n", "203.0.113.7"},
      {"X-Forwarded-For: 198.51.100.7\r\nX-Forwarded-For: 203.0.113.8\r\nX-Forwarded-For: 10.0.0.1\r\n", "203.0.113.8"},
      {"X-Forwarded-For: 10.0.0.1\r\n", "10.0.0.1"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    Raw r(s.port());
    ASSERT_TRUE(r.send(head("POST", "crash-report",
                            "Content-Type: application/json\r\n" + c.lines + "Content-Length: " +
                                std::to_string(report.size()) + "\r\n") + report));
    ASSERT_EQ(status_of(r.response()), 200) << c.lines;
    expected.push_back(c.client);
  }
  EXPECT_EQ(crash_report_remotes(s), expected);
}

// Every answer says not to sniff its type, and not to keep it in a cache (tokens, books); an
// export is an attachment named after the book, in ASCII and exactly (RFC 6266).
TEST(ServiceTransport, AnswersAreNeitherSniffedNorKeptAndExportsAreAttachments) {
  ServiceProcess s;
  ASSERT_TRUE(s.running());
  std::string token = s.sign_up("ann@example.org");
  auto added = s.post("book/add", {{"title", "Nuit d'été/2"}, {"subTitle", ""}, {"serie", 0}}, token);
  ASSERT_EQ(added.status, 200) << added.body;
  json id = added.json().is_object() ? added.json()["id"] : added.json();
  ASSERT_TRUE(id.is_string()) << added.body;
  auto chapter = s.post("chapter/add", {{"bookId", id}, {"chapterOrder", 1}, {"title", "Un"}}, token);
  ASSERT_EQ(chapter.status, 200) << chapter.body;
  const std::string auth = "Authorization: Bearer " + token + "\r\n";
  const std::string login = R"({"email":"ann@example.org","password":"correct horse 1"})";
  const std::string exported =
      json{{"bookId", id}, {"format", "epub"}, {"chapters", {{{"chapterId", chapter.json()}, {"version", 2}}}}}.dump();
  auto with_body = [](const std::string& body) {
    return "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  };
  struct Case {
    std::string what, request;
    int status;
  } cases[] = {
      {"a token", head("POST", "login", with_body(login)) + login, 200},
      {"the author", head("GET", "user/infos", auth), 200},
      {"the books", head("GET", "books", auth), 200},
      {"public", head("GET", "changelog/latest?product=x", ""), 200},
      {"an error", head("GET", "no/such/route", auth), 404},
      {"an export", head("POST", "book/export", auth + with_body(exported)) + exported, 200},
  };
  Raw r(s.port());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(r.send(c.request));
    std::string answer = r.response();
    ASSERT_EQ(status_of(answer), c.status) << answer.substr(0, 400);
    EXPECT_TRUE(has_header(answer, "X-Content-Type-Options: nosniff")) << answer.substr(0, 400);
    EXPECT_TRUE(has_header(answer, "Cache-Control: no-store")) << answer.substr(0, 400);
    bool export_answer = c.what == "an export";
    EXPECT_EQ(has_header(answer, "Content-Disposition: attachment; filename=\"Nuit d'_t__2.epub\"; "
                                 "filename*=UTF-8''Nuit%20d%27%C3%A9t%C3%A9_2.epub"),
              export_answer)
        << answer.substr(0, 400);
  }
  // The library's own answer to what it cannot parse carries them too.
  Raw bad(s.port());
  ASSERT_TRUE(bad.send("NOT A REQUEST\r\n\r\n"));
  std::string answer = bad.response(std::chrono::seconds(10));
  EXPECT_EQ(status_of(answer), 400) << answer;
  EXPECT_TRUE(has_header(answer, "X-Content-Type-Options: nosniff")) << answer;
}

// One author sends many large bodies slowly, from several addresses (each under its cap): the
// workers reading them are few, so another author is answered at once throughout.
TEST(ServiceTransport, SlowUploadsOfOneAuthorHoldFewWorkers) {
  ServiceProcess s(json{{"threads", 6}, {"maxUploadsPerAuthor", 2}});
  ASSERT_TRUE(s.running());
  std::string attacker = s.sign_up("slow@example.org"), other = s.sign_up("other@example.org");
  constexpr size_t kDeclared = 8u << 20;
  std::string upload = head("POST", "chapter/content?lang=en",
                            "Authorization: Bearer " + attacker + "\r\nContent-Type: application/json\r\n"
                            "Content-Length: " + std::to_string(kDeclared) + "\r\n") +
                       "{\"chapterId\":\"x\",\"content\":\"" + std::string(64 * 1024, 'a');
  const char* addresses[] = {"127.0.0.3", "127.0.0.4", "127.0.0.5"};
  std::vector<std::unique_ptr<Raw>> slow;
  for (int i = 0; i < 12; ++i) {
    slow.push_back(std::make_unique<Raw>(s.port(), addresses[i % 3]));
    ASSERT_TRUE(slow.back()->send(upload)) << i;
  }
  // Those past the author's places are told to come back, each at once.
  int busy = 0;
  for (auto& r : slow) {
    std::string answer = r->response(std::chrono::seconds(2));
    if (status_of(answer) == 503) {
      ++busy;
      EXPECT_TRUE(has_header(answer, "Retry-After: 2")) << answer;
      EXPECT_EQ(message_of(answer), "The service is busy. Please try again in a moment.");
    }
  }
  EXPECT_EQ(busy, 10);
  for (int i = 0; i < 5; ++i) {
    Raw reader(s.port(), "127.0.0.6");
    auto t0 = Clock::now();
    ASSERT_TRUE(reader.send(head("GET", "user/infos?lang=en", "Authorization: Bearer " + other + "\r\n")));
    std::string answer = reader.response(std::chrono::seconds(1));
    EXPECT_EQ(status_of(answer), 200) << i;
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));
  }
  // A place given back (its upload hung up) is taken again.
  slow.clear();
  bool taken = false;
  for (int i = 0; i < 50 && !taken; ++i) {
    Raw again(s.port(), "127.0.0.7");
    ASSERT_TRUE(again.send(upload));
    // A place taken: the service waits for the rest of the body, and says nothing yet.
    taken = status_of(again.response(std::chrono::seconds(1))) != 503;
    if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(taken);
}

// A body whose network goes silent gives back its room in the author's quota once it has sent
// nothing for uploadIdleSeconds (on the service's clock), so that the same part sent again is
// taken; the silent one, when its bytes come back, finds the room gone and is refused, and the
// store keeps within its quota.
TEST(ServiceTransport, ABodyThatGoesSilentGivesBackItsRoomInTheQuota) {
  ServiceProcess s(json{{"storeQuotaBytes", 6 << 20}, {"uploadIdleSeconds", 10}}, kStart);
  ASSERT_TRUE(s.running());
  const std::string token = s.sign_up("eva@example.org");
  ASSERT_EQ(s.post("book/sync/upload", {{"book", testing::realistic_book("b1")}}, token).status, 200);
  // A part of 2 MiB: it holds twice that and 4 KiB of the quota while it arrives.
  json part = testing::realistic_book("b1");
  part["chapterContents"][0]["content"] = {
      {"type", "doc"},
      {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", std::string(2 << 20, 'e')}}}}}}}};
  const json body = {{"book", part}};
  const std::string text = body.dump();
  // Sent as libcurl sends a large body: once told to go on, its worker admits it at once.
  Raw silent(s.port());
  ASSERT_TRUE(silent.send(head("PATCH", "book/sync/client-to-server?lang=en",
                               "Authorization: Bearer " + token + "\r\nContent-Type: application/json\r\n"
                               "Expect: 100-continue\r\nContent-Length: " + std::to_string(text.size()) + "\r\n")));
  ASSERT_EQ(status_of(silent.response()), 100);
  ASSERT_TRUE(silent.send(text.substr(0, 100 << 10)));
  ASSERT_EQ(s.get("user/infos", token).status, 200);
  auto again = s.patch("book/sync/client-to-server?lang=en", body, token);
  EXPECT_EQ(again.status, 507) << again.body;
  EXPECT_EQ(again.message(), "Your account's storage space is full. Delete some items to free space.");
  // Silent past the bound: the room is given back (the worker reading it looks every 100 ms).
  s.advance(11);
  for (int i = 0; i < 30 && (again = s.patch("book/sync/client-to-server?lang=en", body, token)).status == 507; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(again.status, 200) << again.body;
  // Its bytes come back: the room is another's now.
  ASSERT_TRUE(silent.send(text.substr(100 << 10)));
  std::string answer = silent.response(std::chrono::seconds(20));
  EXPECT_EQ(status_of(answer), 507) << answer;
  EXPECT_EQ(message_of(answer), "Your account's storage space is full. Delete some items to free space.");
  EXPECT_TRUE(silent.closed_within(std::chrono::seconds(10)));
}

// An IPv6 address to listen on, as an operator writes it ("[::1]:0"): the service listens there,
// says so in the same form, serves its clients and counts their connections against the cap of
// their address.
TEST(ServiceTransport, AnIpv6AddressInBracketsIsListenedOn) {
  if (!has_ipv6_loopback()) GTEST_SKIP() << "no IPv6 loopback here";
  ServiceProcess s(json{{"listen", "[::1]:0"}, {"maxConnectionsPerAddress", 2}});
  ASSERT_TRUE(s.running());
  EXPECT_TRUE(s.base_url().starts_with("http://[::1]:")) << s.base_url();
  const std::string token = s.sign_up("ivo@example.org");
  EXPECT_EQ(s.get("user/infos", token).status, 200);
  std::string get = head("GET", "changelog/latest?product=x", "");
  std::vector<std::unique_ptr<Raw>> held;
  for (int i = 0; i < 2; ++i) {
    held.push_back(std::make_unique<Raw>(Raw::Connected{connect_ipv6_loopback(s.port())}));
    ASSERT_TRUE(held.back()->send(get));
    ASSERT_EQ(status_of(held.back()->response()), 200) << i;
  }
  Raw over(Raw::Connected{connect_ipv6_loopback(s.port())});
  ASSERT_TRUE(over.send(head("GET", "user/infos?lang=en", "")));
  EXPECT_EQ(status_of(over.response(std::chrono::seconds(5))), 503);
}

}  // namespace
}  // namespace pennox::test
