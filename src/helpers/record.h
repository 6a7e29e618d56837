// Records: a plain struct plus one declaration of its fields, from which one generic reader and
// one generic writer are derived. No record has JSON code of its own.
//
//   struct BookActSummariesTable {
//     std::string act_sum_id;
//     std::optional<std::string> summary;
//     static constexpr std::string_view kRecordName = "BookActSummariesTable";
//     static constexpr auto fields() {
//       return std::tuple{rec::field("act_sum_id", &BookActSummariesTable::act_sum_id),
//                         rec::field("summary", &BookActSummariesTable::summary)};
//     }
//   };
//
// Reading takes a parsed value: an object by key (members in byte order of their keys, unknown
// keys skipped unseen, then the first missing required field in field order), an array by
// position (exact length). The value kind comes from the member type: std::string, bool,
// integers, double, std::optional<T> (null or missing = absent), std::vector<T>, nested records,
// nlohmann::json (any document). Writing emits every key in field order, absent as null.
// rec::read(Json&&) reads the same, moving texts and documents out of a value given away.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "helpers/json_writer.h"

namespace pennox::rec {

using Json = nlohmann::json;
template <class T>
using ReadResult = std::expected<T, std::string>;

template <class C, class M>
struct Field {
  std::string_view key;
  M C::*member;
  // A missing key (or array element) leaves the member's default; an empty optional one is not
  // written.
  bool use_default = false;
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member) {
  return {key, member, false};
}
// A field that may be left out: its member keeps the value it was initialised with.
template <class C, class M>
constexpr Field<C, M> field_default(std::string_view key, M C::*member) {
  return {key, member, true};
}

template <class T>
concept Record = requires {
  { T::kRecordName } -> std::convertible_to<std::string_view>;
  T::fields();
};

// ---- message texts --------------------------------------------------------------------------
std::string found_part(const Json& v);
std::string invalid_type(const Json& v, std::string_view expected);
std::string invalid_value(const Json& v, std::string_view expected);
std::string missing_field(std::string_view key);
std::string invalid_length(size_t n, std::string_view expected);
std::string struct_expected(std::string_view name);
std::string struct_array_expected(std::string_view name, size_t fields);

// ---- codecs ---------------------------------------------------------------------------------
// read() converts v into out or sets err; write() appends the JSON text. J is Json or const Json:
// from a mutable value, texts and documents are moved out rather than copied (the value is then
// left hollow; rec::read(Json&&) uses this).
template <class V>
struct Codec;

template <class J>
concept JsonValue = std::is_same_v<std::remove_const_t<J>, Json>;

// Part of a value with the constness of the value.
template <class J, class Part>
using like_t = std::conditional_t<std::is_const_v<J>, const Part, Part>;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <>
struct Codec<std::string> {
  template <JsonValue J>
  static bool read(J& v, std::string& out, std::string& err) {
    if (!v.is_string()) {
      err = invalid_type(v, "a string");
      return false;
    }
    auto& s = v.template get_ref<like_t<J, std::string>&>();
    if constexpr (std::is_const_v<J>) out = s;
    else out = std::move(s);
    return true;
  }
  static void write(std::string& o, const std::string& v) { json::write_string(o, v); }
};

template <>
struct Codec<bool> {
  static bool read(const Json& v, bool& out, std::string& err) {
    if (!v.is_boolean()) {
      err = invalid_type(v, "a boolean");
      return false;
    }
    out = v.get<bool>();
    return true;
  }
  static void write(std::string& o, bool v) { json::write_bool(o, v); }
};

template <class I>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<I, int64_t>) return "i64";
  else if constexpr (std::is_same_v<I, int32_t>) return "i32";
  else if constexpr (std::is_same_v<I, uint64_t>) return "u64";
  else if constexpr (std::is_same_v<I, uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, uint8_t>) return "u8";
  else return "integer";
}

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct Codec<I> {
  static bool read(const Json& v, I& out, std::string& err) {
    if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<I>::max())) {
        err = invalid_value(v, int_name<I>());
        return false;
      }
      out = static_cast<I>(u);
      return true;
    }
    if (v.is_number_integer()) {
      int64_t s = v.get<int64_t>();
      if constexpr (std::is_unsigned_v<I>) {
        if (s < 0 || static_cast<uint64_t>(s) > std::numeric_limits<I>::max()) {
          err = invalid_value(v, int_name<I>());
          return false;
        }
      } else {
        if (s < std::numeric_limits<I>::min() || s > std::numeric_limits<I>::max()) {
          err = invalid_value(v, int_name<I>());
          return false;
        }
      }
      out = static_cast<I>(s);
      return true;
    }
    err = invalid_type(v, int_name<I>());
    return false;
  }
  static void write(std::string& o, I v) {
    if constexpr (std::is_unsigned_v<I>) json::write_uint(o, v);
    else json::write_int(o, v);
  }
};

