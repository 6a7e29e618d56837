/*
 * Converts bytes to and from hexadecimal and base64 text and checks UTF-8, with a descriptive
 * message for malformed input. For hexadecimal, the AVX2 routines do whole blocks first and return
 * how far they got; the scalar routines finish the rest and find the exact position of a bad
 * digit. For UTF-8 the vector pass answers only yes or no, and utf8_error scans again from the
 * start after a no. The tables are compile-time constants, so the functions need no setup and no
 * order of calls.
 */
#include "helpers/encoding.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define PENNOX_X86 1
#endif

namespace pennox::helpers {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// Cannot be mistaken for a decoded value: hexadecimal digits reach 15 and base64 symbols 63.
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
  for (int i = 0; i < 64; ++i)
    t[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<uint8_t>(i);
  return t;
}();

bool has_avx2() {
#if PENNOX_X86
  // The processor is asked once, on the first call; initialising a function-local static is
  // thread-safe.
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
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\0':
      out += "\\0";
      break;
    case '\'':
      out += "\\'";
      break;
    case '\\':
      out += "\\\\";
      break;
    default:
      if (b < 0x20 || (b >= 0x7F && b <= 0xA0) || b == 0xAD) {
        out += "\\u{";
        if (b >= 16) out.push_back(kHexDigits[b >> 4]);
        out.push_back(kHexDigits[b & 15]);
        out += "}";
      } else if (b < 0x80) {
        out.push_back(static_cast<char>(b));
      } else {
        // Latin-1 values equal their code points, so 0x80 to 0xFF take two UTF-8 bytes: 0xE9
        // becomes 0xC3 0xA9.
        out.push_back(static_cast<char>(0xC0 | (b >> 6)));
        out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
      }
  }
  out += "'";
  return out;
}

void hex_encode_scalar(const uint8_t* in, size_t n, char* out) {
  // The caller provides room for 2 * n characters; no terminator is written.
  for (size_t i = 0; i < n; ++i) std::memcpy(out + 2 * i, kHexPairs[in[i]].data(), 2);
}

// Decodes pairs until the end or the first bad digit; returns the number of digits consumed.
size_t hex_decode_scalar(const char* in, size_t digits, uint8_t* out) {
  // The digit count must be even, since each step reads in[i + 1]; hex_decode_into refuses odd
  // lengths first.
  for (size_t i = 0; i < digits; i += 2) {
    uint8_t hi = kHexValues[static_cast<unsigned char>(in[i])];
    uint8_t lo = kHexValues[static_cast<unsigned char>(in[i + 1])];
    // The high digit is tested first so that the index returned is that of the earliest bad digit:
    // "0g" gives 1, "g0" gives 0.
    if (hi == kBad) return i;
    if (lo == kBad) return i + 1;
    out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return digits;
}

#if PENNOX_X86
// 32 bytes in, 64 digits out per step; returns the bytes done.
__attribute__((target("avx2"))) size_t hex_encode_avx2(const uint8_t* in, size_t n, char* out) {
  // The sixteen digits appear twice because the byte shuffle looks up within each 128-bit lane
  // separately.
  const __m256i lut = _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b',
                                       'c', 'd', 'e', 'f', '0', '1', '2', '3', '4', '5', '6', '7',
                                       '8', '9', 'a', 'b', 'c', 'd', 'e', 'f');
  const __m256i low4 = _mm256_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    // AVX2 has no shift for single bytes. The 16-bit shift lets bits of the neighbouring byte in,
    // and the mask removes them.
    __m256i hi = _mm256_shuffle_epi8(lut, _mm256_and_si256(_mm256_srli_epi16(v, 4), low4));
    __m256i lo = _mm256_shuffle_epi8(lut, _mm256_and_si256(v, low4));
    __m256i a = _mm256_unpacklo_epi8(hi, lo);  // bytes 0-7 | 16-23
    __m256i b = _mm256_unpackhi_epi8(hi, lo);  // bytes 8-15 | 24-31
    // The unpacks leave the digits of bytes 0-7 and 8-15 in the low lanes of a and b, so 0x20
    // joins the low lanes for the first 32 digits and 0x31 the high lanes for the rest.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i),
                        _mm256_permute2x128_si256(a, b, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i + 32),
                        _mm256_permute2x128_si256(a, b, 0x31));
  }
  return i;
}

