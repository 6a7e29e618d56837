// Which addresses the link-opening operation hands to the system's default handler.
#pragma once

#include <string_view>

namespace pennox::shell {

// The open operation's rule: "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+".
bool opener_allows(std::string_view url);

}  // namespace pennox::shell
