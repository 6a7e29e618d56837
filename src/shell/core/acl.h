// Which shell operations the application's pages may call. The front end's own commands pass
// unexamined; a plug-in operation ("plugin:FACILITY|OPERATION") runs only when it is on the
// resolved list and the calling window's label is "main" or "login".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pennox::shell {

struct GrantedOperation {
  std::string_view name;  // full name, "plugin:window|show"
  int scope = 0;          // the HTTP operations' scope number (1 to 5), 0 for the others
};

// The 111 operations of the application's one capability, in facility order.
const std::vector<GrantedOperation>& granted_operations();

// The window labels the capability applies to.
inline constexpr std::string_view kCapabilityWindows[] = {"login", "main"};

bool is_plugin_operation(std::string_view command);

// Nothing when the call may run; otherwise the refusal text "Command {name} not allowed by ACL".
std::optional<std::string> check_permission(std::string_view command,
                                            std::string_view window_label);

}  // namespace pennox::shell
