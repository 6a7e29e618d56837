#include "lib/crash_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "support/loopback_server.h"

namespace pennox::lib {
namespace {

using frame::Panic;
using frame::PanicHook;
using frame::PanicInfo;
using frame::panic;
using frame::set_panic_hook;
using frame::take_panic_hook;

// Restores the process's panic hook after each test.
class CrashReport : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = take_panic_hook(); }
  void TearDown() override { set_panic_hook(std::move(saved_)); }
  PanicHook saved_;
};

TEST_F(CrashReport, BodyHasTheSevenMembersInOrder) {
  PanicInfo info{"index out of bounds", "src/domains/book/service.cpp", 210, 10};
  std::string body = crash_report_body(info, "   0: frame\n");
  std::vector<std::string> keys;
  auto parsed = nlohmann::ordered_json::parse(body);
  for (auto& [k, v] : parsed.items()) {
    keys.push_back(k);
    EXPECT_TRUE(v.is_string()) << k;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"appName", "appVersion", "errorMessage", "errorType",
                                            "osVersion", "platform", "stackTrace"}));
  EXPECT_EQ(parsed["appName"], "Ostrane Pennox");
  EXPECT_EQ(parsed["appVersion"], PENNOX_VERSION);
  EXPECT_EQ(parsed["errorMessage"], "index out of bounds");
  EXPECT_EQ(parsed["errorType"], std::string(kCrashErrorType));
  EXPECT_EQ(parsed["osVersion"], "linux x86_64");
  EXPECT_EQ(parsed["platform"], "desktop-linux");
  EXPECT_EQ(parsed["stackTrace"], "panic at src/domains/book/service.cpp:210:10\n   0: frame\n");
  EXPECT_TRUE(body.starts_with(R"({"appName":"Ostrane Pennox","appVersion":")")) << "compact form";
  EXPECT_EQ(body.find("\": "), std::string::npos);
}

TEST_F(CrashReport, AnEmptyPayloadIsAnUnknownPanic) {
  auto parsed = nlohmann::json::parse(crash_report_body(PanicInfo{"", "f.cpp", 1, 2}, ""));
  EXPECT_EQ(parsed["errorMessage"], "Unknown panic");
}

TEST_F(CrashReport, SecretsInTheMessageAreNotSent) {
  struct Case {
    std::string message, expected;
  };
  std::vector<Case> cases = {
      {"request failed: Bearer abc.def-ghi_123 refused",
       "request failed: Bearer [redacted] refused"},
      {"token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-nature_ here", "token [redacted] here"},
      {"key " + std::string(88, 'A') + "9xQ/+= end", "key [redacted] end"},
      {"digest 3f2a9c0d4e5b6a7f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f7",
       "digest [redacted]"},
      {"no such table: book_chapters", "no such table: book_chapters"},
      {"at /home/author/.local/share/com.ostrane.pennox.desktop/ostrane-local-1.db",
       "at /home/author/.local/share/com.ostrane.pennox.desktop/ostrane-local-1.db"},
      {"user 123e4567-e89b-12d3-a456-426614174000", "user 123e4567-e89b-12d3-a456-426614174000"},
  };
  for (const auto& c : cases) EXPECT_EQ(scrub_secrets(c.message), c.expected) << c.message;
}

TEST_F(CrashReport, BacktraceHasNumberedFrames) {
  std::string bt = capture_backtrace();
  EXPECT_NE(bt.find("   0: "), std::string::npos);
  EXPECT_NE(bt.find("   1: "), std::string::npos);
}

TEST_F(CrashReport, APanicIsPostedBeforeThePreviousHookRuns) {
  std::vector<std::string> order;
  test::LoopbackServer server([&](const test::HttpRequestSeen&) -> std::optional<std::string> {
    order.push_back("report");
    return test::LoopbackServer::response(500, "ignored");
  });
  set_panic_hook([&](const PanicInfo& info) { order.push_back("previous:" + info.message); });
  install_crash_report_hook(server.url("/crash-report"));
  EXPECT_THROW(panic("boom"), Panic);
  EXPECT_EQ(order, (std::vector<std::string>{"report", "previous:boom"}));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/crash-report");
  EXPECT_EQ(seen[0].headers["content-type"], "application/json");
  EXPECT_EQ(seen[0].headers.count("authorization"), 0u);
  EXPECT_EQ(seen[0].headers.count("cookie"), 0u);
  auto body = nlohmann::json::parse(seen[0].body);
  EXPECT_EQ(body["errorMessage"], "boom");
  std::string trace = body["stackTrace"];
  EXPECT_TRUE(trace.starts_with("panic at ")) << trace;
  EXPECT_NE(trace.find("crash_report_test.cpp:"), std::string::npos);
}

TEST_F(CrashReport, ASilentServerHoldsThePanicAtMostAboutFiveSeconds) {
  test::LoopbackServer server([](const test::HttpRequestSeen&) { return std::nullopt; });
  bool previous_ran = false;
  set_panic_hook([&](const PanicInfo&) { previous_ran = true; });
  install_crash_report_hook(server.url("/crash-report"));
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(panic("stuck"), Panic);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(previous_ran);
  // The report's own time-out is a real five seconds; above it only a generous bound, since a
  // loaded machine adds its own delay.
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  EXPECT_LE(waited, std::chrono::seconds(20));
}

TEST_F(CrashReport, AnUnreachableServiceStillLetsThePreviousHookRun) {
  bool previous_ran = false;
  set_panic_hook([&](const PanicInfo&) { previous_ran = true; });
  install_crash_report_hook("http://127.0.0.1:1/crash-report");
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(panic("offline"), Panic);
  EXPECT_TRUE(previous_ran);
  EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(CrashReport, APanicInsideTheHookIsNotReportedAgain) {
  int reports = 0;
  test::LoopbackServer server([&](const test::HttpRequestSeen&) -> std::optional<std::string> {
    ++reports;
    return test::LoopbackServer::response(200, "");
  });
  int previous_calls = 0;
  set_panic_hook([&](const PanicInfo&) {
    ++previous_calls;
    panic("inside the hook");
  });
  install_crash_report_hook(server.url("/crash-report"));
  EXPECT_THROW(panic("outer"), Panic);
  EXPECT_EQ(previous_calls, 1);
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace pennox::lib
