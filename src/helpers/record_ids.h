// The checks of received records (a synchronised book or series, from the service or from a
// client): every text of a field named as an id ("id", "..._id", "...Id") is, when not empty, of
// the form helpers::is_id_form accepts, and every text's lineage is a short list of digests. One
// walk over the record declarations, so that no reader of received rows has a check of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "helpers/crypto.h"
#include "helpers/error.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/record.h"

namespace pennox::helpers {

inline constexpr Msg kInvalidLineage{
    "Historique de texte invalide : au plus 16 empreintes de 16 chiffres hexadécimaux par liste.",
    "Invalid text history: at most 16 digests of 16 hexadecimal digits in each list."};

namespace detail {

constexpr bool is_id_key(std::string_view key) {
  return key == "id" || key.ends_with("_id") || key.ends_with("Id");
}

// The lists of digests a text's row carries of what it came after (exchange/text_bases.h).
constexpr bool is_lineage_key(std::string_view key) {
  return key == "earlier_bases" || key == "typed_over";
}

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Calls visit(key, member) for every member of the record at every depth (an optional's value
// and a list's entries under their member's key); false as soon as one visit answers false.
template <class Visit, class M>
bool walk(std::string_view key, const M& value, Visit& visit);

template <rec::Record R, class Visit>
bool walk_record(const R& r, Visit& visit) {
  return std::apply([&](const auto&... f) { return (walk(f.key, r.*(f.member), visit) && ...); },
                    R::fields());
}

template <class Visit, class M>
bool walk(std::string_view key, const M& value, Visit& visit) {
  if (!visit(key, value)) return false;
  if constexpr (is_optional<M>::value) {
    return !value || walk(key, *value, visit);
  } else if constexpr (is_vector<M>::value) {
    for (const auto& v : value)
      if (!walk(key, v, visit)) return false;
    return true;
  } else if constexpr (rec::Record<M>) {
    return walk_record(value, visit);
  } else {
    return true;  // texts, numbers, flags, documents: nothing inside
  }
}

template <rec::Record R>
bool record_ids_of_form(const R& r) {
  auto visit = [](std::string_view key, const auto& v) {
    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
      return !is_id_key(key) || v.empty() || is_id_form(v);
    return true;
  };
  return walk_record(r, visit);
}

template <rec::Record R>
bool record_lineage_of_form(const R& r) {
  auto visit = [](std::string_view key, const auto& v) {
    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::vector<std::string>>) {
      if (!is_lineage_key(key)) return true;
      if (v.size() > kMaxLineageDigests) return false;
      for (const auto& d : v)
        if (!is_text_digest(d)) return false;
    }
    return true;
  };
  return walk_record(r, visit);
}

}  // namespace detail

// Refuses (a validation error, nothing written) a received record holding an id not of the form,
// or a text's lineage longer than kMaxLineageDigests or holding anything but digests: a lineage
// is stored and compared on every later send of its text, so its size is bounded on the way in.
template <rec::Record R>
Result<void> check_received_ids(const R& record, bool en) {
  if (!detail::record_ids_of_form(record)) return std::unexpected(invalid_id(en));
  if (!detail::record_lineage_of_form(record)) return std::unexpected(AppError::validation(kInvalidLineage.str(en)));
  return {};
}

}  // namespace pennox::helpers
