// ostrane-ipc: the back end without a window. One JSON object per input line,
// {"cmd": NAME, "args": {...}}, one answer line per call, {"ok": RESULT} or {"err": ERROR}, where
// RESULT and ERROR are the exact texts the front end would receive.
#include <iostream>
#include <string>

#include "helpers/json_read.h"
#include "helpers/json_writer.h"
#include "lib/app_state.h"
#include "lib/dispatch.h"

int main() {
  std::ios::sync_with_stdio(false);
  auto state = pennox::lib::start_up();
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::string out;
    auto parsed = pennox::json::parse_noting_repeats(line);
    nlohmann::json* req = parsed ? &parsed->value : nullptr;
    const nlohmann::json* cmd = nullptr;
    if (req && req->is_object()) {
      auto it = req->find("cmd");
      if (it != req->end() && it->is_string()) cmd = &*it;
    }
    if (!cmd) {
      out = "{\"err\":";
      pennox::json::write_string(
          out, req ? std::string("request must be an object with a string \"cmd\"")
                   : "invalid request: " + parsed.error().message());
      out += "}";
    } else {
      nlohmann::json empty = nlohmann::json::object();
      auto args = req->find("args");
      pennox::lib::Invocation call{cmd->get_ref<const std::string&>(),
                                   args != req->end() ? &*args : &empty, false,
                                   &parsed->repeated};
      pennox::lib::Answer answer;
      if (pennox::lib::dispatch_command(*state, call, answer)) {
        out = answer.ok ? "{\"ok\":" : "{\"err\":";
        out += answer.json;
      } else {
        out = "{\"err\":";
        pennox::json::write_string(out, pennox::lib::unknown_command_text(call.command));
      }
      out += "}";
    }
    std::cout << out << '\n' << std::flush;
  }
  return 0;
}
