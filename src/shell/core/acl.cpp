/*
 * Decides whether a window may run a shell command. A command without the plug-in prefix passes at
 * once; one with it must match a granted name exactly and come from a listed window. The granted
 * list is built on the first call that needs it and shared from then on. Its entries only view
 * their names, whose text lives in a separate process-long store.
 */
#include "shell/core/acl.h"

#include <algorithm>
#include <deque>

namespace pennox::shell {

namespace {

// The full names, kept for the life of the process (a deque never moves its elements).
std::deque<std::string>& name_storage() {
  // Only build() appends here, and it runs once. Each GrantedOperation keeps a string_view into an
  // element, so a container that relocates its strings as it grows would leave earlier views
  // dangling, short strings above all, since their text sits inside the string object.
  static std::deque<std::string> names;
  return names;
}

std::vector<GrantedOperation> build() {
  std::vector<GrantedOperation> ops;
  auto add = [&](std::string_view facility, std::initializer_list<std::string_view> names) {
    for (auto n : names) {
      // Facility "app" and name "version" give "plugin:app|version". The reference returned by
      // emplace_back is to the stored string, so the view pushed below outlives this loop.
      const auto& full =
          name_storage().emplace_back("plugin:" + std::string(facility) + "|" + std::string(n));
      ops.push_back({full, 0});
    }
  };
  add("app", {"bundle_type", "identifier", "name", "version", "shell_version",
              "supports_multiple_windows", "register_listener", "remove_listener"});
  add("deep-link", {"get_current"});
  add("event", {"emit", "emit_to", "listen", "unlisten"});
  add("http", {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"});
  add("image", {"from_bytes", "from_path", "new", "rgba", "size"});
  add("menu", {"new",
               "create_default",
               "get",
               "items",
               "append",
               "prepend",
               "insert",
               "remove",
               "remove_at",
               "popup",
               "text",
               "set_text",
               "set_accelerator",
               "set_icon",
               "is_enabled",
               "set_enabled",
               "is_checked",
               "set_checked",
               "set_as_app_menu",
               "set_as_help_menu",
               "set_as_window_menu",
               "set_as_windows_menu"});
  add("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
               "resolve_directory"});
  add("process", {"restart"});
  add("resources", {"close"});
  add("opener", {"open_url"});
  add("tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template",
               "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
               "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
  add("updater", {"check", "download", "download_and_install", "install"});
  add("webview", {"create_webview_window", "get_all_webviews", "webview_position", "webview_size",
                  "internal_toggle_devtools"});
  add("window", {"create",
                 "close",
                 "center",
                 "hide",
                 "show",
                 "set_focus",
                 "painted",
                 "title",
                 "theme",
                 "scale_factor",
                 "inner_position",
                 "outer_position",
                 "inner_size",
                 "outer_size",
                 "cursor_position",
                 "current_monitor",
                 "primary_monitor",
                 "available_monitors",
                 "monitor_from_point",
                 "get_all_windows",
                 "toggle_maximize",
                 "is_always_on_top",
                 "is_closable",
                 "is_decorated",
                 "is_enabled",
                 "is_focused",
                 "is_fullscreen",
                 "is_maximizable",
                 "is_maximized",
                 "is_minimizable",
                 "is_minimized",
                 "is_resizable",
                 "is_visible",
                 "activity_name",
                 "scene_identifier"});
  // The HTTP operations carry their scope numbers: fetch 1, cancel 2, send 3, read body 4,
  // cancel body 5; all five numbers carry the same scope.
  int scope = 1;
  // Numbers are handed out by position, so the order of names in the "http" call above matters: a
  // name inserted before "fetch_send" would take 3 and push "fetch_send" to 4. Operations of other
  // facilities keep 0.
  for (auto& op : ops)
    if (op.name.starts_with("plugin:http|")) op.scope = scope++;
  return ops;
}

}  // namespace

const std::vector<GrantedOperation>& granted_operations() {
  // A function-local static is initialised once even when several threads arrive together; later
  // calls return the same vector, which nothing changes afterwards.
  static const std::vector<GrantedOperation> ops = build();
  return ops;
}

bool is_plugin_operation(std::string_view command) {
  return command.starts_with("plugin:");
}

std::optional<std::string> check_permission(std::string_view command,
                                            std::string_view window_label) {
  // This return comes before the label is looked at, so a command without the prefix passes from
  // any window.
  if (!is_plugin_operation(command)) return std::nullopt;
  const auto& ops = granted_operations();
  // The whole name has to match, case included: "plugin:window|show" is found, while
  // "plugin:window|sho" and "plugin:window|Show" are not.
  bool listed = std::any_of(ops.begin(), ops.end(),
                            [&](const GrantedOperation& op) { return op.name == command; });
  bool window_ok = std::find(std::begin(kCapabilityWindows), std::end(kCapabilityWindows),
                             window_label) != std::end(kCapabilityWindows);
  if (listed && window_ok) return std::nullopt;
  // An unlisted operation and an unlisted window give the same text, so the message alone does not
  // tell which of the two conditions failed.
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace pennox::shell
