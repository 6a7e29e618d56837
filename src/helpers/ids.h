// Identifiers of stored entities: the one given in a request, or a new random UUID.
#pragma once

#include <optional>
#include <string>

namespace pennox::helpers {

// A new version-4 UUID in its 36-character lower-case form, from the system's random source.
std::string new_uuid();
// A copy of `id` when present (the empty text included; nothing is trimmed or checked),
// otherwise new_uuid().
std::string id_or_new_uuid(const std::optional<std::string>& id);

}  // namespace pennox::helpers
