/*
 * Stands between plain text and the encrypted rows of the repository. Writes get the user's
 * cipher, encrypt the name and texts, add a digest of the name and hand the result on with the
 * current time. The listing goes the other way: it fetches joined rows, groups them by world,
 * decrypts them and sorts the elements into lists by type code. A step that fails inside TRY ends
 * the method with that error, and encryption comes before the write, so such a failure leaves the
 * database unchanged.
 */
#include "domains/series_world/service.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "domains/series_world/repo.h"
#include "deletions/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::domains::series_world::SeriesWorldService {

namespace {

using helpers::FieldCipher;

constexpr Msg kDuplicateWorld{"Un monde avec ce nom existe déjà.",
                              "A world with this name already exists."};

// Keeps absent and empty apart: nullopt stays nullopt, while an empty string becomes an empty
// view. The view borrows the string, so the optional has to outlive its use.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

}  // namespace

Result<std::string> add_world(db::Connection& c, const std::string& user_id,
                              const std::string& series_id, const std::string& name, bool en) {
  std::string digest = helpers::hash_name(name);
  // The digest looked up here is the one stored with the new row below, which is how a later add
  // of the same name finds it.
  if (TRY(SeriesWorldRepository::world_name_exists(c, user_id, series_id, digest, en))) {
    return fail(AppError::internal(kDuplicateWorld.str(en)));
  }
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string id = helpers::new_uuid();
  std::string enc = TRY(cipher.encrypt(name));
  return SeriesWorldRepository::insert_world(c, id, user_id, series_id, enc, digest,
                                             helpers::now_unix(), en);
}

Result<bool> update_world(db::Connection& c, const std::string& user_id,
                          const std::string& world_id, const SeriesWorldUpdateProps& w, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string name = TRY(cipher.encrypt(w.name));
  std::string digest = helpers::hash_name(w.name);
  // All five texts are encrypted before the single UPDATE, so an error in the last one cannot
  // leave a half-rewritten world.
  auto history = TRY(cipher.encrypt_optional(view(w.history)));
  auto politics = TRY(cipher.encrypt_optional(view(w.politics)));
  auto economy = TRY(cipher.encrypt_optional(view(w.economy)));
  auto religion = TRY(cipher.encrypt_optional(view(w.religion)));
  auto languages = TRY(cipher.encrypt_optional(view(w.languages)));
  return SeriesWorldRepository::update_world(c, user_id, world_id, name, digest, history, politics,
                                             economy, religion, languages, helpers::now_unix(), en);
}

Result<std::vector<SeriesWorldProps>> get_world_list(db::Connection& c, const std::string& user_id,
                                                     const std::string& series_id, bool en) {
  // The key first: a user without one cannot list even an empty series.
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto rows = TRY(SeriesWorldRepository::get_worlds_with_elements(c, user_id, series_id, en));

  std::vector<SeriesWorldProps> worlds;                // in the order of their first rows
  std::unordered_map<std::string_view, size_t> index;  // views into `rows`, which stays put
  index.reserve(rows.size());
  for (auto& row : rows) {
    // The value stored is the slot the world is about to take. For rows A, B, A, world A gets 0
    // and B gets 1; the third row finds A again, and its element goes to worlds[0] although B came
    // between.
    auto [it, first] = index.try_emplace(row.world_id, worlds.size());
    if (first) {
      // A world's own columns are read from its first row only.
      SeriesWorldProps w;
      // Copied, not moved: the index key is a view into row.world_id, and moving the string away
      // would spoil later lookups.
      w.id = row.world_id;
      w.name = TRY(cipher.decrypt_or_empty(row.world_name));
      w.history = TRY(cipher.decrypt_or_empty(view(row.history)));
      w.politics = TRY(cipher.decrypt_or_empty(view(row.politics)));
      w.economy = TRY(cipher.decrypt_or_empty(view(row.economy)));
      w.religion = TRY(cipher.decrypt_or_empty(view(row.religion)));
      w.languages = TRY(cipher.decrypt_or_empty(view(row.languages)));
      worlds.push_back(std::move(w));
    }
    // A world without elements has one row with no element id. It is already in the result by now,
    // so it is listed with empty lists.
    if (!row.element_id) continue;
    // Decrypted even when its type belongs to no list: a damaged element fails the listing.
    SeriesWorldElement e;
    e.name = TRY(cipher.decrypt_or_empty(view(row.element_name)));
    e.description = TRY(cipher.decrypt_or_empty(view(row.element_description)));
    e.id = std::move(*row.element_id);
    // The range is tested while the code is still signed, since -1 cast to size_t would become a
    // huge index. The table holds pointers to members, so the code selects which list of the world
    // receives the element: with twelve lists, 11 picks the last and 12 is skipped.
    if (!row.element_type || *row.element_type < 0 ||
        *row.element_type >= static_cast<int64_t>(kSeriesWorldElementLists.size())) {
      continue;
    }
    (worlds[it->second].*kSeriesWorldElementLists[static_cast<size_t>(*row.element_type)])
        .push_back(std::move(e));
  }
  return worlds;
}

Result<std::string> add_element(db::Connection& c, const std::string& user_id,
                                const std::string& world_id, int64_t element_type,
                                const std::string& name,
                                const std::optional<std::string>& description, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string id = helpers::new_uuid();
  std::string enc = TRY(cipher.encrypt(name));
  // Stored as original_name. Unlike add_world, this method does not look for an equal name first.
  std::string digest = helpers::hash_name(name);
  auto desc = TRY(cipher.encrypt_optional(view(description)));
  return SeriesWorldRepository::insert_element(c, id, world_id, user_id, element_type, enc, digest,
                                               desc, helpers::now_unix(), en);
}

Result<bool> delete_element(db::Connection& c, const std::string& user_id,
                            const std::string& element_id, int64_t deleted_at, bool en) {
  // The table name and id in the record must name the same row that the callback deletes. The time
  // comes from the caller, not from the clock as in the other writes.
  deletions::Deletion d{"series_world_elements", element_id, std::nullopt, deleted_at};
  return deletions::delete_recorded(c, user_id, d, en, [&] {
    return SeriesWorldRepository::delete_element(c, user_id, element_id, en);
  });
}

}  // namespace pennox::domains::series_world::SeriesWorldService
