/*
 * Sits between plain-text location data and the encrypted rows of LocationRepository. Writes get
 * the user's cipher, encrypt the name, hash its plain text and pass both on with the current time.
 * Reads go the other way: the repository returns flat joined rows, which are decrypted and folded
 * into a tree or a list of tags, each id once. No state is kept between calls; the cipher is
 * fetched anew in each call that needs it, and a failing step returns its error at once through
 * TRY.
 */
#include "domains/location/service.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "domains/book/repo.h"
#include "domains/location/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::domains::location::LocationService {

namespace {

constexpr Msg kSectionsUpdated{"Les sections ont été mis à jour.", "Sections have been updated."};

using helpers::FieldCipher;

// The two stored forms of one name. They must be written together, or the digest would describe a
// different name from the encrypted one.
struct Encrypted {
  std::string name;
  std::string digest;
};

// The digest is taken from the plain name, not from the encrypted text, so it depends on the name
// alone and not on how the cipher encodes it.
Result<Encrypted> encrypt_name(const FieldCipher& cipher, const std::string& name) {
  std::string enc = TRY(cipher.encrypt(name));
  return Encrypted{std::move(enc), helpers::hash_name(name)};
}

}  // namespace

// Folds joined rows into a tree in one pass. For example, rows (S1,E1,A), (S1,E1,B), (S1,E2,none)
// and (S2,none,none) give S1 with E1 holding A and B, an empty E2, and an S2 without elements.
Result<LocationListResult> get_all_locations(db::Connection& c, const std::string& user_id,
                                             const std::string& book_id, bool en) {
  auto tools = TRY(book::BookRepository::get_book_tools(c, user_id, book_id, en));
  LocationListResult out;
  // A book without a tools row counts as disabled. The flag only reports the setting: the
  // locations are loaded either way.
  out.enabled = tools && tools->locations_enabled == 1;
  auto rows = TRY(LocationRepository::get_locations_with_elements(c, user_id, book_id, en));
  if (rows.empty()) return out;
  auto cipher = TRY(FieldCipher::for_user(user_id));

  // Looked up by id; the views point into `rows`, which stays in place until the end.
  std::unordered_map<std::string_view, size_t> sections;
  // Holds the section index and the element index within it. Indexes are used because push_back
  // may reallocate the vectors, which would invalidate pointers or references.
  std::unordered_map<std::string_view, std::pair<size_t, size_t>> elements;
  std::unordered_set<std::string_view> sub_elements;
  sections.reserve(rows.size());
  elements.reserve(rows.size());
  sub_elements.reserve(rows.size());

  for (auto& row : rows) {
    // The current size is the index the section will get if it is new: the third distinct section
    // is stored as 2. For a known id the offered value is ignored and sit points to the earlier
    // entry.
    auto [sit, new_section] = sections.try_emplace(row.loc_id, out.locations.size());
    if (new_section) {
      std::string name = TRY(cipher.decrypt(row.loc_name));
      // The id is copied out of the row, not moved, because the map keys are views into that same
      // string.
      out.locations.push_back(
          LocationProps{row.loc_id, std::move(name), {}, row.series_location_id});
    }
    // A row without an element still had to reach this point, since it is what puts an empty
    // section in the tree.
    if (!row.element_id) continue;
    // Taken only after the push_back above, which could have moved the sections; nothing is added
    // to out.locations in the rest of this iteration.
    LocationProps& section = out.locations[sit->second];
    auto [eit, new_element] =
        elements.try_emplace(*row.element_id, sit->second, section.elements.size());
    if (new_element) {
      std::string name = TRY(cipher.decrypt_or_empty(row.element_name));
      std::string description = TRY(cipher.decrypt_or_empty(row.element_description));
      section.elements.push_back(
          Element{*row.element_id, std::move(name), std::move(description), {}});
    }
    if (!row.sub_element_id) continue;
    // Guards against a repeated sub-element id; without it the joined rows could list the same one
    // twice.
    if (!sub_elements.insert(*row.sub_element_id).second) continue;
    std::string name = TRY(cipher.decrypt_or_empty(row.sub_elem_name));
    std::string description = TRY(cipher.decrypt_or_empty(row.sub_elem_description));
    // Uses the place recorded when the element was first seen. The sub-element thus follows its
    // element even if this row names another section.
    auto [owner, index] = eit->second;
    out.locations[owner].elements[index].sub_elements.push_back(
        SubElement{*row.sub_element_id, std::move(name), std::move(description)});
  }
  return out;
}

Result<std::string> add_section(db::Connection& c, const std::string& user_id,
                                const std::string& name, const std::string& book_id,
                                const std::optional<std::string>& id,
                                const std::optional<std::string>& series_location_id, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto enc = TRY(encrypt_name(cipher, name));
  // Uses the caller's id when there is one, otherwise a new UUID. A failure here returns before
  // the insert runs.
  return LocationRepository::insert_section(c, user_id, TRY(helpers::id_or_new_uuid(id, en)), book_id,
                                            enc.name, enc.digest, helpers::now_unix(),
                                            series_location_id, en);
}

