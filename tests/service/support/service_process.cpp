/*
 * Runs the real service program as a child process for one test and talks to it over HTTP. The
 * constructor makes a fresh data folder, writes the configuration into it and calls start(), which
 * spawns the program and learns its address from the line it prints. Requests go to that address,
 * and kill() followed by start() gives a restart on the same data. POST answers that announce a
 * mail raise a counter, which outbox() waits on before it reads the mail files. The destructor
 * ends the child before it removes the folder.
 */
#include "service/support/service_process.h"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace pennox::test {

namespace fs = std::filesystem;

// Parsing with exceptions off gives a discarded value for a body that is not JSON. Type checks
// such as is_object() are false on it, so callers test the type instead of catching.
nlohmann::json HttpAnswer::json() const { return nlohmann::json::parse(body, nullptr, false); }

std::string HttpAnswer::header(std::string_view name) const {
  // Sizes are compared first, so std::equal never reads past the end of b. The casts are needed
  // because std::tolower is undefined for a negative char.
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  std::string out;
  for (const auto& [k, v] : headers) {
    if (!same(k, name)) continue;
    if (!out.empty()) out += ", ";
    out += v;
  }
  return out;
}

std::string HttpAnswer::message() const {
  auto j = json();
  if (j.is_object() && j.contains("message") && j["message"].is_string()) return j["message"];
  return "";
}

// PENNOX_TEST_SERVICE names another build of the program (an earlier one, to see a test fail).
fs::path service_program() {
  // A variable that is set but empty counts as unset.
  if (const char* other = std::getenv("PENNOX_TEST_SERVICE"); other && *other) return other;
  return fs::path(PENNOX_BINARY_DIR) / "ostrane-service";
}

