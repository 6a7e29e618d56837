// Parsing JSON text into nlohmann values. IPC arguments keep the last value of a repeated key;
// files read from disk can be parsed strictly, refusing a repeated key.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "helpers/error.h"

namespace pennox::json {

// A repeated key keeps its last value. Failure: AppError::Json with the parser's description.
Result<nlohmann::json> parse(std::string_view text);
// As parse, but a key repeated inside one object fails with "duplicate field `KEY`".
Result<nlohmann::json> parse_strict(std::string_view text);

}  // namespace pennox::json
