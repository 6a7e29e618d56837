// The account endpoints against a hostile client, through real HTTP on loopback: guessed codes
// and second factors, floods of mail, a lost master key, social sign-in around the second
// factor, and bursts of sign-ins. Limits are reached by count; nothing waits for a window. Then
// what clients that hold the server's places (stalled TLS handshakes, whole books read one byte
// at a time) leave to another author.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <thread>

#include "service/core/tls_probe.h"
#include "service/support/account_steps.h"
#include "service/support/fake_oauth_provider.h"
#include "service/support/service_process.h"

extern char** environ;

namespace pennox::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kTooManyFr = "Trop de tentatives. Réessayez plus tard.";
const std::string kTooManyEn = "Too many attempts. Please try again later.";

std::string other_than(const std::string& code) { return code == "000000" ? "111111" : "000000"; }

// ---- codes ---------------------------------------------------------------------------------

// One way of giving a code back, with the request that issues one.
struct CodeRoute {
  std::string path;
  bool needs_account;  // reset codes go to accounts; registration codes to free addresses
  std::function<json(const std::string& email, const std::string& code)> body;
};

const std::vector<CodeRoute>& code_routes() {
  static const std::vector<CodeRoute> routes = {
      {"user/verify-code", true,
       [](const std::string& e, const std::string& c) { return json{{"email", e}, {"verifyCode", c}}; }},
      {"password/reset", true,
       [](const std::string& e, const std::string& c) {
         return json{{"email", e}, {"newPassword", "new password 2"}, {"code", c}};
       }},
      {"register/verify-code", false,
       [](const std::string& e, const std::string& c) { return json{{"email", e}, {"verifyCode", c}}; }},
  };
  return routes;
}

// A fresh code for the address, as the route's own flow issues it; answers the code.
std::string issue_code(ServiceProcess& s, const CodeRoute& route, const std::string& email) {
  auto a = route.needs_account
               ? s.post("user/email-check", {{"email", email}})
               : s.post("register/pre", {{"username", "guessed"}, {"email", email},
                                         {"password", kPassword}, {"retypePass", kPassword}});
  EXPECT_EQ(a.status, 200) << a.body;
  return code_in(s.outbox().back());
}

TEST(ServiceCodes, WrongCodesCountPerAddressAcrossNewCodes) {
  for (const auto& route : code_routes()) {
    SCOPED_TRACE(route.path);
    ServiceProcess s(json{{"maxFailuresPerAccount", 3}, {"maxFailuresPerAddress", 100}});
    const std::string email = "ida@example.org";
    if (route.needs_account) s.sign_up(email);
    std::string code = issue_code(s, route, email);
    for (int i = 0; i < 2; ++i) EXPECT_NE(s.post(route.path, route.body(email, other_than(code))).status, 429);
    // A new code does not start the count again.
    code = issue_code(s, route, email);
    EXPECT_NE(s.post(route.path, route.body(email, other_than(code))).status, 429);
    code = issue_code(s, route, email);
    expect_failure(s, "POST", route.path, route.body(email, code), "", 429, kTooManyFr, kTooManyEn);
    // Another address is not locked by it.
    const std::string other = "jon@example.org";
    if (route.needs_account) s.sign_up(other);
    std::string theirs = issue_code(s, route, other);
    EXPECT_EQ(s.post(route.path, route.body(other, theirs)).status, 200);
  }
}

TEST(ServiceCodes, WrongCodesForManyAddressesLockTheClient) {
  ServiceProcess s(json{{"maxFailuresPerAccount", 3}, {"maxFailuresPerAddress", 4}});
  s.sign_up("ida@example.org");
  s.post("user/email-check", {{"email", "ida@example.org"}});
  std::string code = code_in(s.outbox().back());
  for (int i = 0; i < 4; ++i) {
    auto guess = s.post("user/verify-code", {{"email", "x" + std::to_string(i) + "@example.org"},
                                             {"verifyCode", "123456"}});
    EXPECT_EQ(guess.json()["valid"], false);
  }
  expect_failure(s, "POST", "user/verify-code", {{"email", "ida@example.org"}, {"verifyCode", code}}, "",
                 429, kTooManyFr, kTooManyEn);
}

