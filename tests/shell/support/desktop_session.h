// The real application window under test: a private Xvfb display, WebKitWebDriver, and a W3C
// WebDriver session that starts build/ostrane-pennox --automation. Every process it starts is
// ended by its id when the session object goes away.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pennox::test {

// Asks `holds` until it is true, for at most `within`: another process works on its own time.
bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds within);

class DesktopSession {
 public:
  // Nothing (with the reason in `why`) when the display, the driver or the program is missing.
  static std::unique_ptr<DesktopSession> start(const std::string& program, std::string& why);
  ~DesktopSession();

  // One W3C command; the "value" member of the answer.
  nlohmann::json command(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nullptr);
  // Runs an asynchronous script in the page; `done` is the last argument, as WebDriver gives it.
  nlohmann::json run_async(const std::string& script);
  nlohmann::json run(const std::string& script);

 private:
  DesktopSession() = default;
  pid_t xvfb_ = -1, driver_ = -1;
  int port_ = 0;
  std::string session_;
  std::filesystem::path home_;
};

}  // namespace pennox::test
