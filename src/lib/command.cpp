/*
 * Supplies the untemplated half of the command adapter: finding an argument, refusing a bad one
 * and fencing off a body's failure. The handler of a command with a body calls argument and then
 * refuse_argument for one key after another, and starts run_guarded once all are read. Failures
 * found here end in reject, which replaces whatever the answer held with one JSON string.
 */
#include "lib/command.h"

#include "helpers/json_read.h"
#include "frame/panic.h"

namespace pennox::lib {

namespace detail {

void reject(Answer& ans, std::string_view message) {
  ans.ok = false;
  ans.json.clear();
  json::write_string(ans.json, message);
}

void reject_argument(Answer& ans, std::string_view command, std::string_view key,
                     std::string_view cause) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += cause;
  reject(ans, text);
  // Set last because reject leaves error_kind as it was.
  ans.error_kind = ErrorKind::Json;
}

// The pointer leads into the call's own parsed arguments, not a copy. A key present with a JSON
// null is found and left to the codec; arguments that are absent or not an object count as a
// missing key.
nlohmann::json* argument(const Invocation& call, std::string_view command,
                               std::string_view key, Answer& ans) {
  if (call.bytes_payload) {
    reject_argument(ans, command, key,
                    "command " + std::string(command) + " expected a value for key " +
                        std::string(key) + " but the IPC call used a bytes payload");
    return nullptr;
  }
  if (call.args && call.args->is_object()) {
    auto& obj = call.args->get_ref<nlohmann::json::object_t&>();
    auto it = obj.find(std::string(key));
    if (it != obj.end()) return &it->second;
  }
  reject_argument(ans, command, key,
                  "command " + std::string(command) + " missing required key " + std::string(key));
  return nullptr;
}

std::optional<std::string> refuse_argument(const Invocation& call, const nlohmann::json& v,
                                           std::span<const std::string_view> strict_keys) {
  // Everything after this point may walk the value recursively (copies, comparisons, writers).
  if (!json::nesting_within(v)) return json::too_deep_text();
  if (!strict_keys.empty() && call.repeated_keys && v.is_object()) {
    const auto* members = &v.get_ref<const nlohmann::json::object_t&>();
    for (const auto& r : *call.repeated_keys) {
      // Records are matched by the address of their member map, so the value must not have moved
      // since its repeats were noted. A repeat inside a nested object does not count here.
      if (r.object != members) continue;
      for (auto k : strict_keys)
        if (r.key == k) return "duplicate field `" + r.key + "`";
    }
  }
  return std::nullopt;
}

void run_guarded(Answer& ans, void (*thunk)(void*, Answer&), void* ctx) {
  try {
    thunk(ctx, ans);
  } catch (const frame::Panic& p) {
    reject(ans, p.message());
  } catch (const std::exception& e) {
    // Not raised through panic(): report it the same way before rejecting the call.
    try {
      frame::panic(e.what());
    } catch (const frame::Panic& p) {
      reject(ans, p.message());
    }
  }
}

std::string not_implemented_message(std::string_view name) {
  return "Not implemented yet: " + std::string(name);
}

}  // namespace detail

std::string unknown_command_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace pennox::lib
