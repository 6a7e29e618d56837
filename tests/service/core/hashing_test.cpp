// Password hashing seen from the routes, in process so that the test can count Argon2 runs and
// hold the pool's only slot; requests still go through real HTTP on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <random>
#include <thread>

#include "service/core/accounts.h"
#include "service/core/config.h"
#include "service/core/passwords.h"
#include "service/core/server.h"
#include "service/core/service.h"

namespace pennox::service {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kPassword = "correct horse 1";

// One service and one HTTP server serve the whole suite, in this process, so a test and the
// request handlers share the same hash pool and run counter. Accounts and counts therefore carry
// over from one test to the next.
class PasswordHashing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The random suffix keeps runs at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("pennox-hashing-" + std::to_string(std::random_device{}()));
    Config c;
    c.data_dir = dir_;
    c.master_key_file = dir_ / "master.key";
    c.argon2_memory_kib = 1024;
    c.argon2_passes = 1;
    // One slot and no waiting: a test that holds the slot makes the next request find the pool
    // full at once, with no delay to sit through.
    c.hash_workers = 1;
    c.hash_wait_seconds = 0;
    c.max_failures_per_address = 1000;
    ASSERT_TRUE(start_service(c));
    auto hash = passwords::hash(kPassword);
    ASSERT_TRUE(hash);
    ASSERT_TRUE(accounts::create_author("taken@example.org", "taken", *hash));
    server_ = new Server;
    ServerOptions o;
    // Port 0 lets the system pick a free one; bind returns it, so port_ is set before the thread
    // starts and any test posts.
    o.port = 0;
    o.threads = 8;
    port_ = *server_->bind(o);
    thread_ = std::thread([] { server_->run(); });
  }
  static void TearDownTestSuite() {
    // The order matters: stop lets run() return, join waits for that, and only then may the server
    // the thread uses be deleted.
    server_->stop();
    thread_.join();
    delete server_;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A status of 0 means no HTTP answer came back at all.
  struct Answer {
    int status = 0;
    std::string body, retry_after;
  };
  static Answer post(const std::string& path, const json& body) {
    httplib::Client cli("127.0.0.1", port_);
    auto r = cli.Post("/" + path, body.dump(), "application/json");
    if (!r) return {};
    return {r->status, r->body, r->get_header_value("Retry-After")};
  }
  static json registration(const std::string& email) {
    return {{"username", "someone"}, {"email", email}, {"password", kPassword}, {"retypePass", kPassword}};
  }

  static inline fs::path dir_;
  static inline Server* server_ = nullptr;
  static inline int port_ = 0;
  static inline std::thread thread_;
};

TEST_F(PasswordHashing, RegistrationHashesWhetherOrNotTheAddressHasAnAccount) {
  for (const char* email : {"taken@example.org", "free@example.org"}) {
    SCOPED_TRACE(email);
    // The counter already includes the hash made in SetUpTestSuite, so only the difference across
    // the request counts.
    uint64_t before = passwords::runs();
    auto a = post("register/pre", registration(email));
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.body, "true");
    // One run for either address: neither the answer nor the hashing work tells whether the
    // account exists.
    EXPECT_EQ(passwords::runs() - before, 1u);
  }
}

TEST_F(PasswordHashing, AFullPoolAnswersBusyForAccountsAndDecoysAlike) {
  {
    // Held until the inner block ends, which frees the slot for the two logins after it.
    auto held = passwords::Slot::take(std::chrono::milliseconds(0));
    ASSERT_TRUE(held);
    struct Case {
      const char* path;
      json body;
    } cases[] = {
        {"login", {{"email", "taken@example.org"}, {"password", kPassword}}},
        {"login", {{"email", "nobody@example.org"}, {"password", kPassword}}},
        {"register/pre", registration("new@example.org")},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.body.dump());
      uint64_t before = passwords::runs();
      auto a = post(c.path, c.body);
      EXPECT_EQ(a.status, 503) << a.body;
      EXPECT_EQ(a.retry_after, "1");
      EXPECT_EQ(json::parse(a.body, nullptr, false).value("message", ""),
                "Le service est très sollicité. Réessayez dans un instant.");
      // An unchanged count shows the refusal came without any hashing.
      EXPECT_EQ(passwords::runs(), before);
    }
  }
  // The slot free again: the same requests are answered as usual.
  EXPECT_EQ(post("login", {{"email", "taken@example.org"}, {"password", kPassword}}).status, 200);
  // 401 here against 503 above: the unknown address is refused for its credentials once a slot is
  // free.
  EXPECT_EQ(post("login", {{"email", "nobody@example.org"}, {"password", kPassword}}).status, 401);
}

}  // namespace
}  // namespace pennox::service