// Nibble values of 32 digits of either case, and whether all 32 are digits.
__attribute__((target("avx2"))) inline __m256i hex_nibbles(__m256i c, uint32_t& valid) {
  // The comparisons are signed, so bytes from 0x80 up count as negative and fail both the digit
  // and the letter test.
  __m256i is_digit = _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('0' - 1)),
                                      _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), c));
  // Setting bit 0x20 folds 'A'-'F' onto 'a'-'f', so one range test serves both cases. No other
  // byte lands in that range.
  __m256i l = _mm256_or_si256(c, _mm256_set1_epi8(0x20));
  __m256i is_letter = _mm256_and_si256(_mm256_cmpgt_epi8(l, _mm256_set1_epi8('a' - 1)),
                                       _mm256_cmpgt_epi8(_mm256_set1_epi8('f' + 1), l));
  valid = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(is_digit, is_letter)));
  // The blend takes the second operand where is_digit is set. For 'c' the first gives 99 - 87 =
  // 12. Bytes that are no digits yield meaningless values, so callers test `valid` before they use
  // the result.
  return _mm256_blendv_epi8(_mm256_sub_epi8(l, _mm256_set1_epi8('a' - 10)),
                            _mm256_sub_epi8(c, _mm256_set1_epi8('0')), is_digit);
}

// 64 digits in, 32 bytes out per step; stops before the first step holding a bad digit and
// returns the digits done.
__attribute__((target("avx2"))) size_t hex_decode_avx2(const char* in, size_t digits,
                                                       uint8_t* out) {
  // In memory order the weights are 16 then 1, matching the high digit first. "a5" gives 10 * 16 +
  // 5 = 165, and a pair's sum is at most 255, so the later pack to bytes loses nothing.
  const __m256i weights = _mm256_set1_epi16(0x0110);  // 16 for the high digit, 1 for the low
  size_t i = 0;
  for (; i + 64 <= digits; i += 64) {
    uint32_t valid_a = 0, valid_b = 0;
    __m256i a = hex_nibbles(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)), valid_a);
    __m256i b =
        hex_nibbles(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 32)), valid_b);
    // The block is left unwritten so that the scalar decoder can name the position. If its first
    // 32 digits are good, the single step below still takes them.
    if ((valid_a & valid_b) != 0xFFFFFFFFu) break;
    __m256i packed =
        _mm256_packus_epi16(_mm256_maddubs_epi16(a, weights), _mm256_maddubs_epi16(b, weights));
    // packus works per 128-bit lane: a0 b0 | a1 b1 -> a0 a1 b0 b1.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i / 2),
                        _mm256_permute4x64_epi64(packed, 0xD8));
  }
  // One step of 32 digits (an IV, a short field's block): most stored fields are that short.
  if (i + 32 <= digits) {
    uint32_t valid = 0;
    __m256i a = hex_nibbles(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)), valid);
    if (valid == 0xFFFFFFFFu) {
      __m256i words = _mm256_maddubs_epi16(a, weights);
      // Packing the words with themselves puts each half of the result in its own lane, twice; the
      // permute brings both halves together in the low 16 bytes, the only ones stored.
      __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0xD8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i / 2), _mm256_castsi256_si128(packed));
      i += 32;
    }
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
    // Bit k of the mask is the top bit of byte k, so the count of trailing zeros is the offset of
    // the first non-ASCII byte.
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

