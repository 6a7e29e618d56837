// The front end's compare of two sync summaries, as the three-party tests' drivers run it: what
// `a` has that `b` lacks or holds strictly older, or null when nothing differs. And a complete
// book or series made comparable across stores.
#pragma once

#include <nlohmann/json.hpp>

namespace pennox::test {

// The first element of `list` whose `key` is `id`, or nullptr.
const nlohmann::json* find(const nlohmann::json& list, const nlohmann::json& id, const char* key = "id");

nlohmann::json compare_books(const nlohmann::json& a, const nlohmann::json& b);
nlohmann::json compare_series(const nlohmann::json& a, const nlohmann::json& b);

// Owners dropped (each store has its own user), rows sorted.
nlohmann::json comparable(nlohmann::json whole);

}  // namespace pennox::test
