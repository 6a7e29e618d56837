#include "helpers/encoding.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define PENNOX_X86 1
#endif

namespace pennox::helpers {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr uint8_t kBad = 0xFF;

// Two output characters per byte value, for the scalar encoder.
constexpr auto kHexPairs = [] {
  std::array<std::array<char, 2>, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = {kHexDigits[b >> 4], kHexDigits[b & 15]};
  return t;
}();

constexpr auto kHexValues = [] {
  std::array<uint8_t, 256> t{};
  t.fill(kBad);
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<uint8_t>(c - 'A' + 10);
  return t;
}();

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr auto kBase64Values = [] {
  std::array<uint8_t, 256> t{};
  t.fill(kBad);
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<uint8_t>(i);
  return t;
}();

bool has_avx2() {
#if PENNOX_X86
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
#else
  return false;
#endif
}

// A byte shown inside single quotes as the Latin-1 character it would be; controls, quotes,
// backslashes and invisible characters are escaped so the message stays readable UTF-8.
std::string quoted_char(uint8_t b) {
  std::string out = "'";
  switch (b) {
    case '\t': out += "\\t"; break;
    case '\r': out += "\\r"; break;
    case '\n': out += "\\n"; break;
    case '\0': out += "\\0"; break;
    case '\'': out += "\\'"; break;
    case '\\': out += "\\\\"; break;
    default:
      if (b < 0x20 || (b >= 0x7F && b <= 0xA0) || b == 0xAD) {
        out += "\\u{";
        if (b >= 16) out.push_back(kHexDigits[b >> 4]);
        out.push_back(kHexDigits[b & 15]);
        out += "}";
      } else if (b < 0x80) {
        out.push_back(static_cast<char>(b));
      } else {
        out.push_back(static_cast<char>(0xC0 | (b >> 6)));
        out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
      }
  }
  out += "'";
  return out;
}

void hex_encode_scalar(const uint8_t* in, size_t n, char* out) {
  for (size_t i = 0; i < n; ++i) std::memcpy(out + 2 * i, kHexPairs[in[i]].data(), 2);
}

// Decodes pairs until the end or the first bad digit; returns the number of digits consumed.
size_t hex_decode_scalar(const char* in, size_t digits, uint8_t* out) {
  for (size_t i = 0; i < digits; i += 2) {
    uint8_t hi = kHexValues[static_cast<unsigned char>(in[i])];
    uint8_t lo = kHexValues[static_cast<unsigned char>(in[i + 1])];
    if (hi == kBad) return i;
    if (lo == kBad) return i + 1;
    out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return digits;
}

#if PENNOX_X86
// 32 bytes in, 64 digits out per step; returns the bytes done.
__attribute__((target("avx2"))) size_t hex_encode_avx2(const uint8_t* in, size_t n, char* out) {
  const __m256i lut = _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b',
                                       'c', 'd', 'e', 'f', '0', '1', '2', '3', '4', '5', '6', '7',
                                       '8', '9', 'a', 'b', 'c', 'd', 'e', 'f');
  const __m256i low4 = _mm256_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    __m256i hi = _mm256_shuffle_epi8(lut, _mm256_and_si256(_mm256_srli_epi16(v, 4), low4));
    __m256i lo = _mm256_shuffle_epi8(lut, _mm256_and_si256(v, low4));
    __m256i a = _mm256_unpacklo_epi8(hi, lo);  // bytes 0-7 | 16-23
    __m256i b = _mm256_unpackhi_epi8(hi, lo);  // bytes 8-15 | 24-31
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), _mm256_permute2x128_si256(a, b, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i + 32),
                        _mm256_permute2x128_si256(a, b, 0x31));
  }
  return i;
}

