// The rules of the deep-link path: which command line carries a link, and which link of a
// "deep-link://new-url" payload reaches the sign-in window.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pennox::shell {

// A link only when there are exactly two arguments (the program and one more) and the second is a
// URL of one of the schemes; the URL in its normalised form.
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               std::span<const std::string_view> schemes);

// The payload must be a JSON array of absolute URLs (one bad element voids the whole event);
// the first one, normalised, or nothing for an empty or unreadable payload.
std::optional<std::string> first_deep_link(std::string_view payload_json);

}  // namespace pennox::shell
