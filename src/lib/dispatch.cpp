/*
 * Matches the command name exactly and writes the result's JSON text into the caller's answer. An
 * unmatched name leaves the answer untouched and returns false.
 */
#include "lib/dispatch.h"

#include <nlohmann/json.hpp>

#include "helpers/json_writer.h"
#include "lib/app_state.h"

namespace pennox::lib {

std::string unknown_command_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

bool dispatch_command(AppState&, const Invocation& call, Answer& answer) {
  if (call.command == "get_platform") {
    answer.ok = true;
    // The inner quotes belong to the value, since the answer holds JSON text.
    answer.json = "\"linux\"";
    return true;
  }
  return false;
}

}  // namespace pennox::lib