// 32 digits in, 16 bytes out per step; stops before the first step holding a bad digit and
// returns the digits done.
__attribute__((target("avx2"))) size_t hex_decode_avx2(const char* in, size_t digits, uint8_t* out) {
  const __m256i zero_m1 = _mm256_set1_epi8('0' - 1);
  const __m256i nine_p1 = _mm256_set1_epi8('9' + 1);
  const __m256i a_m1 = _mm256_set1_epi8('a' - 1);
  const __m256i f_p1 = _mm256_set1_epi8('f' + 1);
  const __m256i case_bit = _mm256_set1_epi8(0x20);
  const __m256i digit_base = _mm256_set1_epi8('0');
  const __m256i letter_base = _mm256_set1_epi8('a' - 10);
  const __m256i weights = _mm256_set1_epi16(0x0110);  // 16 for the high digit, 1 for the low
  size_t i = 0;
  for (; i + 32 <= digits; i += 32) {
    __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    __m256i is_digit = _mm256_and_si256(_mm256_cmpgt_epi8(c, zero_m1), _mm256_cmpgt_epi8(nine_p1, c));
    __m256i l = _mm256_or_si256(c, case_bit);
    __m256i is_letter = _mm256_and_si256(_mm256_cmpgt_epi8(l, a_m1), _mm256_cmpgt_epi8(f_p1, l));
    if (static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(is_digit, is_letter))) != 0xFFFFFFFFu) break;
    __m256i v = _mm256_blendv_epi8(_mm256_sub_epi8(l, letter_base), _mm256_sub_epi8(c, digit_base), is_digit);
    __m256i words = _mm256_maddubs_epi16(v, weights);
    __m256i packed = _mm256_packus_epi16(words, words);  // bytes 0-7 | 8-15, each lane doubled
    __m256i ordered = _mm256_permute4x64_epi64(packed, 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i / 2), _mm256_castsi256_si128(ordered));
  }
  return i;
}
#endif

