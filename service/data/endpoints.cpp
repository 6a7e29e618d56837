/*
 * Answers the data requests of the windows by turning each HTTP method and path into a store
 * command. A static table names the command, where its arguments come from, how the body is
 * reshaped and what form the answer takes. handle_data_request drives it: the special handlers get
 * the request first, then the table is searched, the body is parsed and checked, arguments are
 * built by twin_arguments, and the command goes through the Runner. Writes that tell what their
 * writer had seen leave this path earlier, for a merging command or a recorded deletion. Failures
 * end in rejection, which decides what the client may read.
 */
#include "service/data/endpoints.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "db/sqlite/sqlite.h"
#include "deletions/repo.h"
#include "deletions/seen_texts.h"
#include "helpers/record_ids.h"
#include "domains/chapter_content/document_schema.h"
#include "domains/book/repo.h"
#include "domains/chapter/repo.h"
#include "domains/character/repo.h"
#include "domains/note/repo.h"
#include "domains/location/repo.h"
#include "domains/series_location/records.h"
#include "domains/series_location/repo.h"
#include "domains/series_location/service.h"
#include "domains/spell/repo.h"
#include "domains/world/repo.h"
#include "helpers/json_writer.h"
#include "helpers/time_util.h"
#include "helpers/record.h"
#include "helpers/messages.h"
#include "service/core/quota.h"
#include "service/data/assistant_switch.h"
#include "service/data/book_files.h"
#include "service/sync/arriving.h"
#include "sync/row_merge.h"

