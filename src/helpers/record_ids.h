// The checks of received records (a synchronised book or series, from the service or from a
// client, and the window's online writes): every text of a field named as an id ("id",
// "..._id", "...Id") is, when not empty, of the form helpers::is_id_form accepts, and every field
// that names texts by their digests (a text's lineage, what an online save was typed on, what a
// deletion had seen) holds digests of the digest's form, as many as its kind may hold. One walk
// over the record declarations and one table of those fields, so that no reader of received rows
// or online writes has a check of its own.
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
    "Historique de texte invalide : des empreintes de 16 chiffres hexadécimaux, au plus 16 par "
    "liste d'un texte (40 pour ce qu'un enregistrement a remplacé, 20 000 pour ce qu'une "
    "suppression a vu).",
    "Invalid text history: digests of 16 hexadecimal digits, at most 16 in each list of a text "
    "(40 for what a save replaced, 20,000 for what a deletion had seen)."};

// A field that names texts by their digests, the most entries it holds (1: a single digest), and
// what each entry may carry beside the digest.
struct DigestField {
  std::string_view key;
  size_t most;
  bool versioned = false;   // "{version}:{digest}" for a chapter version's text
  bool may_be_stale = false;  // the stale mark first: a base of an earlier data generation
};
inline constexpr DigestField kDigestFields[] = {
    // A text's lineage as its row carries it (exchange/text_bases.h).
    {"earlier_bases", kMaxLineageDigests},
    {"typed_over", kMaxLineageDigests},
    // An online save: the text it was typed on, and what its machine held of the text before.
    {"typedOn", 1},
    {"typedOver", kMaxTypedOverDigests},
    // An online deletion: what its machine had seen of the row's texts, as its record says it.
    {"seenTexts", kMaxSeenDigests, true},
    // A send's bases: the text each was typed on, stale or not.
    {"bases", 1, false, true},
};

namespace detail {

constexpr bool is_id_key(std::string_view key) {
  return key == "id" || key.ends_with("_id") || key.ends_with("Id");
}

inline const DigestField* digest_field(std::string_view key) {
  for (const auto& f : kDigestFields)
    if (f.key == key) return &f;
  return nullptr;
}

inline bool entry_of_form(const DigestField& f, std::string_view d) {
  if (f.may_be_stale && d.starts_with('~')) d.remove_prefix(1);  // exchange::kStaleMark
  if (f.versioned) {
    const size_t colon = d.find(':');
    if (colon != std::string_view::npos) {
      if (colon == 0 || colon > 9 || d.substr(0, colon).find_first_not_of("0123456789") != std::string_view::npos)
        return false;
      d.remove_prefix(colon + 1);
    }
  }
  return is_text_digest(d);
}

}  // namespace detail

// Whether `entries`, given as the digest field `key` of kDigestFields, are of its form and as
// many as it may hold (any list for a key that is none).
inline bool digests_of_form(std::string_view key, const std::vector<std::string>& entries) {
  const DigestField* f = detail::digest_field(key);
  if (!f) return true;
  if (entries.size() > f->most) return false;
  for (const auto& d : entries)
    if (!detail::entry_of_form(*f, d)) return false;
  return true;
}
inline bool digest_of_form(std::string_view key, std::string_view entry) {
  const DigestField* f = detail::digest_field(key);
  return !f || detail::entry_of_form(*f, entry);
}

namespace detail {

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
bool record_digests_of_form(const R& r) {
  auto visit = [](std::string_view key, const auto& v) {
    using V = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<V, std::vector<std::string>>) return digests_of_form(key, v);
    if constexpr (std::is_same_v<V, std::string>) return digest_of_form(key, v);
    return true;
  };
  return walk_record(r, visit);
}

}  // namespace detail

inline AppError invalid_digests(bool en) { return AppError::validation(kInvalidLineage.str(en)); }

// Refuses (a validation error, nothing written) a received record holding an id not of the form,
// or a field of kDigestFields holding anything but digests of the form or more of them than it
// may: each is stored in the text's history or compared on every later write of the text, so its
// size is bounded on the way in.
template <rec::Record R>
Result<void> check_received_ids(const R& record, bool en) {
  if (!detail::record_ids_of_form(record)) return std::unexpected(invalid_id(en));
  if (!detail::record_digests_of_form(record)) return std::unexpected(invalid_digests(en));
  return {};
}

}  // namespace pennox::helpers