// ---- second factor -------------------------------------------------------------------------

TEST(ServiceSecondFactor, FailuresOutliveTheRightPasswordAndLockThePendingSignIn) {
  ServiceProcess s(json{{"maxFailuresPerAccount", 3}, {"maxFailuresPerAddress", 100}});
  const std::string email = "cy@example.org";
  s.sign_up(email);
  Enrolment e = enrol(s, email);
  ASSERT_EQ(e.recovery.size(), 10u);
  auto pending = [&] {
    auto a = s.post("login", {{"email", email}, {"password", kPassword}});
    EXPECT_EQ(a.json()["requiresTwoFactor"], true) << a.body;
    return a.json().value("pendingToken", std::string());
  };
  auto wrong_totp = [&](const std::string& token) {
    EXPECT_EQ(s.post("twofactor/validate", {{"token", "000000"}}, token).status, 401);
  };

  // A right second factor clears the count.
  std::string a = pending();
  wrong_totp(a);
  wrong_totp(a);
  ASSERT_EQ(s.post("twofactor/recovery-codes/validate", {{"code", e.recovery[0]}}, a).status, 200);

  // A right password does not: two wrong codes, a new sign-in, one more wrong code.
  std::string b = pending();
  wrong_totp(b);
  wrong_totp(b);
  std::string c = pending();
  EXPECT_EQ(s.post("twofactor/recovery-codes/validate", {{"code", "AAAA-AAAA"}}, c).status, 401);
  // Past the limit the pending sign-in is over, even for a good recovery code.
  EXPECT_EQ(s.post("twofactor/recovery-codes/validate", {{"code", e.recovery[1]}}, c).status, 401);
  std::string d = pending();
  expect_failure(s, "POST", "twofactor/validate", {{"token", totp_code(e.secret, std::time(nullptr))}}, d,
                 429, kTooManyFr, kTooManyEn);
  expect_failure(s, "POST", "twofactor/recovery-codes/validate", {{"code", e.recovery[1]}}, d, 429,
                 kTooManyFr, kTooManyEn);
}

// ---- mail ----------------------------------------------------------------------------------

TEST(ServiceMail, MailsAreLimitedPerRecipientAndPerClient) {
  ServiceProcess s(json{{"maxMailsPerRecipient", 2}, {"maxMailsPerAddress", 5}});
  s.sign_up("ann@example.org");
  // An address with an account and one without meet the same limit, so it tells nothing.
  for (const char* who : {"ann@example.org", "nobody@example.org"}) {
    SCOPED_TRACE(who);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(s.post("user/email-check", {{"email", who}}).status, 200);
    expect_failure(s, "POST", "user/email-check", {{"email", who}}, "", 429, kTooManyFr, kTooManyEn);
  }
  auto form = [](const std::string& email) {
    return json{{"username", "newcomer"}, {"email", email}, {"password", kPassword}, {"retypePass", kPassword}};
  };
  // The fifth request of this client still mails; the sixth, to a fresh address, does not.
  EXPECT_EQ(s.post("register/pre", form("new1@example.org")).status, 200);
  expect_failure(s, "POST", "register/pre", form("new2@example.org"), "", 429, kTooManyFr, kTooManyEn);
  EXPECT_EQ(s.outbox().size(), 3u);  // two codes for ann, one for new1
}

// ---- master key ----------------------------------------------------------------------------

struct Exit {
  bool started = false;  // it listened instead of refusing
  int status = -1;
  std::string output;  // standard output and error
};

// The program on `data`, until it exits or says it listens (then it is stopped); bounded.
Exit run_program(const fs::path& data) {
  int out[2];
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::vector<std::string> args = {service_program().string(), "--listen", "127.0.0.1:0", "--data",
                                   data.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  Exit e;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pid > 0 && std::chrono::steady_clock::now() < deadline &&
         e.output.find("listening on") == std::string::npos) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[512];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    e.output.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  e.started = e.output.find("listening on") != std::string::npos;
  if (e.started || std::chrono::steady_clock::now() >= deadline) ::kill(pid, SIGKILL);
  int st = 0;
  if (pid > 0 && ::waitpid(pid, &st, 0) == pid && WIFEXITED(st)) e.status = WEXITSTATUS(st);
  return e;
}

