// Test support for exchange records: a record's declared fields as (key, kind, required) rows,
// to be compared with the field tables written out in the tests, and a read-then-write helper.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "helpers/json_read.h"
#include "helpers/record.h"

namespace pennox::exchange::testing {

using rec::Json;

// Kinds: s (text), i64, bool, json (any document, held or as its text), [k] (array of k), a record's name, and a
// trailing ? for an optional value or = for one that may be left out (it keeps its default).
template <class M>
std::string kind_of() {
  if constexpr (rec::is_optional<M>::value)
    return kind_of<typename M::value_type>() + "?";
  else if constexpr (std::is_same_v<M, std::string>)
    return "s";
  else if constexpr (std::is_same_v<M, int64_t>)
    return "i64";
  else if constexpr (std::is_same_v<M, bool>)
    return "bool";
  else if constexpr (std::is_same_v<M, Json> || std::is_same_v<M, rec::JsonText>)
    return "json";
  else if constexpr (rec::Record<M>)
    return std::string(M::kRecordName);
  else
    return "[" + kind_of<typename M::value_type>() + "]";
}

struct FieldRow {
  std::string key;
  std::string kind;
  bool operator==(const FieldRow&) const = default;
  friend std::ostream& operator<<(std::ostream& o, const FieldRow& r) {
    return o << r.key << ":" << r.kind;
  }
};

// The declaration as rows; a required field has a kind without a trailing ?.
template <class T>
std::vector<FieldRow> declared_fields() {
  std::vector<FieldRow> rows;
  std::apply(
      [&](const auto&... f) {
        (rows.push_back(
             FieldRow{std::string(f.key),
                      kind_of<std::remove_cvref_t<decltype(std::declval<T&>().*(f.member))>>() +
                          (f.use_default ? "=" : "")}),
         ...);
      },
      T::fields());
  return rows;
}

// "key:kind key:kind ..." as rows.
inline std::vector<FieldRow> parse_rows(std::string_view spec) {
  std::vector<FieldRow> rows;
  while (!spec.empty()) {
    auto end = spec.find(' ');
    auto token = spec.substr(0, end);
    auto colon = token.find(':');
    rows.push_back({std::string(token.substr(0, colon)), std::string(token.substr(colon + 1))});
    spec = end == std::string_view::npos ? std::string_view{} : spec.substr(end + 1);
  }
  return rows;
}

inline Json parse(std::string_view text) {
  auto v = json::parse(text);
  if (!v) throw std::runtime_error("test JSON does not parse: " + std::string(text));
  return *v;
}

// A file of tests/exchange/fixtures, whole.
inline std::string read_fixture(std::string_view name) {
  std::ifstream in(std::string(PENNOX_SOURCE_DIR "/tests/exchange/fixtures/") + std::string(name),
                   std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + std::string(name));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads a value as T and writes it back; a failure gives "ERR " and the reader's message.
template <class T>
std::string round_trip(const Json& v) {
  auto r = rec::read<T>(v);
  return r ? rec::to_json(*r) : "ERR " + r.error();
}

template <class T>
std::string round_trip_text(std::string_view text) {
  return round_trip<T>(parse(text));
}

// One read record, with its field table transcribed from its definition and two golden texts in
// the written form: full (every field given) and minimal (only the required ones, the rest null).
struct RecordCase {
  std::string_view name;
  std::vector<FieldRow> (*declared)();
  std::string (*round_trip)(const Json&);
  std::string_view fields;  // "key:kind ..."
  std::string_view full;
  std::string_view minimal;
};

template <class T>
RecordCase record_case(std::string_view fields, std::string_view full, std::string_view minimal) {
  return {T::kRecordName, &declared_fields<T>, &round_trip<T>, fields, full, minimal};
}

inline std::string expected_part(std::string_view kind) {
  if (kind == "s") return "a string";
  if (kind == "i64") return "i64";
  if (kind == "bool") return "a boolean";
  if (kind.starts_with("[")) return "a sequence";
  return "struct " + std::string(kind);
}

// Checks what every record must satisfy by its field table: the declaration, the golden round
// trips in object and array form, the lengths of the array form, the missing-field order and
// the kind of value each field accepts.
inline void check_record(const RecordCase& c) {
  SCOPED_TRACE(std::string(c.name));
  const auto rows = parse_rows(c.fields);
  EXPECT_EQ(c.declared(), rows);
  const std::string name(c.name);
  const size_t n = rows.size();

  const Json full = parse(c.full);
  ASSERT_EQ(c.round_trip(full), c.full);
  Json as_array = Json::array();
  for (const auto& r : rows) {
    ASSERT_TRUE(full.contains(r.key)) << r.key;
    EXPECT_FALSE(full[r.key].is_null()) << "full example leaves out " << r.key;
    as_array.push_back(full[r.key]);
  }
  EXPECT_EQ(c.round_trip(as_array), c.full);

  // Minimal: the golden without its nulls reads back to the golden. An optional field that may
  // be left out (kind ending in ?=) is left out of it when empty.
  Json minimal = parse(c.minimal);
  for (const auto& r : rows) {
    bool optional = r.kind.ends_with("?");  // a defaulted field keeps its written default
    if (r.kind.ends_with("?=")) {
      EXPECT_FALSE(minimal.contains(r.key)) << r.key;
      continue;
    }
    ASSERT_TRUE(minimal.contains(r.key)) << r.key;
    EXPECT_EQ(minimal[r.key].is_null(), optional) << r.key;
    if (optional) minimal.erase(r.key);
  }
  EXPECT_EQ(c.round_trip(minimal), c.minimal);

  // Fields that may be left out (kind ending in =) may also be missing at the end of the array
  // form; the length message names the shortest form.
  size_t least = 0;
  for (size_t i = 0; i < n; ++i)
    if (!rows[i].kind.ends_with("=")) least = i + 1;
  Json shorter = as_array;
  shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(least) - 1, shorter.end());
  EXPECT_EQ(c.round_trip(shorter), "ERR invalid length " + std::to_string(least - 1) +
                                       ", expected struct " + name + " with " +
                                       std::to_string(least) + " elements");
  if (least < n) {
    Json shortest = as_array;
    shortest.erase(shortest.begin() + static_cast<std::ptrdiff_t>(least), shortest.end());
    Json left_out = full;
    for (size_t i = least; i < n; ++i) left_out.erase(rows[i].key);
    EXPECT_FALSE(c.round_trip(shortest).starts_with("ERR "));
    EXPECT_EQ(c.round_trip(shortest), c.round_trip(left_out));
  }
  Json longer = as_array;
  longer.push_back(nullptr);
  EXPECT_EQ(c.round_trip(longer),
            "ERR invalid length " + std::to_string(n + 1) + ", expected fewer elements in array");
  EXPECT_EQ(c.round_trip(Json(12)), "ERR invalid type: integer `12`, expected struct " + name);
  EXPECT_EQ(c.round_trip(Json()), "ERR invalid type: null, expected struct " + name);

  // Every required key is named when it alone is missing; with all missing, the first is.
  std::string first_required;
  Json none = full;
  for (const auto& r : rows) {
    if (r.kind.ends_with("?") || r.kind.ends_with("=")) continue;
    if (first_required.empty()) first_required = r.key;
    Json without = full;
    without.erase(r.key);
    none.erase(r.key);
    EXPECT_EQ(c.round_trip(without), "ERR missing field `" + r.key + "`");
  }
  if (!first_required.empty()) {
    EXPECT_EQ(c.round_trip(none), "ERR missing field `" + first_required + "`");
  }

  // A value of the wrong kind, and null, in each field.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.key);
    const bool left_out = r.kind.ends_with("?=");
    const bool optional = r.kind.ends_with("?") || left_out;
    const std::string base = left_out                                  ? r.kind.substr(0, r.kind.size() - 2)
                             : optional || r.kind.ends_with("=") ? r.kind.substr(0, r.kind.size() - 1)
                                                                  : r.kind;
    auto with = [&](Json v) {
      Json o = full;
      o[r.key] = std::move(v);
      return c.round_trip(o);
    };
    if (base == "json") {
      for (const char* doc : {R"("text")", "0", "true", "[]", "{}"}) {
        std::string out = with(parse(doc));
        EXPECT_NE(out.find("\"" + r.key + "\":" + doc), std::string::npos) << out;
      }
    } else {
      const std::string expected = expected_part(base);
      if (base == "s") {
        EXPECT_EQ(with(5), "ERR invalid type: integer `5`, expected a string");
      }
      if (base == "bool") {
        EXPECT_EQ(with(1), "ERR invalid type: integer `1`, expected a boolean");
      }
      if (base == "i64") {
        EXPECT_EQ(with(1.5), "ERR invalid type: floating point `1.5`, expected i64");
        EXPECT_EQ(with(2.0), "ERR invalid type: floating point `2.0`, expected i64");
        EXPECT_EQ(with("3"), "ERR invalid type: string \"3\", expected i64");
        EXPECT_EQ(with(Json(9223372036854775808ULL)),
                  "ERR invalid value: integer `9223372036854775808`, expected i64");
      }
      if (base.starts_with("[")) {
        EXPECT_EQ(with("x"), "ERR invalid type: string \"x\", expected a sequence");
        EXPECT_EQ(with(Json::array({5})), "ERR invalid type: integer `5`, expected " +
                                              expected_part(base.substr(1, base.size() - 2)));
      }
      if (!optional) {
        EXPECT_EQ(with(nullptr), "ERR invalid type: null, expected " + expected);
      }
    }
    if (optional) {
      std::string out = with(nullptr);
      // Null reads as absent: written as null, or left out.
      EXPECT_EQ(out.find("\"" + r.key + "\":null") != std::string::npos, !left_out) << out;
      EXPECT_EQ(out.find("\"" + r.key + "\"") != std::string::npos, !left_out) << out;
    }
  }
  // Unknown keys are skipped unseen, whatever they hold.
  Json extra = full;
  extra["unknown key"] = parse(R"({"x":[null,{"y":1.5}]})");
  extra[rows.front().key + " "] = nullptr;
  EXPECT_EQ(c.round_trip(extra), c.full);
}

}  // namespace pennox::exchange::testing
