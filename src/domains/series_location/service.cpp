/*
 * Turns plain location, element and sub-element data into encrypted rows and back again, between
 * its callers and SeriesLocationRepository. Writes fetch the user's cipher first, encrypt the
 * texts and take a digest of the plain name before a row is handed to the repository. Listing goes
 * the other way: three flat row sets of one series are joined by id in memory into a tree,
 * decrypted on the way. Deletes share one helper that ties the removal to a deletion record, and
 * bulk edits run in one savepoint. No state is kept between calls.
 */
#include "domains/series_location/service.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "domains/series_location/repo.h"
#include "deletions/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/time_util.h"

namespace pennox::domains::series_location::SeriesLocationService {

namespace {

using helpers::FieldCipher;

// These names go into the deletion record beside the id of the deleted row, so each must match the
// kind of row its delete function removes.
constexpr std::string_view kLocationsTable = "series_locations";
constexpr std::string_view kElementsTable = "series_location_elements";
constexpr std::string_view kSubElementsTable = "series_location_sub_elements";

// Insert-ready values for an element or a sub-element, which differ only in their parent id.
// `name` and `description` hold ciphertext, while `digest` is taken from the plain name.
struct NewChild {
  std::string id;
  std::string name;
  std::string digest;
  std::optional<std::string> description;
};

// Shared by add_element and add_sub_element. The first encryption that fails ends the call with
// its error, so the caller stops before its insert.
Result<NewChild> encrypt_child(const FieldCipher& cipher, const std::string& name,
                               const std::optional<std::string>& description) {
  NewChild out;
  out.id = helpers::new_uuid();
  out.name = TRY(cipher.encrypt(name));
  // Hashed from the plain name, not from `out.name`, so the digest depends on the name alone and
  // not on the ciphertext.
  out.digest = helpers::hash_name(name);
  // The view points into the caller's `description`, which outlives this call. The explicit
  // optional type gives both arms of the conditional a common type.
  auto desc = TRY(cipher.encrypt_optional(
      description ? std::optional<std::string_view>(*description) : std::nullopt));
  out.description = std::move(desc);
  return out;
}

// Deletes through `remove` and records the deletion of `id`, both or neither.
template <class Fn>
Result<bool> delete_with_record(db::Connection& c, const std::string& user_id,
                                std::string_view table, const std::string& id, int64_t deleted_at,
                                bool en, Fn&& remove) {
  deletions::Deletion d{std::string(table), id, std::nullopt, deleted_at};
  return deletions::delete_recorded(c, user_id, d, en, std::forward<Fn>(remove));
}

}  // namespace

// Locations carry no description, so this encrypts the name directly instead of going through
// encrypt_child.
Result<std::string> add_location(db::Connection& c, const std::string& user_id,
                                 const std::string& series_id, const std::string& name, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string id = helpers::new_uuid();
  std::string enc = TRY(cipher.encrypt(name));
  return SeriesLocationRepository::insert_location(
      c, id, series_id, user_id, enc, helpers::hash_name(name), helpers::now_unix(), en);
}

Result<std::string> add_element(db::Connection& c, const std::string& user_id,
                                const std::string& location_id, const std::string& name, bool en,
                                const std::optional<std::string>& description) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto row = TRY(encrypt_child(cipher, name, description));
  return SeriesLocationRepository::insert_element(c, row.id, location_id, user_id, row.name,
                                                  row.digest, row.description, helpers::now_unix(),
                                                  en);
}

Result<std::string> add_sub_element(db::Connection& c, const std::string& user_id,
                                    const std::string& element_id, const std::string& name, bool en,
                                    const std::optional<std::string>& description) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto row = TRY(encrypt_child(cipher, name, description));
  return SeriesLocationRepository::insert_sub_element(c, row.id, element_id, user_id, row.name,
                                                      row.digest, row.description,
                                                      helpers::now_unix(), en);
}

