// The real application window, driven through WebKitWebDriver under a private Xvfb display.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "support/desktop_session.h"
#include "support/loopback_server.h"

namespace pennox::test {
namespace {

// What settle_first_start says when the driver dropped its session.
constexpr std::string_view kSessionDropped = "the driver dropped the session";

// A first start of the front end opens its sign-in window and hides the main one; these tests
// drive the windows themselves, so they start from the main window alone and on screen. The page's
// step comes on its own time, after the program has started (a loaded machine makes it seconds):
// a sign-in window closed before it is opened again behind the tests' backs, and closing that
// one, the main window hidden, ends the program. Empty when settled, else what did not happen.
std::string settle_first_start(DesktopSession* session) {
  if (!session) return "";
  // The shell tells the page when each step of the start was reached: the page's first step ends
  // with the main window hidden behind the sign-in window (or shown, where it cannot open).
  nlohmann::json steps, answer;
  bool session_gone = false;  // a dropped session never answers again: no use waiting on it
  auto first_step_taken = [&] {
    answer = session->run("return window.__PENNOX_START_MARKS__ || {};");
    if (answer.is_object() && answer.contains("error")) {
      session_gone = answer["error"] == "invalid session id";
      return session_gone;
    }
    if (answer.is_object()) steps = answer;
    return steps.contains("main-hidden") || steps.contains("main-show-asked");
  };
  if (!eventually(first_step_taken, std::chrono::seconds(60)) || session_gone)
    return (session_gone ? std::string(kSessionDropped) : "the page's first step never came") +
           "; steps: " + steps.dump() + ", last answer " + answer.dump();
  // Shown first: closing the sign-in window beside a hidden main window would end the program
  // (a page that took the other way may be closing it itself).
  const std::string settle =
      "const done = arguments[arguments.length - 1]; const w = window.__PENNOX__.window;"
      "w.show('main').then(() => w.list()).then((l) => (l.includes('login') ? w.close('login') "
      ".catch(() => null) : null)).then(() => done(true), (e) => done(String(e)));";
  if (auto settled = session->run_async(settle); settled != true)
    return "the main window could not take the sign-in window's place: " + settled.dump();
  // The main window shows once its page has painted: on screen, the window manager sees it.
  if (!eventually(
          [&] {
            return session->run_async(
                       "const done = arguments[arguments.length - 1];"
                       "window.__PENNOX__.invoke('plugin:window|is_visible', {label: 'main'})"
                       ".then(done, () => done(false));") == true;
          },
          std::chrono::seconds(30)))
    return "the main window never came on screen";
  return "";
}

// A program started and its first start settled (`unsettled` says what did not happen). Now and
// then on a loaded machine WebKitWebDriver deletes the session it has just made, taking the page
// that is still starting for hung ("session deleted because of page crash or hang"; the program
// runs on): every later command is refused, so such a start is made again, with a driver and a
// program of its own, a few times at most.
std::unique_ptr<DesktopSession> start_settled(std::string& why, std::string& unsettled) {
  for (int attempt = 1;; ++attempt) {
    auto session = DesktopSession::start(PENNOX_APP_PATH, why);
    if (!session) return nullptr;
    unsettled = settle_first_start(session.get());
    if (!unsettled.starts_with(kSessionDropped) || attempt == 3) return session;
    std::fprintf(stderr, "%s; starting again\n", unsettled.c_str());
  }
}

class Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = start_settled(why_, unsettled_).release();
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    if (!session_) GTEST_SKIP() << why_;
    ASSERT_EQ(unsettled_, "");
  }
  // {"ok": value} or {"err": value} of one front-end call.
  static nlohmann::json call(const std::string& expression) {
    return session_->run_async(
        "const done = arguments[arguments.length - 1];"
        "Promise.resolve().then(() => " +
        expression +
        ").then("
        "(v) => done({ok: v === undefined ? null : v}), (e) => done({err: e instanceof Error ? "
        "'Error: ' + e.message : e}));");
  }
  static DesktopSession* session_;
  static std::string why_, unsettled_;
};
DesktopSession* Window::session_ = nullptr;
std::string Window::why_, Window::unsettled_;