namespace {

// The process id and a random number keep the folders of tests running side by side apart.
fs::path fresh_dir() {
  std::random_device rd;
  fs::path d = fs::temp_directory_path() /
               ("pennox-service-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(d);
  return d;
}

HttpAnswer from(const httplib::Result& r) {
  HttpAnswer a;
  // With no answer there is no response to read, so the status stays 0.
  if (!r) return a;
  a.status = r->status;
  a.content_type = r->get_header_value("Content-Type");
  a.body = r->body;
  for (const auto& [k, v] : r->headers) a.headers.emplace_back(k, v);
  return a;
}

// Whether the answer says a mail was queued: a registration or a reset code asked for.
bool queues_mail(const std::string& path, const HttpAnswer& a) {
  // "user/email-check?lang=en" gives "user/email-check"; without a '?' find() returns npos and the
  // whole path is kept.
  std::string_view route = std::string_view(path).substr(0, path.find('?'));
  if (a.status != 200 || (route != "register/pre" && route != "user/email-check")) return false;
  auto j = a.json();
  return j == true || (j.is_object() && j.value("valid", false));
}

}  // namespace

ServiceProcess::ServiceProcess(nlohmann::json config, std::optional<int64_t> clock, bool keep_log)
    : keep_log_(keep_log) {
  data_dir_ = fresh_dir();
  // The path is set before set_now(), which throws while it is empty, and the file is there before
  // start() names it to the program.
  if (clock) {
    clock_file_ = data_dir_ / "clock";
    set_now(*clock);
  }
  std::string none = (data_dir_ / "no-reference-data").string();
  nlohmann::json c = {{"argon2MemoryKib", 1024},
                      {"argon2Passes", 1},
                      {"tools",
                       {{"grammalecte", false},
                        {"hunspellDir", none},
                        {"mythesDir", none},
                        {"wordnetDir", none},
                        {"verbisteDir", none}}}};
  // update() replaces top-level keys whole: a "tools" section in `config` drops all the tool
  // defaults above, not just the keys it names.
  c.update(config);
  if (c.value("listen", nlohmann::json()).is_string()) listen_ = c["listen"].get<std::string>();
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // program starts.
  std::ofstream(data_dir_ / "service.json") << c.dump();
  start();
}

void ServiceProcess::set_now(int64_t unix_seconds) {
  if (clock_file_.empty()) throw std::logic_error("this service runs on the system clock");
  now_ = unix_seconds;
  // Replaced whole, so the program never reads half a number.
  fs::path next = clock_file_;
  // Beside the clock file, since rename cannot replace a file across file systems.
  next += ".next";
  std::ofstream(next) << unix_seconds;
  fs::rename(next, clock_file_);
}

// Call it with no child running, as after kill(): pid_ is overwritten. Port and address are
// cleared first, so a failed start leaves running() false.
bool ServiceProcess::start() {
  port_ = 0;
  base_url_.clear();
  int out[2];
  if (::pipe(out) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::string log_file = (data_dir_ / "service.log").string();
  if (keep_log_) {
    // Appending keeps the output of earlier runs, so log() after a restart shows them all.
    posix_spawn_file_actions_addopen(&fa, 2, log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  }
  std::string prog = service_program().string();
  std::string data = data_dir_.string();
  std::vector<std::string> args = {prog, "--listen", listen_, "--data", data};
  if (!clock_file_.empty()) args.insert(args.end(), {"--test-clock", clock_file_.string()});
  // These pointers lead into the strings of args, which must not change from here until the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child inherits this process's environment as it stands now, so variables a test sets
  // before start() reach it. On failure pid_ is -1 and the wait below is skipped.
  if (posix_spawn(&pid_, prog.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  // Wait (bounded) for the one line that says the service accepts requests.
  std::string line;
  // Generous: a sanitizer build on a loaded machine may take long to start.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (pid_ > 0 && line.find('\n') == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    // Short waits let the deadline be checked even while the child prints nothing.
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    // The child closed its output, or ended, before a whole line came. This shows because the
    // parent has closed its own write end.
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  // "listening on SCHEME://HOST:PORT/", an IPv6 host in brackets.
  constexpr std::string_view kSaid = "listening on ";
  const size_t host = line.find("://"), slash = line.find('/', host == std::string::npos ? 0 : host + 3);
  if (line.starts_with(kSaid) && host != std::string::npos && slash != std::string::npos) {
    // Searching back from the slash finds the port's colon, not one inside "[::1]".
    const size_t colon = line.rfind(':', slash);
    port_ = std::atoi(line.c_str() + colon + 1);
    if (port_ > 0) base_url_ = line.substr(kSaid.size(), slash + 1 - kSaid.size());
  }
  // False also when the line did not come in time. The child may still run then, and pid_ is kept
  // so that kill() or the destructor can end it.
  return running();
}

// Waiting for the child leaves no zombie and makes sure it is gone before start() uses the same
// folder again.
void ServiceProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  port_ = 0;
}

ServiceProcess::~ServiceProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Up to 100 waits of 50 ms, so about 5 seconds for an orderly stop.
    for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(50000);
    // Once the loop has reaped the child this returns -1, not 0, so no signal goes to a process id
    // that is no longer ours.
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  // With an error code the removal reports failure there and does not throw out of the destructor.
  std::error_code ec;
  fs::remove_all(data_dir_, ec);
}

HttpAnswer ServiceProcess::request(const std::string& method, const std::string& path,
                                   const std::string& body, const std::string& token,
                                   const std::string& content_type) const {
  // The client takes the address without its final slash. With an empty base_url_, size() - 1
  // wraps to the greatest size_t and substr still gives "".
  httplib::Client cli(base_url_.substr(0, base_url_.size() - 1));
  cli.enable_server_certificate_verification(false);  // the tests' own certificate
  cli.set_read_timeout(30, 0);
  httplib::Headers h;
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  std::string p = "/" + path;
  if (method == "GET") return from(cli.Get(p, h));
  if (method == "POST") {
    HttpAnswer a = from(cli.Post(p, h, body, content_type));
    // Mail asked for through another client is not counted, so outbox() does not wait for it.
    if (queues_mail(path, a)) ++mails_queued_;
    return a;
  }
  if (method == "PUT") return from(cli.Put(p, h, body, content_type));
  if (method == "PATCH") return from(cli.Patch(p, h, body, content_type));
  if (method == "DELETE") return from(cli.Delete(p, h, body, content_type));
  // An unknown method sends nothing and looks like a failed connection, status 0.
  return {};
}

HttpAnswer ServiceProcess::get(const std::string& path, const std::string& token) const {
  return request("GET", path, "", token, "");
}
HttpAnswer ServiceProcess::post(const std::string& path, const nlohmann::json& body,
                                const std::string& token) const {
  return request("POST", path, body.dump(), token, "application/json");
}
HttpAnswer ServiceProcess::put(const std::string& path, const nlohmann::json& body,
                               const std::string& token) const {
  return request("PUT", path, body.dump(), token, "application/json");
}
HttpAnswer ServiceProcess::patch(const std::string& path, const nlohmann::json& body,
                                 const std::string& token) const {
  return request("PATCH", path, body.dump(), token, "application/json");
}
HttpAnswer ServiceProcess::del(const std::string& path, const nlohmann::json& body,
                               const std::string& token) const {
  return request("DELETE", path, body.dump(), token, "application/json");
}

HttpAnswer ServiceProcess::upload(const std::string& path, const std::vector<UploadField>& fields,
                                  const std::string& token) const {
  httplib::Client cli(base_url_.substr(0, base_url_.size() - 1));
  cli.enable_server_certificate_verification(false);
  cli.set_read_timeout(30, 0);
  httplib::Headers h;
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  httplib::MultipartFormDataItems items;
  // The library's item order is name, content, file name, content type, which differs from the
  // order in UploadField.
  for (const auto& f : fields) items.push_back({f.name, f.bytes, f.file_name, f.content_type});
  return from(cli.Post("/" + path, h, items));
}

// Arguments are put in single quotes for the shell, so they may hold spaces but no single quote.
// Errors are mixed into the returned output, and the exit status is not reported.
std::string ServiceProcess::account(const std::vector<std::string>& args,
                                    const std::string& input) const {
  // popen opens a pipe one way only, so the input goes through a file.
  fs::path in_file = data_dir_ / "account-input.txt";
  std::ofstream(in_file) << input;
  std::string cmd = "'" + service_program().string() + "' account --data '" + data_dir_.string() + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " < '" + in_file.string() + "' 2>&1";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  fs::remove(in_file);
  return out;
}

std::string ServiceProcess::sign_up(const std::string& email, const std::string& password) {
  account({"create", "--email", email, "--username", email.substr(0, email.find('@')),
           "--password-stdin"},
          password + "\n");
  auto a = post("login", {{"email", email}, {"password", password}});
  auto j = a.json();
  // A failed sign-in gives "", and a request with that token carries no Authorization header.
  return j.is_string() ? j.get<std::string>() : "";
}

std::string ServiceProcess::log() const {
  std::ifstream in(data_dir_ / "service.log", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> ServiceProcess::outbox() const {
  // The queue's thread writes how many mails it has handled (delivered or, when no mail was due,
  // dropped) beside the outbox.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    std::ifstream in(data_dir_ / "outbox-handled");
    int64_t handled = 0;
    in >> handled;
    // A missing file reads as 0, and with no mail counted the loop ends at once. After the
    // deadline the mails found so far are returned without an error.
    if (handled >= mails_queued_ || std::chrono::steady_clock::now() >= deadline) break;
    ::usleep(10000);
  }
  std::vector<fs::path> files;
  std::error_code ec;
  // With the error code, a folder that does not exist yet gives an empty list instead of an
  // exception.
  for (const auto& e : fs::directory_iterator(data_dir_ / "outbox", ec)) {
    if (e.path().extension() == ".eml") files.push_back(e.path());
  }
  // Files with the same write time are ordered by path, so the result does not vary between calls.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return fs::last_write_time(a) < fs::last_write_time(b) ||
           (fs::last_write_time(a) == fs::last_write_time(b) && a < b);
  });
  std::vector<std::string> out;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    out.push_back(s.str());
  }
  return out;
}

}  // namespace pennox::test
