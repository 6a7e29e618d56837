// ostrane-ipc: the back end without a window. One JSON object per input line,
// {"cmd": NAME, "args": {...}}, one answer line per call, {"ok": RESULT} or {"err": ERROR}, where
// RESULT and ERROR are the exact texts the front end would receive.
#include <iostream>
#include <string>

#include "helpers/json_read.h"
#include "helpers/json_writer.h"
#include "frame/app_state.h"
#include "lib/start_up.h"
#include "lib/dispatch.h"
#include "lib/ipc_line.h"

int main() {
  std::ios::sync_with_stdio(false);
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
