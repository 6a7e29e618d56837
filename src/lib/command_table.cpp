// The command table: every IPC command, one line each. The name is matched byte for byte; the
// keys are the JSON arguments in the order the body takes them.
#include <unordered_map>

#include "lib/command.h"
#include "lib/commands.h"
#include "domains/book/commands.h"
#include "sync/book_sync/commands.h"
#include "sync/book_sync/online_writes.h"
#include "domains/book_tags/commands.h"
#include "domains/chapter/commands.h"
#include "domains/chapter_content/commands.h"
#include "domains/character/commands.h"
#include "domains/guideline/commands.h"
#include "domains/incident/commands.h"
#include "domains/issue/commands.h"
#include "domains/location/commands.h"
#include "domains/note/commands.h"
#include "domains/note_tag/commands.h"
#include "domains/plotpoint/commands.h"
#include "domains/series/commands.h"
#include "domains/series_character/commands.h"
#include "domains/series_location/commands.h"
#include "domains/series_spell/commands.h"
#include "sync/series_sync/commands.h"
#include "sync/row_commands.h"
#include "sync/tombstone/untold.h"
#include "domains/series_world/commands.h"
#include "domains/spell/commands.h"
#include "domains/spell_tag/commands.h"
#include "domains/sync_state/commands.h"
#include "sync/tombstone/commands.h"
#include "domains/user/commands.h"
#include "domains/world/commands.h"
#include "export/commands.h"
#include "migration/commands.h"

