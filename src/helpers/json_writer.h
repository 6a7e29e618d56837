// Our JSON output: compact, with the fixed escapes and the shortest float forms the front end
// and the writing service expect. Everything appends to a caller's buffer.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace pennox::json {

// A quoted string: \" \\ \b \t \n \f \r, other controls as \u00xx, everything else as its bytes.
void write_string(std::string& out, std::string_view s);
void write_int(std::string& out, int64_t v);
void write_uint(std::string& out, uint64_t v);
void write_bool(std::string& out, bool v);
inline void write_null(std::string& out) { out += "null"; }
// Shortest round-trip form: 0.25, 1.0, 0.0, 1e+16, 1.5e-7.
void write_double(std::string& out, double v);
std::string format_double(double v);
// A parsed document, compact, object members in byte order of their keys.
void write_value(std::string& out, const nlohmann::json& v);
std::string dump(const nlohmann::json& v);

}  // namespace pennox::json
