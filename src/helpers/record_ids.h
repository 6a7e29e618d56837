// The id check of received records (a synchronised book or series, from the service or from a
// client): every text of a field named as an id ("id", "..._id", "...Id") is, when not empty, of
// the form helpers::is_id_form accepts. One walk over the record declarations, so that no reader
// of received rows has a check of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "helpers/error.h"
#include "helpers/ids.h"
#include "helpers/record.h"

namespace pennox::helpers {

namespace detail {

constexpr bool is_id_key(std::string_view key) {
  return key == "id" || key.ends_with("_id") || key.ends_with("Id");
}

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class M>
bool ids_of_form(std::string_view key, const M& value);

template <rec::Record R>
bool record_ids_of_form(const R& r) {
  return std::apply([&](const auto&... f) { return (ids_of_form(f.key, r.*(f.member)) && ...); },
                    R::fields());
}

template <class M>
bool ids_of_form(std::string_view key, const M& value) {
  if constexpr (std::is_same_v<M, std::string>) {
    return !is_id_key(key) || value.empty() || is_id_form(value);
  } else if constexpr (is_optional<M>::value) {
    return !value || ids_of_form(key, *value);
  } else if constexpr (is_vector<M>::value) {
    for (const auto& v : value)
      if (!ids_of_form(key, v)) return false;
    return true;
  } else if constexpr (rec::Record<M>) {
    return record_ids_of_form(value);
  } else {
    return true;  // numbers, flags, documents: no id
  }
}

}  // namespace detail

// Refuses (a validation error, nothing written) a received record holding an id not of the form.
template <rec::Record R>
Result<void> check_received_ids(const R& record, bool en) {
  if (!detail::record_ids_of_form(record)) return std::unexpected(invalid_id(en));
  return {};
}

}  // namespace pennox::helpers
