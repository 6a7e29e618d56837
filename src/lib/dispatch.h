// The IPC entry point: one call per front-end invocation, answered with the exact JSON text the
// front end receives. The shell and the headless harness both call this and nothing else.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pennox::json {
struct RepeatedKey;
}

namespace pennox {
enum class ErrorKind;
}

namespace pennox::frame {
struct AppState;
}

namespace pennox::lib {

// What the shell hands over for one call: the name as sent and the argument payload, which is
// normally a JSON object; `bytes_payload` marks a call that carried raw bytes instead. The
// arguments are given away: the reader moves texts and documents out of them. `repeated_keys`,
// when the message was parsed with json::parse_noting_repeats, says where it repeated a key: the
// few argument records that refuse one (the PIN payload) look there.
struct Invocation {
  std::string_view command;
  nlohmann::json* args = nullptr;
  bool bytes_payload = false;
  const std::vector<json::RepeatedKey>* repeated_keys = nullptr;
};

struct Answer {
  bool ok = false;   // resolved (true) or rejected (false)
  std::string json;  // the result's JSON text, or the rejection value (a JSON string)
  // What kind of failure a rejection is, for callers that answer differently by kind (the
  // writing service): the AppError's kind, Json for arguments that could not be read, none for
  // a panic or an unknown name. The front end receives only `json`.
  std::optional<ErrorKind> error_kind;
};

// Returns false, having answered nothing, when the name is not a command; the shell then rejects
// the call with unknown_command_text(name).
bool dispatch_command(frame::AppState& state, const Invocation& call, Answer& answer);

// "Command {name} not found": the shell's own rejection text for an unknown name.
std::string unknown_command_text(std::string_view name);

}  // namespace pennox::lib
