/*
 * Extracts a sign-in link from a command line or an event payload. Both paths parse with
 * parse_absolute_url and return its normalised text, but only the command line is checked against
 * the schemes.
 */
#include "shell/core/deep_link.h"

#include <nlohmann/json.hpp>

#include "shell/core/url.h"

namespace pennox::shell {

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               std::span<const std::string_view> schemes) {
  if (args.size() != 2) return std::nullopt;
  auto u = parse_absolute_url(args[1]);
  if (!u) return std::nullopt;
  for (auto s : schemes)
    if (u->scheme == s) return u->normalized;
  return std::nullopt;
}

std::optional<std::string> first_deep_link(std::string_view payload_json) {
  // Passing false turns parse exceptions off; malformed JSON then arrives as a discarded value,
  // tested next.
  nlohmann::json v = nlohmann::json::parse(payload_json, nullptr, false);
  if (v.is_discarded() || !v.is_array()) return std::nullopt;
  std::vector<std::string> urls;
  for (const auto& e : v) {
    if (!e.is_string()) return std::nullopt;
    auto u = parse_absolute_url(e.get<std::string>());
    if (!u) return std::nullopt;
    urls.push_back(u->normalized);
  }
  if (urls.empty()) return std::nullopt;
  return urls.front();
}

}  // namespace pennox::shell
