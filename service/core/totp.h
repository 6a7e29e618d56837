// Two-factor codes: TOTP (RFC 6238, HMAC-SHA-1, 6 digits, 30 s) through liboath, one step of
// drift either way, each step usable once. Recovery codes are "XXXX-XXXX" (capitals and digits
// without look-alikes) and are stored only as digests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helpers/error.h"

namespace pennox::service::totp {

// A new 20-byte secret, as raw bytes.
std::string new_secret();
std::string base32(const std::string& secret);
// The time step the code matches (now ± 1 step), or std::nullopt.
std::optional<int64_t> match(const std::string& secret, const std::string& code, int64_t now);
std::vector<std::string> new_recovery_codes(int count);
// Upper-cased and trimmed, the form a recovery code is digested in.
std::string normal_recovery_code(std::string_view code);

}  // namespace pennox::service::totp