namespace pennox::service::data {

namespace {

using nlohmann::json;

// Each message holds the French text first and the English second, and pick chooses by the
// request's language. These are the general answers given in place of an internal cause, which
// goes to the log instead.
constexpr Msg kInvalidRequest{"Requête invalide.", "Invalid request."};
constexpr Msg kInternal{"Une erreur interne est survenue.", "An internal error occurred."};
constexpr Msg kNotFound{"Élément non trouvé.", "Item not found."};
constexpr Msg kNoRoute{"Route inconnue.", "Unknown route."};

std::string_view pick(const Msg& m, bool en) { return en ? m.en : m.fr; }

using Q = QueryKey;
// Short names that keep the rows of the table on few lines. A row that names neither passes its
// query value on as text.
constexpr Conv kInt = Conv::Int;
constexpr Conv kOpt = Conv::OptText;

namespace character = domains::character::CharacterRepository;
namespace location = domains::location::LocationRepository;
namespace world = domains::world::WorldRepository;
namespace spell = domains::spell::SpellRepository;

// clang-format off
const std::vector<Endpoint>& table() {
  // A row reads: method, path, command, wrapping key, query parameters (name in the request, then
  // name in the command's arguments), reshaping, answer form, and for some deletions the function
  // that finds the owning book with the body key holding the element's id. The argument names
  // differ in case from one command to the next ("bookId", "bookid", "id"), so copy them exactly.
  // The vector is built at the first call and then stays unchanged, which is why pointers to its
  // rows can be handed out.
  static const std::vector<Endpoint> t = {
    // Books
    {"GET", "books", "get_books", "", {}},
    {"POST", "book/add", "create_book", "data", {}},
    {"DELETE", "book/delete", "delete_book", "data", {}},
    {"GET", "book/basic-information", "get_book_basic_information", "", {Q{"bookId", "id"}},
     Reshape::None, AnswerShape::WithAssistant},
    {"POST", "book/basic-information", "update_book_basic_info", "data", {}},
    {"PATCH", "book/tool-setting", "update_book_tool_setting", "data", {}},
    {"GET", "book/tags", "get_book_tags", "", {Q{"bookId", "bookId"}}},
    {"GET", "book/guide-line", "get_guideline", "data", {Q{"id", "id"}}},
    {"POST", "book/guide-line", "update_guideline", "data", {}},
    {"GET", "book/story", "get_book_story", "data", {Q{"bookId", "bookid"}}},
    {"POST", "book/story", "update_book_story", "data", {}},
    {"POST", "book/issue/add", "add_issue", "data", {}},
    {"DELETE", "book/issue/remove", "remove_issue", "data", {}},
    {"POST", "book/incident/new", "add_incident", "data", {}},
    {"DELETE", "book/incident/remove", "remove_incident", "data", {}},
    {"POST", "book/plot/new", "add_plot_point", "data", {}},
    {"DELETE", "book/plot/remove", "remove_plot_point", "data", {}},
    {"GET", "book/chapters/export-info", "get_book_export_info", "data", {Q{"bookId", "id"}}},
    {"POST", "book/export", "export_book", "data", {}, Reshape::ExportChapters, AnswerShape::Bytes},
    // Chapters
    {"GET", "book/chapters", "get_chapters", "", {Q{"bookId", "id"}}},
    {"POST", "chapter/add", "add_chapter", "data", {}},
    {"POST", "chapter/update", "update_chapter", "data", {}},
    {"DELETE", "chapter/remove", "remove_chapter", "data", {}},
    {"GET", "chapter/last-chapter", "get_last_chapter", "", {Q{"bookId", "bookid"}}},
    {"GET", "chapter/whole", "get_whole_chapter", "data",
     {Q{"id", "id"}, Q{"version", "version", kInt}, Q{"bookId", "bookid"}}},
    {"GET", "chapter/content", "get_chapter_content", "data",
     {Q{"chapterId", "chapterid"}, Q{"version", "version", kInt}}},
    {"POST", "chapter/content", "save_chapter_content", "data", {}},
    {"GET", "chapter/content/companion", "get_companion_content", "data",
     {Q{"chapterId", "chapterid"}, Q{"version", "version", kInt}}},
    {"POST", "chapter/resume/add", "add_chapter_information", "data", {}},
    {"DELETE", "chapter/resume/remove", "remove_chapter_information", "data", {}},
    // Characters
    {"GET", "character/list", "get_character_list", "data", {Q{"bookId", "bookid"}}},
    {"POST", "character/add", "create_character", "data", {}},
    {"POST", "character/update", "update_character", "data", {}},
    {"DELETE", "character/delete", "delete_character", "data", {}, Reshape::None,
     AnswerShape::Twin, &character::book_of_character, "characterId"},
    {"GET", "character/attribute", "get_character_attributes", "data",
     {Q{"characterId", "characterId"}}},
    {"POST", "character/attribute/add", "add_character_attribute", "data", {}},
    {"DELETE", "character/attribute/delete", "delete_character_attribute", "data", {},
     Reshape::None, AnswerShape::Twin, &character::book_of_attribute, "attributeId"},
    // Locations
    {"GET", "location/all", "get_all_locations", "data", {Q{"bookId", "bookid"}}},
    {"POST", "location/section/add", "add_location_section", "data", {}},
    {"POST", "location/section/update", "update_location_section_with_series_link", "data", {}},
    {"POST", "location/element/add", "add_location_element", "data", {}},
    {"POST", "location/sub-element/add", "add_location_sub_element", "data", {}},
    {"POST", "location/update", "update_locations", "data", {}},
    {"DELETE", "location/delete", "delete_location_section", "data", {}, Reshape::None,
     AnswerShape::Twin, &location::book_of_section, "locationId"},
    {"DELETE", "location/element/delete", "delete_location_element", "data", {}, Reshape::None,
     AnswerShape::Twin, &location::book_of_element, "elementId"},
    {"DELETE", "location/sub-element/delete", "delete_location_sub_element", "data", {},
     Reshape::None, AnswerShape::Twin, &location::book_of_sub_element, "subElementId"},
    // Worlds
    {"GET", "book/worlds", "get_worlds", "data", {Q{"bookId", "bookid"}}},
    {"POST", "book/world/add", "add_world", "data", {}},
    {"POST", "book/world/update", "update_world", "data", {}},
    {"PATCH", "book/world/update", "update_world", "data", {}},
    {"POST", "book/world/element/add", "add_world_element", "data", {}},
    {"DELETE", "book/world/element/delete", "remove_world_element", "data", {}, Reshape::None,
     AnswerShape::Twin, &world::book_of_element, "elementId"},
    // Spells
    {"GET", "spell/list", "get_spell_list", "data", {Q{"bookId", "bookid"}}},
    {"GET", "spell/detail", "get_spell_detail", "data", {Q{"spellId", "spellid"}}},
    {"POST", "spell/add", "create_spell", "data", {}, Reshape::SpellNested},
    {"PUT", "spell/update", "update_spell", "data", {}, Reshape::SpellUpdate},
    {"DELETE", "spell/delete", "delete_spell", "data", {}, Reshape::None, AnswerShape::Twin,
     &spell::book_of_spell, "spellId"},
    {"POST", "spell/tag/add", "create_spell_tag", "data", {}},
    {"PUT", "spell/tag/update", "update_spell_tag", "data", {}},
    {"DELETE", "spell/tag/delete", "delete_spell_tag", "data", {}},
    // Notes
    {"GET", "note/list", "get_note_list", "data",
     {Q{"bookId", "bookid"}, Q{"seriesId", "seriesid", kOpt}}},
    {"GET", "note/detail", "get_note_detail", "data", {Q{"noteId", "noteid"}}},
    {"POST", "note/add", "create_note", "data", {}},
    {"PUT", "note/update", "update_note", "data", {}, Reshape::IdToNoteId},
    {"PATCH", "note/move", "move_note", "data", {}},
    {"DELETE", "note/delete", "delete_note", "data", {}},
    {"POST", "note/tag/add", "create_note_tag", "data", {}},
    {"PUT", "note/tag/update", "update_note_tag", "data", {}},
    {"DELETE", "note/tag/delete", "delete_note_tag", "data", {}},
    // Series
    {"GET", "series/list", "get_series_list", "", {}},
    {"POST", "series/add", "create_series", "data", {}},
    {"GET", "series/detail", "get_series_detail", "data", {Q{"seriesId", "seriesid"}}},
    {"PUT", "series/update", "update_series", "data", {}, Reshape::None, AnswerShape::Success},
    {"DELETE", "series/delete", "delete_series", "data", {}},
    {"GET", "series/book/list", "get_series_books", "data", {Q{"seriesId", "seriesid"}}},
    {"POST", "series/book/add", "add_book_to_series", "data", {}},
    {"DELETE", "series/book/remove", "remove_book_from_series", "data", {}},
    {"PUT", "series/book/reorder", "reorder_series_books", "data", {}, Reshape::BooksOrder},
    {"POST", "series/propagate", "series_sync_upload", "data", {}, Reshape::TypeToSyncType},
    // Series elements
    {"GET", "series/character/list", "get_series_character_list", "data", {Q{"seriesId", "seriesid"}}},
    {"POST", "series/character/add", "add_series_character", "data", {}},
    {"PATCH", "series/character/update", "update_series_character", "data", {}, Reshape::SeriesCharacter},
    {"DELETE", "series/character/delete", "delete_series_character", "data", {}},
    {"POST", "series/character/attribute/add", "add_series_character_attribute", "data", {}},
    {"DELETE", "series/character/attribute/delete", "delete_series_character_attribute", "data", {}},
    {"GET", "series/location/list", "get_series_location_list", "data", {Q{"seriesId", "seriesid"}}},
    {"POST", "series/location/section/add", "add_series_location_section", "data", {}},
    {"POST", "series/location/element/add", "add_series_location_element", "data", {}},
    {"POST", "series/location/sub-element/add", "add_series_location_sub_element", "data", {}},
    {"DELETE", "series/location/delete", "delete_series_location", "data", {}},
    {"DELETE", "series/location/element/delete", "delete_series_location_element", "data", {}},
    {"DELETE", "series/location/sub-element/delete", "delete_series_location_sub_element", "data", {}},
    {"PUT", "series/location/update", "update_series_locations", "data", {}},
    {"GET", "series/world/list", "get_series_world_list", "data", {Q{"seriesId", "seriesid"}}},
    {"POST", "series/world/add", "add_series_world", "data", {}},
    {"PATCH", "series/world/update", "update_series_world", "data", {}, Reshape::SeriesWorldFlat},
    {"POST", "series/world/element/add", "add_series_world_element", "data", {}},
    {"DELETE", "series/world/element/delete", "delete_series_world_element", "data", {}},
    {"GET", "series/spell/list", "get_series_spell_list", "data", {Q{"seriesId", "seriesid"}}},
    {"GET", "series/spell/detail", "get_series_spell_detail", "data", {Q{"spellId", "spellid"}}},
    {"POST", "series/spell/add", "add_series_spell", "data", {}},
    {"PUT", "series/spell/update", "update_series_spell", "data", {}, Reshape::IdToSpellId},
    {"DELETE", "series/spell/delete", "delete_series_spell", "data", {}},
    {"POST", "series/spell/tag/add", "add_series_spell_tag", "data", {}},
    {"PUT", "series/spell/tag/update", "update_series_spell_tag", "data", {}},
    {"DELETE", "series/spell/tag/delete", "delete_series_spell_tag", "data", {}},
  };
  return t;
}
// clang-format on

constexpr std::array<std::string_view, 8> kSpellFields{
    "name", "description", "appearance", "tags", "powerLevel", "components", "limitations", "notes"};
// The text fields a flat series world body may carry at its top level; SeriesWorldFlat gathers
// them under "world". A field missing from this list would stay outside that object.
constexpr std::array<std::string_view, 6> kWorldTexts{"name",     "history",  "politics",
                                                      "economy",  "religion", "languages"};

// Moves one field, renaming it on the way, and does nothing when the field is absent, so an
// optional field stays absent rather than becoming null. `from` and `to` may be the same object,
// since inserting into a JSON object leaves `it` valid. In that case `key` and `as` must differ,
// or the erase would remove the value just written.
void move_key(json& from, json& to, std::string_view key, std::string_view as) {
  if (!from.is_object()) return;
  auto it = from.find(std::string(key));
  if (it == from.end()) return;
  to[std::string(as)] = std::move(*it);
  from.erase(it);
}

// Turns the body a window sends into the shape the command reads. Fields a case does not name stay
// where they are, and a body that is not an object comes back untouched.
json reshape(Reshape how, json body) {
  if (!body.is_object()) return body;
  switch (how) {
    case Reshape::None:
      break;
    case Reshape::SpellNested:
    case Reshape::SpellUpdate: {
      // The spell's own fields go down into a "spell" object while the rest stays beside it:
      // {"bookId":"b1","name":"Fire"} becomes {"bookId":"b1","spell":{"name":"Fire"}}. Fields not
      // sent are not added.
      json spell = json::object();
      for (auto k : kSpellFields) move_key(body, spell, k, k);
      move_key(body, spell, "seriesSpellId", "seriesSpellId");
      // On an update the id stays at the top level under its new name, outside the nested spell.
      if (how == Reshape::SpellUpdate) move_key(body, body, "id", "spellId");
      body["spell"] = std::move(spell);
      break;
    }
    case Reshape::IdToNoteId:
      move_key(body, body, "id", "noteId");
      break;
    case Reshape::IdToSpellId:
      move_key(body, body, "id", "spellId");
      break;
    case Reshape::BooksOrder: {
      auto it = body.find("booksOrder");
      if (it == body.end() || !it->is_array()) break;
      // The entries are copied, so sorting leaves the body alone until the result is ready. An
      // entry without a numeric "order" counts as 0, and the stable sort keeps entries of equal
      // order as they were sent.
      std::vector<json> items(it->begin(), it->end());
      std::stable_sort(items.begin(), items.end(), [](const json& a, const json& b) {
        auto order = [](const json& j) {
          return j.is_object() && j.contains("order") && j["order"].is_number() ? j["order"].get<double>() : 0.0;
        };
        return order(a) < order(b);
      });
      json ids = json::array();
      // Only the ids go on, their position now carrying the order:
      // [{"bookId":"b2","order":2},{"bookId":"b1","order":1}] gives ["b1","b2"]. An entry without
      // a "bookId", such as a plain id string, is passed as it is.
      for (auto& i : items) ids.push_back(i.is_object() && i.contains("bookId") ? i["bookId"] : i);
      body.erase(it);
      body["bookIds"] = std::move(ids);
      break;
    }
    case Reshape::SeriesCharacter: {
      // The id is copied into the character and also kept at the top level. Nothing changes when
      // either of the two is missing.
      auto c = body.find("character");
      if (c != body.end() && c->is_object() && body.contains("characterId"))
        (*c)["id"] = body["characterId"];
      break;
    }
    case Reshape::SeriesWorldFlat: {
      // A body that already holds "world" is in the command's shape; gathering the fields again
      // would replace that object with a new one.
      if (body.contains("world")) break;
      json world = json::object();
      for (auto k : kWorldTexts) move_key(body, world, k, k);
      body["world"] = std::move(world);
      break;
    }
    case Reshape::ExportChapters:
      move_key(body, body, "chapters", "selections");
      break;
    case Reshape::TypeToSyncType:
      move_key(body, body, "type", "syncType");
      break;
  }
  return body;
}

// Reads one query parameter and converts it as its row asks. `present` tells an absent parameter
// from one sent empty, which the returned value alone does not: an absent OptText gives null, and
// so does an empty one.
json query_value(const DataRequest& r, const QueryKey& k, bool& present) {
  auto it = r.query.find(std::string(k.from));
  present = it != r.query.end();
  if (!present) return k.conv == Conv::OptText ? json(nullptr) : json();
  const std::string& v = it->second;
  if (k.conv == Conv::Int) {
    // A number the command can read; anything else is passed as text so that the command's
    // own argument check answers it.
    char* end = nullptr;
    long long n = std::strtoll(v.c_str(), &end, 10);
    // The whole text must have been read as a number: "12" gives 12, while "12a" stops at the "a"
    // and stays text. The test for empty is needed because strtoll reads nothing there and still
    // leaves `end` on the terminator.
    if (!v.empty() && end && *end == '\0') return json(static_cast<int64_t>(n));
    return json(v);
  }
  // An optional id may arrive as an empty value or as the word "null"; both mean that none was
  // given.
  if (k.conv == Conv::OptText && (v.empty() || v == "null")) return json(nullptr);
  return json(v);
}

// The views need not end in a zero byte, so their lengths are passed to the format as precisions.
void log_internal(std::string_view command, std::string_view cause) {
  std::fprintf(stderr, "data: %.*s failed: %.*s\n", static_cast<int>(command.size()),
               command.data(), static_cast<int>(cause.size()), cause.data());
}

// substr shortens its count to what is left, so a text shorter than the prefix compares unequal
// instead of being read past its end.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Internal errors of the frame the commands run in, which carry the internal kind.
bool frame_failure(std::string_view m) {
  // These are recognised by the start of their text, so the list has to follow the wording of the
  // messages. rejection tests it besides the error's kind and answers 500 on a match.
  for (auto p : {"DB lock failed", "Session lock failed", "No user session"})
    if (starts_with(m, p)) return true;
  return false;
}

// The kinds whose message describes the server's own state. rejection logs that message and gives
// the client the general text.
bool internal_kind(ErrorKind k) {
  return k == ErrorKind::Encryption || k == ErrorKind::Keyring || k == ErrorKind::Database ||
         k == ErrorKind::Io;
}

// Lets an error whose kind does not say so still answer 404, in either language. "non trouv" stops
// before the accented letter, so it meets "non trouvé" and "non trouvée" alike. The search is
// case-sensitive.
bool not_found_text(std::string_view m) {
  return m.find("not found") != std::string_view::npos ||
         m.find("non trouv") != std::string_view::npos ||
         m.find("introuvable") != std::string_view::npos;
}

// The author's book that owns the element, or nullopt (no such element of theirs, or no store).
std::optional<std::string> owning_book(BookOwner owner, const std::string& id,
                                       const std::string& author, const WithState& with_state) {
  // Filled only when the lookup succeeded and found a row. A store that cannot be opened, a failed
  // query and a missing element all come out as nullopt, which the callers answer with 404. The
  // text is moved out because the connection is used only inside the callback, under the lock.
  std::optional<std::string> book;
  if (!with_state) return book;
  with_state([&](frame::AppState& st) {
    auto guard = st.db.lock();
    if (guard.poisoned()) return;
    auto conn = guard->get_connection(author);
    if (!conn) return;
    auto row = owner(conn->get(), author, id);
    if (row && *row) book = std::move(**row);
  });
  return book;
}

// The sections of a location/update body that are the author's series locations (the series
// settings dialog edits them through the book path) are saved to the series' own rows here and
// leave the body; the rest goes on to the book twin. An error answer, or nullopt.
std::optional<DataResponse> save_series_sections(const DataRequest& r, const WithState& with_state,
                                                 json& body) {
  // A body without a "locations" array is left for the book command to judge. If the store cannot
  // be reached the body also stays whole, and the command that follows gives the answer.
  auto list = body.find("locations");
  if (list == body.end() || !list->is_array() || !with_state) return std::nullopt;
  std::optional<DataResponse> failure;
  with_state([&](frame::AppState& st) {
    auto guard = st.db.lock();
    if (guard.poisoned()) return;
    auto conn = guard->get_connection(r.author_id);
    if (!conn) return;
    json series = json::array(), book = json::array();
    // Each section is moved to one of two lists, and the order within each list is kept. A section
    // without a text id, or whose lookup fails, counts as a book's section and so reaches the book
    // command.
    for (auto& section : *list) {
      bool is_series = false;
      if (section.is_object() && section.value("id", json()).is_string()) {
        auto hit = domains::series_location::SeriesLocationRepository::location_exists(
            conn->get(), r.author_id, section["id"].get<std::string>(), r.is_english);
        is_series = hit && *hit;
      }
      (is_series ? series : book).push_back(std::move(section));
    }
    *list = std::move(book);
    // The body already holds its book sections at this point, so returning here loses nothing.
    if (series.empty()) return;
    std::vector<domains::series_location::SeriesLocationProps> sections;
    std::string cause;
    // The series sections are decoded as a whole before any is saved: one that cannot be read
    // refuses the request with 400, and the book command does not run.
    if (!rec::Codec<decltype(sections)>::read(series, sections, cause)) {
      log_internal("update_locations (series)", cause);
      failure = error_response(400, pick(kInvalidRequest, r.is_english));
      return;
    }
    auto saved = domains::series_location::SeriesLocationService::update_locations(
        conn->get(), r.author_id, sections, r.is_english);
    if (!saved) failure = command_error(r, "update_locations (series)", saved.error());
  });
  return failure;
}

DataResponse json_answer(std::string body) { return {200, "application/json", std::move(body)}; }

// The writes that say what their writer had seen, each by the command that meets it with what
// the store holds (a window of an older release says nothing, and its write is the twin's): a
// chapter version's or a note's text saved with the digest it was typed on, and a deletion of a
// chapter, a note or a book with what its machine held of its texts, as a deletion record says it.
struct SeenWrite {
  std::string_view method, path;
  std::string_view command;  // a save's; empty for a deletion
  std::string_view table;    // a deletion's record table
  std::string_view id_key;   // the deleted row's id in the body
};
// A row with a command is a save and is recognised by "typedOn" in the body; a row without one is
// a deletion and is recognised by "seenTexts". The last two columns serve deletions alone: the
// table name goes into the deletion record and also selects the existence check in row_held.
constexpr SeenWrite kSeenWrites[] = {
    {"POST", "chapter/content", "save_chapter_content_seen", "", ""},
    {"PUT", "note/update", "update_note_seen", "", ""},
    {"DELETE", "chapter/remove", "", "book_chapters", "chapterId"},
    {"DELETE", "note/delete", "", "notes", "noteId"},
    {"DELETE", "book/delete", "", "zorv_books", "id"},
};

// Returns the row that applies, or nullptr when the body does not carry the field that marks such
// a write. A PUT on "note/update" without "typedOn" thus goes on to the plain update_note. The
// pointer refers to a constant table and stays valid after the body is moved.
const SeenWrite* seen_write(const Endpoint& e, const json& body) {
  for (const auto& w : kSeenWrites)
    if (w.method == e.method && w.path == e.path &&
        body.contains(w.command.empty() ? "seenTexts" : "typedOn"))
      return &w;
  return nullptr;
}

// Runs `fn` on the author's open store; false when it cannot be reached.
template <class Fn>
bool on_author_store(const std::string& author, const WithState& with_state, Fn&& fn) {
  // Says only that `fn` was called, not that its work succeeded; `fn` hands its results back
  // through what it captures. It runs with the store's lock held.
  bool reached = false;
  if (!with_state) return reached;
  with_state([&](frame::AppState& st) {
    auto guard = st.db.lock();
    if (guard.poisoned()) return;
    auto conn = guard->get_connection(author);
    if (!conn) return;
    reached = true;
    fn(conn->get());
  });
  return reached;
}

// Whether the author's store holds the row a deletion names (false too when it cannot be read).
bool row_held(const SeenWrite& w, const std::string& id, const std::string& author,
              const WithState& with_state) {
  bool held = false;
  on_author_store(author, with_state, [&](db::Connection& c) {
    // The last branch stands for books, so a new table in kSeenWrites needs a branch of its own
    // here or its ids would be looked up among the books.
    if (w.table == "book_chapters") {
      held = domains::chapter::ChapterRepository::chapter_exists(c, author, id);
    } else if (w.table == "notes") {
      // A failed lookup counts as not held, like a missing note.
      auto found = domains::note::NoteRepository::note_exists(c, author, id, false);
      held = found && *found;
    } else {
      held = domains::book::BookRepository::book_exists(c, author, id);
    }
  });
  return held;
}

// A deletion of a row the author's store no longer holds because another machine deleted it (a
// deletion record of the row, or of the book named with it, is kept): done already, answered as
// a deletion is, so the window drops its own copy as for any other. Null otherwise.
std::optional<DataResponse> deleted_elsewhere(const DataRequest& r, const SeenWrite& w,
                                              const json& body, const WithState& with_state) {
  // A missing or empty id is left to the steps that follow, which answer a malformed body
  // themselves.
  auto id = body.find(std::string(w.id_key));
  if (id == body.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
    return std::nullopt;
  const std::string row = id->get<std::string>();
  // The row itself is asked for first: one that is present must go through a real deletion, even
  // if an older deletion record of the same id exists.
  if (row_held(w, row, r.author_id, with_state)) return std::nullopt;
  auto book = body.find("bookId");
  bool recorded = false;
  on_author_store(r.author_id, with_state, [&](db::Connection& c) {
    namespace tomb = deletions::TombstoneRepository;
    auto of_row = tomb::is_recorded(c, r.author_id, std::string(w.table), row, r.is_english);
    recorded = of_row && *of_row;
    // A chapter or note may have gone with its whole book, so the book's record counts too when
    // the body names the book. For a book's own deletion the first lookup has already asked that
    // question.
    if (!recorded && w.table != "zorv_books" && book != body.end() && book->is_string()) {
      auto of_book = tomb::is_recorded(c, r.author_id, "zorv_books", book->get<std::string>(), r.is_english);
      recorded = of_book && *of_book;
    }
  });
  if (!recorded) return std::nullopt;
  // A window of an older release reads the twin's bare answer.
  if (!body.contains("seenTexts")) return json_answer("true");
  // The same shape as delete_seen's answer, with no copies kept, so a window reads both in the
  // same way; "alreadyDeleted" marks the difference.
  return json_answer(R"({"deleted":true,"keptCopies":[],"alreadyDeleted":true})");
}

// A deletion that names what its machine held: applied as the service applies that machine's
// deletion record, so that the texts it never held stay as a copy, told in `keptCopies`. A row
// that is not there answers as the twin does.
DataResponse delete_seen(const DataRequest& r, const SeenWrite& w, const json& body,
                         const Runner& run, const WithState& with_state) {
  auto id = body.find(std::string(w.id_key));
  auto book = body.find("bookId");
  // Reading a missing key of a const JSON object is undefined, so this function must be called
  // only after seen_write has found "seenTexts" in the body.
  const json& seen = body["seenTexts"];
  std::vector<std::string> texts;
  std::string cause;
  // The id must be a text that is not empty and the seen texts a list of strings. "bookId" may be
  // absent or null, but not of another type.
  if (id == body.end() || !id->is_string() || id->get_ref<const std::string&>().empty() ||
      !rec::Codec<std::vector<std::string>>::read(seen, texts, cause) ||
      (book != body.end() && !book->is_string() && !book->is_null()))
    return error_response(400, pick(kInvalidRequest, r.is_english));
  // Kept with the deletion record and handed to every machine: the ids as the twin takes them,
  // what it had seen as digests (compared with every text that meets it).
  if (!helpers::is_id_form(id->get_ref<const std::string&>()) ||
      (book != body.end() && book->is_string() && !book->get_ref<const std::string&>().empty() &&
       !helpers::is_id_form(book->get_ref<const std::string&>())))
    return error_response(400, helpers::invalid_id(r.is_english).message());
  if (!helpers::digests_of_form("seenTexts", texts))
    return error_response(400, helpers::kInvalidLineage.str(r.is_english));
  // Checked before anything is written, so that a deletion record is not applied for an id the
  // author's store does not hold. The caller has already dealt with rows whose deletion is on
  // record, so what is left here is unknown to it.
  if (!row_held(w, id->get<std::string>(), r.author_id, with_state))
    return error_response(404, pick(kNotFound, r.is_english));
  // A book's record names the book itself; a chapter's or note's names the book given in the body,
  // or null without one.
  json book_id = w.table == "zorv_books" ? *id : (book != body.end() ? *book : json(nullptr));
  // Taken once, so that the applied record and the note's own record below carry the same time.
  const int64_t deleted_at = helpers::now_unix();
  json record = {{"table_name", w.table},
                 {"entity_id", *id},
                 {"book_id", book_id},
                 {"deleted_at", deleted_at},
                 {"seen_texts", seen}};
  // The command takes a list of records; this one holds a single deletion.
  lib::Answer a = run("apply_book_tombstones", {{"tombstones", json::array({std::move(record)})}});
  if (!a.ok) return command_error(r, "apply_book_tombstones", a);
  // The applier deletes a note without recording it (the exchange records received ones itself):
  // recorded here, so that the other machines hear of it and a second deletion finds it done.
  if (w.table == "notes") {
    // Stays false when the store could not be reached as well as when the record could not be
    // written, so both are reported below.
    bool noted = false;
    on_author_store(r.author_id, with_state, [&](db::Connection& c) {
      std::optional<std::string> owner;
      if (book_id.is_string()) owner = book_id.get<std::string>();
      noted = deletions::TombstoneRepository::record_deletion(
                  c, deletions::new_removal_id(), "notes", id->get<std::string>(), owner,
                  r.author_id, deleted_at, r.is_english, std::nullopt,
                  seen.get<std::vector<std::string>>())
                  .has_value();
    });
    if (!noted) {
      log_internal("delete_seen", "the note's deletion record could not be written");
      return error_response(500, pick(kInternal, r.is_english));
    }
  }
  // Parsed without exceptions. An answer that cannot be read, or that has no list under
  // "keptCopies", gives an empty list, so the window finds an array in either case.
  auto applied = json::parse(a.json, nullptr, false);
  json kept = applied.is_object() && applied["keptCopies"].is_array() ? applied["keptCopies"] : json::array();
  return json_answer(pennox::json::dump(json{{"deleted", true}, {"keptCopies", std::move(kept)}}));
}

// An online change of a character or a series character that sends the element as the window
// read it (`base`, its fields as the list gave them): a field another machine changed since, and
// the window did not, keeps that machine's value, by the refresh's own rule; one both changed
// keeps the window's and is named in `conflicts`. The body's form is merged in place; an error
// answer, or nullopt.
std::optional<DataResponse> merge_with_read(const DataRequest& r, const Runner& run,
                                            const WithState& with_state, const Endpoint& e,
                                            json& body, json& conflicts) {
  // The two commands differ in three places: where the id stands, how the current list is fetched,
  // and the name of the list the merge rule is given.
  const bool series = e.command == "update_series_character";
  auto base = body.find("base");
  if (base == body.end()) return std::nullopt;
  // "base" serves the comparison alone and is taken out, so that it does not reach the command as
  // an argument.
  json read = std::move(*base);
  body.erase("base");
  auto form = body.find("character");
  if (!read.is_object() || form == body.end() || !form->is_object())
    return error_response(400, pick(kInvalidRequest, r.is_english));
  // A series update carries the id beside the form, where reshape later copies it in; a book
  // character carries it inside the form.
  const json id = series ? body.value("characterId", json()) : form->value("id", json());
  if (!id.is_string()) return error_response(400, pick(kInvalidRequest, r.is_english));
  json list;
  if (series) {
    // The series id is needed here to fetch the list, and is then removed from what the command
    // receives.
    json series_id = body.value("seriesId", json());
    body.erase("seriesId");
    if (!series_id.is_string()) return error_response(400, pick(kInvalidRequest, r.is_english));
    lib::Answer a = run("get_series_character_list", {{"data", {{"seriesId", series_id}}}});
    if (!a.ok) return command_error(r, "get_series_character_list", a);
    list = json::parse(a.json, nullptr, false);
  } else {
    // The list is read by book while the form gives only the character, so the book is looked up
    // from the store, limited to this author.
    auto book = owning_book(&character::book_of_character, id.get<std::string>(), r.author_id, with_state);
    if (!book) return error_response(404, pick(kNotFound, r.is_english));
    lib::Answer a = run("get_character_list", {{"data", {{"bookId", *book}}}});
    if (!a.ok) return command_error(r, "get_character_list", a);
    list = json::parse(a.json, nullptr, false);
    // The book command wraps its list in an object under "characters", whereas the series
    // command's answer is used as the list itself. An answer of another shape gives an empty list,
    // and the stored character is then not found.
    list = list.is_object() ? list.value("characters", json::array()) : json::array();
  }
  // Points into `list`, which must therefore stay unchanged until the three versions below are
  // built.
  const json* stored = nullptr;
  if (list.is_array())
    for (const auto& c : list)
      if (c.is_object() && c.value("id", json()) == id) stored = &c;
  if (!stored) return std::nullopt;  // gone: the twin answers it
  // Only the fields the window read are met; the others go as the form holds them.
  json mine = json::object(), was = json::object(), there = json::object();
  // A field takes part when the form also has it and the value read was plain. Lists and objects
  // are left out and go to the command as the form holds them.
  for (auto it = read.begin(); it != read.end(); ++it)
    if (form->contains(it.key()) && !it->is_structured()) {
      mine[it.key()] = (*form)[it.key()];
      was[it.key()] = *it;
      // A field the store no longer returns is compared as null.
      there[it.key()] = stored->value(it.key(), json());
    }
  // All three versions need the same id, by which the merge knows them as one row.
  mine["id"] = was["id"] = there["id"] = id;
  std::vector<pennox::sync::FieldConflict> met;
  // With "Ann" read and "Anna" stored, a form still saying "Ann" takes "Anna", since only the
  // other machine changed it. A form saying "Annie" keeps that, and the field is added to `met`.
  json merged = pennox::sync::merge_form(series ? "seriesCharacters" : "characters", "id", "name",
                                         mine, there, was, met);
  // The merged values replace those of the form, so the ordinary update that follows writes the
  // result. The id is skipped, as it was added for the merge only.
  for (auto it = merged.begin(); it != merged.end(); ++it)
    if (it.key() != "id") (*form)[it.key()] = *it;
  conflicts = pennox::sync::conflicts_json(met);
  return std::nullopt;
}

}  // namespace

// The view refers to the static table, so it may be kept for as long as the program runs.
std::span<const Endpoint> endpoint_table() { return table(); }

// Compares method and path exactly, without any prefix or pattern. The method counts because one
// path can serve several: GET and POST on "chapter/content" lead to different commands. Returns
// nullptr for an unknown pair.
const Endpoint* find_endpoint(std::string_view method, std::string_view path) {
  for (const auto& e : table())
    if (e.method == method && e.path == path) return &e;
  return nullptr;
}

// Builds the arguments from the query when the row lists parameters or there is no body, and from
// the reshaped body otherwise. For chapter/content with chapterId=c1 and version=2 the result is
// {"data":{"chapterid":"c1","version":2}}. Without a wrapping key the inner object is itself the
// argument list.
json twin_arguments(const Endpoint& e, const DataRequest& r, json body) {
  json inner;
  if (!e.query.empty() || body.is_null()) {
    inner = json::object();
    for (const auto& k : e.query) {
      bool present = false;
      json v = query_value(r, k, present);
      // An absent parameter is left out, except an optional one, which is sent as an explicit
      // null.
      if (present || k.conv == Conv::OptText) inner[std::string(k.to)] = std::move(v);
    }
  } else {
    inner = reshape(e.reshape, std::move(body));
  }
  if (e.wrap.empty()) return inner;
  return json{{std::string(e.wrap), std::move(inner)}};
}

DataResponse error_response(int status, std::string_view message) {
  // The text opens without a quote because write_string adds the quotes along with the message.
  DataResponse out{status, "application/json", "{\"message\":"};
  ::pennox::json::write_string(out.body, message);
  out.body += '}';
  return out;
}

namespace {

DataResponse rejection(const DataRequest& r, std::string_view command, std::string_view message,
                       std::optional<ErrorKind> kind) {
  // Tested first, so that an internal message does not reach the window through the branches
  // below. An error without a kind is treated as internal, since nothing says that its text is
  // meant for the user.
  if (!kind || internal_kind(*kind) || frame_failure(message)) {
    log_internal(command, message);
    return error_response(500, pick(kInternal, r.is_english));
  }
  // The arguments did not have the form the command reads. The cause is technical, so it goes to
  // the log and the client gets the general text.
  if (*kind == ErrorKind::Json) {
    log_internal(command, message);
    return error_response(400, pick(kInvalidRequest, r.is_english));
  }
  // What remains are messages written for the user, and they are passed on as they are. A message
  // containing "introuvable" answers 404 even when its kind is a different one.
  const bool not_found = *kind == ErrorKind::NotFound || not_found_text(message);
  return error_response(not_found ? 404 : 400, message);
}

}  // namespace

DataResponse command_error(const DataRequest& r, std::string_view command,
                           const lib::Answer& answer) {
  // A failed answer usually carries its message as a JSON string, which is unquoted here; anything
  // else is taken as raw text. Parsing is told not to throw, so plain text is no problem.
  auto parsed = json::parse(answer.json, nullptr, false);
  std::string message = parsed.is_string() ? parsed.get<std::string>() : answer.json;
  return rejection(r, command, message, answer.error_kind);
}

// The same decision for an error returned directly by a repository or service, where message and
// kind need no parsing.
DataResponse command_error(const DataRequest& r, std::string_view command, const AppError& error) {
  return rejection(r, command, error.message(), error.kind());
}

DataResponse handle_data_request(const DataRequest& r, const Runner& run,
                                 const WithState& with_state) {
  // Both handlers return nothing when the request is not theirs. They come before the search, so a
  // path they take is not looked up in the table.
  if (auto special = handle_book_file_request(r, run, with_state)) return std::move(*special);
  if (auto special = handle_assistant_switch(r, with_state)) return std::move(*special);
  const Endpoint* e = find_endpoint(r.method, r.path);
  if (!e) return error_response(404, pick(kNoRoute, r.is_english));

  // Stays null for a GET and for a row with query parameters, and twin_arguments takes that as the
  // sign to build its arguments from the query.
  json body;
  if (e->query.empty() && !(e->method == "GET")) {
    // An empty body counts as an empty object, so a write without fields still reaches the checks
    // below.
    body = json::parse(r.body.empty() ? std::string_view("{}") : std::string_view(r.body), nullptr, false);
    if (body.is_discarded() || !body.is_object())
      return error_response(400, pick(kInvalidRequest, r.is_english));
    // The window may name just the element, while the command also wants its book. For
    // character/delete with a "characterId" alone, the owning book is looked up and added as
    // "bookId"; an element the author does not own ends in 404.
    if (e->owner && !body.contains("bookId")) {
      auto id = body.find(std::string(e->owner_key));
      if (id == body.end() || !id->is_string())
        return error_response(400, pick(kInvalidRequest, r.is_english));
      auto book = owning_book(e->owner, id->get<std::string>(), r.author_id, with_state);
      if (!book) return error_response(404, pick(kNotFound, r.is_english));
      body["bookId"] = *book;
    }
  }
  if (e->command == "save_chapter_content" && body.contains("content") &&
      !chapter_version_fits(body["content"]))
    return error_response(413, pick(kChapterTooLarge, r.is_english));
  // A document the editor could not open is refused, so that no machine has to open it read-only.
  if (e->command == "save_chapter_content" && body.contains("content") &&
      !domains::chapter_content::document_in_schema(body["content"]))
    return error_response(422, pick(domains::chapter_content::kOutsideSchema, r.is_english));
  // The series sections must leave the body before the arguments are built, or the book command
  // would receive rows of another table.
  if (e->command == "update_locations")
    if (auto failed = save_series_sections(r, with_state, body)) return std::move(*failed);
  // Runs for these deletions whether or not the body tells what was seen. It must come before
  // delete_seen, which would answer 404 for a row that is already gone.
  for (const auto& w : kSeenWrites)
    if (w.command.empty() && w.method == e->method && w.path == e->path)
      if (auto done = deleted_elsewhere(r, w, body, with_state)) return std::move(*done);
  if (const SeenWrite* w = e->method != "GET" ? seen_write(*e, body) : nullptr) {
    if (w->command.empty()) return delete_seen(r, *w, body, run, with_state);
    // The command holds what it was typed on to its form.
    if (!body["typedOn"].is_string()) return error_response(400, pick(kInvalidRequest, r.is_english));
    // The wrapping and reshaping are those of the plain endpoint; only the command's name differs.
    // The body is given away here, so "typedOn" has to be checked beforehand.
    lib::Answer a = run(w->command, twin_arguments(*e, r, std::move(body)));
    if (!a.ok) return command_error(r, w->command, a);
    // As for the plain writes below, false means that no row of this author was changed.
    if (a.json == "false") return error_response(404, pick(kNotFound, r.is_english));
    return json_answer(std::move(a.json));
  }
  // Remains empty unless the merge finds a field changed on both sides, and this decides the form
  // of the answer after the command.
  json field_conflicts = json::array();
  if ((e->command == "update_character" || e->command == "update_series_character") && body.contains("base"))
    if (auto failed = merge_with_read(r, run, with_state, *e, body, field_conflicts)) return std::move(*failed);
  // The last use of the body: each check and change above has to happen before it is moved into
  // the arguments.
  json args = twin_arguments(*e, r, std::move(body));
  std::string book_id;  // the book whose assistant switch the answer carries
  // This endpoint has no wrapping key, so "bookId" stands at the top level. It is copied now
  // because the arguments are moved into the command.
  if (e->answer == AnswerShape::WithAssistant && args.value("bookId", json()).is_string())
    book_id = args["bookId"].get<std::string>();
  // An export fills the answer's bytes itself and returns here, without the command named in its
  // row being run.
  if (e->answer == AnswerShape::Bytes) {
    DataResponse out{200, export_content_type(r.body), {}};
    if (auto failed = export_file(r, with_state, args, out.body)) return std::move(*failed);
    // The file is named after the book (the export has just read it, so it is the author's).
    std::string title;
    // The title only serves the file's name: if the book cannot be read it stays empty, and the
    // export is still sent.
    if (args["data"].is_object() && args["data"].value("bookId", json()).is_string()) {
      lib::Answer book = run("get_book", {{"bookId", args["data"]["bookId"]}});
      auto b = book.ok ? json::parse(book.json, nullptr, false) : json();
      if (b.is_object() && b.value("title", json()).is_string()) title = b["title"].get<std::string>();
    }
    out.headers["Content-Disposition"] = export_disposition(r.body, title);
    return out;
  }
  lib::Answer a = run(e->command, std::move(args));
  if (!a.ok) return command_error(r, e->command, a);
  // A book still arriving in parts is listed to no machine.
  if (e->command == "get_books")
    with_state([&](frame::AppState& st) { a.json = arriving::without(a.json, arriving::books(st), "bookId"); });
  // A write the twin answers false changed no row of this author: the id is not theirs.
  if (a.json == "false" && e->method != "GET") return error_response(404, pick(kNotFound, r.is_english));
  // Fields both the window and another machine changed: the window is told which.
  if (!field_conflicts.empty())
    return json_answer(pennox::json::dump(json{{"stored", true}, {"rowConflicts", std::move(field_conflicts)}}));
  // Reached once the command has succeeded, with no conflict to report; what remains is the form
  // in which the window expects the result.
  switch (e->answer) {
    case AnswerShape::Twin:
      return json_answer(std::move(a.json));
    case AnswerShape::Success:
      // The command's own result is replaced by a fixed object. A false result has already been
      // answered with 404.
      return json_answer("{\"success\":true}");
    case AnswerShape::WithAssistant: {
      auto on = assistant_enabled(r, with_state, book_id);
      // The switch is added by editing the text, so the answer must end as an object does. An
      // unreadable switch is an error too, rather than being reported as off.
      if (!on || a.json.size() < 2 || a.json.back() != '}') {
        log_internal(e->command, "no book object to carry the assistant switch");
        return error_response(500, pick(kInternal, r.is_english));
      }
      // The closing brace is removed and written again after the new field: {"id":"b1"} becomes
      // {"id":"b1","lumoraEnabled":true}. The comma is left out after a bare "{", which an empty
      // object leaves behind.
      a.json.pop_back();
      if (a.json.back() != '{') a.json += ',';
      a.json += *on ? "\"lumoraEnabled\":true}" : "\"lumoraEnabled\":false}";
      return json_answer(std::move(a.json));
    }
    case AnswerShape::Bytes:
      break;  // answered above
  }
  // Reached only by an answer form that has no return of its own in the switch, so that the
  // function still gives a definite answer.
  return error_response(500, pick(kInternal, r.is_english));
}

}  // namespace pennox::service::data