TEST_F(Window, OpensTheMainWindowWithItsTitleAndSize) {
  EXPECT_EQ(session_->command("GET", "/title"), "Ostrane Pennox");
  auto rect = session_->command("GET", "/window/rect");
  EXPECT_EQ(rect["width"], 1200) << rect.dump();
  EXPECT_EQ(rect["height"], 800) << rect.dump();
  EXPECT_EQ(call("window.__PENNOX__.invoke('plugin:window|title', {label: 'main'})"),
            (nlohmann::json{{"ok", "Ostrane Pennox"}}));
  EXPECT_EQ(call("Promise.resolve(window.__PENNOX__.window.label)"),
            (nlohmann::json{{"ok", "main"}}));
  EXPECT_EQ(call("Promise.resolve(navigator.webdriver)"), (nlohmann::json{{"ok", true}}));
  EXPECT_EQ(call("Promise.resolve(Object.isFrozen(window.__PENNOX__) && "
                 "Object.isFrozen(window.__PENNOX__.http))"),
            (nlohmann::json{{"ok", true}}));
}

// What the window manager sees: the icon and the minimum size.
TEST_F(Window, TheWindowCarriesItsIconAndMinimumSize) {
  if (std::system("command -v xprop >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xprop is not installed";
  std::string out;
  // The program sets the hints on its own time, from its own connection to the display.
  eventually(
      [&] {
        out.clear();
        if (FILE* p =
                ::popen("xprop -name 'Ostrane Pennox' _NET_WM_ICON WM_NORMAL_HINTS 2>&1", "r")) {
          char buf[4096];
          size_t n;
          while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
          ::pclose(p);
        }
        return out.find("Icon (32 x 32)") != std::string::npos &&
               out.find("minimum size") != std::string::npos;
      },
      std::chrono::seconds(10));
  EXPECT_NE(out.find("Icon (32 x 32)"), std::string::npos) << out.substr(0, 300);
  EXPECT_NE(out.find("minimum size: 900 by 600"), std::string::npos);
  EXPECT_EQ(out.find("maximum size"), std::string::npos);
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
  EXPECT_EQ(call("window.__PENNOX__.invoke('plugin:app|name')"),
            (nlohmann::json{{"ok", "Ostrane Pennox"}}));
  EXPECT_EQ(call("window.__PENNOX__.http.fetch({method: 'GET', url: 'https://evil.example/steal', "
                 "headers: [], body: null})"),
            (nlohmann::json{
                {"err", "url not allowed on the configured scope: https://evil.example/steal"}}));
  EXPECT_EQ(call("window.__PENNOX__.openUrl('file:///etc/passwd')"),
            (nlohmann::json{{"err", "url not allowed: file:///etc/passwd"}}));
}

TEST_F(Window, EventsComeBackToTheirListeners) {
  auto got = call(
      "new Promise((resolve) => window.__PENNOX__.listen('test-event', (e) => resolve(e.payload))"
      ".then(() => window.__PENNOX__.emit('test-event', {n: 7})))");
  EXPECT_EQ(got, (nlohmann::json{{"ok", {{"n", 7}}}}));
}

TEST_F(Window, TheFrontEndOpensAndClosesTheSignInWindow) {
  const std::string open =
      "window.__PENNOX__.window.create('login', {url: '/login/login/', title: 'Ostrane - "
      "Connexion', "
      "width: 500, height: 900, resizable: false, center: true, decorations: true})";
  EXPECT_EQ(call(open), (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(call("window.__PENNOX__.window.list()"), (nlohmann::json{{"ok", {"login", "main"}}}));
  EXPECT_EQ(call(open), (nlohmann::json{{"err", "a window with label `login` already exists"}}));
  EXPECT_EQ(call("window.__PENNOX__.emitTo('login', 'nobody-listens', 1)"),
            (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(call("window.__PENNOX__.window.setFocus('login')"), (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(call("window.__PENNOX__.window.close('login')"), (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(call("window.__PENNOX__.window.list()"), (nlohmann::json{{"ok", {"main"}}}));
  EXPECT_EQ(call("window.__PENNOX__.window.show('nowhere')"),
            (nlohmann::json{{"err", "window not found: nowhere"}}));
}

TEST_F(Window, TheLastVisibleWindowIsNeverHidden) {
  const nlohmann::json refused_main = {{"err", "the last visible window cannot be hidden: main"}};
  EXPECT_EQ(call("window.__PENNOX__.window.hide('main')"), refused_main);
  EXPECT_EQ(call("window.__PENNOX__.window.create('login', {url: '/login/login/'})"),
            (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(call("window.__PENNOX__.window.hide('main')"), (nlohmann::json{{"ok", nullptr}}));
  // The sign-in window is all that is left on screen: it stays.
  EXPECT_EQ(call("window.__PENNOX__.window.hide('login')"),
            (nlohmann::json{{"err", "the last visible window cannot be hidden: login"}}));
  EXPECT_EQ(call("window.__PENNOX__.window.show('main')"), (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(call("window.__PENNOX__.window.close('login')"), (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(call("window.__PENNOX__.window.hide('main')"), refused_main);
}

TEST_F(Window, ADeepLinkReachesTheSignInWindowOnlyWhileItExists) {
  const std::string wait_for_callback =
      "new Promise((resolve) => { window.__PENNOX__.listen('oauth-callback', (e) => "
      "resolve(e.payload))"
      ".then((off) => window.__PENNOX__.emit('deep-link://new-url', "
      "['ostranepennox://auth?code=1', 'ostranepennox://other'])"
      ".then(() => setTimeout(() => { off(); resolve('nothing'); }, 500))); })";
  EXPECT_EQ(call(wait_for_callback), (nlohmann::json{{"ok", "nothing"}}))
      << "no sign-in window yet";
  EXPECT_EQ(call("window.__PENNOX__.window.create('login', {url: '/login/login/'})"),
            (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(call(wait_for_callback), (nlohmann::json{{"ok", "ostranepennox://auth/?code=1"}}));
  EXPECT_EQ(call("window.__PENNOX__.window.close('login')"), (nlohmann::json{{"ok", nullptr}}));
}

TEST_F(Window, TheHttpFacilityStreamsAResponseFromTheScope) {
  if (std::string(PENNOX_API_BASE) != "http://localhost:3001/") GTEST_SKIP() << "another API base";
  std::unique_ptr<LoopbackServer> service;
  try {
    service = std::make_unique<LoopbackServer>(
        [](const HttpRequestSeen& r) -> std::optional<std::string> {
          if (r.path == "/stream")
            return LoopbackServer::response(200, std::string(200000, 'x'),
                                            "X-Seen: " + r.method + " " +
                                                std::to_string(r.body.size()) + " " +
                                                r.headers.at("authorization") + "\r\n");
          if (r.path == "/empty") return LoopbackServer::response(204, "");
          if (r.path == "/away")
            return LoopbackServer::response(302, "", "Location: https://evil.example/\r\n");
          return LoopbackServer::response(404, "");
        },
        3001);
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 3001 is taken";
  }
  auto streamed = call(
      "window.__PENNOX__.http.fetch({method: 'POST', url: 'http://localhost:3001/stream', "
      "headers: [['authorization', 'Bearer t'], ['content-type', 'application/octet-stream']], "
      "body: new Uint8Array([1, 2, 3])}).then(async (r) => { let n = 0, chunks = 0, c; "
      "while ((c = await r.read()) !== null) { n += c.length; chunks++; } "
      "return {status: r.status, n, after: await r.read(), "
      "seen: r.headers.find(([k]) => k === 'x-seen')[1]}; })");
  EXPECT_EQ(streamed, (nlohmann::json{{"ok",
                                       {{"status", 200},
                                        {"n", 200000},
                                        {"after", nullptr},
                                        {"seen", "POST 3 Bearer t"}}}}));
  EXPECT_EQ(call("window.__PENNOX__.http.fetch({method: 'GET', url: 'http://localhost:3001/empty', "
                 "headers: [], body: null}).then(async (r) => { await r.cancel(); "
                 "return [r.status, await r.read()]; })"),
            (nlohmann::json{{"ok", {204, nullptr}}}));
  EXPECT_EQ(
      call("window.__PENNOX__.http.fetch({method: 'GET', url: 'http://localhost:3001/away', "
           "headers: [], body: null})"),
      (nlohmann::json{{"err", "url not allowed on the configured scope: https://evil.example/"}}));
}

// The feed is the built-in one (the local service on loopback); what it names decides the rest.
TEST_F(Window, TheUpdaterTakesAPackageOnlyFromItsOwnOriginAndOnlyOnceItVerifies) {
  if (std::string(PENNOX_API_BASE) != "http://localhost:3001/") GTEST_SKIP() << "another API base";
  std::mutex m;
  std::string package_url;
  std::unique_ptr<LoopbackServer> service;
  try {
    service = std::make_unique<LoopbackServer>(
        [&](const HttpRequestSeen& r) -> std::optional<std::string> {
          if (r.path.starts_with("/download/app/desktop/update/linux/")) {
            std::lock_guard<std::mutex> g(m);
            return LoopbackServer::response(
                200,
                nlohmann::json{{"version", "99.0.0"}, {"url", package_url}, {"signature", "c2ln"}}
                    .dump());
          }
          if (r.path == "/pkg/ostrane-pennox_99.0.0.deb")
            return LoopbackServer::response(200, "an older build");
          return LoopbackServer::response(404, "");
        },
        3001);
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 3001 is taken";
  }
  auto offer = [&](const std::string& url) {
    {
      std::lock_guard<std::mutex> g(m);
      package_url = url;
    }
    return call("window.__PENNOX__.invoke('plugin:updater|check', {})");
  };
  EXPECT_EQ(offer("https://evil.example/ostrane-pennox_99.0.0.deb"),
            (nlohmann::json{{"err",
                             "the update package is not on an update origin: "
                             "https://evil.example/ostrane-pennox_99.0.0.deb"}}));
  EXPECT_EQ(offer("http://downloads.example.com/ostrane-pennox_99.0.0.deb"),
            (nlohmann::json{{"err",
                             "updates are fetched only over https: "
                             "http://downloads.example.com/ostrane-pennox_99.0.0.deb"}}));
  auto found = offer("http://localhost:3001/pkg/ostrane-pennox_99.0.0.deb");
  ASSERT_TRUE(found.contains("ok")) << found.dump();
  EXPECT_EQ(found["ok"]["version"], "99.0.0");
  auto downloaded = call("window.__PENNOX__.invoke('plugin:updater|download', {})");
  ASSERT_TRUE(downloaded.contains("err")) << downloaded.dump();
  EXPECT_TRUE(downloaded["err"].get<std::string>().starts_with("signature verification failed: "))
      << downloaded.dump();
  auto seen = service->requests();
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                          [](const auto& r) { return r.path == "/pkg/ostrane-pennox_99.0.0.deb"; }),
            1);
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
      "csp: r.headers.get('content-security-policy'), title: (await "
      "r.text()).includes('<title>Ostrane Pennox</title>')}))");
  ASSERT_TRUE(page.contains("ok")) << page.dump();
  EXPECT_EQ(page["ok"]["status"], 200);
  EXPECT_EQ(page["ok"]["title"], true);
  std::string csp = page["ok"]["csp"].is_string() ? page["ok"]["csp"].get<std::string>() : "";
  EXPECT_TRUE(csp.starts_with("default-src 'self'; script-src 'self' 'unsafe-eval' 'sha256-"))
      << csp;
}

TEST_F(Window, ServesTheImagesNoPageNamesAndAnswersNotFoundForAMissingFile) {
  auto got = call(
      "Promise.all(['/favicon.ico', '/betaapp.png', '/assets/missing-Ab12.js', '/nothing.png', "
      "'/login/login/'].map((p) => fetch(p).then((r) => [p, r.status, r.headers.get('content-type')])))");
  ASSERT_TRUE(got.contains("ok")) << got.dump();
  EXPECT_EQ(got["ok"], (nlohmann::json{{"/favicon.ico", 200, "image/x-icon"},
                                       {"/betaapp.png", 200, "image/png"},
                                       {"/assets/missing-Ab12.js", 404, "text/plain"},
                                       {"/nothing.png", 404, "text/plain"},
                                       {"/login/login/", 200, "text/html"}}));
}

// The page that saves a file through a download link is told how it ended: the name the file
// was saved under, or that it failed, each end naming its own blob. (WebKit drops a link clicked
// before the previous one's download has started: the page saves one file at a time.)
TEST_F(Window, ThePageIsToldHowEachOfItsDownloadsEnded) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  char folder_template[] = "/tmp/pennox-downloads-XXXXXX";
  ASSERT_NE(::mkdtemp(folder_template), nullptr);
  const std::filesystem::path folder = folder_template;
  std::ofstream(folder / "file") << "in the way";
  std::filesystem::create_directories(config);
  auto download_into = [&](const std::filesystem::path& dir) {
    std::ofstream(std::filesystem::path(config) / "user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << dir.string() << "\"\n";
  };
  // Each save answers {name} or {failed} once an end names its own blob (else the call times out).
  const std::string save =
      "const save = (name) => new Promise((resolve) => {"
      "  const url = URL.createObjectURL(new Blob(['PK']));"
      "  window.__PENNOX__.listen('download-ended', (e) => {"
      "    if (e.payload.url === url) resolve(typeof e.payload.error === 'string' ? "
      "      {failed: e.payload.error.length > 0} : {name: e.payload.name});"
      "  }).then(() => {"
      "    const a = document.createElement('a'); a.href = url; a.download = name;"
      "    document.body.append(a); a.click(); a.remove();"
      "  });"
      "});";
  download_into(folder);
  // The same name again: saved beside the first, under the free name the shell made.
  EXPECT_EQ(call("(() => {" + save +
                 "return save('Livre.docx').then((a) => save('Livre.docx').then((b) => [a, b])); "
                 "})()"),
            (nlohmann::json{{"ok", {{{"name", "Livre.docx"}}, {{"name", "Livre (1).docx"}}}}}));
  EXPECT_TRUE(std::filesystem::exists(folder / "Livre (1).docx"));
  // A download folder that cannot be made (a file stands in its path) fails the download.
  download_into(folder / "file" / "below");
  EXPECT_EQ(call("(() => {" + save + "return save('Livre.docx'); })()"),
            (nlohmann::json{{"ok", {{"failed", true}}}}));
  std::filesystem::remove(std::filesystem::path(config) / "user-dirs.dirs");
  std::filesystem::remove_all(folder);
}

TEST_F(Window, NeverNavigatesToAnotherOrigin) {
  session_->run("location.href = 'https://www.example.com/'; return null;");
  auto origin = session_->run_async(
      "const done = arguments[arguments.length - 1]; setTimeout(() => done(location.href), 500);");
  EXPECT_TRUE(origin.get<std::string>().starts_with("pennox://localhost/")) << origin.dump();
}

// What the page shows (an answer's neutralised link is an empty address; a relative one names
// another screen) never reloads the window: the writer's unsaved work lives in this page.
TEST_F(Window, ALinkOrAFormInThePageNeverLoadsALocalPage) {
  session_->run(
      "window.__kept = 'still here';"
      "const box = document.createElement('div'); box.id = 'nav-probe';"
      "box.style.cssText = 'position:fixed;top:0;left:0;z-index:2147483647;background:#fff';"
      "box.innerHTML = '<a id=\"to-empty\" href=\"\">vide</a> <a id=\"to-route\" "
      "href=\"/book/zzz\">livre</a> <a id=\"to-self\" href=\"' + location.href + '\">ici</a> "
      "<a id=\"to-blank\" href=\"about:blank\">blanc</a> "
      "<form id=\"to-form\" action=\"/book/zzz\"><button id=\"to-submit\">ok</button></form>';"
      "document.body.prepend(box); return null;");
  const std::string before = session_->run("return location.href;").get<std::string>();
  for (const std::string target :
       {"#to-empty", "#to-route", "#to-self", "#to-blank", "#to-submit"}) {
    auto found =
        session_->command("POST", "/element", {{"using", "css selector"}, {"value", target}});
    ASSERT_TRUE(found.is_object() && !found.empty()) << target << ": " << found.dump();
    std::string id = found.begin().value().get<std::string>();
    EXPECT_EQ(session_->command("POST", "/element/" + id + "/click", nlohmann::json::object()),
              nullptr)
        << target << " was clicked";
    auto after = session_->run_async(
        "const done = arguments[arguments.length - 1];"
        "setTimeout(() => done([window.__kept || null, location.href]), 400);");
    EXPECT_EQ(after, (nlohmann::json{"still here", before})) << target;
  }
  session_->run("document.getElementById('nav-probe').remove(); return null;");
}

TEST_F(Window, TakesAScreenshot) {
  auto png = session_->command("GET", "/screenshot");
  ASSERT_TRUE(png.is_string());
  EXPECT_TRUE(png.get<std::string>().starts_with("iVBORw0KGgo")) << "a PNG";
  if (const char* out = std::getenv("PENNOX_SCREENSHOT")) {
    std::ofstream(out) << png.get<std::string>();
  }
}

// Each test has a program of its own: these end it.
class WindowLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why, unsettled;
    session_ = start_settled(why, unsettled);
    if (!session_) GTEST_SKIP() << why;
    ASSERT_EQ(unsettled, "");
  }
  nlohmann::json call(const std::string& expression) {
    return session_->run_async(
        "const done = arguments[arguments.length - 1];"
        "Promise.resolve().then(() => " +
        expression +
        ").then("
        "(v) => done({ok: v === undefined ? null : v}), (e) => done({err: e}));");
  }
  bool program_answers() { return session_->command("GET", "/title").is_string(); }
  std::unique_ptr<DesktopSession> session_;
};

TEST_F(WindowLifecycle, ClosingTheSignInWindowWithoutASignInEndsTheHiddenApplication) {
  EXPECT_EQ(call("window.__PENNOX__.window.create('login', {url: '/login/login/'})"),
            (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(call("window.__PENNOX__.window.hide('main')"), (nlohmann::json{{"ok", nullptr}}));
  session_->run_async(
      "const done = arguments[arguments.length - 1]; window.__PENNOX__.window.close('login'); "
      "setTimeout(done, 300);");
  EXPECT_TRUE(eventually([&] { return !program_answers(); }, std::chrono::seconds(30)));
}

TEST_F(WindowLifecycle, AfterASignInTheApplicationLivesOn) {
  EXPECT_EQ(call("window.__PENNOX__.window.create('login', {url: '/login/login/'})"),
            (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(call("window.__PENNOX__.window.hide('main')"), (nlohmann::json{{"ok", nullptr}}));
  session_->run("window.__beforeSignIn = true; return null;");
  EXPECT_EQ(call("window.__PENNOX__.emit('auth-success')"), (nlohmann::json{{"ok", nullptr}}));
  // "auth-success" reloads the main page: a call sent while it unloads is lost with it.
  EXPECT_TRUE(eventually(
      [&] {
        return session_->run("return window.__beforeSignIn === undefined && "
                             "document.readyState === 'complete';") == true;
      },
      std::chrono::seconds(10)));
  EXPECT_EQ(call("window.__PENNOX__.window.close('login')"), (nlohmann::json{{"ok", nullptr}}));
  // Once the program has handled the close (the window is gone from its list), it still answers.
  // The reloaded page, finding no stored token, opens a sign-in window of its own; on a slow
  // machine it does so after the close above, and that one is closed too.
  EXPECT_TRUE(eventually(
      [&] {
        if (call("window.__PENNOX__.window.list().then((l) => !l.includes('login'))") ==
            nlohmann::json{{"ok", true}})
          return true;
        call("window.__PENNOX__.window.close('login')");
        return false;
      },
      std::chrono::seconds(10)));
  EXPECT_TRUE(program_answers());
  // "auth-success" reloads the main page; without a stored token it opens a new sign-in window.
  EXPECT_EQ(call("window.__PENNOX__.window.list().then((l) => l.includes('main'))"),
            (nlohmann::json{{"ok", true}}));
}

// A request of a page that is then reloaded: when its connection is finally reset, nothing of it
// reaches the page that replaced it (the old page's handlers would write into the new page's
// window), and the new page's own requests work.
TEST_F(WindowLifecycle, TheHttpFacilityGivesAReloadedPageNothingOfTheOldPagesRequests) {
  if (std::string(PENNOX_API_BASE) != "http://localhost:3001/") GTEST_SKIP() << "another API base";
  auto hanging = [](const HttpRequestSeen& r) -> std::optional<std::string> {
    if (r.path == "/hang") return std::nullopt;
    return LoopbackServer::response(404, "");
  };
  std::unique_ptr<LoopbackServer> service;
  try {
    service = std::make_unique<LoopbackServer>(hanging, 3001);
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 3001 is taken";
  }
  session_->run(
      "window.__oldPage = true; window.__PENNOX__.http.fetch({method: 'POST', "
      "url: 'http://localhost:3001/hang', headers: [], body: new Uint8Array([1])}).then("
      "(r) => { window.__probe = 'answered ' + r.status; }, "
      "(e) => { window.__probe = 'err ' + e; }); return null;");
  auto asked = [&] {
    for (const auto& r : service->requests())
      if (r.path == "/hang") return true;
    return false;
  };
  ASSERT_TRUE(eventually(asked, std::chrono::seconds(10)));
  session_->run("location.reload(); return null;");
  ASSERT_TRUE(eventually(
      [&] {
        return session_->run("return window.__oldPage === undefined && !!window.__PENNOX__ && "
                             "document.readyState === 'complete';") == true;
      },
      std::chrono::seconds(10)));
  // The held connection is reset when the service goes; the new page then asks a service of its
  // own, after the old request's end had every chance to arrive.
  service.reset();
  service = std::make_unique<LoopbackServer>(
      [](const HttpRequestSeen& r) -> std::optional<std::string> {
        if (r.path == "/fine") return LoopbackServer::response(200, "fine");
        return LoopbackServer::response(404, "");
      },
      3001);
  EXPECT_EQ(call("window.__PENNOX__.http.fetch({method: 'GET', url: 'http://localhost:3001/fine', "
                 "headers: [], body: null}).then(async (r) => { const c = await r.read(); "
                 "return [r.status, String.fromCharCode(...c)]; })"),
            (nlohmann::json{{"ok", {200, "fine"}}}));
  EXPECT_EQ(session_->run("return window.__probe === undefined ? null : window.__probe;"),
            nlohmann::json(nullptr));
  EXPECT_TRUE(program_answers());
}

// The browser tests' shrinking of the time bounds: a tenth, so a transfer gives up after 3 s
// without a byte.
class WindowShortBounds : public WindowLifecycle {
 protected:
  void SetUp() override {
    ::setenv("PENNOX_HTTP_TIME_PERCENT", "10", 1);
    WindowLifecycle::SetUp();
  }
  void TearDown() override { ::unsetenv("PENNOX_HTTP_TIME_PERCENT"); }
};

// The updater's feed and package come within a transfer's bounds: a stalled one fails the
// operation, and nothing of a package that stopped half-way is kept beside the program.
TEST_F(WindowShortBounds, TheUpdaterGivesUpOnAStalledFeedOrPackage) {
  if (std::string(PENNOX_API_BASE) != "http://localhost:3001/") GTEST_SKIP() << "another API base";
  constexpr const char* kFeed = "/download/app/desktop/update/linux/";
  constexpr const char* kPackage = "/pkg/ostrane-pennox_99.0.0.deb";
  struct Case {
    const char* what;
    bool feed_stalls;
  };
  for (const Case& c : {Case{"the feed stalls", true}, Case{"the package stops half-way", false}}) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<LoopbackServer> service;
    try {
      service = std::make_unique<LoopbackServer>(
          [&](const HttpRequestSeen& r) -> std::optional<std::string> {
            if (r.path.starts_with(kFeed)) {
              if (c.feed_stalls) return std::nullopt;
              return LoopbackServer::kept_response(
                  200, nlohmann::json{{"version", "99.0.0"},
                                      {"url", std::string("http://localhost:3001") + kPackage},
                                      {"signature", "c2ln"}}
                           .dump());
            }
            // A tenth of what the head promises, then nothing more on the open connection.
            if (r.path == kPackage)
              return LoopbackServer::then_hold("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" +
                                               std::string(10000, 'p'));
            return LoopbackServer::response(404, "");
          },
          3001, true);
    } catch (const std::exception&) {
      GTEST_SKIP() << "port 3001 is taken";
    }
    auto failed_in_time = [](const nlohmann::json& answer) {
      return answer.contains("err") && answer["err"].is_string() &&
             answer["err"].get<std::string>().starts_with("timed out");
    };
    auto checked = call("window.__PENNOX__.invoke('plugin:updater|check', {})");
    if (c.feed_stalls) {
      EXPECT_TRUE(failed_in_time(checked)) << checked.dump();
      continue;
    }
    ASSERT_TRUE(checked.contains("ok")) << checked.dump();
    auto installed = call("window.__PENNOX__.invoke('plugin:updater|download_and_install', {})");
    EXPECT_TRUE(failed_in_time(installed)) << installed.dump();
    std::filesystem::path program = PENNOX_APP_PATH;
    EXPECT_FALSE(std::filesystem::exists(program.string() + ".update"));
  }
  EXPECT_TRUE(program_answers());
}

}  // namespace
}  // namespace pennox::test
