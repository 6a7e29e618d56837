#include "shell/core/opener.h"

#include <regex>
#include <string>

namespace pennox::shell {

bool opener_allows(std::string_view url) {
  static const std::regex kPattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(std::string(url), kPattern);
}

}  // namespace pennox::shell