TEST(ServiceStart, RefusesToStartWithoutTheMasterKeyOfItsData) {
  ServiceProcess s;
  std::string token = s.sign_up("ann@example.org");
  ASSERT_EQ(s.post("book/add", {{"title", "Nuit"}, {"subTitle", ""}, {"serie", 0}}, token).status, 200);
  s.kill();
  const fs::path key = s.data_dir() / "master.key";
  std::string original;
  std::getline(std::ifstream(key), original);

  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"missing", [&] { fs::remove(key); }},
      {"another key", [&] { std::ofstream(key, std::ios::trunc) << std::string(64, 'a') << "\n"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    Exit e = run_program(s.data_dir());
    EXPECT_FALSE(e.started) << e.output;
    EXPECT_EQ(e.status, 1) << e.output;
    EXPECT_NE(e.output.find(key.string()), std::string::npos) << e.output;
    EXPECT_EQ(fs::exists(key), std::string(c.what) != "missing");  // no new key in its place
  }
  // The right key back: the author's data answers again.
  std::ofstream(key, std::ios::trunc) << original << "\n";
  ASSERT_TRUE(s.start());
  auto books = s.get("books", token);
  EXPECT_EQ(books.status, 200) << books.body;
  EXPECT_NE(books.body.find("Nuit"), std::string::npos);
}

// ---- social sign-in ------------------------------------------------------------------------

const std::string kVerifier = "verifier-0123456789-0123456789-0123456789-0123456789";

TEST(ServiceSocialSignIn, AnAccountWithTwoFactorGetsThePendingStep) {
  FakeOAuthProvider provider;
  ServiceProcess s(json{{"social", {{"google", provider.provider_config()}}}});
  json person = {{"sub", "g-7"}, {"email", "kim@example.org"}, {"email_verified", true}};
  auto first = s.post("auth/google", {{"code", provider.issue_code(s256_challenge(kVerifier), person)},
                                      {"codeVerifier", kVerifier}});
  ASSERT_EQ(first.status, 200) << first.body;
  std::string id = s.get("user/infos", first.json().get<std::string>()).json()["id"];
  Enrolment e = enrol(s, "kim@example.org");

  auto again = s.post("auth/google", {{"code", provider.issue_code(s256_challenge(kVerifier), person)},
                                      {"codeVerifier", kVerifier}});
  ASSERT_EQ(again.status, 200) << again.body;
  ASSERT_TRUE(again.json().is_object()) << again.body;
  EXPECT_EQ(again.json()["requiresTwoFactor"], true);
  std::string pending = again.json()["pendingToken"];
  EXPECT_EQ(s.get("user/infos", pending).status, 401);
  auto done = s.post("twofactor/validate", {{"token", totp_code(e.secret, std::time(nullptr))}}, pending);
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(s.get("user/infos", done.json().get<std::string>()).json()["id"], id);
}