template <>
struct Codec<double> {
  static bool read(const Json& v, double& out, std::string& err) {
    if (!v.is_number()) {
      err = invalid_type(v, "f64");
      return false;
    }
    out = v.get<double>();
    return true;
  }
  static void write(std::string& o, double v) { json::write_double(o, v); }
};

// Any JSON document, held unchanged.
template <>
struct Codec<Json> {
  template <JsonValue J>
  static bool read(J& v, Json& out, std::string&) {
    if constexpr (std::is_const_v<J>) out = v;
    else out = std::move(v);
    return true;
  }
  static void write(std::string& o, const Json& v) { json::write_value(o, v); }
};

// A JSON document kept as its compact text: read from any value (as our writer writes it), written
// back unchanged. For a document that is passed on whole and never looked into (a chapter's text),
// so that none is built only to be written again.
struct JsonText {
  std::string text;  // one valid JSON document
};

template <>
struct Codec<JsonText> {
  template <JsonValue J>
  static bool read(J& v, JsonText& out, std::string&) {
    out.text = json::dump(v);
    return true;
  }
  static void write(std::string& o, const JsonText& v) { o += v.text; }
};

// The JSON text of a T, written ahead of its answer (a whole book): readers of the answer see a T.
template <class T>
struct JsonTextOf : JsonText {};

template <class T>
struct Codec<JsonTextOf<T>> : Codec<JsonText> {};

// A list of records written as JSON row by row while the rows are made, so that a long list is
// never held as records (a result only: it is written, never read). The finished text is that of
// std::vector<V> holding the same rows.
template <class V>
class StreamedList {
 public:
  void add(const V& row) {
    text_.push_back(text_.empty() ? '[' : ',');
    Codec<V>::write(text_, row);
  }
  void reserve(size_t bytes) { text_.reserve(bytes); }
  void append_to(std::string& o) const {
    if (text_.empty()) {
      o += "[]";
      return;
    }
    o += text_;
    o.push_back(']');
  }

 private:
  std::string text_;
};

template <class V>
struct Codec<StreamedList<V>> {
  static void write(std::string& o, const StreamedList<V>& v) { v.append_to(o); }
};

template <class V>
struct Codec<std::optional<V>> {
  template <JsonValue J>
  static bool read(J& v, std::optional<V>& out, std::string& err) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    // A failure fails the whole read, so filling in place loses nothing.
    return Codec<V>::read(v, out.emplace(), err);
  }
  static void write(std::string& o, const std::optional<V>& v) {
    if (v) Codec<V>::write(o, *v);
    else json::write_null(o);
  }
};

template <class V>
struct Codec<std::vector<V>> {
  template <JsonValue J>
  static bool read(J& v, std::vector<V>& out, std::string& err) {
    if (!v.is_array()) {
      err = invalid_type(v, "a sequence");
      return false;
    }
    auto& a = v.template get_ref<like_t<J, Json::array_t>&>();
    out.clear();
    out.reserve(a.size());
    for (auto& e : a) {
      if (!Codec<V>::read(e, out.emplace_back(), err)) return false;
    }
    return true;
  }
  static void write(std::string& o, const std::vector<V>& v) {
    o.push_back('[');
    bool first = true;
    for (const auto& e : v) {
      if (!first) o.push_back(',');
      first = false;
      Codec<V>::write(o, e);
    }
    o.push_back(']');
  }
};

