/*
 * Gathers the editor's four tag lists one after another, each from its own domain, and moves names
 * and ids into label and value pairs. The first source that fails ends the call, so the lists
 * already filled are dropped with it.
 */
#include "domains/book_tags/service.h"

#include <utility>

#include "domains/book_tags/character_tags.h"
#include "domains/location/service.h"
#include "domains/spell/service.h"
#include "domains/world/service.h"

namespace pennox::domains::book_tags::BookTagsService {

Result<BookTags> get_book_tags(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, bool en) {
  BookTags out;
  out.characters = TRY(character_tags(c, user_id, book_id, en));

  auto locations = TRY(location::LocationService::get_location_tags(c, user_id, book_id, en));
  out.locations.reserve(locations.size());
  for (auto& tag : locations) out.locations.push_back({std::move(tag.name), std::move(tag.id)});

  auto spells = TRY(spell::SpellService::get_spell_list(c, user_id, book_id, en));
  out.objects.reserve(spells.spells.size());
  for (auto& s : spells.spells) out.objects.push_back({std::move(s.name), std::move(s.id)});

  auto worlds = TRY(world::WorldService::get_worlds(c, user_id, book_id, en));
  // Each entry of kWorldElementLists points to one list member of a world, so an element list
  // absent from that table never reaches the tags.
  for (auto& w : worlds.worlds)
    for (const auto& list : world::kWorldElementLists)
      for (auto& e : w.*list.list)
        out.world_elements.push_back({std::move(e.name), std::move(e.id)});
  return out;
}

}  // namespace pennox::domains::book_tags::BookTagsService
