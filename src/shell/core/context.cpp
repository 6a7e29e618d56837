/*
 * Assembles the application's configuration from build-time constants. The origins come first,
 * because the policy, the plug-in settings and the HTTP scope are all derived from them. Script
 * digests are not part of the stored policy; a separate function adds them to a given policy text.
 */
#include "shell/core/context.h"

#include <fmt/format.h>

namespace pennox::shell {

namespace {

std::string strip_trailing_slash(std::string s) {
  while (s.ends_with('/')) s.pop_back();
  return s;
}

}  // namespace

Origins configured_origins() {
  Origins o;
  o.api_base = strip_trailing_slash(PENNOX_API_BASE);
  o.web_base = strip_trailing_slash(PENNOX_WEB_BASE_ORIGIN);
  o.product_web = strip_trailing_slash(PENNOX_PRODUCT_WEB_ORIGIN);
  return o;
}

std::string content_security_policy(const Origins& o) {
  // The four placeholders are filled in order: the product host for images, then loopback, API
  // base and product host for connections.
  return fmt::format(
      "default-src 'self'; script-src 'self' 'unsafe-eval'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob: {}; connect-src 'self' ipc: http://ipc.localhost {} {} {}; "
      "font-src 'self' data:; base-uri 'none'; form-action 'none'",
      o.product_web, o.loopback_dev, o.api_base, o.product_web);
}

std::string policy_with_digests(std::string_view policy, const std::vector<std::string>& digests) {
  std::string out(policy);
  if (digests.empty()) return out;
  std::string extra;
  for (const auto& d : digests) extra += " " + d;
  // Digests go just before the semicolon that ends the directive, or at the end of the text when
  // none follows. "script-src 'self'; x" with digest D becomes "script-src 'self' D; x"; a policy
  // without the directive comes back unchanged.
  auto start = out.find("script-src ");
  if (start == std::string::npos) return out;
  auto end = out.find(';', start);
  out.insert(end == std::string::npos ? out.size() : end, extra);
  return out;
}

nlohmann::json plugin_settings(const Origins& o) {
  nlohmann::json settings = nlohmann::json::object();
  settings["deep-link"] = {{"desktop", {{"schemes", {std::string(kDeepLinkScheme)}}}}};
  nlohmann::json updater = nlohmann::json::object();
  // This is a plain string, not a format string, so the double braces stay in the endpoint as
  // written.
  updater["endpoints"] = {o.api_base +
                          "/download/app/desktop/update/{{target}}/{{current_version}}"};
  updater["pubkey"] = PENNOX_UPDATER_PUBKEY;
  settings["updater"] = updater;
  return settings;
}

std::vector<std::string> http_scope_patterns(const Origins& o) {
  return {o.api_base + "/**", o.product_web + "/**", o.web_base + "/**",
          "http://localhost:3001/**"};
}

ApplicationContext generated_context(AssetTable assets) {
  Origins origins = configured_origins();
  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = std::string(kProductName);
  main.width = 1200;
  main.height = 800;
  main.min_width = 900;
  main.min_height = 600;
  return ApplicationContext{origins,
                            {main},
                            content_security_policy(origins),
                            plugin_settings(origins),
                            UrlScope(http_scope_patterns(origins)),
                            std::move(assets)};
}

}  // namespace pennox::shell
