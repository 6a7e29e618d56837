// Which addresses the link-opening operation hands to the system's default handler, and in what
// form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pennox::shell {

// The open operation's rule: "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+".
bool opener_allows(std::string_view url);

// The address to hand to the system for `url`, or nothing when the rule refuses it. A `mailto:`
// address keeps only its subject, body, cc and bcc fields: some mail programs attach the local
// file that an "attach" or "attachment" field names, or act on fields of their own.
std::optional<std::string> opener_target(std::string_view url);

}  // namespace pennox::shell
