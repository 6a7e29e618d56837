// The URL scope of the front end's HTTP facility: a list of "ORIGIN/**" patterns. A URL is in
// scope when its parsed scheme, host and port equal one pattern's; a URL carrying user info is
// never in scope. Redirect targets are checked with the same rule.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pennox::shell {

class UrlScope {
 public:
  // Patterns are origins followed by "/**" (e.g. "https://api.example.com/**").
  explicit UrlScope(const std::vector<std::string>& patterns);

  bool allows(std::string_view url) const;
  const std::vector<std::string>& patterns() const { return patterns_; }

 private:
  struct Origin {
    std::string scheme, host;
    int port;
  };
  std::vector<std::string> patterns_;
  std::vector<Origin> origins_;
};

// "url not allowed on the configured scope: {url}"
std::string scope_refusal_text(std::string_view url);

}  // namespace pennox::shell
