#include "shell/core/acl.h"

#include <gtest/gtest.h>

#include <map>

namespace pennox::shell {
namespace {

TEST(Acl, GrantsTheResolvedListOfOneHundredTwelveOperations) {
  std::map<std::string, int> per_facility;
  for (const auto& op : granted_operations()) {
    std::string_view name = op.name;
    ASSERT_TRUE(name.starts_with("plugin:"));
    per_facility[std::string(name.substr(7, name.find('|') - 7))]++;
  }
  EXPECT_EQ(granted_operations().size(), 112u);
  std::map<std::string, int> expected = {
      {"app", 8},   {"deep-link", 1}, {"event", 4},   {"http", 5},      {"image", 5},
      {"menu", 22}, {"path", 8},      {"process", 1}, {"resources", 1}, {"opener", 1},
      {"tray", 12}, {"updater", 4},   {"webview", 5}, {"window", 35}};
  EXPECT_EQ(per_facility, expected);
  std::map<std::string_view, int> scopes;
  for (const auto& op : granted_operations())
    if (op.scope) scopes[op.name] = op.scope;
  EXPECT_EQ(scopes, (std::map<std::string_view, int>{{"plugin:http|fetch", 1},
                                                     {"plugin:http|fetch_cancel", 2},
                                                     {"plugin:http|fetch_send", 3},
                                                     {"plugin:http|fetch_read_body", 4},
                                                     {"plugin:http|fetch_cancel_body", 5}}));
}

TEST(Acl, ChecksEachOperationAgainstTheCallingWindow) {
  struct Case {
    std::string command;
    std::string label;
    bool allowed;
  };
  std::vector<Case> cases;
  const std::vector<std::string> allowed_ops = {"plugin:window|center",
                                                "plugin:window|set_focus",
                                                "plugin:window|hide",
                                                "plugin:window|show",
                                                "plugin:window|painted",
                                                "plugin:window|close",
                                                "plugin:window|create",
                                                "plugin:webview|create_webview_window",
                                                "plugin:process|restart",
                                                "plugin:opener|open_url",
                                                "plugin:http|fetch",
                                                "plugin:http|fetch_read_body",
                                                "plugin:event|emit",
                                                "plugin:event|listen",
                                                "plugin:updater|check",
                                                "plugin:deep-link|get_current"};
  const std::vector<std::string> refused_ops = {
      "plugin:window|maximize", "plugin:window|set_title", "plugin:window|start_dragging",
      "plugin:process|exit",    "plugin:opener|open_path", "plugin:opener|reveal_item_in_dir",
      "plugin:shell|execute",   "plugin:shell|spawn",      "plugin:fs|read_file",
      "plugin:window|",         "plugin:http|fetch ",      "plugin:HTTP|fetch"};
  for (const std::string label : {"main", "login"}) {
    for (const auto& op : allowed_ops) cases.push_back({op, label, true});
    for (const auto& op : refused_ops) cases.push_back({op, label, false});
  }
  for (const auto& op : allowed_ops) {
    cases.push_back({op, "other", false});
    cases.push_back({op, "Main", false});
    cases.push_back({op, "", false});
  }
  // The application's own commands pass for any window.
  for (const std::string label : {"main", "login", "other"}) {
    cases.push_back({"get_platform", label, true});
    cases.push_back({"no_such_command", label, true});
  }
  for (const auto& c : cases) {
    auto refused = check_permission(c.command, c.label);
    if (c.allowed) {
      EXPECT_FALSE(refused) << c.command << " from " << c.label;
    } else {
      ASSERT_TRUE(refused) << c.command << " from " << c.label;
      EXPECT_EQ(*refused, "Command " + c.command + " not allowed by ACL");
    }
  }
}

TEST(Acl, LoginMayCallExactlyWhatMainMayCall) {
  for (const auto& op : granted_operations()) {
    EXPECT_FALSE(check_permission(op.name, "main")) << op.name;
    EXPECT_FALSE(check_permission(op.name, "login")) << op.name;
    EXPECT_TRUE(check_permission(op.name, "settings")) << op.name;
  }
}

}  // namespace
}  // namespace pennox::shell
