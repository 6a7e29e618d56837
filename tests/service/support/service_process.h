// The writing service started for a test: the real program on 127.0.0.1 with a free port and
// a fresh data folder, stopped (SIGTERM) when the object goes away. Requests go through real
// HTTP on loopback.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

namespace pennox::test {

struct HttpAnswer {
  int status = 0;  // 0: no answer (connection failed)
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  nlohmann::json json() const;  // the body parsed (discarded when it does not parse)
  // The values of a header (case-insensitive name), joined by ", "; "" when absent.
  std::string header(std::string_view name) const;
  std::string message() const;  // the failure body's "message"
};

// Fields of a multipart upload: name → (file name, content type, bytes).
struct UploadField {
  std::string name, file_name, content_type, bytes;
};

class ServiceProcess {
 public:
  // `config` is written as DATA/service.json over the test defaults: a light Argon2 cost, and no
  // reference tools (their dictionaries and the grammar checker's interpreter take seconds to
  // load under the sanitizers; a test of the tools passes a "tools" section of its own). With
  // `clock` (Unix seconds), the program's "now" is a clock the test moves, starting there.
  // With `keep_log`, the program's standard error goes to a file that log() reads. A "listen" in
  // `config` is the address it listens on (default "127.0.0.1:0").
  explicit ServiceProcess(nlohmann::json config = nlohmann::json::object(),
                          std::optional<int64_t> clock = std::nullopt, bool keep_log = false);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  bool running() const { return port_ > 0; }
  pid_t pid() const { return pid_; }
  // Stops the program at once (SIGKILL), as a crash or a power cut would.
  void kill();
  // Starts the program again on the same data folder (a new port); true when it listens.
  bool start();
  int port() const { return port_; }
  // The program's clock (only with `clock` given): its time, and moving it.
  int64_t now() const { return now_; }
  void set_now(int64_t unix_seconds);
  void advance(int64_t seconds) { set_now(now_ + seconds); }
  // "http://127.0.0.1:PORT/" ("https://..." when the configuration gives a certificate and key;
  // the host as it listens).
  const std::string& base_url() const { return base_url_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }

  // `path` is relative to the base and may hold a query ("user/infos?lang=en").
  HttpAnswer get(const std::string& path, const std::string& token = "") const;
  HttpAnswer post(const std::string& path, const nlohmann::json& body,
                  const std::string& token = "") const;
  HttpAnswer put(const std::string& path, const nlohmann::json& body,
                 const std::string& token = "") const;
  HttpAnswer patch(const std::string& path, const nlohmann::json& body,
                   const std::string& token = "") const;
  HttpAnswer del(const std::string& path, const nlohmann::json& body,
                 const std::string& token = "") const;
  HttpAnswer request(const std::string& method, const std::string& path, const std::string& body,
                     const std::string& token, const std::string& content_type) const;
  HttpAnswer upload(const std::string& path, const std::vector<UploadField>& fields,
                    const std::string& token) const;

  // `ostrane-service account --data DATA ARGS...` with `input` on standard input: its output.
  std::string account(const std::vector<std::string>& args, const std::string& input = "") const;
  // A new account made by the operator's command, signed in: its access token.
  std::string sign_up(const std::string& email, const std::string& password = "correct horse 1");
  // The mails in the outbox, oldest first (whole RFC 5322 texts). Mail leaves the request path
  // through the service's queue: this first waits (bounded) until the queue has handled every
  // mail that an answer of this object said was queued.
  std::vector<std::string> outbox() const;
  // What the program wrote to its standard error (only with `keep_log`).
  std::string log() const;

 private:
  std::filesystem::path data_dir_;
  std::filesystem::path clock_file_;  // empty: the system clock
  int64_t now_ = 0;
  pid_t pid_ = -1;
  int port_ = 0;
  bool keep_log_ = false;
  std::string listen_ = "127.0.0.1:0";  // the configuration's "listen" when it gives one
  mutable int64_t mails_queued_ = 0;
  std::string base_url_;
};

// The path of the built program.
std::filesystem::path service_program();

}  // namespace pennox::test
