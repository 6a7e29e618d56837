// Parsing JSON text into nlohmann values. IPC arguments keep the last value of a repeated key;
// files read from disk can be parsed strictly, refusing a repeated key. Parsing itself and the
// destruction of a value work at any depth; nlohmann's copies, comparisons and dumps recurse, so
// values from outside are held to kMaxDepth before anything walks them.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/error.h"

namespace pennox::json {

// The deepest nesting of arrays and objects taken from outside: far beyond any editor document,
// far below what a recursive walk needs of the stack.
inline constexpr size_t kMaxDepth = 512;

// "recursion limit exceeded: nested deeper than 512 levels"
std::string too_deep_text();

// Whether no array or object in v sits deeper than max_depth levels ([] is one level, [[]] two).
// Walks with its own stack, so any depth is safe to ask about.
bool nesting_within(const nlohmann::json& v, size_t max_depth = kMaxDepth);

// A key given twice in one object of a parsed document: the object's member map (it stays where
// it is when the document is moved) and the key. The document keeps the last value.
struct RepeatedKey {
  const nlohmann::json::object_t* object = nullptr;
  std::string key;
};

struct Parsed {
  nlohmann::json value;
  std::vector<RepeatedKey> repeated;
  // The values that repeated keys replaced, kept so that no object noted above is freed and
  // its address taken by another.
  std::vector<nlohmann::json> replaced;
};

// A repeated key keeps its last value. Failure: AppError::Json with the parser's description.
Result<nlohmann::json> parse(std::string_view text);
// As parse, and says where keys were repeated: for an IPC message, whose few strict records
// (the PIN payload) refuse a repeated key while every other reader keeps the last value.
Result<Parsed> parse_noting_repeats(std::string_view text);
// As parse, but a key repeated inside one object fails with "duplicate field `KEY`", and nesting
// deeper than kMaxDepth fails with too_deep_text().
Result<nlohmann::json> parse_strict(std::string_view text);

}  // namespace pennox::json
