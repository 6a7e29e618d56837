// The real application window, driven through WebKitWebDriver under a private Xvfb display.
#include <gtest/gtest.h>

#include <fstream>

#include "support/desktop_session.h"

namespace pennox::test {
namespace {

class Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = DesktopSession::start(PENNOX_APP_PATH, why_).release();
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    if (!session_) GTEST_SKIP() << why_;
  }
  // {"ok": value} or {"err": value} of one front-end call.
  static nlohmann::json call(const std::string& expression) {
    return session_->run_async(
        "const done = arguments[arguments.length - 1];"
        "Promise.resolve().then(() => " + expression + ").then("
        "(v) => done({ok: v === undefined ? null : v}), (e) => done({err: e instanceof Error ? 'Error: ' + e.message : e}));");
  }
  static DesktopSession* session_;
  static std::string why_;
};
DesktopSession* Window::session_ = nullptr;
std::string Window::why_;

TEST_F(Window, OpensTheMainWindowWithItsTitleAndSize) {
  EXPECT_EQ(session_->command("GET", "/title"), "Ostrane Pennox");
  auto rect = session_->command("GET", "/window/rect");
  EXPECT_EQ(rect["width"], 1200) << rect.dump();
  EXPECT_EQ(rect["height"], 800) << rect.dump();
  EXPECT_EQ(call("window.__PENNOX__.window.current().title()"), (nlohmann::json{{"ok", "Ostrane Pennox"}}));
  EXPECT_EQ(call("Promise.resolve(window.__PENNOX__.window.label)"), (nlohmann::json{{"ok", "main"}}));
}

TEST_F(Window, CommandsGetTheDispatchersExactAnswers) {
  EXPECT_EQ(call("window.__PENNOX__.invoke('get_platform')"), (nlohmann::json{{"ok", "linux"}}));
  EXPECT_EQ(call("window.__PENNOX__.invoke('no_such_command', {a: 1})"),
            (nlohmann::json{{"err", "Command no_such_command not found"}}));
}

TEST_F(Window, PluginOperationsPassThePermissionCheck) {
  EXPECT_EQ(call("window.__PENNOX__.invoke('plugin:window|maximize', {label: 'main'})"),
            (nlohmann::json{{"err", "Command plugin:window|maximize not allowed by ACL"}}));
  EXPECT_EQ(call("window.__PENNOX__.invoke('plugin:process|exit', {code: 0})"),
            (nlohmann::json{{"err", "Command plugin:process|exit not allowed by ACL"}}));
  EXPECT_EQ(call("window.__PENNOX__.app.getName()"), (nlohmann::json{{"ok", "Ostrane Pennox"}}));
  EXPECT_EQ(call("window.__PENNOX__.http.fetch('https://evil.example/steal')"),
            (nlohmann::json{{"err", "url not allowed on the configured scope: https://evil.example/steal"}}));
}

TEST_F(Window, EventsComeBackToTheirListeners) {
  auto got = call(
      "new Promise((resolve) => window.__PENNOX__.listen('test-event', (e) => resolve(e.payload))"
      ".then(() => window.__PENNOX__.emit('test-event', {n: 7})))");
  EXPECT_EQ(got, (nlohmann::json{{"ok", {{"n", 7}}}}));
}

TEST_F(Window, ThePolicyBlocksInlineScriptsAndAllowsEval) {
  auto ran = session_->run_async(
      "const done = arguments[arguments.length - 1];"
      "window.__inlineRan = false;"
      "const s = document.createElement('script'); s.textContent = 'window.__inlineRan = true';"
      "document.head.appendChild(s);"
      "setTimeout(() => done({inline: window.__inlineRan, evaluated: eval('20 + 22')}), 200);");
  EXPECT_EQ(ran, (nlohmann::json{{"inline", false}, {"evaluated", 42}}));
}

TEST_F(Window, RoutesFallBackToTheEntryPageWithThePolicy) {
  auto page = call(
      "fetch('/books/42/chapters').then(async (r) => ({status: r.status, "
      "csp: r.headers.get('content-security-policy'), title: (await r.text()).includes('<title>Ostrane Pennox</title>')}))");
  ASSERT_TRUE(page.contains("ok")) << page.dump();
  EXPECT_EQ(page["ok"]["status"], 200);
  EXPECT_EQ(page["ok"]["title"], true);
  std::string csp = page["ok"]["csp"].is_string() ? page["ok"]["csp"].get<std::string>() : "";
  EXPECT_TRUE(csp.starts_with("default-src 'self'; script-src 'self' 'unsafe-eval' 'sha256-")) << csp;
}

TEST_F(Window, NeverNavigatesToAnotherOrigin) {
  session_->run("location.href = 'https://www.example.com/'; return null;");
  auto origin = session_->run_async(
      "const done = arguments[arguments.length - 1]; setTimeout(() => done(location.href), 500);");
  EXPECT_TRUE(origin.get<std::string>().starts_with("pennox://localhost/")) << origin.dump();
}

TEST_F(Window, TakesAScreenshot) {
  auto png = session_->command("GET", "/screenshot");
  ASSERT_TRUE(png.is_string());
  EXPECT_TRUE(png.get<std::string>().starts_with("iVBORw0KGgo")) << "a PNG";
  if (const char* out = std::getenv("PENNOX_SCREENSHOT")) {
    std::ofstream(out) << png.get<std::string>();
  }
}

}  // namespace
}  // namespace pennox::test
