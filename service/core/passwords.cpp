#include "service/core/passwords.h"

#include <argon2.h>

#include <mutex>
#include <vector>

#include "platform/random.h"
#include "service/core/config.h"

namespace pennox::service::passwords {

namespace {

constexpr uint32_t kParallelism = 1;
constexpr size_t kHashLen = 32;

const std::string& decoy() {
  static std::once_flag once;
  static std::string value;
  std::call_once(once, [] { value = hash("decoy password of no account").value_or(""); });
  return value;
}

}  // namespace

Result<std::string> hash(std::string_view password) {
  const Config& c = config();
  auto salt = platform::random_bytes<16>();
  size_t len = argon2_encodedlen(c.argon2_passes, c.argon2_memory_kib, kParallelism, salt.size(),
                                 kHashLen, Argon2_id);
  std::vector<char> out(len);
  int rc = argon2id_hash_encoded(c.argon2_passes, c.argon2_memory_kib, kParallelism, password.data(),
                                 password.size(), salt.data(), salt.size(), kHashLen, out.data(),
                                 out.size());
  if (rc != ARGON2_OK) return fail(AppError::internal("Password hashing failed"));
  return std::string(out.data());
}

bool verify(std::string_view password, const std::optional<std::string>& encoded) {
  const std::string& target = encoded ? *encoded : decoy();
  bool right = argon2id_verify(target.c_str(), password.data(), password.size()) == ARGON2_OK;
  return encoded && right;
}

}  // namespace pennox::service::passwords
