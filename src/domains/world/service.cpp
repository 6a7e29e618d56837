/*
 * Turns plain world data into encrypted rows and back, leaving the SQL to WorldRepository. Each
 * operation on stored data first gets the user's cipher; writes then encrypt the texts and digest
 * the plain name, and reads decrypt the joined rows and group them by world. Element types are
 * tied to positions in kWorldElementLists, which both adding and updating rely on. TRY leaves the
 * enclosing function at the first error, so encryption is finished before a write begins.
 */
#include "domains/world/service.h"

#include <fmt/format.h>

#include <unordered_map>
#include <utility>
#include <vector>

#include "domains/book/repo.h"
#include "domains/world/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::domains::world::WorldService {

namespace {

constexpr Msg kDuplicateWorld{"Tu as déjà un monde {}.", "You already have a world named {}."};
constexpr Msg kDuplicateElement{"Vous avez déjà un élément avec ce nom {}.",
                                "You already have an element named {}."};

using helpers::FieldCipher;

// The text is picked at run time, so fmt cannot check it while compiling; fmt::runtime allows
// that, and both languages must keep exactly one {}. With the name Avalon the English text becomes
// "You already have a world named Avalon."
AppError duplicate(const Msg& m, const std::string& name, bool en) {
  return AppError::internal(fmt::format(fmt::runtime(m.pick(en)), name));
}

}  // namespace

int64_t element_type_for_list(std::string_view list_name) {
  // The code is the index plus one: laws at index 0 gives 1, importantCharacters at index 11 gives
  // 12. Reordering the table would change the meaning of codes already stored.
  for (size_t i = 0; i < kWorldElementLists.size(); ++i)
    if (kWorldElementLists[i].name == list_name) return static_cast<int64_t>(i + 1);
  return 0;
}

Result<WorldListResult> get_worlds(db::Connection& c, const std::string& user_id,
                                   const std::string& book_id, bool en) {
  auto tools = TRY(book::BookRepository::get_book_tools(c, user_id, book_id, en));
  WorldListResult out;
  // A book without a tools row counts as disabled. The flag does not stop the loading: worlds are
  // returned either way.
  out.enabled = tools && tools->worlds_enabled == 1;
  auto rows = TRY(WorldRepository::get_worlds_with_elements(c, user_id, book_id, en));
  auto cipher = TRY(FieldCipher::for_user(user_id));

  // Looked up by id; the views point into `rows`, which stays in place until the end.
  std::unordered_map<std::string_view, size_t> worlds;
  worlds.reserve(rows.size());
  for (auto& row : rows) {
    // The value offered is the index the world will have once pushed. For rows of worlds A, A, B
    // the map holds A at 0 and B at 1; the second A finds its entry and leaves it untouched.
    auto [it, is_new] = worlds.try_emplace(row.world_id, out.worlds.size());
    if (is_new) {
      WorldProps w;
      // The id is copied, not moved, because the map's key is a view of this very string.
      w.id = row.world_id;
      w.name = TRY(cipher.decrypt_or_empty(row.world_name));
      w.history = TRY(cipher.decrypt_or_empty(row.history));
      w.politics = TRY(cipher.decrypt_or_empty(row.politics));
      w.economy = TRY(cipher.decrypt_or_empty(row.economy));
      w.religion = TRY(cipher.decrypt_or_empty(row.religion));
      w.languages = TRY(cipher.decrypt_or_empty(row.languages));
      w.series_world_id = row.series_world_id;
      out.worlds.push_back(std::move(w));
    }
    // A row without an element type carries a world and no element; the world has been added above
    // and stays in the result.
    if (!row.element_type) continue;
    WorldElement e;
    e.id = row.element_id.value_or("");
    e.name = TRY(cipher.decrypt_or_empty(row.element_name));
    e.description = TRY(cipher.decrypt_or_empty(row.element_description));
    // The world is reached by index because push_back may move the vector's contents, which would
    // invalidate a kept reference or pointer.
    out.worlds[it->second].push_element_by_type(*row.element_type, std::move(e));
  }
  return out;
}

