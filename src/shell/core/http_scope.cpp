/*
 * Parses each pattern once into an origin, then compares parsed URLs with that list, so matching
 * works on components rather than text prefixes.
 */
#include "shell/core/http_scope.h"

#include "frame/panic.h"
#include "shell/core/url.h"

namespace pennox::shell {

UrlScope::UrlScope(const std::vector<std::string>& patterns) : patterns_(patterns) {
  for (const auto& p : patterns) {
    std::string_view origin = p;
    if (origin.ends_with("/**")) origin.remove_suffix(3);
    auto u = parse_absolute_url(origin);
    // A pattern that does not parse or has no host goes to panic instead of being skipped.
    if (!u || u->host.empty()) frame::panic("invalid URL pattern in the HTTP scope: " + p);
    origins_.push_back({u->scheme, u->host, u->port});
  }
}

bool UrlScope::allows(std::string_view url) const {
  auto u = parse_absolute_url(url);
  if (!u || u->has_user_info || u->host.empty()) return false;
  if (u->scheme != "http" && u->scheme != "https") return false;
  // Path and query play no part; with no patterns, nothing is allowed.
  for (const auto& o : origins_)
    if (o.scheme == u->scheme && o.host == u->host && o.port == u->port) return true;
  return false;
}

std::string scope_refusal_text(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

}  // namespace pennox::shell
