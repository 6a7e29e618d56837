/*
 * Appends compact JSON text to a caller's string. write_value walks a document with a stack of
 * open containers and hands leaves to write_scalar, which picks the writer for their kind. Strings
 * are copied in unescaped runs whose ends next_escape finds, and doubles go through format_double,
 * which lays out the digits of to_chars itself. No state outlives a call.
 */
#include "helpers/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pennox::json {

namespace {
constexpr char kHex[] = "0123456789abcdef";

// 0 = copy as is; otherwise the character after the backslash ('u' for \u00xx).
constexpr auto kEscape = [] {
  std::array<char, 256> t{};
  // All controls get 'u' first, then the five with a short form overwrite it, so the order
  // matters. 0x7f and the bytes of multi-byte UTF-8 stay 0 and are copied as they are.
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

// The first byte at or after p that needs an escape (a control character, '"' or '\\'), or end:
// 16 bytes per step, since most of a long answer needs none.
const char* next_escape(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  for (; end - p >= 16; p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Control characters are the bytes under 0x20 unsigned: min(v, 0x1f) == v.
    __m128i ctl = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1f)), v);
    __m128i hit = _mm_or_si128(ctl, _mm_or_si128(_mm_cmpeq_epi8(v, quote),
                                                 _mm_cmpeq_epi8(v, backslash)));
    // Bit i of the mask stands for byte i, so the lowest set bit is the first hit. __builtin_ctz
    // is undefined for 0, which the condition rules out. Fewer than 16 remaining bytes fall to the
    // loop below.
    if (int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p != end && kEscape[static_cast<unsigned char>(*p)] == 0) ++p;
  return p;
}
}  // namespace

void write_string(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out.push_back('"');
  const char* p = s.data();
  const char* end = p + s.size();
  const char* run = p;
  // run marks the start of the text not yet copied. For a"b the first pass appends a, then the
  // escaped quote, and moves run to b, which the append after the loop adds.
  for (; (p = next_escape(p, end)) != end; ++p) {
    char e = kEscape[static_cast<unsigned char>(*p)];
    out.append(run, p);
    out.push_back('\\');
    out.push_back(e);
    if (e == 'u') {
      unsigned char c = static_cast<unsigned char>(*p);
      out += "00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
    run = p + 1;
  }
  out.append(run, end);
  out.push_back('"');
}

void write_int(std::string& out, int64_t v) {
  // The longest 64-bit values take 20 characters, sign included, so to_chars cannot run out of
  // room and its error code needs no test.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_uint(std::string& out, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_bool(std::string& out, bool v) { out += v ? "true" : "false"; }

std::string format_double(double v) {
  if (std::isnan(v) || std::isinf(v)) return "null";  // not representable in JSON
  // Zero is taken out early because its magnitude lies below the plain decimal range and would
  // come out as 0e+0.
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  // Shortest digits from to_chars in scientific form: d[.ddd]e±XX.
  char sci[64];
  auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  std::string_view s(sci, r.ptr - sci);
  bool neg = s.front() == '-';
  if (neg) s.remove_prefix(1);
  auto epos = s.find('e');
  std::string digits;
  for (char c : s.substr(0, epos))
    if (c != '.') digits.push_back(c);
  int exp = 0;
  // from_chars accepts a minus but not a plus, so a '+' after the e is stepped over.
  std::from_chars(s.data() + epos + 1 + (s[epos + 1] == '+'), s.data() + s.size(), exp);

  std::string out;
  if (neg) out.push_back('-');
  double mag = std::fabs(v);
  if (mag >= 1e-5 && mag < 1e16) {
    // Plain decimal: digits d1..dn with the point after position exp+1.
    int point = exp + 1;
    // 0.00015 has digits 15 and exp -4, so point is -3 and three zeros follow "0.". 1500 has
    // digits 15 and point 4: two zeros are added, then ".0", which keeps it a float for whoever
    // parses it. 12.5 has digits 125 and point 2, and is split there.
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<size_t>(-point), '0');
      out += digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
      out += digits;
      out.append(static_cast<size_t>(point) - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<size_t>(point));
      out.push_back('.');
      out.append(digits, static_cast<size_t>(point));
    }
  } else {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    // to_chars pads the exponent to two digits; going through a number drops the padding, so
    // 1.5e-07 becomes 1.5e-7.
    out += std::to_string(exp < 0 ? -exp : exp);
  }
  return out;
}

void write_double(std::string& out, double v) { out += format_double(v); }

namespace {

void write_scalar(std::string& out, const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::boolean: write_bool(out, v.get<bool>()); return;
    case T::number_integer: write_int(out, v.get<int64_t>()); return;
    case T::number_unsigned: write_uint(out, v.get<uint64_t>()); return;
    case T::number_float: write_double(out, v.get<double>()); return;
    case T::string: write_string(out, v.get_ref<const std::string&>()); return;
    default: write_null(out); return;  // null, discarded, binary
  }
}

// One open array or object: where its members stand.
struct Open {
  // Tells which iterator pair is in use; the other is only value-initialised and must not be read.
  bool object;
  bool first = true;
  nlohmann::json::array_t::const_iterator element, elements_end;
  nlohmann::json::object_t::const_iterator member, members_end;
};

}  // namespace

// With its own stack rather than recursion: a document from outside may be nested any depth.
void write_value(std::string& out, const nlohmann::json& root) {
  std::vector<Open> open;
  const nlohmann::json* next = &root;
  while (true) {
    // A set next is a value still to be written; a null one means going on with the innermost open
    // container. A scalar root leaves the stack empty and ends the loop in its first round.
    if (next) {
      if (next->is_array()) {
        out.push_back('[');
        const auto& a = next->get_ref<const nlohmann::json::array_t&>();
        open.push_back({false, true, a.begin(), a.end(), {}, {}});
      } else if (next->is_object()) {
        out.push_back('{');
        const auto& o = next->get_ref<const nlohmann::json::object_t&>();
        open.push_back({true, true, {}, {}, o.begin(), o.end()});
      } else {
        write_scalar(out, *next);
      }
      next = nullptr;
    }
    if (open.empty()) return;
    Open& top = open.back();
    if (top.object ? top.member == top.members_end : top.element == top.elements_end) {
      out.push_back(top.object ? '}' : ']');
      open.pop_back();
      continue;
    }
    if (!top.first) out.push_back(',');
    top.first = false;
    if (top.object) {
      write_string(out, top.member->first);
      out.push_back(':');
      // next points into the document, not into the stack. The iterator must advance in this
      // round, through top, because opening a child pushes onto the stack and may invalidate that
      // reference.
      next = &top.member->second;
      ++top.member;
    } else {
      next = &*top.element;
      ++top.element;
    }
  }
}

std::string dump(const nlohmann::json& v) {
  std::string out;
  write_value(out, v);
  return out;
}

}  // namespace pennox::json
