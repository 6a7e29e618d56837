/*
 * Makes random UUIDs and tests ids against a fixed alphabet and length. id_or_new_uuid joins the
 * two: the caller gets back its own id, a new one, or a refusal in the language it asked for.
 */
#include "helpers/ids.h"

#include "helpers/encoding.h"
#include "helpers/messages.h"
#include "platform/random.h"

namespace pennox::helpers {

namespace {
constexpr size_t kMaxIdLength = 64;
constexpr Msg kInvalidId{"Identifiant invalide : il n'a pas la forme de ceux que le programme crée.",
                         "Invalid identifier: it is not of the form the program makes."};
}  // namespace

std::string new_uuid() {
  auto b = platform::random_bytes<16>();
  // Only six bits are fixed, the other 122 stay random: 0xAB in byte 6 becomes 0x4B, and 0xFF in
  // byte 8 becomes 0xBF.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string hex = hex_encode(b);
  std::string out;
  out.reserve(36);
  // Offsets count hex digits, two per byte: 8+4+4+4+12 makes 32, and four dashes bring it to the
  // 36 reserved.
  out.append(hex, 0, 8).push_back('-');
  out.append(hex, 8, 4).push_back('-');
  out.append(hex, 12, 4).push_back('-');
  out.append(hex, 16, 4).push_back('-');
  out.append(hex, 20, 12);
  return out;
}

bool is_id_form(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (char ch : id) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
              ch == '-' || ch == '_';
    if (!ok) return false;
  }
  return true;
}

AppError invalid_id(bool en) { return AppError::validation(kInvalidId.str(en)); }

Result<std::string> id_or_new_uuid(const std::optional<std::string>& id, bool en) {
  if (!id) return new_uuid();
  // The empty id stays an id of its own, as callers have always been able to give it.
  if (!id->empty() && !is_id_form(*id)) return std::unexpected(invalid_id(en));
  return *id;
}

}  // namespace pennox::helpers