TEST(ServiceSocialSignIn, AnExistingAccountIsReachedOnlyThroughAVerifiedAddress) {
  FakeOAuthProvider provider;
  ServiceProcess s(json{{"social", {{"google", provider.provider_config()}}}});
  std::string token = s.sign_up("lee@example.org");
  std::string id = s.get("user/infos", token).json()["id"];
  struct Case {
    const char* subject;
    json verified;  // null: the provider does not say
    int status;
  } cases[] = {
      {"g-1", nullptr, 401},
      {"g-2", false, 401},
      {"g-3", "false", 401},
      {"g-4", true, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    json person = {{"sub", c.subject}, {"email", "Lee@Example.org"}};
    if (!c.verified.is_null()) person["email_verified"] = c.verified;
    auto a = s.post("auth/google", {{"code", provider.issue_code(s256_challenge(kVerifier), person)},
                                    {"codeVerifier", kVerifier}});
    ASSERT_EQ(a.status, c.status) << a.body;
    if (c.status == 200) {
      EXPECT_EQ(s.get("user/infos", a.json().get<std::string>()).json()["id"], id);
    } else {
      EXPECT_EQ(a.message(), "Erreur de connexion avec le fournisseur.");
    }
  }
}

// ---- bursts of sign-ins --------------------------------------------------------------------

TEST(ServiceSignInBurst, EverySignInIsAnsweredAndThePoolSaysWhenItIsFull) {
  // One hashing slot and no wait, with a hash long enough for the burst to meet it busy.
  ServiceProcess s(json{{"hashWorkers", 1}, {"hashWaitSeconds", 0}, {"argon2MemoryKib", 65536},
                        {"argon2Passes", 4}, {"maxFailuresPerAddress", 1000}});
  s.sign_up("ann@example.org");
  constexpr int kClients = 8;
  std::vector<std::thread> threads;
  std::vector<int> status(kClients);
  std::vector<std::string> retry_after(kClients), message(kClients);
  std::atomic<int> ready{0};
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      httplib::Client cli("127.0.0.1", s.port());
      cli.set_read_timeout(60, 0);
      // Half of them for an account, half for nobody: the decoy hash takes a slot as well.
      json body = {{"email", i % 2 ? "ann@example.org" : "nobody@example.org"}, {"password", kPassword}};
      ++ready;
      while (ready < kClients) std::this_thread::yield();
      auto r = cli.Post("/login?lang=en", body.dump(), "application/json");
      if (!r) return;
      status[i] = r->status;
      retry_after[i] = r->get_header_value("Retry-After");
      auto j = json::parse(r->body, nullptr, false);
      if (j.is_object()) message[i] = j.value("message", "");
    });
  }
  for (auto& t : threads) t.join();
  int busy = 0;
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE(i);
    int expected = i % 2 ? 200 : 401;
    EXPECT_TRUE(status[i] == expected || status[i] == 503) << status[i];
    if (status[i] == 503) {
      ++busy;
      EXPECT_EQ(retry_after[i], "1");
      EXPECT_EQ(message[i], "The service is busy. Please try again in a moment.");
    }
  }
  EXPECT_GT(busy, 0);
  EXPECT_LT(busy, kClients);
}

// ---- places held by stalled clients ----------------------------------------------------------

using Clock = std::chrono::steady_clock;

// A TCP connection from a loopback address whose receive buffer is small, so that what the
// service sends it and it does not read stays with the service.
int connect_small_reader(int port, const char* from) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{}, to{};
  a.sin_family = to.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &a.sin_addr);
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// An answer's header block, as far as it arrives within the time (and 4 KiB).
std::string read_head(int fd, std::chrono::milliseconds within) {
  std::string in;
  auto end = Clock::now() + within;
  while (in.size() < 4096 && !in.ends_with("\r\n\r\n")) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char byte;
    if (::recv(fd, &byte, 1, 0) <= 0) break;
    in += byte;
  }
  return in;
}

// Another author's read on a new connection, answered within a second each time.
void expect_served_at_once(const std::function<int()>& read, int times) {
  for (int i = 0; i < times; ++i) {
    auto t0 = Clock::now();
    EXPECT_EQ(read(), 200) << i;
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
    EXPECT_LT(took.count(), 1000) << i;
  }
}

