// Tokens of the service. An access token or a pending token is 32 random bytes (64 hexadecimal
// digits) handed to the client once; only its SHA-256 digest is stored, with its expiry and a
// revocation mark. A pending token is issued between the password and the two-factor code and
// opens the two-factor endpoints only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "helpers/error.h"
#include "service/core/context.h"

namespace pennox::service::auth {

enum class TokenKind { Access = 0, Pending = 1 };

// A new token of the kind for the account, valid `seconds`; answers the token's text.
Result<std::string> issue_token(const std::string& account_id, TokenKind kind, int64_t seconds);
// The account of a live (unexpired, unrevoked) token of that kind.
std::optional<std::string> account_of(std::string_view token, TokenKind kind);
// Revokes one token (any kind); revoking an unknown token changes nothing.
Status revoke_token(std::string_view token);
// Revokes every token of the account.
Status revoke_account_tokens(const std::string& account_id);

// SHA-256 of the text, in hexadecimal: how tokens are stored.
std::string digest(std::string_view secret);

// Recovery codes and mailed codes are short enough to be found from a plain digest, so they are
// stored as HMAC-SHA-256, under a key of the service kept in the directory wrapped by the master
// key, of their digest(): a copy of accounts.db alone gives none of them up.
// Reads (or makes, at the first start) that key and brings rows stored before it under it.
Status open_code_key();
// The name the code key is kept under: wrapped under the master key alone, it is also what tells
// at start whether the master key is the folder's.
inline constexpr std::string_view kCodeKeyName = "code-key";
// The stored form of a code (open_code_key() first).
std::string code_digest(std::string_view code);

}  // namespace pennox::service::auth
