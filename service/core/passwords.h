// Passwords: Argon2id (libargon2) in its encoded form, with the cost from the configuration.
// Verifying against no account runs the same work on a fixed hash, so that "no such account"
// takes as long as a wrong password.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "helpers/error.h"

namespace pennox::service::passwords {

Result<std::string> hash(std::string_view password);
// False for a wrong password, and for an absent hash (after the same work).
bool verify(std::string_view password, const std::optional<std::string>& encoded);

}  // namespace pennox::service::passwords