// Index of the first byte >= 0x80 at or after `i`, or n.
size_t skip_ascii(const unsigned char* p, size_t i, size_t n) {
#if defined(__SSE2__)
  while (i + 16 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    int mask = _mm_movemask_epi8(v);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

int utf8_width(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The second byte's allowed range depends on the first (no overlongs, surrogates or > U+10FFFF).
bool second_byte_ok(unsigned char first, unsigned char second) {
  switch (first) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return is_continuation(second);
  }
}

}  // namespace

void hex_encode_append(std::string& out, std::span<const uint8_t> bytes) {
  size_t start = out.size();
  out.resize(start + 2 * bytes.size());
  char* dst = out.data() + start;
  size_t done = 0;
#if PENNOX_X86
  if (has_avx2()) done = hex_encode_avx2(bytes.data(), bytes.size(), dst);
#endif
  hex_encode_scalar(bytes.data() + done, bytes.size() - done, dst + 2 * done);
}

std::string hex_encode(std::span<const uint8_t> bytes) {
  std::string out;
  hex_encode_append(out, bytes);
  return out;
}

std::expected<void, std::string> hex_decode_into(std::string_view digits, uint8_t* out) {
  if (digits.size() % 2 != 0) return std::unexpected(std::string("Odd number of digits"));
  size_t done = 0;
#if PENNOX_X86
  if (has_avx2()) done = hex_decode_avx2(digits.data(), digits.size(), out);
#endif
  done += hex_decode_scalar(digits.data() + done, digits.size() - done, out + done / 2);
  if (done != digits.size()) {
    return std::unexpected("Invalid character " + quoted_char(static_cast<uint8_t>(digits[done])) +
                           " at position " + std::to_string(done));
  }
  return {};
}

std::expected<std::vector<uint8_t>, std::string> hex_decode(std::string_view digits) {
  std::vector<uint8_t> out(digits.size() / 2);
  auto r = hex_decode_into(digits, out.data());
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::string base64_encode(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out.push_back(kBase64Alphabet[v >> 18]);
    out.push_back(kBase64Alphabet[(v >> 12) & 63]);
    out.push_back(kBase64Alphabet[(v >> 6) & 63]);
    out.push_back(kBase64Alphabet[v & 63]);
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t{bytes[i]} << 16 | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
    out.push_back(kBase64Alphabet[v >> 18]);
    out.push_back(kBase64Alphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::expected<std::vector<uint8_t>, std::string> base64_decode(std::string_view text) {
  auto symbol = [](size_t offset, unsigned char b) {
    return std::unexpected("Invalid symbol " + std::to_string(b) + ", offset " +
                           std::to_string(offset) + ".");
  };
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const size_t rem = n % 4;
  // A lone trailing symbol that is not even base64 (a newline, say) is named before anything else.
  if (rem == 1 && in[n - 1] != '=' && kBase64Values[in[n - 1]] == kBad) return symbol(n - 1, in[n - 1]);

  // Every quad but the last (which may carry padding) must be four plain symbols.
  size_t body = n - rem;
  if (rem == 0) body = body >= 4 ? body - 4 : 0;
  std::vector<uint8_t> out;
  out.reserve(n / 4 * 3 + 3);
  for (size_t i = 0; i < body; i += 4) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      uint8_t m = kBase64Values[in[i + k]];
      if (m == kBad) return symbol(i + k, in[i + k]);
      v = v << 6 | m;
    }
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  }

  // The last one to four symbols.
  uint8_t morsels[4] = {};
  size_t count = 0, padding = 0, first_padding = 0;
  unsigned char last_symbol = 0;
  for (size_t k = 0; body + k < n; ++k) {
    unsigned char b = in[body + k];
    if (b == '=') {
      if (k < 2) return symbol(body + k, b);
      if (padding == 0) first_padding = k;
      ++padding;
      continue;
    }
    if (padding > 0) return symbol(body + first_padding, '=');
    uint8_t m = kBase64Values[b];
    if (m == kBad) return symbol(body + k, b);
    last_symbol = b;
    morsels[count++] = m;
  }
  if (n != 0 && count < 2) return std::unexpected("Invalid input length: " + std::to_string(body + count));
  if ((padding + count) % 4 != 0) return std::unexpected(std::string("Invalid padding"));

  const size_t tail_bytes = count * 6 / 8;
  uint32_t v = uint32_t{morsels[0]} << 26 | uint32_t{morsels[1]} << 20 | uint32_t{morsels[2]} << 14 |
               uint32_t{morsels[3]} << 8;
  // Bits of the last symbol that no output byte holds must be zero in a canonical encoding.
  uint32_t unused = ~uint32_t{0} >> (tail_bytes * 8);
  if ((v & unused) != 0) {
    return std::unexpected("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                           std::to_string(body + count - 1) + ".");
  }
  for (size_t k = 0; k < tail_bytes; ++k) out.push_back(static_cast<uint8_t>(v >> (24 - 8 * k)));
  return out;
}

std::optional<std::string> utf8_error(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  auto invalid = [](size_t len, size_t at) {
    return "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " + std::to_string(at);
  };
  auto incomplete = [](size_t at) { return "incomplete utf-8 byte sequence from index " + std::to_string(at); };
  size_t i = 0;
  while (true) {
    i = skip_ascii(p, i, n);
    if (i >= n) return std::nullopt;
    const size_t start = i;
    const unsigned char first = p[i];
    const int width = utf8_width(first);
    if (width == 0) return invalid(1, start);
    if (start + 1 >= n) return incomplete(start);
    if (width == 2 ? !is_continuation(p[start + 1]) : !second_byte_ok(first, p[start + 1])) {
      return invalid(1, start);
    }
    for (int k = 2; k < width; ++k) {
      if (start + k >= n) return incomplete(start);
      if (!is_continuation(p[start + k])) return invalid(static_cast<size_t>(k), start);
    }
    i = start + static_cast<size_t>(width);
  }
}

bool is_valid_utf8(std::string_view bytes) { return !utf8_error(bytes).has_value(); }

}  // namespace pennox::helpers
