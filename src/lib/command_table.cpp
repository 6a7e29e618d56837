// The command table: every IPC command, one line each. The name is matched byte for byte; the
// keys are the JSON arguments in the order the body takes them.
#include <unordered_map>

#include "lib/command.h"
#include "lib/commands.h"
#include "domains/book/commands.h"
#include "domains/chapter/commands.h"
#include "domains/chapter_content/commands.h"
#include "domains/incident/commands.h"
#include "domains/issue/commands.h"
#include "domains/note/commands.h"
#include "domains/note_tag/commands.h"
#include "domains/plotpoint/commands.h"
#include "domains/tombstone/commands.h"
#include "domains/user/commands.h"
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
    cmd<"get_last_chapter", &domains::chapter::get_last_chapter, "bookId">(),
    cmd<"add_chapter", &domains::chapter::add_chapter, "data">(),
    cmd<"remove_chapter", &domains::chapter::remove_chapter, "data">(),
    cmd<"update_chapter", &domains::chapter::update_chapter, "data">(),
    cmd<"add_chapter_information", &domains::chapter::add_chapter_information, "data">(),
    cmd<"remove_chapter_information", &domains::chapter::remove_chapter_information, "data">(),
    pending<"get_book_tags", "bookId">(),
    // Characters
    pending<"get_character_list", "data">(),
    pending<"get_character_attributes", "data">(),
    pending<"create_character", "data">(),
    pending<"add_character_attribute", "data">(),
    pending<"delete_character_attribute", "data">(),
    pending<"update_character", "data">(),
    pending<"delete_character", "data">(),
    // Locations
    pending<"get_all_locations", "data">(),
    pending<"add_location_section", "data">(),
    pending<"add_location_element", "data">(),
    pending<"add_location_sub_element", "data">(),
    pending<"update_locations", "data">(),
    pending<"update_location_section_with_series_link", "data">(),
    pending<"delete_location_section", "data">(),
    pending<"delete_location_element", "data">(),
    pending<"delete_location_sub_element", "data">(),
    // Worlds
    pending<"get_worlds", "data">(),
    pending<"add_world", "data">(),
    pending<"add_world_element", "data">(),
    pending<"remove_world_element", "data">(),
    pending<"update_world", "data">(),
    // Spells
    pending<"get_spell_list", "data">(),
    pending<"get_spell_tags", "data">(),
    pending<"get_spell_detail", "data">(),
    pending<"create_spell", "data">(),
    pending<"update_spell", "data">(),
    pending<"delete_spell", "data">(),
    pending<"create_spell_tag", "data">(),
    pending<"update_spell_tag", "data">(),
    pending<"delete_spell_tag", "data">(),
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
    pending<"get_guideline", "data">(),
    pending<"update_guideline", "data">(),
    pending<"get_ai_guideline", "data">(),
    pending<"update_ai_guideline", "data">(),
    // Series
    pending<"get_series_list">(),
    pending<"get_series_detail", "data">(),
    pending<"create_series", "data">(),
    pending<"update_series", "data">(),
    pending<"delete_series", "data">(),
    pending<"get_series_books", "data">(),
    pending<"add_book_to_series", "data">(),
    pending<"remove_book_from_series", "data">(),
    pending<"reorder_series_books", "data">(),
    pending<"get_series_for_book", "data">(),
    // Series characters
    pending<"get_series_character_list", "data">(),
    pending<"get_series_character_attributes", "data">(),
    pending<"add_series_character", "data">(),
    pending<"update_series_character", "data">(),
    pending<"delete_series_character", "data">(),
    pending<"add_series_character_attribute", "data">(),
    pending<"delete_series_character_attribute", "data">(),
    // Series locations
    pending<"get_series_location_list", "data">(),
    pending<"add_series_location_section", "data">(),
    pending<"add_series_location_element", "data">(),
    pending<"add_series_location_sub_element", "data">(),
    pending<"delete_series_location", "data">(),
    pending<"delete_series_location_element", "data">(),
    pending<"delete_series_location_sub_element", "data">(),
    // Series worlds
    pending<"get_series_world_list", "data">(),
    pending<"add_series_world", "data">(),
    pending<"update_series_world", "data">(),
    pending<"add_series_world_element", "data">(),
    pending<"delete_series_world_element", "data">(),
    // Series spells
    pending<"get_series_spell_list", "data">(),
    pending<"get_series_spell_detail", "data">(),
    pending<"add_series_spell", "data">(),
    pending<"update_series_spell", "data">(),
    pending<"delete_series_spell", "data">(),
    pending<"add_series_spell_tag", "data">(),
    pending<"update_series_spell_tag", "data">(),
    pending<"delete_series_spell_tag", "data">(),
    // Book synchronisation
    pending<"get_synced_books">(),
    pending<"upload_book_to_server", "bookId">(),
    pending<"sync_save_book", "data">(),
    pending<"sync_book_to_client", "data">(),
    pending<"sync_book_to_server", "data">(),
    // Series synchronisation and deletion records
    pending<"get_synced_series">(),
    pending<"upload_series_to_server", "seriesId">(),
    pending<"sync_save_series", "data">(),
    pending<"sync_series_to_client", "data">(),
    pending<"sync_series_to_server", "seriesId">(),
    pending<"series_sync_upload", "data">(),
    cmd<"get_tombstones_since", &domains::tombstone::get_tombstones_since, "since">(),
    pending<"apply_book_tombstones", "tombstones">(),
    pending<"apply_series_tombstones", "tombstones">(),
    // Book export
    pending<"get_book_export_info", "data">(),
    pending<"export_book", "data">(),
    // Import from the earlier desktop version
    cmd<"auto_migrate_electron", &migration::auto_migrate_electron>(),
    cmd<"check_electron_migration", &migration::check_electron_migration, "migrationFilePath">(),
    cmd<"import_from_electron", &migration::import_from_electron, "data">(),
};
// clang-format on

const std::unordered_map<std::string_view, Handler>& index() {
  static const auto* map = [] {
    auto* m = new std::unordered_map<std::string_view, Handler>();
    for (const auto& c : kCommands) m->emplace(c.name, c.handler);
    return m;
  }();
  return *map;
}

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

bool dispatch_command(AppState& state, const Invocation& call, Answer& answer) {
  // Names run from 8 to 40 bytes; anything else is unknown without a look-up.
  if (call.command.size() < 8 || call.command.size() > 40) return false;
  const auto& idx = index();
  auto it = idx.find(call.command);
  if (it == idx.end()) return false;
  it->second(state, call, answer);
  return true;
}

}  // namespace pennox::lib