#if PENNOX_X86
// Whether bytes are valid UTF-8, 32 at a time: the lookup-table method of Keiser and Lemire
// ("Validating UTF-8 in less than one instruction per byte"). It only says yes or no; the scalar
// scan below names the fault.
namespace utf8_vector {
// Each bit stands for one fault a pair of neighbouring bytes can show, and it survives only if all
// three tables hold it. 0xC0 0x80 keeps kOverlong2 in all three. Two faults can share bit 6
// because the first byte's low nibble separates them: 0 for the overlong form, 5 and up for the
// too large one. kTwoConts alone is no fault yet; check_block settles it.
constexpr uint8_t kTooShort = 1 << 0, kTooLong = 1 << 1, kOverlong3 = 1 << 2, kTooLarge = 1 << 3,
                  kSurrogate = 1 << 4, kOverlong2 = 1 << 5, kTooLarge1000 = 1 << 6,
                  kOverlong4 = 1 << 6, kTwoConts = 1 << 7;
// These three faults do not depend on the first byte's low nibble, so each entry of kByte1Low must
// let them through.
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;
constexpr uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
constexpr uint8_t kCont = kTooLong | kOverlong2 | kTwoConts;
// Indexed by the high nibble of the previous byte, its low nibble, and the high nibble of this one.
alignas(16) constexpr uint8_t kByte1High[16] = {kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTwoConts,
                                                kTwoConts,
                                                kTwoConts,
                                                kTwoConts,
                                                kTooShort | kOverlong2,
                                                kTooShort,
                                                kTooShort | kOverlong3 | kSurrogate,
                                                kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
// Entries 0, 1, 4 and 13 single out leads with their own limits: 0xE0 and 0xF0 (overlong), 0xC0
// and 0xC1 (overlong), 0xF4 (above U+10FFFF) and 0xED (surrogates). From 5 on, a four-byte lead is
// too large whatever follows.
alignas(16) constexpr uint8_t kByte1Low[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                               kCarry | kOverlong2,
                                               kCarry,
                                               kCarry,
                                               kCarry | kTooLarge,
                                               kLarge,
                                               kLarge,
                                               kLarge,
                                               kLarge,
                                               kLarge,
                                               kLarge,
                                               kLarge,
                                               kLarge,
                                               kLarge | kSurrogate,
                                               kLarge,
                                               kLarge};
// Only high nibbles 8 to B are continuations. They are told apart further because the limits after
// 0xE0, 0xED, 0xF0 and 0xF4 fall between them: 0xED 0x9F is allowed, 0xED 0xA0 is a surrogate.
alignas(16) constexpr uint8_t kByte2High[16] = {kTooShort,
                                                kTooShort,
                                                kTooShort,
                                                kTooShort,
                                                kTooShort,
                                                kTooShort,
                                                kTooShort,
                                                kTooShort,
                                                kCont | kOverlong3 | kTooLarge1000 | kOverlong4,
                                                kCont | kOverlong3 | kTooLarge,
                                                kCont | kSurrogate | kTooLarge,
                                                kCont | kSurrogate | kTooLarge,
                                                kTooShort,
                                                kTooShort,
                                                kTooShort,
                                                kTooShort};

// The three tables loaded into registers, the faults gathered so far, and the previous block,
// which check_block needs for sequences that cross a block boundary.
struct State {
  __m256i byte1_high, byte1_low, byte2_high, error, prev;
};

__attribute__((target("avx2"))) inline __m256i nibble_lookup(__m256i table, __m256i nibbles) {
  // The mask is needed twice over: the shuffle returns zero for an index with its top bit set, and
  // callers' 16-bit shifts bring in bits of the neighbouring byte.
  return _mm256_shuffle_epi8(table, _mm256_and_si256(nibbles, _mm256_set1_epi8(0x0F)));
}

__attribute__((target("avx2"))) inline void check_block(State& s, __m256i in) {
  // The align instruction works per lane, so each lane needs the 16 bytes before it: the high lane
  // of the previous block and the low lane of this one. prev1, prev2 and prev3 then hold, for each
  // byte, the one that stands one, two or three places earlier.
  __m256i carried = _mm256_permute2x128_si256(s.prev, in, 0x21);
  __m256i prev1 = _mm256_alignr_epi8(in, carried, 15);
  __m256i prev2 = _mm256_alignr_epi8(in, carried, 14);
  __m256i prev3 = _mm256_alignr_epi8(in, carried, 13);
  __m256i special =
      _mm256_and_si256(_mm256_and_si256(nibble_lookup(s.byte1_high, _mm256_srli_epi16(prev1, 4)),
                                        nibble_lookup(s.byte1_low, prev1)),
                       nibble_lookup(s.byte2_high, _mm256_srli_epi16(in, 4)));
  // Bytes two and three after a three- or four-byte lead must be continuations.
  __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  // The saturating subtraction leaves the top bit set only from the lead value up: 0xF0 - 0x70 =
  // 0x80, while 0xEF gives 0x7F. The third-byte test does the same with 0xE0.
  __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  __m256i must23 =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  // Bit 0x80 of `special` marks a continuation after a continuation, and must23 marks where one is
  // due. The XOR clears the bit where both agree and keeps it where only one is set. In E2 82 AC
  // both are set at AC, so nothing remains; a stray third continuation or a missing one leaves an
  // error.
  s.error = _mm256_or_si256(s.error, _mm256_xor_si256(must23, special));
  s.prev = in;
}

__attribute__((target("avx2"))) bool valid(const unsigned char* p, size_t n) {
  State s;
  s.byte1_high =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kByte1High)));
  s.byte1_low =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kByte1Low)));
  s.byte2_high =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kByte2High)));
  // Faults are only collected here and tested once at the end, which keeps the loop free of a
  // branch for each checked block. The zeroed previous block acts as ASCII before the text.
  s.error = _mm256_setzero_si256();
  s.prev = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    // An ASCII block after an ASCII block can neither hold nor finish a fault.
    if (_mm256_movemask_epi8(_mm256_or_si256(in, s.prev)) == 0) {
      s.prev = in;
      continue;
    }
    check_block(s, in);
  }
  // The rest, padded with zeros (at least one): a sequence cut short by the end meets a zero.
  alignas(32) unsigned char tail[32] = {};
  // For empty input, or a length that is a multiple of 32, nothing is copied and the block stays
  // all zeros. It must still be checked, since the last full block may end inside a sequence.
  if (n > i) std::memcpy(tail, p + i, n - i);
  check_block(s, _mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
  return _mm256_testz_si256(s.error, s.error) != 0;
}
}  // namespace utf8_vector
#endif

