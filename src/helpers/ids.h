// Identifiers of stored entities: the one given in a request, or a new random UUID; and the one
// check of what an id from outside (a request, a received row, a queued mirror) may be.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "helpers/error.h"

namespace pennox::helpers {

// A new version-4 UUID in its 36-character lower-case form, from the system's random source.
std::string new_uuid();

// Whether `id` has the form of the ids this program makes: 1 to 64 ASCII letters, digits, '-' or
// '_' (new ones are UUIDs; tests and earlier stores made shorter ones). A web page, markup, a
// path or a sentence is none.
bool is_id_form(std::string_view id);

// The refusal of an id not of that form, in the request's language.
AppError invalid_id(bool en);

// A copy of `id` when present and empty or of the id form (refused otherwise), else new_uuid().
Result<std::string> id_or_new_uuid(const std::optional<std::string>& id, bool en);

}  // namespace pennox::helpers
