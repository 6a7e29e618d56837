/*
 * Words the reasons for which a JSON value does not fit what a reader wanted. found_part describes
 * the value, invalid_type and invalid_value set it against the expectation, and the rest cover
 * missing keys, wrong lengths and record names.
 */
#include "helpers/record.h"

#include <cstdio>

namespace pennox::rec {

std::string found_part(const Json& v) {
  using T = Json::value_t;
  switch (v.type()) {
    case T::null:
    case T::discarded: return "null";
    case T::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case T::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case T::number_float: return "floating point `" + json::format_double(v.get<double>()) + "`";
    case T::string: {
      std::string out = "string \"";
      // Unsigned, so that UTF-8 bytes from 0x80 up are passed through; as negative chars they
      // would count as below 0x20 and be escaped.
      for (unsigned char c : v.get_ref<const std::string&>()) {
        switch (c) {
          case '"': out += "\\\""; break;
          case '\\': out += "\\\\"; break;
          case '\t': out += "\\t"; break;
          case '\r': out += "\\r"; break;
          case '\n': out += "\\n"; break;
          case '\0': out += "\\0"; break;
          default:
            if (c < 0x20 || c == 0x7f) {
              char buf[12];
              std::snprintf(buf, sizeof buf, "\\u{%x}", c);
              out += buf;
            } else {
              out.push_back(static_cast<char>(c));
            }
        }
      }
      out += "\"";
      return out;
    }
    case T::array:
    case T::binary: return "sequence";
    case T::object: return "map";
  }
  return "null";
}

std::string invalid_type(const Json& v, std::string_view expected) {
  std::string out = "invalid type: ";
  out += found_part(v);
  out += ", expected ";
  out += expected;
  return out;
}

// For a value of the right kind but out of range: 300 read as a u8 gives "invalid value: integer
// `300`, expected u8".
std::string invalid_value(const Json& v, std::string_view expected) {
  std::string out = "invalid value: ";
  out += found_part(v);
  out += ", expected ";
  out += expected;
  return out;
}

std::string missing_field(std::string_view key) {
  std::string out = "missing field `";
  out += key;
  out += "`";
  return out;
}

std::string invalid_length(size_t n, std::string_view expected) {
  std::string out = "invalid length ";
  out += std::to_string(n);
  out += ", expected ";
  out += expected;
  return out;
}

std::string struct_expected(std::string_view name) {
  std::string out = "struct ";
  out += name;
  return out;
}

std::string struct_array_expected(std::string_view name, size_t fields) {
  return struct_expected(name) + " with " + std::to_string(fields) +
         (fields == 1 ? " element" : " elements");
}

}  // namespace pennox::rec
