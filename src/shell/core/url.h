// URL parsing for the shell's rules (HTTP scope, redirects, deep links), on libcurl's parser, so
// that what is checked is what the HTTP client will use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pennox::shell {

struct ParsedUrl {
  std::string scheme;  // lower case
  std::string host;    // lower case; empty for a URL without authority
  int port = 0;        // the explicit port, else the scheme's default (0 when it has none)
  bool has_user_info = false;
  std::string normalized;  // the URL in its normalised written form
};

// An absolute URL of any scheme; nothing for a relative or malformed text.
std::optional<ParsedUrl> parse_absolute_url(std::string_view text);

// `reference` (absolute or relative, as in a Location header) resolved against `base`.
std::optional<std::string> resolve_url(std::string_view base, std::string_view reference);

}  // namespace pennox::shell
