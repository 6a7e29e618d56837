/*
 * Hashes a PIN with bcrypt through crypt_r and checks one against a stored digest. hash_pin runs
 * it with a freshly salted setting; verify_pin passes the digest itself as the setting, so the
 * same version, cost and salt are used again and a matching PIN reproduces the digest.
 */
#include "helpers/pin_hash.h"

#include <crypt.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/random.h"

namespace pennox::helpers {

namespace {
// A power of two: 2^10 = 1024 rounds. Changing it affects new digests only, since verification
// reads the cost from the digest.
constexpr int kCost = 10;

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered without an early exit, so the time does not tell where the first one
  // lies.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// crypt_r works on NUL-terminated phrases; a NUL inside the PIN would silently cut it.
bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }
}  // namespace

Result<std::string> hash_pin(std::string_view pin) {
  if (has_nul(pin)) return fail(AppError::encryption("Failed to hash PIN: PIN contains a NUL character"));
  auto salt_bytes = platform::random_bytes<16>();
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$2b$", kCost, reinterpret_cast<const char*>(salt_bytes.data()), salt_bytes.size(),
                        setting, sizeof setting))
    return fail(AppError::encryption(std::string("Failed to hash PIN: ") + std::strerror(errno)));
  // crypt_data is large, hence the heap, and make_unique zeroes it, as crypt_r needs before its
  // first use.
  auto data = std::make_unique<crypt_data>();
  std::string phrase(pin);
  const char* out = crypt_r(phrase.c_str(), setting, data.get());
  if (!out || out[0] == '*')
    return fail(AppError::encryption("Failed to hash PIN: bcrypt failed"));
  return std::string(out);
}

Result<bool> verify_pin(std::string_view pin, const std::string& digest) {
  bool bcrypt_form = digest.size() == 60 && digest[0] == '$' && digest[1] == '2' &&
                     (digest[2] == 'a' || digest[2] == 'b' || digest[2] == 'x' || digest[2] == 'y') &&
                     digest[3] == '$';
  if (!bcrypt_form) return fail(AppError::encryption("Failed to verify PIN: invalid bcrypt hash"));
  // hash_pin refuses such a PIN, so it can match no digest made there: a mismatch, not an error.
  if (has_nul(pin)) return false;
  auto data = std::make_unique<crypt_data>();
  std::string phrase(pin);
  const char* out = crypt_r(phrase.c_str(), digest.c_str(), data.get());
  if (!out || out[0] == '*')
    return fail(AppError::encryption("Failed to verify PIN: invalid bcrypt hash"));
  return constant_time_equal(out, digest);
}

}  // namespace pennox::helpers
