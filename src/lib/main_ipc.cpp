// ostrane-ipc: the back end without a window. One JSON object per input line,
// {"cmd": NAME, "args": {...}}, one answer line per call, {"ok": RESULT} or {"err": ERROR}, where
// RESULT and ERROR are the exact texts the front end would receive.
#include <charconv>
#include <optional>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "helpers/json_read.h"
#include "helpers/json_writer.h"
#include "helpers/time_util.h"
#include "frame/app_state.h"
#include "lib/start_up.h"
#include "lib/dispatch.h"
#include "lib/ipc_line.h"

namespace {

// Tests run several machines on one computer: PENNOX_IPC_CLOCK_SKEW (whole seconds, at most a year
// either way) puts this back end's clock that far from the system's, as another computer's clock
// may be, so that its window side and its back end read the same wrong time.
class SkewedClock final : public pennox::helpers::Clock {
 public:
  explicit SkewedClock(int64_t seconds) : skew_(seconds) {}
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now() + skew_;
  }

 private:
  std::chrono::seconds skew_;
};

constexpr int64_t kMaxSkew = 366 * 86400;

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  static std::optional<SkewedClock> skewed;
  if (const char* v = std::getenv("PENNOX_IPC_CLOCK_SKEW"); v && *v) {
    int64_t seconds = 0;
    const char* end = v + std::strlen(v);
    auto [at, ec] = std::from_chars(v, end, seconds);
    if (ec != std::errc() || at != end || seconds < -kMaxSkew || seconds > kMaxSkew) {
      std::cerr << "PENNOX_IPC_CLOCK_SKEW must be whole seconds within a year\n";
      return 2;
    }
    skewed.emplace(seconds);
    pennox::helpers::set_clock(&*skewed);
  }
  auto state = pennox::lib::start_up();
  std::string line;
  // Kept from call to call, so that a long answer is written into room it already has.
  pennox::lib::Answer answer;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto parsed = pennox::json::parse_noting_repeats(line);
    nlohmann::json* req = parsed ? &parsed->value : nullptr;
    const nlohmann::json* cmd = nullptr;
    if (req && req->is_object()) {
      auto it = req->find("cmd");
      if (it != req->end() && it->is_string()) cmd = &*it;
    }
    if (!cmd) {
      answer.ok = false;
      answer.json.clear();
      pennox::json::write_string(
          answer.json, req ? std::string("request must be an object with a string \"cmd\"")
                           : "invalid request: " + parsed.error().message());
    } else {
      nlohmann::json empty = nlohmann::json::object();
      auto args = req->find("args");
      pennox::lib::Invocation call{cmd->get_ref<const std::string&>(),
                                   args != req->end() ? &*args : &empty, false, &parsed->repeated};
      if (!pennox::lib::dispatch_command(*state, call, answer)) {
        answer.ok = false;
        answer.json.clear();
        pennox::json::write_string(answer.json, pennox::lib::unknown_command_text(call.command));
      }
    }
    pennox::lib::write_answer_line(std::cout, answer);
  }
  return 0;
}
