// The packaged configuration: the application's identity, its main window, the content-security
// policy, the plug-in settings, the permissions and the embedded front end, built once at start-up
// from constants (nothing is read from disk or the environment) and only read afterwards.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/asset_table.h"
#include "shell/core/http_scope.h"

namespace pennox::shell {

inline constexpr std::string_view kProductName = "Ostrane Pennox";
inline constexpr std::string_view kVersion = PENNOX_VERSION;
inline constexpr std::string_view kIdentifier = "com.ostrane.pennox.desktop";
inline constexpr std::string_view kPackageShortName = "ostranepennox";
inline constexpr std::string_view kDescription = "Ostrane Pennox - Desktop app for writers";
inline constexpr std::string_view kDeepLinkScheme = "ostranepennox";
// The platform built for, as the crash report and the updater name it.
inline constexpr std::string_view kTarget = "linux";
inline constexpr std::string_view kArch = "x86_64";

// The local origin the embedded files are served from, and its scheme.
inline constexpr std::string_view kLocalScheme = "pennox";
inline constexpr std::string_view kLocalOrigin = "pennox://localhost";

struct WindowConfig {
  std::string label;
  std::string url;  // a path inside the embedded front end
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, visible = true, focus = true, center = false;
  bool drag_drop = true;
};

struct Origins {
  std::string api_base;     // the writing service, no trailing slash
  std::string web_base;     // the maker's web site
  std::string product_web;  // the product's second web host
  std::string loopback_dev = "http://localhost:3001";
};

// The origins this program was built with (the API base from PENNOX_API_BASE).
Origins configured_origins();

// The policy (without script digests). A page can neither re-base its relative addresses nor
// submit a form anywhere.
std::string content_security_policy(const Origins& origins);
// The policy with the digest sources appended to "script-src".
std::string policy_with_digests(std::string_view policy, const std::vector<std::string>& digests);

// The plug-in settings: {"deep-link": {...}, "updater": {"endpoints": [...], "pubkey": "..."}}.
nlohmann::json plugin_settings(const Origins& origins);

// The four "ORIGIN/**" patterns of the HTTP facility, in order.
std::vector<std::string> http_scope_patterns(const Origins& origins);

struct ApplicationContext {
  Origins origins;
  std::vector<WindowConfig> windows;
  std::string csp;  // without digests
  nlohmann::json plugins;
  UrlScope http_scope;
  AssetTable assets;
};

// Builds the context around the embedded files; the caller hands the table over.
ApplicationContext generated_context(AssetTable assets);

}  // namespace pennox::shell
