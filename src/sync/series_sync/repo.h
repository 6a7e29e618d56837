// SQL of the series field push: the series link of a book element, the one-column updates of a
// series element and of the book elements linked to it, and the name-digest refresh of a received
// rename. Column names reach the statement text only from the fixed lists of the service.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite/sqlite.h"
#include "helpers/messages.h"

namespace pennox::sync::series_sync {

// The four kinds of element a book shares with its series.
enum class ElementKind { Spell, World, Location, Character };

}  // namespace pennox::sync::series_sync

namespace pennox::sync::series_sync::SeriesSyncRepository {

// The series element the user's book element is linked to; none for no row or a NULL link.
Result<std::optional<std::string>> get_series_link(db::Connection& c, ElementKind kind,
                                                   const std::string& user_id,
                                                   const std::string& book_element_id,
                                                   bool is_english);

// Sets `column` (already whitelisted) and last_update of the user's series element; true when a
// row changed.
Result<bool> update_series_field(db::Connection& c, ElementKind kind, const std::string& user_id,
                                 const std::string& series_element_id, std::string_view column,
                                 const std::string& value, int64_t now, bool is_english);

// The same on every book element of the user linked to the series element; answers the count.
Result<int64_t> update_linked_field(db::Connection& c, ElementKind kind,
                                    const std::string& user_id,
                                    const std::string& series_element_id, std::string_view column,
                                    const std::string& value, int64_t now, bool is_english);

// The series tables whose received rename must carry its name digest along.
enum class DigestTable {
  World, WorldElement, Location, LocationElement, LocationSubElement, Spell, SpellTag
};

// Writes the received digest of the user's row (the sync update statements keep the old one).
Status set_name_digest(db::Connection& c, DigestTable table, const std::string& user_id,
                       const std::string& id, const std::string& digest, const Msg& failure,
                       bool is_english);

}  // namespace pennox::sync::series_sync::SeriesSyncRepository