// ---- records --------------------------------------------------------------------------------
namespace detail {

template <class T>
constexpr size_t field_count() {
  return std::tuple_size_v<decltype(T::fields())>;
}

template <class M>
constexpr bool required_member(bool use_default) {
  return !is_optional<M>::value && !use_default;
}

template <class T, class J, size_t... I>
bool read_field_at(size_t index, J& v, T& out, std::string& err, std::index_sequence<I...>) {
  constexpr auto fs = T::fields();
  bool ok = true;
  (void)((index == I
              ? (ok = Codec<std::remove_cvref_t<decltype(out.*(std::get<I>(fs).member))>>::read(
                     v, out.*(std::get<I>(fs).member), err),
                 true)
              : false) ||
         ...);
  return ok;
}

template <class T, size_t... I>
int find_field(std::string_view key, std::index_sequence<I...>) {
  constexpr auto fs = T::fields();
  int found = -1;
  (void)((key == std::get<I>(fs).key ? (found = static_cast<int>(I), true) : false) || ...);
  return found;
}

template <class T, size_t... I>
bool check_required(const bool* given, std::string& err, std::index_sequence<I...>) {
  constexpr auto fs = T::fields();
  bool ok = true;
  (void)((given[I] ||
                  !required_member<
                      std::remove_cvref_t<decltype(std::declval<T&>().*(std::get<I>(fs).member))>>(
                      std::get<I>(fs).use_default)
              ? true
              : (err = missing_field(std::get<I>(fs).key), ok = false)) &&
         ...);
  return ok;
}

// Writes the record's fields in order; where value_of(o, key) answers true it has written that
// field's value itself.
template <class T, class ValueOf, size_t... I>
void write_fields(std::string& o, const T& v, std::index_sequence<I...>, ValueOf&& value_of) {
  constexpr auto fs = T::fields();
  bool first = true;
  auto one = [&](const auto& f) {
    const auto& m = v.*(f.member);
    using M = std::remove_cvref_t<decltype(m)>;
    // An optional field that may be left out is left out of the written form when it is empty,
    // so that a record gaining one writes as it did for the readers that predate it.
    if constexpr (is_optional<M>::value)
      if (f.use_default && !m) return;
    o += first ? "\"" : ",\"";
    first = false;
    o += f.key;
    o += "\":";
    if (!value_of(o, f.key)) Codec<M>::write(o, m);
  };
  o.push_back('{');
  (one(std::get<I>(fs)), ...);
  o.push_back('}');
}

template <class T, size_t... I>
void write_fields(std::string& o, const T& v, std::index_sequence<I...>) {
  write_fields(o, v, std::index_sequence<I...>{},
               [](std::string&, std::string_view) { return false; });
}

// The shortest array form: every field up to the last one that may not be left out.
template <class T, size_t... I>
constexpr size_t least_elements(std::index_sequence<I...>) {
  constexpr auto fs = T::fields();
  size_t n = 0;
  ((n = std::get<I>(fs).use_default ? n : I + 1), ...);
  return n;
}

template <class T, size_t... I>
bool field_uses_default(size_t index, std::index_sequence<I...>) {
  constexpr auto fs = T::fields();
  bool d = false;
  (void)((index == I ? (d = std::get<I>(fs).use_default, true) : false) || ...);
  return d;
}

}  // namespace detail

template <Record T>
struct Codec<T> {
  static constexpr size_t kCount = detail::field_count<T>();
  using Seq = std::make_index_sequence<kCount>;

  template <JsonValue J>
  static bool read(J& v, T& out, std::string& err) {
    if constexpr (kCount == 0) {
      // A record without fields: any object, or an empty array.
      if (v.is_object()) return true;
      if (v.is_array()) {
        if (v.empty()) return true;
        err = invalid_length(v.size(), "fewer elements in array");
        return false;
      }
      err = invalid_type(v, struct_expected(T::kRecordName));
      return false;
    } else {
      return read_fields(v, out, err);
    }
  }

  static void write(std::string& o, const T& v) {
    if constexpr (kCount == 0) o += "{}";
    else detail::write_fields(o, v, Seq{});
  }

 private:
  template <JsonValue J>
  static bool read_fields(J& v, T& out, std::string& err) {
    if (v.is_object()) {
      bool given[kCount > 0 ? kCount : 1] = {};
      for (auto& [key, value] : v.template get_ref<like_t<J, Json::object_t>&>()) {
        int i = detail::find_field<T>(key, Seq{});
        if (i < 0) continue;
        if (!detail::read_field_at<T>(static_cast<size_t>(i), value, out, err, Seq{})) return false;
        given[i] = true;
      }
      return detail::check_required<T>(given, err, Seq{});
    }
    if (v.is_array()) {
      auto& a = v.template get_ref<like_t<J, Json::array_t>&>();
      for (size_t i = 0; i < kCount; ++i) {
        if (a.size() <= i) {
          if (detail::field_uses_default<T>(i, Seq{})) continue;
          err = invalid_length(a.size(), struct_array_expected(T::kRecordName,
                                                               detail::least_elements<T>(Seq{})));
          return false;
        }
        if (!detail::read_field_at<T>(i, a[i], out, err, Seq{})) return false;
      }
      if (a.size() > kCount) {
        err = invalid_length(a.size(), "fewer elements in array");
        return false;
      }
      return true;
    }
    err = invalid_type(v, struct_expected(T::kRecordName));
    return false;
  }
};

// The text Codec<T>::write gives `v`, but where `value_of(o, key)` answers true it has written that
// field's value itself (a long list made while it is written, so that it is never held whole).
template <Record T, class ValueOf>
void write_with(std::string& o, const T& v, ValueOf&& value_of) {
  detail::write_fields(o, v, std::make_index_sequence<detail::field_count<T>()>{}, value_of);
}

// ---- entry points ---------------------------------------------------------------------------
template <class T>
ReadResult<T> read(const Json& v) {
  T out{};
  std::string err;
  if (!Codec<T>::read(v, out, err)) return std::unexpected(std::move(err));
  return out;
}

// The same, moving texts and documents out of a value that is not needed afterwards.
template <class T>
ReadResult<T> read(Json&& v) {
  T out{};
  std::string err;
  if (!Codec<T>::read(v, out, err)) return std::unexpected(std::move(err));
  return out;
}

template <class T>
void write(std::string& out, const T& v) {
  Codec<T>::write(out, v);
}

template <class T>
std::string to_json(const T& v) {
  std::string out;
  Codec<T>::write(out, v);
  return out;
}

}  // namespace pennox::rec