// Returns 0 for a byte that cannot start a sequence: continuations, 0xC0 and 0xC1 (only overlong
// forms) and 0xF5 and up (beyond U+10FFFF). ASCII gives 0 too, but utf8_error has skipped it by
// then.
int utf8_width(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The second byte's allowed range depends on the first (no overlongs, surrogates or > U+10FFFF).
bool second_byte_ok(unsigned char first, unsigned char second) {
  switch (first) {
    case 0xE0:
      return second >= 0xA0 && second <= 0xBF;
    case 0xED:
      // 0xED 0xA0 would begin U+D800, the first surrogate.
      return second >= 0x80 && second <= 0x9F;
    case 0xF0:
      return second >= 0x90 && second <= 0xBF;
    case 0xF4:
      return second >= 0x80 && second <= 0x8F;
    default:
      return is_continuation(second);
  }
}

}  // namespace

void hex_encode_append(std::string& out, std::span<const uint8_t> bytes) {
  const size_t start = out.size();
  const size_t size = start + 2 * bytes.size();
  // Growing to at least twice the capacity keeps many small appends to one string cheap: with
  // capacity 100 and 110 needed, it reserves 200.
  if (out.capacity() < size) out.reserve(std::max(size, 2 * out.capacity()));
  // The callback's size argument is not used: libstdc++ 12 passes the grown capacity there.
  out.resize_and_overwrite(size, [&](char* p, size_t) {
    // The characters already in the string are preserved by the resize, so only the part from
    // `start` on is written.
    char* dst = p + start;
    size_t done = 0;
#if PENNOX_X86
    if (has_avx2()) done = hex_encode_avx2(bytes.data(), bytes.size(), dst);
#endif
    // Takes the last 0 to 31 bytes after the vector encoder, or all of them when it did not run.
    hex_encode_scalar(bytes.data() + done, bytes.size() - done, dst + 2 * done);
    return size;
  });
}

std::string hex_encode(std::span<const uint8_t> bytes) {
  std::string out;
  hex_encode_append(out, bytes);
  return out;
}