namespace pennox::lib {

namespace {

namespace user = domains::user;

// clang-format off
constexpr CommandEntry kCommands[] = {
    // Local store, encryption and session
    cmd<"init_user", &user::init_user, "data">(),
    cmd<"db_initialize", &user::db_initialize, "userId", "encryptionKey">(),
    cmd<"get_token", &user::get_token>(),
    cmd<"set_token", &user::set_token, "token">(),
    cmd<"remove_token", &user::remove_token>(),
    cmd<"get_platform", &get_platform>(),
    cmd<"set_language", &user::set_language, "lang">(),
    cmd<"get_user_encryption_key", &user::get_user_encryption_key, "userId">(),
    cmd<"get_user_info", &user::get_user_info>(),
    cmd<"sync_user", &user::sync_user, "data">(),
    cmd<"update_user_info", &user::update_user_info, "data">(),
    cmd<"dev_reset_all", &user::dev_reset_all>(),
    cmd<"offline_pin_set", &user::offline_pin_set, "data">(),
    cmd<"offline_pin_verify", &user::offline_pin_verify, "data">(),
    cmd<"offline_mode_get", &user::offline_mode_get>(),
    cmd<"offline_mode_set", &user::offline_mode_set, "data">(),
    cmd<"offline_sync_check", &user::offline_sync_check>(),
    cmd<"take_storage_notice", &user::take_storage_notice>(),
    // Books and story structure
    cmd<"get_books", &domains::book::get_books>(),
    cmd<"get_book", &domains::book::get_book, "bookId">(),
    cmd<"get_book_basic_information", &domains::book::get_book, "bookId">(),
    cmd<"create_book", &domains::book::create_book, "data">(),
    cmd<"update_book_basic_info", &domains::book::update_book_basic_info, "data">(),
    cmd<"delete_book", &domains::book::delete_book, "data">(),
    cmd<"update_book_tool_setting", &domains::book::update_book_tool_setting, "data">(),
    cmd<"get_book_story", &domains::book::get_book_story, "data">(),
    cmd<"update_book_story", &domains::book::update_book_story, "data">(),
    // Chapters
    cmd<"get_chapters", &domains::chapter::get_chapters, "bookId">(),
    cmd<"get_whole_chapter", &domains::chapter::get_whole_chapter, "data">(),
    cmd<"get_chapter_story", &domains::chapter::get_chapter_story, "chapterId">(),
    cmd<"get_companion_content", &domains::chapter_content::get_companion_content, "data">(),
    cmd<"get_chapter_content", &domains::chapter_content::get_chapter_content, "data">(),
    cmd<"save_chapter_content", &domains::chapter_content::save_chapter_content, "data">(),
    cmd<"save_chapter_draft", &domains::chapter_content::save_chapter_draft, "data">(),
    cmd<"get_chapter_draft", &domains::chapter_content::get_chapter_draft, "data">(),
    cmd<"delete_chapter_draft", &domains::chapter_content::delete_chapter_draft, "data">(),
    cmd<"get_chapter_draft_standing", &domains::chapter_content::get_chapter_draft_standing, "data">(),
    cmd<"keep_stored_text_as_copy", &sync::book_sync::keep_stored_text_as_copy, "data">(),
    cmd<"save_chapter_content_seen", &sync::book_sync::save_chapter_content_seen, "data">(),
    cmd<"update_note_seen", &sync::book_sync::update_note_seen, "data">(),
    cmd<"texts_seen", &sync::book_sync::texts_seen, "data">(),
    cmd<"get_last_chapter", &domains::chapter::get_last_chapter, "bookId">(),
    cmd<"add_chapter", &domains::chapter::add_chapter, "data">(),
    cmd<"remove_chapter", &domains::chapter::remove_chapter, "data">(),
    cmd<"update_chapter", &domains::chapter::update_chapter, "data">(),
    cmd<"add_chapter_information", &domains::chapter::add_chapter_information, "data">(),
    cmd<"remove_chapter_information", &domains::chapter::remove_chapter_information, "data">(),
    cmd<"get_book_tags", &domains::book_tags::get_book_tags, "bookId">(),
    // Characters
    cmd<"get_character_list", &domains::character::get_character_list, "data">(),
    cmd<"get_character_attributes", &domains::character::get_character_attributes, "data">(),
    cmd<"create_character", &domains::character::create_character, "data">(),
    cmd<"add_character_attribute", &domains::character::add_character_attribute, "data">(),
    cmd<"delete_character_attribute", &domains::character::delete_character_attribute, "data">(),
    cmd<"update_character", &domains::character::update_character, "data">(),
    cmd<"delete_character", &domains::character::delete_character, "data">(),
    // Locations
    cmd<"get_all_locations", &domains::location::get_all_locations, "data">(),
    cmd<"add_location_section", &domains::location::add_location_section, "data">(),
    cmd<"add_location_element", &domains::location::add_location_element, "data">(),
    cmd<"add_location_sub_element", &domains::location::add_location_sub_element, "data">(),
    cmd<"update_locations", &domains::location::update_locations, "data">(),
    cmd<"update_location_section_with_series_link", &domains::location::update_location_section_with_series_link, "data">(),
    cmd<"delete_location_section", &domains::location::delete_location_section, "data">(),
    cmd<"delete_location_element", &domains::location::delete_location_element, "data">(),
    cmd<"delete_location_sub_element", &domains::location::delete_location_sub_element, "data">(),
    // Worlds
    cmd<"get_worlds", &domains::world::get_worlds, "data">(),
    cmd<"add_world", &domains::world::add_world, "data">(),
    cmd<"add_world_element", &domains::world::add_world_element, "data">(),
    cmd<"remove_world_element", &domains::world::remove_world_element, "data">(),
    cmd<"update_world", &domains::world::update_world, "data">(),
    // Spells
    cmd<"get_spell_list", &domains::spell::get_spell_list, "data">(),
    cmd<"get_spell_tags", &domains::spell_tag::get_spell_tags, "data">(),
    cmd<"get_spell_detail", &domains::spell::get_spell_detail, "data">(),
    cmd<"create_spell", &domains::spell::create_spell, "data">(),
    cmd<"update_spell", &domains::spell::update_spell, "data">(),
    cmd<"delete_spell", &domains::spell::delete_spell, "data">(),
    cmd<"create_spell_tag", &domains::spell_tag::create_spell_tag, "data">(),
    cmd<"update_spell_tag", &domains::spell_tag::update_spell_tag, "data">(),
    cmd<"delete_spell_tag", &domains::spell_tag::delete_spell_tag, "data">(),
    // Plot elements
    cmd<"add_incident", &domains::incident::add_incident, "data">(),
    cmd<"remove_incident", &domains::incident::remove_incident, "data">(),
    cmd<"add_plot_point", &domains::plotpoint::add_plot_point, "data">(),
    cmd<"remove_plot_point", &domains::plotpoint::remove_plot_point, "data">(),
    cmd<"add_issue", &domains::issue::add_issue, "data">(),
    cmd<"remove_issue", &domains::issue::remove_issue, "data">(),
    // Notes
    cmd<"get_note_list", &domains::note::get_note_list, "data">(),
    cmd<"get_note_detail", &domains::note::get_note_detail, "data">(),
    cmd<"create_note", &domains::note::create_note, "data">(),
    cmd<"update_note", &domains::note::update_note, "data">(),
    cmd<"move_note", &domains::note::move_note, "data">(),
    cmd<"delete_note", &domains::note::delete_note, "data">(),
    cmd<"create_note_tag", &domains::note_tag::create_note_tag, "data">(),
    cmd<"update_note_tag", &domains::note_tag::update_note_tag, "data">(),
    cmd<"delete_note_tag", &domains::note_tag::delete_note_tag, "data">(),
    // Writing guidelines
    cmd<"get_guideline", &domains::guideline::get_guideline, "data">(),
    cmd<"update_guideline", &domains::guideline::update_guideline, "data">(),
    cmd<"get_ai_guideline", &domains::guideline::get_ai_guideline, "data">(),
    cmd<"update_ai_guideline", &domains::guideline::update_ai_guideline, "data">(),
    // Series
    cmd<"get_series_list", &domains::series::get_series_list>(),
    cmd<"get_series_detail", &domains::series::get_series_detail, "data">(),
    cmd<"create_series", &domains::series::create_series, "data">(),
    cmd<"update_series", &domains::series::update_series, "data">(),
    cmd<"delete_series", &domains::series::delete_series, "data">(),
    cmd<"get_series_books", &domains::series::get_series_books, "data">(),
    cmd<"add_book_to_series", &domains::series::add_book_to_series, "data">(),
    cmd<"remove_book_from_series", &domains::series::remove_book_from_series, "data">(),
    cmd<"reorder_series_books", &domains::series::reorder_series_books, "data">(),
    cmd<"get_series_for_book", &domains::series::get_series_for_book, "data">(),
    // Series characters
    cmd<"get_series_character_list", &domains::series_character::get_series_character_list, "data">(),
    cmd<"get_series_character_attributes", &domains::series_character::get_series_character_attributes, "data">(),
    cmd<"add_series_character", &domains::series_character::add_series_character, "data">(),
    cmd<"update_series_character", &domains::series_character::update_series_character, "data">(),
    cmd<"delete_series_character", &domains::series_character::delete_series_character, "data">(),
    cmd<"add_series_character_attribute", &domains::series_character::add_series_character_attribute, "data">(),
    cmd<"delete_series_character_attribute", &domains::series_character::delete_series_character_attribute, "data">(),
    // Series locations
    cmd<"get_series_location_list", &domains::series_location::get_series_location_list, "data">(),
    cmd<"add_series_location_section", &domains::series_location::add_series_location_section, "data">(),
    cmd<"add_series_location_element", &domains::series_location::add_series_location_element, "data">(),
    cmd<"add_series_location_sub_element", &domains::series_location::add_series_location_sub_element, "data">(),
    cmd<"delete_series_location", &domains::series_location::delete_series_location, "data">(),
    cmd<"delete_series_location_element", &domains::series_location::delete_series_location_element, "data">(),
    cmd<"delete_series_location_sub_element", &domains::series_location::delete_series_location_sub_element, "data">(),
    cmd<"update_series_locations", &domains::series_location::update_series_locations, "data">(),
    // Series worlds
    cmd<"get_series_world_list", &domains::series_world::get_series_world_list, "data">(),
    cmd<"add_series_world", &domains::series_world::add_series_world, "data">(),
    cmd<"update_series_world", &domains::series_world::update_series_world, "data">(),
    cmd<"add_series_world_element", &domains::series_world::add_series_world_element, "data">(),
    cmd<"delete_series_world_element", &domains::series_world::delete_series_world_element, "data">(),
    // Series spells
    cmd<"get_series_spell_list", &domains::series_spell::get_series_spell_list, "data">(),
    cmd<"get_series_spell_detail", &domains::series_spell::get_series_spell_detail, "data">(),
    cmd<"add_series_spell", &domains::series_spell::add_series_spell, "data">(),
    cmd<"update_series_spell", &domains::series_spell::update_series_spell, "data">(),
    cmd<"delete_series_spell", &domains::series_spell::delete_series_spell, "data">(),
    cmd<"add_series_spell_tag", &domains::series_spell::add_series_spell_tag, "data">(),
    cmd<"update_series_spell_tag", &domains::series_spell::update_series_spell_tag, "data">(),
    cmd<"delete_series_spell_tag", &domains::series_spell::delete_series_spell_tag, "data">(),
    // Book synchronisation
    cmd<"get_synced_books", &sync::book_sync::get_synced_books>(),
    cmd<"upload_book_to_server", &sync::book_sync::upload_book_to_server, "bookId">(),
    cmd<"sync_save_book", &sync::book_sync::sync_save_book, "data">(),
    cmd<"sync_book_to_client", &sync::book_sync::sync_book_to_client, "data">(),
    cmd<"sync_book_from_client", &sync::book_sync::sync_book_from_client, "data", "bases">(),
    cmd<"record_synced_texts", &sync::book_sync::record_synced_texts, "data">(),
    cmd<"sync_book_rows_by_time", &sync::book_sync::sync_book_rows_by_time, "data">(),
    cmd<"get_row_bases", &sync::get_row_bases, "data">(),
    cmd<"record_synced_rows", &sync::record_synced_rows, "data">(),
    cmd<"sync_book_to_server", &sync::book_sync::sync_book_to_server, "data">(),
    // Series synchronisation and deletion records
    cmd<"get_synced_series", &sync::series_sync::get_synced_series>(),
    cmd<"upload_series_to_server", &sync::series_sync::get_complete_series, "seriesId">(),
    cmd<"sync_save_series", &sync::series_sync::sync_save_series, "data">(),
    cmd<"sync_series_to_client", &sync::series_sync::sync_series_to_client, "data">(),
    cmd<"sync_series_rows_by_time", &sync::series_sync::sync_series_rows_by_time, "data">(),
    cmd<"sync_series_from_client", &sync::series_sync::sync_series_from_client, "data", "bases">(),
    cmd<"sync_series_to_server", &sync::series_sync::get_complete_series, "seriesId">(),
    cmd<"series_sync_upload", &sync::series_sync::series_sync_upload, "data">(),
    cmd<"get_tombstones_since", &sync::tombstone::get_tombstones_since, "since">(),
    cmd<"apply_book_tombstones", &sync::tombstone::apply_book_tombstones, "tombstones">(),
    cmd<"apply_series_tombstones", &sync::tombstone::apply_series_tombstones, "tombstones">(),
    cmd<"list_untold_copies", &sync::tombstone::list_untold_copies>(),
    cmd<"mark_copies_told", &sync::tombstone::mark_copies_told, "ids">(),
    cmd<"list_copies_to_send", &sync::tombstone::list_copies_to_send>(),
    cmd<"get_sync_state", &domains::sync_state::get_sync_state>(),
    cmd<"set_sync_state", &domains::sync_state::set_sync_state, "data">(),
    cmd<"get_pending_tombstones", &domains::sync_state::get_pending_tombstones, "all">(),
    // Book export
    cmd<"get_book_export_info", &export_::get_book_export_info, "data">(),
    cmd<"export_book", &export_::export_book, "data">(),
    // Import from the earlier desktop version
    cmd<"auto_migrate_electron", &migration::auto_migrate_electron>(),
    cmd<"check_electron_migration", &migration::check_electron_migration, "migrationFilePath">(),
    cmd<"import_from_electron", &migration::import_from_electron, "data">(),
};
// clang-format on

const std::unordered_map<std::string_view, Handler>& index() {
  // Built on the first call and kept for the life of the process. C++ lets one thread run the
  // initialiser of a local static while others that arrive meanwhile wait, so two first commands
  // at once still get one complete map. The map is made with new and never deleted: a command
  // still running on another thread during exit cannot find it destroyed, as it could with a plain
  // static map.
  static const auto* map = [] {
    auto* m = new std::unordered_map<std::string_view, Handler>();
    // The keys are views, not copies: a name points into the FixedString template argument of its
    // cmd line, which has static storage and so lasts as long as the map. An entry whose name came
    // from a temporary string would leave a dangling key. emplace keeps the first entry of a name
    // and ignores a later one, so a line added under a name already in use would be listed by
    // command_table but not run.
    for (const auto& c : kCommands) m->emplace(c.name, c.handler);
    return m;
  }();
  // Nothing changes the map once it is built and callers get it const, so commands on several
  // threads may look names up at once without a lock. Adding entries at run time would need one.
  return *map;
}

}  // namespace

// The span views the constexpr array itself, in the order of the lines above, and stays valid for
// the whole run. It does not go through index, whose map has no set order, so a listing can show
// what the map cannot: the order of the lines and a name given twice.
std::span<const CommandEntry> command_table() { return kCommands; }

// Runs the command named in the call on the caller's thread and returns once its handler has.
// False means that no entry was found: the answer is then as the caller passed it, and the caller
// has to reject the call, for which unknown_command_text has the wording. The length limits come
// from the table: get_book is the shortest name with 8 bytes and
// update_location_section_with_series_link the longest with 40. A shorter or longer name added to
// the table needs the limits moved, or it is listed but not reached.
bool dispatch_command(frame::AppState& state, const Invocation& call, Answer& answer) {
  // Names run from 8 to 40 bytes; anything else is unknown without a look-up.
  if (call.command.size() < 8 || call.command.size() > 40) return false;
  // The first name of a fitting length pays for building the map; later calls hash the name and
  // compare it with those that share its bucket, instead of walking the table.
  const auto& idx = index();
  // The length test only sifts: get_boot has 8 bytes, passes it and is turned away here, whereas
  // get stops before the map is touched. Letter case counts, so Get_Book is unknown as well.
  auto it = idx.find(call.command);
  // This return comes before the time base is scoped, so an unknown name changes neither the state
  // nor the thread's clock.
  if (it == idx.end()) return false;
  // From here to the return, now_unix, stamp_after, ordered_time and set_clock_offset work on this
  // state's base. With an offset of 90 learnt, a machine time of 1000 is stamped 1090, unless an
  // earlier stamp or exchange already calls for a later one. The object needs a name: an unnamed
  // temporary would end with this statement, before the handler starts. Its destructor also runs
  // when an exception leaves the handler, so the base does not stay behind for the thread's next
  // work. The scope covers this thread alone; work passed to another thread needs its own.
  helpers::ScopedTimeBase clock(&state.time_base);
  // The handler reads the arguments in the order of the keys and stops at the first one refused,
  // so a body runs with all its arguments or not at all. For db_initialize without a userId the
  // answer names userId, and encryptionKey is not looked at. A command without keys, such as
  // get_platform, has nothing to refuse and goes straight to its body. get_book and
  // get_book_basic_information share a body but not a handler, since the name is a template
  // argument; a refusal therefore quotes the name that was called.
  it->second(state, call, answer);
  // True says that the command was found, not that it succeeded. A get_book call without bookId
  // also ends here, with ok false, error_kind Json and the reason as a JSON string; a body that
  // panicked leaves ok false and the panic's message. Callers must read answer.ok for the outcome.
  return true;
}

}  // namespace pennox::lib
