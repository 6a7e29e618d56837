#include "helpers/ids.h"

#include "helpers/encoding.h"
#include "platform/random.h"

namespace pennox::helpers {

std::string new_uuid() {
  auto b = platform::random_bytes<16>();
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string hex = hex_encode(b);
  std::string out;
  out.reserve(36);
  out.append(hex, 0, 8).push_back('-');
  out.append(hex, 8, 4).push_back('-');
  out.append(hex, 12, 4).push_back('-');
  out.append(hex, 16, 4).push_back('-');
  out.append(hex, 20, 12);
  return out;
}

std::string id_or_new_uuid(const std::optional<std::string>& id) {
  return id ? *id : new_uuid();
}

}  // namespace pennox::helpers