// Connections from several addresses that send the first bytes of a TLS record and stall, as
// many as the service takes in their handshake at once and renewed as they go: a newcomer from
// elsewhere still completes its handshake and is served within a second, and the stalled ones
// are closed at the handshake's own deadline, not at the request's.
TEST(ServiceHeldPlaces, StalledTlsHandshakesLockNoNewClientOut) {
  ::signal(SIGPIPE, SIG_IGN);
  service::SelfSignedFiles cert;
  ASSERT_TRUE(cert.made);
  ServiceProcess s(json{{"tlsCert", cert.cert.string()}, {"tlsKey", cert.key.string()},
                        {"tlsHandshakesMax", 24}, {"tlsHandshakesPerAddress", 8},
                        {"tlsHandshakeSeconds", 2}, {"requestSeconds", 30}});
  ASSERT_TRUE(s.running());
  const std::string token = s.sign_up("reader@example.org");
  ASSERT_FALSE(token.empty());

  std::vector<std::pair<int, Clock::time_point>> stalled;
  auto stall_from = [&](const std::string& from) {
    int fd = service::connect_loopback(s.port(), from.c_str());
    if (fd < 0) return;
    (void)::send(fd, "\x16\x03\x01", 3, MSG_NOSIGNAL);
    stalled.emplace_back(fd, Clock::now());
  };
  // Four addresses, eight each: the last eight find every place taken.
  for (int a = 3; a <= 6; ++a)
    for (int i = 0; i < 8; ++i) stall_from("127.0.0." + std::to_string(a));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int round = 0;
  expect_served_at_once(
      [&] {
        stall_from("127.0.1." + std::to_string(++round));  // the places stay full
        service::TlsProbe fresh(s.port(), "127.0.0.2", std::chrono::seconds(2));
        return fresh.get("user/infos", token);
      },
      4);

  // Every stalled one is closed about two seconds after it came.
  for (auto& [fd, since] : stalled) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(since + std::chrono::seconds(4) - Clock::now());
    pollfd p{fd, POLLIN, 0};
    char byte;
    bool closed = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) > 0 &&
                  ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
    EXPECT_TRUE(closed) << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count() << " ms";
    ::close(fd);
  }
}

// One author's whole-book downloads, each read one byte and then left hanging, hold only that
// author's places at the gate: the rest are told at once to come back, and another author is
// answered within a second throughout.
TEST(ServiceHeldPlaces, HangingDownloadsOfOneAuthorParkFewWorkers) {
  ::signal(SIGPIPE, SIG_IGN);
  ServiceProcess s(json{{"threads", 4}, {"maxWholeRecordsPerAuthor", 1}});
  ASSERT_TRUE(s.running());
  const std::string attacker = s.sign_up("hoard@example.org"), other = s.sign_up("other@example.org");
  // A book whose download is larger than every buffer between the service and a reader.
  auto added = s.post("book/add?lang=en", {{"title", "Le Phare"}, {"subTitle", ""}, {"serie", 0}}, attacker);
  ASSERT_EQ(added.status, 200) << added.body;
  const std::string book = added.json().get<std::string>();
  added = s.post("chapter/add?lang=en", {{"bookId", book}, {"chapterOrder", 1}, {"title", "Un"}}, attacker);
  ASSERT_EQ(added.status, 200) << added.body;
  std::string text;
  while (text.size() < (6u << 20)) text += "La mer montait lentement sur la grève du phare. ";
  json doc = {{"type", "doc"}, {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", text}}}}}}}};
  ASSERT_EQ(s.post("chapter/content?lang=en",
                   {{"chapterId", added.json().get<std::string>()}, {"version", 2}, {"content", doc}, {"totalWordCount", 9}},
                   attacker).status, 200);

  const std::string download = "GET /book/sync/download?lang=en&bookId=" + book +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + attacker + "\r\n\r\n";
  // More than there are workers, from three addresses.
  std::vector<int> hanging;
  for (int i = 0; i < 6; ++i) {
    int fd = connect_small_reader(s.port(), ("127.0.0." + std::to_string(3 + i % 3)).c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, download.data(), download.size(), MSG_NOSIGNAL), static_cast<ssize_t>(download.size()));
    hanging.push_back(fd);
  }
  // Once the service has begun to answer one of them, another author is served throughout.
  std::vector<pollfd> answered;
  for (int fd : hanging) answered.push_back({fd, POLLIN, 0});
  ASSERT_GT(::poll(answered.data(), answered.size(), 10000), 0);
  expect_served_at_once([&] { return s.get("user/infos?lang=en", other).status; }, 5);
  // One download begins; the others are told to come back.
  int busy = 0, begun = 0;
  for (int fd : hanging) {
    std::string head = read_head(fd, std::chrono::milliseconds(10000));
    if (head.starts_with("HTTP/1.1 503")) {
      ++busy;
      EXPECT_NE(head.find("Retry-After: 2\r\n"), std::string::npos) << head;
    } else {
      begun += head.starts_with("HTTP/1.1 200");
    }
  }
  EXPECT_EQ(busy, 5);
  EXPECT_EQ(begun, 1);
  for (int fd : hanging) ::close(fd);
}

}  // namespace
}  // namespace pennox::test
