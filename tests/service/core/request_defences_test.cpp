// What one request or one author can cost the service, through real HTTP (or a raw socket) against
// the program: bodies nested deep on every route, large bodies and the memory they leave behind,
// assistant generations that hold workers, the assistant's store and prompts against the quota
// and the caps, long model answers, the TLS 1.2 suites offered, query values that are not UTF-8,
// and the operator's account command held to registration's bounds.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "helpers/encoding.h"
#include "service/core/routes.h"
#include "service/support/fake_chat_upstream.h"
#include "service/support/service_process.h"
#include "service/support/tools_service.h"

namespace pennox::test {
namespace {

using nlohmann::json;
using pennox::testing::FakeChatUpstream;
namespace fs = std::filesystem;

const std::string kInvalidFr = "Requête invalide.";

// ---- raw connections -----------------------------------------------------------------------

int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A POST sent whole on a connection of its own, left open: the caller reads or hangs up.
int send_post(int port, const std::string& path, const std::string& token, const std::string& body) {
  int fd = connect_to(port);
  std::string req = "POST /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                    "\r\nContent-Type: application/json\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body;
  for (size_t at = 0; fd >= 0 && at < req.size();) {
    ssize_t n = ::send(fd, req.data() + at, req.size() - at, MSG_NOSIGNAL);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  return fd;
}

// What arrives on fd within the time (until the peer closes, or `enough` is in it).
std::string read_for(int fd, int ms, const std::string& enough = "") {
  std::string in;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[8192];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
    if (!enough.empty() && in.find(enough) != std::string::npos) break;
  }
  return in;
}

// The program's resident memory (kB), from /proc.
long resident_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

// Whether the program was built with the address sanitizer.
bool sanitized(const fs::path& program) {
  std::ifstream in(program, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find("AddressSanitizer") != std::string::npos;
}

// ---- 1. nesting ----------------------------------------------------------------------------

// One nested value of each kind, `depth` levels deep.
struct Shape {
  const char* name;
  std::string open, close;
};
const Shape kShapes[] = {
    {"arrays", "[", "]"},
    {"objects", "{\"a\":", "}"},
    {"editor nodes", "{\"type\":\"p\",\"content\":[", "]}"},
};
std::string nested(const Shape& s, size_t depth) {
  std::string out;
  out.reserve(depth * (s.open.size() + s.close.size()) + 1);
  for (size_t i = 0; i < depth; ++i) out += s.open;
  out += s.open == "{\"a\":" ? "1" : "";
  for (size_t i = 0; i < depth; ++i) out += s.close;
  return out;
}

// The keys the routes read their values from (a value deep under any of them, or the body itself).
const char* const kKeys[] = {"", "content", "tombstones", "data", "book", "series", "tags", "message"};

TEST(ServiceRequestDefences, DeepBodiesAreRefusedOnEveryRouteAndTheServiceStaysUp) {
  // The route table, as the program builds it.
  (void)service::tools::tools_service();
  std::vector<service::RouteInfo> routes;
  for (auto& r : service::route_list())
    if (r.method != "GET" && !r.body.multipart) routes.push_back(r);
  ASSERT_GT(routes.size(), 60u);
  // The sign-outs last: a body they took would end the token the other routes use.
  std::stable_partition(routes.begin(), routes.end(),
                        [](const service::RouteInfo& r) { return !r.path.starts_with("logout"); });

  ServiceProcess s;
  (void)s.sign_up("deep@example.org");
  // A pending token of a two-factor sign-in, for the routes that take one.
  s.account({"enrol-2fa", "--email", "deep@example.org"});
  std::string pending = s.post("login", {{"email", "deep@example.org"}, {"password", "correct horse 1"}})
                            .json()
                            .value("pendingToken", "");
  ASSERT_FALSE(pending.empty());
  // The enrolment ended that account's sign-ins: another author for the author routes.
  std::string author = s.sign_up("deep2@example.org");

  for (const auto& route : routes) {
    const std::string& bearer = route.access == service::Access::Public         ? std::string()
                                : route.access == service::Access::PendingToken ? pending
                                                                                : author;
    size_t limit = route.body.max_bytes ? route.body.max_bytes
                   : route.access == service::Access::Public ? 16 * 1024
                                                              : 8u << 20;
    for (const auto& shape : kShapes) {
      size_t unit = shape.open.size() + shape.close.size();
      // 40,000 levels, within the route's limit and 100 kB.
      size_t depth = std::min<size_t>(40000, (std::min<size_t>(limit, 100000) - 256) / unit);
      ASSERT_GT(depth, 600u) << route.path;
      std::string deep = nested(shape, depth);
      for (const char* key : kKeys) {
        SCOPED_TRACE(route.method + " " + route.path + " " + shape.name + " under \"" + key + "\"");
        std::string body = *key ? "{\"" + std::string(key) + "\":" + deep + "}" : deep;
        auto a = s.request(route.method, route.path, body, bearer, "application/json");
        EXPECT_EQ(a.status, 400) << a.body.substr(0, 200);
        EXPECT_EQ(a.message(), kInvalidFr);
      }
    }
    ASSERT_EQ(s.get("changelog/latest?product=x").status, 200)
        << "no answer after " << route.method << " " << route.path;
  }
  EXPECT_EQ(s.get("user/infos", author).status, 200);
}

TEST(ServiceRequestDefences, NestingUpToTheLimitIsTaken) {
  ServiceProcess s;
  const std::string token = s.sign_up("edge@example.org");
  // The body object is one level: 511 arrays inside it make 512, the most taken.
  auto feedback = [&](size_t depth) {
    return s.request("POST", "feedback",
                     "{\"subject\":\"s\",\"message\":\"m\",\"extra\":" + nested(kShapes[0], depth) + "}",
                     token, "application/json");
  };
  EXPECT_EQ(feedback(511).status, 200);
  auto deep = feedback(512);
  EXPECT_EQ(deep.status, 400);
  EXPECT_EQ(deep.message(), kInvalidFr);
  // Brackets inside a string are text, however many.
  auto text = s.request("POST", "feedback",
                        "{\"subject\":\"s\",\"message\":\"" + std::string(4000, '[') + "\\\"]\"}", token,
                        "application/json");
  EXPECT_EQ(text.status, 200) << text.body;
}

// ---- 2. large bodies -----------------------------------------------------------------------

TEST(ServiceRequestDefences, RoutesTakeTheBodiesTheyNeedAndLargeRefusalsLeaveNoMemory) {
  ServiceProcess s;
  ASSERT_GT(s.pid(), 0);
  const std::string token = s.sign_up("big@example.org");
  ASSERT_EQ(s.get("user/infos", token).status, 200);
  long before = resident_kb(s.pid());

  // A sync state's body is no book: past its route's limit it is refused on its headers.
  auto start = std::chrono::steady_clock::now();
  int fd = connect_to(s.port());
  std::string head = "POST /books/synced HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                     "\r\nContent-Type: application/json\r\nContent-Length: 40000000\r\n\r\n[[[[";
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  std::string answer = read_for(fd, 5000, "\r\n\r\n");
  ::close(fd);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer.substr(0, 100);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  // Within the route's limit, brackets are refused before any parse: nothing is built of them.
  std::string brackets(4u << 20, '[');
  auto a = s.request("POST", "books/synced", brackets, token, "application/json");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(s.get("user/infos", token).status, 200);
  long after_brackets = resident_kb(s.pid());
  ASSERT_GT(before, 0);
  EXPECT_LT(after_brackets - before, 32 * 1024) << "before " << before << " kB, after " << after_brackets << " kB";

  // A shallow body of many small values, on a route that takes whole books, is parsed, refused,
  // and what the parse made is given back. (A sanitizer's allocator keeps freed memory aside on
  // purpose: there, only the answer is checked.)
  std::string many = "{\"book\":[";
  while (many.size() < (3u << 20)) many += "[],";
  many += "[]]}";
  auto b = s.request("POST", "book/sync/upload", many, token, "application/json");
  EXPECT_EQ(b.status, 400);
  EXPECT_EQ(s.get("user/infos", token).status, 200);
  long after_parse = resident_kb(s.pid());
  if (!sanitized(service_program()))
    EXPECT_LT(after_parse - after_brackets, 32 * 1024)
        << "before " << after_brackets << " kB, after " << after_parse << " kB";
}

// ---- 3(b), 4, 5. the assistant -------------------------------------------------------------

json assistant_section(const FakeChatUpstream& up, json extra = json::object()) {
  json a = {{"url", up.url()}, {"model", "test-model"}};
  a.update(extra);
  return a;
}

std::string chat_body(const std::string& message) {
  return json{{"message", message}, {"conversationId", ""}, {"mode", "chatbot"}, {"contextType", "none"}}
      .dump();
}

TEST(ServiceRequestDefences, GenerationsAreCappedPerAuthorAndEndWithTheirClient) {
  FakeChatUpstream up;
  // A model that says nothing for a long while.
  up.set_fallback({200, {"data: [DONE]\n\n"}, "", 60000});
  ServiceProcess s(json{{"threads", 16}, {"assistant", assistant_section(up)}});
  const std::string ann = s.sign_up("ann@example.org"), bob = s.sign_up("bob@example.org"),
                    cat = s.sign_up("cat@example.org");

  // Two generations of one author run; a third is refused at once.
  std::vector<int> held;
  for (int i = 0; i < 2; ++i) held.push_back(send_post(s.port(), "lumora/chatbot/send", ann, chat_body("un")));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (up.requests().size() < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(up.requests().size(), 2u);
  int third = send_post(s.port(), "lumora/chatbot/send", ann, chat_body("trois"));
  std::string refused = read_for(third, 5000, "\r\n\r\n");
  ::close(third);
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 429")) << refused.substr(0, 100);

  // Another author: two more fill the service's generations (a quarter of 16 workers); a third
  // author's is told the service is busy, and every author's other requests are answered.
  for (int i = 0; i < 2; ++i) held.push_back(send_post(s.port(), "lumora/chatbot/send", bob, chat_body("deux")));
  until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (up.requests().size() < 4 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int busy = send_post(s.port(), "lumora/chatbot/send", cat, chat_body("quatre"));
  std::string busy_answer = read_for(busy, 5000, "\r\n\r\n");
  ::close(busy);
  EXPECT_TRUE(busy_answer.starts_with("HTTP/1.1 503")) << busy_answer.substr(0, 100);
  EXPECT_NE(busy_answer.find("Retry-After"), std::string::npos);
  for (int i = 0; i < 3; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(s.get("user/infos", cat).status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  }

  // The first author hangs up: the generations end (the model's connections close) and the
  // author may start again.
  ::close(held[0]);
  ::close(held[1]);
  EXPECT_TRUE(up.wait_cancelled(10000));
  up.set_fallback({200, FakeChatUpstream::stream_of({"ok"}), "", 5});
  HttpAnswer again;
  until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do again = s.request("POST", "lumora/chatbot/send", chat_body("encore"), ann, "application/json");
  while (again.status == 429 && std::chrono::steady_clock::now() < until);
  EXPECT_EQ(again.status, 200) << again.body;
  for (int fd : {held[2], held[3]}) ::close(fd);
}

TEST(ServiceRequestDefences, TheAssistantsStoreCountsInTheQuotaAndPromptsAreCapped) {
  FakeChatUpstream up;
  ServiceProcess s(json{{"storeQuotaBytes", 4 << 20}, {"assistant", assistant_section(up)}});
  const std::string token = s.sign_up("quota@example.org");
  const std::string big(1u << 20, 'x');

  // Prompts past the cap: 413 on every assistant route that sends one, before the model sees it.
  struct Case {
    std::string method, path;
    json body;
  } cases[] = {
      {"POST", "lumora/chatbot/send", json::parse(chat_body(big))},
      {"POST", "lumora/generate/short", {{"directives", big}}},
      {"POST", "lumora/refine", {{"advancedPrompt", big}}},
      {"POST", "lumora/vizezuvadad/generate", {{"content", big}}},
      {"POST", "lumora/inspire", {{"prompt", big}}},
      {"POST", "lumora/dictionary", {{"word", big}}},
      {"POST", "lumora/synonyms", {{"word", big}}},
      {"PUT", "book/lumora-settings", {{"bookId", "b"}, {"advancedPrompt", big}}},
      {"POST", "lumora/book/guide-line", {{"id", "b"}, {"guideline", big}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(s.request(c.method, c.path, c.body.dump(), token, "application/json").status, 413);
  }
  EXPECT_TRUE(up.requests().empty());

  // Messages within the cap fill the assistant's store up to the quota, then 507.
  const std::string message(400u << 10, 'y');
  int accepted = 0, full = 0;
  for (int i = 0; i < 24 && full == 0; ++i) {
    auto a = s.request("POST", "lumora/chatbot/send", chat_body(message), token, "application/json");
    if (a.status == 200) ++accepted;
    else if (a.status == 507) ++full;
    else ADD_FAILURE() << a.status << " " << a.body;
  }
  EXPECT_EQ(full, 1) << accepted << " accepted";
  uintmax_t kept = 0;
  for (auto& e : fs::directory_iterator(s.data_dir() / "assistant")) kept += e.file_size();
  EXPECT_LT(kept, (4u << 20) + (1u << 20));
}

std::vector<json> events_of(const std::string& body) {
  std::vector<json> out;
  size_t start = 0;
  for (size_t nl; (nl = body.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string_view line(body.data() + start, nl - start);
    if (line.starts_with("data: ")) out.push_back(json::parse(line.substr(6), nullptr, false));
  }
  return out;
}

TEST(ServiceRequestDefences, AModelAnswerIsBoundedAndTheBudgetIsSent) {
  FakeChatUpstream up;
  ServiceProcess s(json{{"chapterMaxBytes", 64 << 10}, {"assistant", assistant_section(up)}});
  const std::string token = s.sign_up("long@example.org");
  const std::string interrupted = "La réponse de l'assistant a été interrompue.";

  // An answer that goes on past a chapter version's size: cut off with the usual error.
  up.push({200, FakeChatUpstream::stream_of(std::vector<std::string>(200, std::string(1024, 'z'))), "", 0});
  auto a = s.request("POST", "lumora/chatbot/send", chat_body("long"), token, "application/json");
  ASSERT_EQ(a.status, 200);
  auto events = events_of(a.body);
  size_t relayed = 0;
  bool failed = false, done = false;
  for (auto& e : events) {
    if (e.contains("content")) relayed += e["content"].get<std::string>().size();
    failed |= e.value("error", "") == interrupted;
    done |= e.contains("done");
  }
  EXPECT_TRUE(failed);
  EXPECT_FALSE(done);
  EXPECT_LE(relayed, 64u << 10);
  ASSERT_FALSE(up.requests().empty());
  EXPECT_TRUE(up.requests().back().contains("max_tokens"));
  EXPECT_GT(up.requests().back().value("max_tokens", 0), 0);

  // A line that never ends: the same.
  up.push({200, {"data: " + std::string(1u << 20, 'q')}, "", 0});
  auto b = s.request("POST", "lumora/chatbot/send", chat_body("ligne"), token, "application/json");
  bool line_failed = false;
  for (auto& e : events_of(b.body)) line_failed |= e.value("error", "") == interrupted;
  EXPECT_TRUE(line_failed) << b.body.substr(0, 200);
  EXPECT_EQ(s.get("user/infos", token).status, 200);
}

// ---- 6. TLS --------------------------------------------------------------------------------

// Whether a TLS 1.2 handshake offering only `cipher` (an OpenSSL name) succeeds.
bool handshake_with(int port, const char* cipher, int version) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_security_level(ctx, 0);  // offer the old suites too
  SSL_CTX_set_min_proto_version(ctx, version);
  SSL_CTX_set_max_proto_version(ctx, version);
  if (version == TLS1_2_VERSION && SSL_CTX_set_cipher_list(ctx, cipher) != 1) {
    SSL_CTX_free(ctx);
    return false;
  }
  int fd = connect_to(port);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  bool ok = SSL_connect(ssl) == 1;
  SSL_free(ssl);
  ::close(fd);
  SSL_CTX_free(ctx);
  ERR_clear_error();
  return ok;
}

TEST(ServiceRequestDefences, TlsTwelveOffersOnlyForwardSecretAeadSuites) {
  auto dir = fs::temp_directory_path() / ("pennox-ciphers-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" +
                    (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() +
                    "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ServiceProcess s(json{{"tlsCert", (dir / "cert.pem").string()}, {"tlsKey", (dir / "key.pem").string()}});
  ASSERT_TRUE(s.running());
  for (const char* refused : {"AES128-SHA", "AES256-SHA", "AES128-SHA256", "AES256-SHA256",
                              "AES128-GCM-SHA256", "AES256-GCM-SHA384", "ECDHE-RSA-AES128-SHA",
                              "ECDHE-RSA-AES256-SHA", "ECDHE-RSA-AES128-SHA256",
                              "ECDHE-RSA-AES256-SHA384", "DHE-RSA-AES128-GCM-SHA256",
                              "DHE-RSA-AES256-SHA", "ECDHE-RSA-DES-CBC3-SHA"})
    EXPECT_FALSE(handshake_with(s.port(), refused, TLS1_2_VERSION)) << refused;
  for (const char* taken : {"ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-AES256-GCM-SHA384",
                            "ECDHE-RSA-CHACHA20-POLY1305"})
    EXPECT_TRUE(handshake_with(s.port(), taken, TLS1_2_VERSION)) << taken;
  EXPECT_TRUE(handshake_with(s.port(), nullptr, TLS1_3_VERSION));
  fs::remove_all(dir);
}

// ---- 7. query values -----------------------------------------------------------------------

TEST(ServiceRequestDefences, QueryValuesThatAreNotUtf8AreRefused) {
  ServiceProcess s;
  const std::string token = s.sign_up("utf@example.org");
  for (const char* path : {"dictionary/synonyms?word=%C3", "dictionary/word?word=caf%C3",
                           "conjugation?verb=%FF%FE", "encyclopedia/search?query=%80",
                           "user/infos?lang=%C3", "lumora/conversations?id=%E2%82"}) {
    SCOPED_TRACE(path);
    auto a = s.get(path, token);
    EXPECT_EQ(a.status, 400);
    EXPECT_TRUE(helpers::is_valid_utf8(a.body));
    EXPECT_EQ(a.message(), kInvalidFr);
  }
  EXPECT_EQ(s.get("dictionary/synonyms?word=%C3%A9t%C3%A9", token).status, 200);
}

// ---- 8. the operator's account command -----------------------------------------------------

TEST(ServiceRequestDefences, TheOperatorsCommandKeepsRegistrationsBounds) {
  ServiceProcess s;
  struct Case {
    std::string email, password;
  } refused[] = {
      {"c@example.org\r\nBcc: all@example.org", "correct horse 1"},
      {"c@example.org\nBcc: all@example.org", "correct horse 1"},
      {"no-at-sign.example.org", "correct horse 1"},
      {"d@example.org", std::string(1u << 20, 'p')},
      {"d@example.org", std::string(257, 'p')},
      {"d@example.org", "short"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.email.substr(0, 40) + " / " + std::to_string(c.password.size()));
    s.account({"create", "--email", c.email, "--password-stdin"}, c.password + "\n");
    EXPECT_NE(s.post("login", {{"email", c.email}, {"password", c.password}}).status, 200);
    EXPECT_NE(s.account({"show", "--email", c.email}).find("no account"), std::string::npos);
  }
  // Made in registration's normal form, with a password at the bounds.
  std::string out = s.account({"create", "--email", " Eve@BÜCHER.example ", "--password-stdin"},
                              std::string(256, 'p') + "\n");
  EXPECT_NE(out.find("id: "), std::string::npos) << out;
  EXPECT_EQ(s.post("login", {{"email", "eve@xn--bcher-kva.example"}, {"password", std::string(256, 'p')}}).status,
            200);
  // A negative writing level is refused; zero is a level.
  s.account({"set", "--email", "eve@bücher.example", "--field", "writingLevel", "--value", "-3"});
  std::string token = s.post("login", {{"email", "eve@bücher.example"}, {"password", std::string(256, 'p')}})
                          .json()
                          .get<std::string>();
  EXPECT_EQ(s.get("user/infos", token).json()["writingLevel"], nullptr);
  s.account({"set", "--email", "eve@bücher.example", "--field", "writingLevel", "--value", "0"});
  EXPECT_EQ(s.get("user/infos", token).json()["writingLevel"], 0);
}

}  // namespace
}  // namespace pennox::test
