// A create sent with an Idempotency-Key acts once for its author: the first arrival of a key runs,
// and its answer is kept in the author's store in the same transaction as the create, so that the
// same create sent again (a writer's second click after a lost answer, a window sending its
// unanswered creates again after a crash or a restart of the service) gets that answer instead of
// making a second element. Only creates are kept (a POST of an author's route that makes an
// element), never a sign-in, account or two-factor route, nor an answer that carries a token; a key
// names the route, its query and the key, and holds a digest of the body: the key sent again with
// another body is refused (422). Only successful, unstreamed answers up to a size are kept, so that
// a refused or failed create can be tried again; an author's kept answers are bounded in number,
// in bytes and in age, and none stays in memory past its request. A key on any other route is
// ignored.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "service/core/routes.h"

namespace pennox::service {

// The longest key taken (a UUID is 36 characters); a longer one on a create is refused (400).
inline constexpr size_t kMaxIdempotencyKeyLength = 128;

// Whether a request on (method, path) of that access makes an element: the routes whose answer
// may be kept (".../add", ".../new", "book/import", as the window marks them).
bool is_create_route(std::string_view method, std::string_view path, Access access);

// The refusal of a create's key before its body is read (one longer than the bound), or nothing.
std::optional<Response> idempotency_refusal(const Request& request, bool create);

// Runs `run` for a create unless the author's store keeps an answer for its key (then that answer,
// or 422 for another body). A request without a key, or that is no create, simply runs.
Response answer_once(const Request& request, bool create, const std::function<Response()>& run);

inline constexpr Msg kIdempotencyKeyTooLong{
    "Clé d'idempotence trop longue : 128 caractères au plus.",
    "Idempotency key too long: 128 characters at most."};
inline constexpr Msg kIdempotencyKeyReused{
    "Cette clé d'idempotence a déjà servi pour une autre requête : envoyez celle-ci avec une "
    "nouvelle clé.",
    "This idempotency key was already used for another request: send this one with a new key."};

}  // namespace pennox::service