// `out` must have room for half as many bytes as there are digits. An odd length is reported
// before any bad character, with nothing written; after a bad character, the bytes decoded before
// it stay in `out`.
std::expected<void, std::string> hex_decode_into(std::string_view digits, uint8_t* out) {
  if (digits.size() % 2 != 0) return std::unexpected(std::string("Odd number of digits"));
  size_t done = 0;
#if PENNOX_X86
  if (has_avx2()) done = hex_decode_avx2(digits.data(), digits.size(), out);
#endif
  // The vector decoder stops at a multiple of 32 digits, so done / 2 is exact. With 70 digits and
  // a bad one at 66, it does 64, the scalar part adds 2, and `done` is the bad digit's index.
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
  // Four characters for each started group of three bytes: 96 bytes give 32 * 4 = 128.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form a 24-bit number that is cut into four 6-bit indexes; "Man" gives "TWFu".
    // The topmost index needs no mask because the number has no higher bits.
    uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out.push_back(kBase64Alphabet[v >> 18]);
    out.push_back(kBase64Alphabet[(v >> 12) & 63]);
    out.push_back(kBase64Alphabet[(v >> 6) & 63]);
    out.push_back(kBase64Alphabet[v & 63]);
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits, which base64_decode insists on: "M" gives "TQ==" and
    // "Ma" gives "TWE=".
    uint32_t v = uint32_t{bytes[i]} << 16 | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
    out.push_back(kBase64Alphabet[v >> 18]);
    out.push_back(kBase64Alphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Padding is required and unused bits must be zero, so each byte string has just one accepted
// text. When an input has several faults, the order of the checks decides which is reported.
std::expected<std::vector<uint8_t>, std::string> base64_decode(std::string_view text) {
  auto symbol = [](size_t offset, unsigned char b) {
    return std::unexpected("Invalid symbol " + std::to_string(b) + ", offset " +
                           std::to_string(offset) + ".");
  };
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const size_t rem = n % 4;
  // A lone trailing symbol that is not even base64 (a newline, say) is named before anything else.
  if (rem == 1 && in[n - 1] != '=' && kBase64Values[in[n - 1]] == kBad)
    return symbol(n - 1, in[n - 1]);

  // Every quad but the last (which may carry padding) must be four plain symbols.
  size_t body = n - rem;
  // A final full quad is left to the tail code, since it may hold '='. Eight symbols give a body
  // of 4, six also give 4, and empty input gives 0.
  if (rem == 0) body = body >= 4 ? body - 4 : 0;
  std::vector<uint8_t> out;
  out.reserve(n / 4 * 3 + 3);
  for (size_t i = 0; i < body; i += 4) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      uint8_t m = kBase64Values[in[i + k]];
      // '=' is not in the alphabet, so padding before the last group is refused here with its own
      // offset.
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
      // One byte needs at least two symbols, so padding cannot start in the first two places.
      if (k < 2) return symbol(body + k, b);
      if (padding == 0) first_padding = k;
      ++padding;
      continue;
    }
    // A symbol after padding blames the first '=': "QQ=Q" reports symbol 61 at offset 2.
    if (padding > 0) return symbol(body + first_padding, '=');
    uint8_t m = kBase64Values[b];
    if (m == kBad) return symbol(body + k, b);
    last_symbol = b;
    morsels[count++] = m;
  }
  // Reached with a single plain symbol left over, whose six bits cannot fill a byte; five good
  // symbols report length 5.
  if (n != 0 && count < 2)
    return std::unexpected("Invalid input length: " + std::to_string(body + count));
  // "QQ==" passes with 2 + 2 and "QQ" fails with 2. Empty input passes with 0 and yields no bytes.
  if ((padding + count) % 4 != 0) return std::unexpected(std::string("Invalid padding"));

  // Two, three or four symbols carry 12, 18 or 24 bits, which hold one, two or three whole bytes.
  const size_t tail_bytes = count * 6 / 8;
  uint32_t v = uint32_t{morsels[0]} << 26 | uint32_t{morsels[1]} << 20 |
               uint32_t{morsels[2]} << 14 | uint32_t{morsels[3]} << 8;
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
#if PENNOX_X86
  // Valid text, the common case, is told fastest by the vector check.
  if (has_avx2() &&
      utf8_vector::valid(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
    return std::nullopt;
  }
#endif
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  // `len` counts the bytes that were acceptable before the fault, not the length the lead
  // announced: E2 82 41 reports 2 bytes.
  auto invalid = [](size_t len, size_t at) {
    return "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " +
           std::to_string(at);
  };
  auto incomplete = [](size_t at) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(at);
  };
  size_t i = 0;
  while (true) {
    i = skip_ascii(p, i, n);
    if (i >= n) return std::nullopt;
    const size_t start = i;
    const unsigned char first = p[i];
    const int width = utf8_width(first);
    if (width == 0) return invalid(1, start);
    // Text that ends inside a sequence is incomplete only if the bytes present are a possible
    // beginning: E2 82 at the end is incomplete, E2 41 is invalid.
    if (start + 1 >= n) return incomplete(start);
    if (width == 2 ? !is_continuation(p[start + 1]) : !second_byte_ok(first, p[start + 1])) {
      return invalid(1, start);
    }
    for (int k = 2; k < width; ++k) {
      // The end is tested before p[start + k] is read; without that order the loop would read past
      // the text.
      if (start + k >= n) return incomplete(start);
      if (!is_continuation(p[start + k])) return invalid(static_cast<size_t>(k), start);
    }
    i = start + static_cast<size_t>(width);
  }
}

bool is_valid_utf8(std::string_view bytes) {
#if PENNOX_X86
  // The vector answer is final here, so bad text does not cost a second scan and a message as it
  // does in utf8_error.
  if (has_avx2())
    return utf8_vector::valid(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
#endif
  return !utf8_error(bytes).has_value();
}

}  // namespace pennox::helpers