Result<std::string> add_world(db::Connection& c, const std::string& user_id,
                              const std::string& book_id, const std::string& world_name,
                              const std::optional<std::string>& id,
                              const std::optional<std::string>& series_world_id, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string digest = helpers::hash_name(world_name);
  // A caller that supplies an id skips the name check. The lookup goes by digest, so stored names
  // need not be decrypted.
  if (!id && TRY(WorldRepository::world_name_exists(c, user_id, book_id, digest, en)))
    return fail(duplicate(kDuplicateWorld, world_name, en));
  std::string name = TRY(cipher.encrypt(world_name));
  return WorldRepository::insert_world(c, TRY(helpers::id_or_new_uuid(id, en)), user_id, book_id, name,
                                       digest, helpers::now_unix(), series_world_id, en);
}

Result<std::string> add_world_element(db::Connection& c, const std::string& user_id,
                                      const std::string& world_id, const std::string& element_name,
                                      const std::string& list_name,
                                      const std::optional<std::string>& id, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string digest = helpers::hash_name(element_name);
  // Same rule as in add_world, but names are compared within one world, so two worlds may each
  // hold an element of the same name.
  if (!id && TRY(WorldRepository::element_name_exists(c, world_id, digest, en)))
    return fail(duplicate(kDuplicateElement, element_name, en));
  int64_t code = element_type_for_list(list_name);
  std::string name = TRY(cipher.encrypt(element_name));
  return WorldRepository::insert_element(c, user_id, TRY(helpers::id_or_new_uuid(id, en)), code, world_id,
                                         name, digest, helpers::now_unix(), en);
}

// Works in two stages: encrypt everything in memory, then write the world and its elements
// together. An encryption error therefore returns before the savepoint is opened.
Result<bool> update_world(db::Connection& c, const std::string& user_id, const WorldProps& world,
                          bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string name = TRY(cipher.encrypt_non_empty(world.name));
  std::string history = TRY(cipher.encrypt_non_empty(world.history));
  std::string politics = TRY(cipher.encrypt_non_empty(world.politics));
  std::string economy = TRY(cipher.encrypt_non_empty(world.economy));
  std::string religion = TRY(cipher.encrypt_non_empty(world.religion));
  std::string languages = TRY(cipher.encrypt_non_empty(world.languages));

  // Every element is prepared before anything is written; its code is that of its list.
  std::vector<WorldElementUpdate> elements;
  for (size_t i = 0; i < kWorldElementLists.size(); ++i) {
    // The table entry holds a pointer to a member of WorldProps, and .* applies it to this world,
    // so one loop covers all the lists.
    for (const auto& e : world.*kWorldElementLists[i].list) {
      std::string enc_name = TRY(cipher.encrypt(e.name));
      std::string enc_description = TRY(cipher.encrypt_non_empty(e.description));
      elements.push_back(
          {e.id, std::move(enc_name), std::move(enc_description), static_cast<int64_t>(i + 1)});
    }
  }
  std::string digest = helpers::hash_name(world.name);
  // Taken once so that the world and its elements get the same update time.
  int64_t now = helpers::now_unix();

  // One savepoint: a failing statement leaves the world as it was. An element that is not
  // stored is no failure: it ends the walk with false, the rows before it staying written.
  return db::in_savepoint(c, [&]() -> Result<bool> {
    // Inside the lambda, TRY returns from the lambda and not from update_world, which is how
    // in_savepoint gets to see the error.
    TRY(WorldRepository::update_world(c, user_id, world.id, name, digest, history, politics,
                                      economy, religion, languages, now, world.series_world_id,
                                      en));
    return WorldRepository::update_elements(c, user_id, elements, now, en);
  });
}

}  // namespace pennox::domains::world::WorldService
