#include "support/desktop_session.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace pennox::test {

bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

namespace {

pid_t spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  if (eventually([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, std::chrono::seconds(5))) {
    pid = -1;
    return;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

size_t collect(char* d, size_t s, size_t n, void* out) {
  static_cast<std::string*>(out)->append(d, s * n);
  return s * n;
}

std::optional<std::string> http(const std::string& method, const std::string& url,
                                const std::string& body, long timeout_s = 60) {
  CURL* c = curl_easy_init();
  std::string out;
  curl_slist* h = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (method == "POST") curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, timeout_s);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  if (rc != CURLE_OK) return std::nullopt;
  return out;
}

bool on_path(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace

std::unique_ptr<DesktopSession> DesktopSession::start(const std::string& program,
                                                      std::string& why) {
  if (!on_path("Xvfb") || !on_path("WebKitWebDriver")) {
    why = "Xvfb or WebKitWebDriver is not installed";
    return nullptr;
  }
  if (!std::filesystem::exists(program)) {
    why = "no program at " + program;
    return nullptr;
  }
  std::unique_ptr<DesktopSession> s(new DesktopSession());
  char tmpl[] = "/tmp/pennox-window-XXXXXX";
  s->home_ = ::mkdtemp(tmpl);
  std::filesystem::create_directories(s->home_ / "runtime");
  std::filesystem::permissions(s->home_ / "runtime", std::filesystem::perms::owner_all);

  // Xvfb picks a free display and writes its number to our pipe.
  int fds[2];
  if (::pipe(fds) != 0) {
    why = "no pipe";
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  s->xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24",
                    "-nolisten", "tcp"},
                   &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string display;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 15000) <= 0) break;
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    display += c;
  }
  ::close(fds[0]);
  if (display.empty()) {
    why = "Xvfb did not start";
    return nullptr;
  }
  ::setenv("DISPLAY", (":" + display).c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (s->home_ / "runtime").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (s->home_ / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (s->home_ / "cache").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (s->home_ / "config").c_str(), 1);
  // No GPU here: software rendering, no accessibility bus, no leak report at the program's exit.
  // Compositing stays on (WebKit renders it in software): without it WebKit's screenshots wait
  // for a repaint that an unchanged page never makes.
  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);

  s->port_ = free_port();
  s->driver_ = spawn({"WebKitWebDriver", "--port=" + std::to_string(s->port_)});
  std::string base = "http://127.0.0.1:" + std::to_string(s->port_);
  bool ready = eventually([&] { return http("GET", base + "/status", "", 2).has_value(); },
                          std::chrono::seconds(10));
  if (!ready) {
    why = "WebKitWebDriver did not start";
    return nullptr;
  }
  nlohmann::json caps = {
      {"capabilities",
       {{"alwaysMatch",
         {{"webkitgtk:browserOptions", {{"binary", program}, {"args", {"--automation"}}}}}}}}};
  auto answer = http("POST", base + "/session", caps.dump(), 120);
  if (!answer) {
    why = "no answer to the new session";
    return nullptr;
  }
  auto v = nlohmann::json::parse(*answer, nullptr, false);
  if (v.is_discarded() || !v.contains("value") || !v["value"].contains("sessionId")) {
    why = "session refused: " + *answer;
    return nullptr;
  }
  s->session_ = v["value"]["sessionId"].get<std::string>();
  s->command("POST", "/timeouts", {{"script", 20000}});
  return s;
}

DesktopSession::~DesktopSession() {
  if (!session_.empty())
    http("DELETE", "http://127.0.0.1:" + std::to_string(port_) + "/session/" + session_, "", 20);
  stop(driver_);
  stop(xvfb_);
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

nlohmann::json DesktopSession::command(const std::string& method, const std::string& path,
                                       const nlohmann::json& body) {
  std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/session/" + session_ + path;
  auto answer = http(method, url, body.is_null() ? "{}" : body.dump());
  if (!answer) return nlohmann::json{{"error", "no answer"}};
  auto v = nlohmann::json::parse(*answer, nullptr, false);
  if (v.is_discarded() || !v.contains("value")) return nlohmann::json{{"error", *answer}};
  return v["value"];
}

nlohmann::json DesktopSession::run_async(const std::string& script) {
  return command("POST", "/execute/async", {{"script", script}, {"args", nlohmann::json::array()}});
}

nlohmann::json DesktopSession::run(const std::string& script) {
  return command("POST", "/execute/sync", {{"script", script}, {"args", nlohmann::json::array()}});
}

}  // namespace pennox::test
