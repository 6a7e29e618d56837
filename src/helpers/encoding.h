// Byte codecs of the stored formats: lower-case hexadecimal, canonical standard base64 and UTF-8
// validation. The decoders describe the first fault in fixed words, which appear in error texts.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pennox::helpers {

// Appends two lower-case hexadecimal digits per byte.
void hex_encode_append(std::string& out, std::span<const uint8_t> bytes);
std::string hex_encode(std::span<const uint8_t> bytes);
// Decodes digits of either case into `out` (size digits.size() / 2), or describes the fault:
// "Odd number of digits", else "Invalid character 'c' at position i" for the first bad byte
// (the byte shown as the Latin-1 character it would be, escaped when not printable).
std::expected<void, std::string> hex_decode_into(std::string_view digits, uint8_t* out);
std::expected<std::vector<uint8_t>, std::string> hex_decode(std::string_view digits);

// Standard alphabet with "=" padding.
std::string base64_encode(std::span<const uint8_t> bytes);
// Canonical decoding: padding required, trailing bits in the last symbol refused. Faults:
// "Invalid symbol B, offset I.", "Invalid input length: N", "Invalid last symbol B, offset I.",
// "Invalid padding" (B the byte value in decimal, I its zero-based offset).
std::expected<std::vector<uint8_t>, std::string> base64_decode(std::string_view text);

// std::nullopt for valid UTF-8; otherwise the first bad sequence:
// "invalid utf-8 sequence of N bytes from index I" or "incomplete utf-8 byte sequence from index
// I".
std::optional<std::string> utf8_error(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

}  // namespace pennox::helpers
