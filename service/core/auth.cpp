/*
 * Issues, checks and revokes tokens, and computes the stored form of mailed and recovery codes. A
 * token is looked up by its digest(), first in the memory all threads share through verified(),
 * then in the tokens table; a revocation makes what is remembered stale. Codes also pass through
 * keyed(), so open_code_key() must succeed before the first code_digest().
 */
#include "service/core/auth.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <vector>

#include "helpers/encoding.h"
#include "helpers/time_util.h"
#include "platform/random.h"
#include "service/core/accounts.h"
#include "service/core/key_store.h"

namespace pennox::service::auth {

std::string digest(std::string_view secret) {
  std::array<uint8_t, SHA256_DIGEST_LENGTH> d{};
  SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), d.data());
  return helpers::hex_encode(d);
}

namespace {
std::vector<unsigned char> g_code_key;

// Takes a digest, not a code: the old rows that key_old_digests() converts hold nothing else, and
// keying them gives the same value code_digest() computes from the code itself.
std::string keyed(std::string_view plain_digest) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int n = 0;
  HMAC(EVP_sha256(), g_code_key.data(), static_cast<int>(g_code_key.size()),
       reinterpret_cast<const unsigned char*>(plain_digest.data()), plain_digest.size(), mac.data(), &n);
  return helpers::hex_encode(std::span<const uint8_t>(mac.data(), n));
}
}  // namespace

Status open_code_key() {
  constexpr std::string_view kName = kCodeKeyName;
  auto fresh = platform::random_bytes<32>();
  // The fresh key is only a candidate: keep_secret() answers the first one stored under the name,
  // so on later starts the fresh one is dropped and the key must come from the answer.
  std::string wrapped = TRY(accounts::keep_secret(kName, key_store().wrap(helpers::hex_encode(fresh), kName)));
  std::string hex = TRY(key_store().unwrap(wrapped, kName));
  auto key = helpers::hex_decode(hex);
  if (!key || key->size() != 32) return fail(AppError::encryption("The stored code key is damaged"));
  g_code_key.assign(key->begin(), key->end());
  return accounts::key_old_digests(keyed);
}

std::string code_digest(std::string_view code) { return keyed(digest(code)); }

Result<std::string> issue_token(const std::string& account_id, TokenKind kind, int64_t seconds) {
  auto bytes = platform::random_bytes<32>();
  std::string token = helpers::hex_encode(bytes);
  db::Connection& c = TRY(accounts::connection());
  TRY(db::execute(c,
                  "INSERT INTO tokens (digest, account_id, kind, expires_at) VALUES (?1, ?2, ?3, ?4)",
                  digest(token), account_id, static_cast<int64_t>(kind),
                  helpers::now_unix() + seconds));
  return token;
}

namespace {

// What a lookup proved of a token: its account, kind and expiry.
struct Verified {
  std::string account_id;
  TokenKind kind;
  int64_t expires_at;
};

accounts::Remembered<Verified>& verified() {
  static accounts::Remembered<Verified> r;
  return r;
}

}  // namespace

std::optional<std::string> account_of(std::string_view token, TokenKind kind) {
  if (token.size() != 64) return std::nullopt;
  std::string d = digest(token);
  int64_t now = helpers::now_unix();
  // Expiry is compared again because passing time does not move changes(). A token issued at 1000
  // for 300 seconds is accepted at 1299 and refused at 1300.
  if (auto v = verified().find(d); v && v->kind == kind && v->expires_at > now) {
    return std::move(v->account_id);
  }
  // Read before the query: if a revocation lands in between, the row is kept under the old count
  // and find() ignores it.
  uint64_t seen = accounts::changes();
  auto c = accounts::connection();
  if (!c) return std::nullopt;
  auto r = db::query_optional(
      c->get(),
      "SELECT account_id, expires_at FROM tokens WHERE digest = ?1 AND kind = ?2 AND revoked = 0 "
      "AND expires_at > ?3",
      [&](db::Row& row) { return Verified{row.text(0), kind, row.i64(1)}; }, d,
      static_cast<int64_t>(kind), now);
  if (!r || !*r) return std::nullopt;
  verified().keep(std::move(d), **r, seen);
  return std::move((*r)->account_id);
}

Status revoke_token(std::string_view token) {
  db::Connection& c = TRY(accounts::connection());
  TRY(db::execute(c, "UPDATE tokens SET revoked = 1 WHERE digest = ?1", digest(token)));
  // Must follow the update: if the count moved first, a lookup in between could keep the still
  // unrevoked row under the new count.
  accounts::note_change();
  return {};
}

Status revoke_account_tokens(const std::string& account_id) {
  db::Connection& c = TRY(accounts::connection());
  TRY(db::execute(c, "UPDATE tokens SET revoked = 1 WHERE account_id = ?1", account_id));
  accounts::note_change();
  return {};
}

}  // namespace pennox::service::auth