Result<std::vector<SeriesLocationProps>> get_location_list(db::Connection& c,
                                                           const std::string& user_id,
                                                           const std::string& series_id, bool en) {
  // The key first: a user without one cannot list even an empty series.
  auto cipher = TRY(FieldCipher::for_user(user_id));
  // Flat rows, whose order fixes the order of the result.
  auto locations =
      TRY(SeriesLocationRepository::list_locations_of_series(c, user_id, series_id, en));
  // With no locations there is nothing to hang children on, so the two larger queries are skipped.
  if (locations.empty()) return std::vector<SeriesLocationProps>{};
  // Each level in one query: per-parent queries cost a scan of the user's rows each.
  auto elements = TRY(SeriesLocationRepository::list_elements_of_series(c, user_id, series_id, en));
  auto subs = TRY(SeriesLocationRepository::list_sub_elements_of_series(c, user_id, series_id, en));

  // `out[i]` belongs to `locations[i]` throughout. It is sized once here, so the indexes kept in
  // the maps below stay valid.
  std::vector<SeriesLocationProps> out(locations.size());
  std::unordered_map<std::string_view, size_t> location_at;  // views into `locations`
  location_at.reserve(locations.size());
  for (size_t i = 0; i < locations.size(); ++i) {
    out[i].name = TRY(cipher.decrypt_or_empty(locations[i].name));
    location_at.emplace(locations[i].id, i);
  }
  // Where an element ended up in the tree. Indexes are kept rather than pointers because the
  // element lists still grow, and a reallocation would leave pointers dangling.
  struct Place {
    size_t location, element;
  };
  std::unordered_map<std::string_view, Place> element_at;  // views into `elements`
  element_at.reserve(elements.size());
  for (auto& el : elements) {
    auto loc = location_at.find(el.location_id);
    // An element whose location is not in the list is dropped before any of its texts are
    // decrypted.
    if (loc == location_at.end()) continue;
    SeriesLocationElement element;
    element.name = TRY(cipher.decrypt_or_empty(el.name));
    element.description = TRY(cipher.decrypt_or_empty(el.description));
    auto& list = out[loc->second].elements;
    // The size before the push is the index the element is about to get. For the first element
    // under the second location this stores {1, 0}, and its sub-elements later go to
    // out[1].elements[0].
    element_at.emplace(el.id, Place{loc->second, list.size()});
    // Copied, not moved: the key in `element_at` is a view into `el.id` and is still needed for
    // the sub-elements.
    element.id = el.id;
    list.push_back(std::move(element));
  }
  for (auto& sub : subs) {
    auto el = element_at.find(sub.element_id);
    if (el == element_at.end()) continue;  // under an element of another user
    SeriesLocationSubElement s;
    s.name = TRY(cipher.decrypt_or_empty(sub.name));
    s.description = TRY(cipher.decrypt_or_empty(sub.description));
    // This id can be moved, since no map holds a view into `subs`.
    s.id = std::move(sub.id);
    out[el->second.location].elements[el->second.element].sub_elements.push_back(std::move(s));
  }
  // The location ids are moved last because `location_at` has views into them. Moving them in the
  // first loop would break the lookups made for the elements.
  for (size_t i = 0; i < locations.size(); ++i) out[i].id = std::move(locations[i].id);
  return out;
}

Result<bool> delete_location(db::Connection& c, const std::string& user_id,
                             const std::string& location_id, int64_t deleted_at, bool en) {
  // The lambda captures the parameters by reference, so it has to run before this function
  // returns.
  return delete_with_record(c, user_id, kLocationsTable, location_id, deleted_at, en, [&] {
    return SeriesLocationRepository::delete_location(c, user_id, location_id, en);
  });
}

Result<bool> delete_element(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, int64_t deleted_at, bool en) {
  return delete_with_record(c, user_id, kElementsTable, element_id, deleted_at, en, [&] {
    return SeriesLocationRepository::delete_element(c, user_id, element_id, en);
  });
}

Result<bool> delete_sub_element(db::Connection& c, const std::string& user_id,
                                const std::string& sub_element_id, int64_t deleted_at, bool en) {
  return delete_with_record(c, user_id, kSubElementsTable, sub_element_id, deleted_at, en, [&] {
    return SeriesLocationRepository::delete_sub_element(c, user_id, sub_element_id, en);
  });
}

Result<int64_t> update_locations(db::Connection& c, const std::string& user_id,
                                 const std::vector<SeriesLocationProps>& sections, bool en) {
  namespace repo = SeriesLocationRepository;
  auto cipher = TRY(FieldCipher::for_user(user_id));
  // Descriptions arrive here as plain strings, never as a missing optional, so they take another
  // cipher call than the one in encrypt_child.
  auto optional_text = [&](const std::string& d) { return cipher.encrypt_non_empty_optional(d); };
  int64_t updated = 0;
  // A TRY inside the lambda leaves only the lambda. The outer TRY then passes the error on, so a
  // failed batch returns no count.
  TRY(db::in_savepoint(c, [&]() -> Status {
    // Read once, so all rows of the batch carry the same update time.
    const int64_t now = helpers::now_unix();
    for (const auto& section : sections) {
      std::string name = TRY(cipher.encrypt(section.name));
      // False skips the whole section, its elements and sub-elements included. With two sections
      // of which one is not found, the result is 1.
      if (!TRY(repo::update_location(c, user_id, section.id, name, helpers::hash_name(section.name), now, en)))
        continue;
      ++updated;
      for (const auto& element : section.elements) {
        std::string el = TRY(cipher.encrypt(element.name));
        auto desc = TRY(optional_text(element.description));
        // Only an error matters here. An element that matches no row neither stops the batch nor
        // changes the count, and its sub-elements are still tried.
        TRY(repo::update_element(c, user_id, element.id, el, helpers::hash_name(element.name), desc, now, en));
        for (const auto& sub : element.sub_elements) {
          std::string se = TRY(cipher.encrypt(sub.name));
          auto sub_desc = TRY(optional_text(sub.description));
          TRY(repo::update_sub_element(c, user_id, sub.id, se, helpers::hash_name(sub.name), sub_desc, now, en));
        }
      }
    }
    return {};
  }));
  return updated;
}

}  // namespace pennox::domains::series_location::SeriesLocationService
