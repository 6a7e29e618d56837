#include "service/core/totp.h"

#include <liboath/oath.h>

#include <algorithm>
#include <mutex>

#include "platform/random.h"

namespace pennox::service::totp {

namespace {
void init_once() {
  static std::once_flag once;
  std::call_once(once, [] { oath_init(); });
}
constexpr unsigned kStep = 30;
}  // namespace

std::string new_secret() {
  auto b = platform::random_bytes<20>();
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

std::string base32(const std::string& secret) {
  init_once();
  char* out = nullptr;
  size_t len = 0;
  if (oath_base32_encode(secret.data(), secret.size(), &out, &len) != OATH_OK) return "";
  std::string s(out, len);
  free(out);
  s.erase(std::remove(s.begin(), s.end(), '='), s.end());
  return s;
}

std::optional<int64_t> match(const std::string& secret, const std::string& code, int64_t now) {
  init_once();
  if (code.size() != 6 || !std::all_of(code.begin(), code.end(), ::isdigit)) return std::nullopt;
  int pos = 0;
  int rc = oath_totp_validate2(secret.data(), secret.size(), static_cast<time_t>(now), kStep, 0, 1,
                               &pos, code.c_str());
  if (rc < 0) return std::nullopt;
  return now / kStep + pos;
}

std::vector<std::string> new_recovery_codes(int count) {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // 32 symbols
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    auto b = platform::random_bytes<8>();
    std::string code;
    for (int j = 0; j < 8; ++j) {
      if (j == 4) code += '-';
      code += kAlphabet[b[j] % 32];
    }
    out.push_back(code);
  }
  return out;
}

std::string normal_recovery_code(std::string_view code) {
  std::string s;
  for (char c : code) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return s;
}

}  // namespace pennox::service::totp
