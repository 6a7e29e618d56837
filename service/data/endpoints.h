// The writing service's server copy of books and series: one table maps each (method, path) that
// the screens call to its twin back-end command, translating the screens' keys to the command's
// arguments once, here. Independent of HTTP: the server hands a DataRequest in and sends the
// DataResponse out; commands run through the Runner, bound to the request's author and language.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/app_state.h"
#include "lib/dispatch.h"

namespace pennox::service::data {

// Runs one back-end command on the request's author's store, in the request's language.
using Runner = std::function<lib::Answer(std::string_view command, nlohmann::json args)>;
// Runs work that is not a command (the cover's row) under the author's lock with the author's
// state; false when the store cannot be opened.
using WithState = std::function<bool(const std::function<void(frame::AppState&)>& fn)>;

struct FilePart {
  std::string name, filename, content_type, bytes;
};

struct DataRequest {
  std::string method, path;
  std::map<std::string, std::string> query;
  std::string body;  // JSON text; empty for GET
  std::vector<FilePart> parts;  // multipart fields
  bool is_english = false;
  std::string author_id;  // from the token only
};

struct DataResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::map<std::string, std::string> headers = {};  // beside the content type
};

// How an endpoint's answer relates to its twin's.
enum class AnswerShape {
  Twin,           // the twin's JSON answer, byte for byte
  Success,        // {"success":true} where the twin answers true
  Bytes,          // the twin's byte array, sent as the file itself
  WithAssistant,  // the twin's book object with the book's assistant switch, "lumoraEnabled"
};

// How the request becomes the twin's arguments.
enum class Reshape {
  None,              // keys mapped one by one (or the body passed whole)
  SpellNested,       // flat spell body -> {bookId, spell {...}}
  SpellUpdate,       // flat spell body with id -> {spellId, spell {...}}
  IdToNoteId,        // {id, ...} -> {noteId, ...}
  IdToSpellId,       // {id, ...} -> {spellId, ...}
  BooksOrder,        // booksOrder [{bookId, order}] -> bookIds in that order
  SeriesCharacter,   // {characterId, character} -> {character {id, ...}}
  SeriesWorldFlat,   // {worldId, name, history, ...} -> {worldId, world {...}}
  ExportChapters,    // chapters -> selections
  TypeToSyncType,    // {type, ...} -> {syncType, ...}: the field push names its kind differently
};

enum class Conv { Text, Int, OptText };

// One argument read from the query: the twin's key, the screen's key, its conversion.
struct QueryKey {
  std::string_view to, from;
  Conv conv = Conv::Text;
};


// A repository's answer to "which of the author's books owns this id" (nullopt: none).
using BookOwner = Result<std::optional<std::string>> (*)(db::Connection& c,
                                                         const std::string& user_id,
                                                         const std::string& id);

struct Endpoint {
  std::string_view method, path, command;
  // "data": the arguments go under the key "data" (most commands); "": they are the command's
  // own keys.
  std::string_view wrap;
  std::vector<QueryKey> query;  // GET: the arguments; empty for a body endpoint
  Reshape reshape = Reshape::None;
  AnswerShape answer = AnswerShape::Twin;
  // A delete whose call site sends no "bookId": the deletion record's book is the one that owns
  // the element at `owner_key`, as the element's own repository answers it.
  BookOwner owner = nullptr;
  std::string_view owner_key = {};
};

// The table: every endpoint with a twin command.
std::span<const Endpoint> endpoint_table();
const Endpoint* find_endpoint(std::string_view method, std::string_view path);

// The twin's arguments for a request (body already parsed, or null for GET). A missing query
// key becomes a missing argument, which the command reports.
nlohmann::json twin_arguments(const Endpoint& e, const DataRequest& r, nlohmann::json body);

// Answers one request of the table (cover, import and export included). 404 for a path that is
// not ours: the caller tries its other areas first.
DataResponse handle_data_request(const DataRequest& r, const Runner& run,
                                 const WithState& with_state);

// The service's error answers: {"message": TEXT}.
DataResponse error_response(int status, std::string_view message);
// A command's rejection as the service answers it, by the error's kind: arguments the reader
// refused answer 400 and internal causes (encryption, the key store, the database, a poisoned
// lock, a panic) 500, both with a generic text, logged; not-found answers 404 with its text (the
// domains also report some of these under other kinds, known by their text); the rest 400 with
// its text.
DataResponse command_error(const DataRequest& r, std::string_view command,
                           const lib::Answer& rejection);
DataResponse command_error(const DataRequest& r, std::string_view command, const AppError& error);

}  // namespace pennox::service::data