Result<std::string> add_element(db::Connection& c, const std::string& user_id,
                                const std::string& section_id, const std::string& name,
                                const std::optional<std::string>& id, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto enc = TRY(encrypt_name(cipher, name));
  return LocationRepository::insert_element(c, user_id, TRY(helpers::id_or_new_uuid(id, en)), section_id,
                                            enc.name, enc.digest, helpers::now_unix(), en);
}

Result<std::string> add_sub_element(db::Connection& c, const std::string& user_id,
                                    const std::string& element_id, const std::string& name,
                                    const std::optional<std::string>& id, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto enc = TRY(encrypt_name(cipher, name));
  return LocationRepository::insert_sub_element(c, user_id, TRY(helpers::id_or_new_uuid(id, en)), element_id,
                                                enc.name, enc.digest, helpers::now_unix(), en);
}

// The cipher is fetched before the savepoint opens, so a missing key fails with nothing started.
// This holds for an empty list too, which otherwise succeeds without writing.
Result<UpdateLocationsResult> update_locations(db::Connection& c, const std::string& user_id,
                                               const std::vector<LocationProps>& locations,
                                               bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  // One savepoint: a failure part-way leaves the tree as it was, not half rewritten.
  TRY(db::in_savepoint(c, [&]() -> Status {
    for (const auto& section : locations) {
      auto enc = TRY(encrypt_name(cipher, section.name));
      // The time is read anew for each row, so the rows of one call can carry slightly different
      // last_update values.
      TRY(LocationRepository::update_section(c, user_id, section.id, enc.name, enc.digest,
                                             helpers::now_unix(), en));
      for (const auto& element : section.elements) {
        auto el = TRY(encrypt_name(cipher, element.name));
        auto desc = TRY(cipher.encrypt_non_empty(element.description));
        TRY(LocationRepository::update_element(c, user_id, element.id, el.name, el.digest, desc,
                                               helpers::now_unix(), en));
        for (const auto& sub : element.sub_elements) {
          auto se = TRY(encrypt_name(cipher, sub.name));
          auto sub_desc = TRY(cipher.encrypt_non_empty(sub.description));
          TRY(LocationRepository::update_sub_element(c, user_id, sub.id, se.name, se.digest,
                                                     sub_desc, helpers::now_unix(), en));
        }
      }
    }
    return {};
  }));
  return UpdateLocationsResult{kSectionsUpdated.str(en), true};
}

Result<bool> update_section_with_series_link(db::Connection& c, const std::string& user_id,
                                             const std::string& section_id,
                                             const std::optional<std::string>& name,
                                             const std::optional<std::string>& series_location_id,
                                             bool en) {
  // Both stay empty or both are set. Without a new name no cipher is fetched, so changing only the
  // link does not need the user's key.
  std::optional<std::string> enc_name, digest;
  if (name) {
    auto cipher = TRY(FieldCipher::for_user(user_id));
    enc_name = TRY(cipher.encrypt(*name));
    digest = helpers::hash_name(*name);
  }
  return LocationRepository::update_section_with_series_link(
      c, user_id, section_id, enc_name, digest, series_location_id, helpers::now_unix(), en);
}

Result<std::vector<LocationTag>> get_location_tags(db::Connection& c, const std::string& user_id,
                                                   const std::string& book_id, bool en) {
  auto rows = TRY(LocationRepository::get_location_tags(c, user_id, book_id, en));
  std::vector<LocationTag> tags;
  if (rows.empty()) return tags;
  auto cipher = TRY(FieldCipher::for_user(user_id));

  // Counts the joined rows of each element before choosing tags, as a single row cannot show
  // whether its element has others.
  std::unordered_map<std::string_view, size_t> rows_per_element;
  rows_per_element.reserve(rows.size());
  // An element with two sub-elements counts 2 and one without any counts 1. An element with one
  // sub-element also counts 1, which is why the loop below tests for a sub-element first.
  for (const auto& row : rows) ++rows_per_element[row.element_id];

  // One set serves element and sub-element ids alike, so an id already used for a tag is not
  // offered again as either kind.
  std::unordered_set<std::string_view> seen;
  seen.reserve(rows.size());
  for (const auto& row : rows) {
    if (row.sub_element_id) {
      // A sub-element stands for its element, also when it is the element's only one.
      if (!seen.insert(*row.sub_element_id).second) continue;
      std::string name = TRY(cipher.decrypt_or_empty(row.sub_elem_name));
      std::string description = TRY(cipher.decrypt_or_empty(row.sub_elem_description));
      tags.push_back(LocationTag{*row.sub_element_id, std::move(name), std::move(description)});
    } else if (rows_per_element[row.element_id] == 1) {
      if (!seen.insert(row.element_id).second) continue;
      std::string name = TRY(cipher.decrypt(row.element_name));
      std::string description = TRY(cipher.decrypt_or_empty(row.element_description));
      tags.push_back(LocationTag{row.element_id, std::move(name), std::move(description)});
    }
  }
  return tags;
}

}  // namespace pennox::domains::location::LocationService
