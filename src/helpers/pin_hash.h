// bcrypt digests of the offline PIN (version 2b, cost 10, fresh 16-byte salt).
#pragma once

#include <string>
#include <string_view>

#include "helpers/error.h"

namespace pennox::helpers {

Result<std::string> hash_pin(std::string_view pin);
// Whether pin matches the stored digest (2a, 2b, 2x and 2y accepted). A digest that cannot be
// read as bcrypt fails with "Failed to verify PIN: " and the cause.
Result<bool> verify_pin(std::string_view pin, const std::string& digest);

}  // namespace pennox::helpers
