#include "service/sync/routes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "domains/sync_state/repo.h"
#include "deletions/repo.h"
#include "deletions/seen_texts.h"
#include "helpers/field_cipher.h"
#include "helpers/json_writer.h"
#include "helpers/record_ids.h"
#include "helpers/time_util.h"
#include "frame/user_db.h"
#include "service/core/config.h"
#include "service/core/fair_gate.h"
#include "service/core/quota.h"
#include "service/core/routes.h"
#include "service/sync/arriving.h"
#include "service/core/write_marks.h"
#include "service/sync/exchange.h"
#include "sync/apply/received_texts.h"
#include "sync/row_merge.h"

namespace pennox::service {

namespace {

using nlohmann::json;
using sync_exchange::Side;

pennox::sync::RowSide row_side(Side side) {
  return side == Side::Book ? pennox::sync::RowSide::Book : pennox::sync::RowSide::Series;
}

constexpr Msg kBadRequest{"Requête de synchronisation invalide.", "Invalid synchronisation request."};
constexpr Msg kNoBookId{"Identifiant du livre manquant.", "Missing book id."};
constexpr Msg kNoSeriesId{"Identifiant de la série manquant.", "Missing series id."};
constexpr Msg kBookExists{"Ce livre existe déjà sur le service : synchronisez-le plutôt.",
                          "This book already exists on the service: synchronise it instead."};
constexpr Msg kBookArriving{"Ce livre est encore en cours d'envoi sur le service : il sera là une fois tout son texte arrivé.",
                            "This book is still being sent to the service: it will be there once all its text has arrived."};
constexpr Msg kSeriesExists{"Cette série existe déjà sur le service : synchronisez-la plutôt.",
                            "This series already exists on the service: synchronise it instead."};

// The exchange's version, stated by both sides: a client in its requests' query
// ("syncVersion"), this service in every answer (the "X-Pennox-Sync" header, and `syncVersion` in
// the summaries). A client stating an older one than kOldestClient could lose texts here and is
// refused; one that states none (a release before the handshake) is met by its fallbacks: what it
// sends without a base counts as not seen, so both texts are kept.
constexpr int kSyncVersion = 2;
constexpr int kOldestClient = 2;
constexpr std::string_view kVersionHeader = "X-Pennox-Sync";
constexpr Msg kClientTooOld{
    "Cette version de l'application est trop ancienne pour synchroniser sans perdre de texte : "
    "mettez-la à jour pour synchroniser.",
    "This version of the application is too old to synchronise without losing text: update it "
    "to synchronise."};

// Whether the client states a version older than this service accepts.
bool client_too_old(const Request& r) {
  auto stated = r.param("syncVersion");
  if (!stated) return false;
  int v = 0;
  for (char ch : *stated) {
    if (ch < '0' || ch > '9' || v > 1000) return true;
    v = v * 10 + (ch - '0');
  }
  return stated->empty() || v < kOldestClient;
}

// What one side of the exchange is called by: its commands, its keys and its messages.
struct Sided {
  Side side;
  const char* summaries;     // the sync-state command
  const char* apply;         // the applier of received deletion records
  const char* answer_key;    // "books" / "series"
  const char* body_key;      // the complete record in upload and client-to-server bodies
  const char* compare_key;   // the comparison record of server-to-client
  const char* id_param;      // the download's query parameter and the read command's argument
  const char* read;          // the complete record of one id
  const char* save;          // writes a downloaded whole
  const char* exists;        // answers ok when the id is stored
  const char* root;          // the array of the record's own row
  const char* root_id;       // and its id key
  Msg no_id, exists_msg;
};

const Sided kBook{Side::Book,         "get_synced_books",     "apply_book_tombstones",
                  "books",            "book",                 "bookToSync",
                  "bookId",           "upload_book_to_server", "sync_save_book",
                  "get_book",       "zorvBooks",
                  "book_id",          kNoBookId,              kBookExists};
const Sided kSeries{Side::Series,        "get_synced_series",       "apply_series_tombstones",
                    "series",            "series",                  "seriesToSync",
                    "seriesId",          "sync_series_to_server",   "sync_save_series",
                    "get_series_detail", "series",
                    "seriesId",          kNoSeriesId,               kSeriesExists};

json exists_args(const Sided& s, const std::string& id) {
  if (s.side == Side::Book) return {{"bookId", id}};
  return {{"data", {{"seriesId", id}}}};
}

// The id of a complete book or series: its own row's id, or "".
std::string root_id(const Sided& s, const json& whole) {
  auto rows = whole.find(s.root);
  if (rows == whole.end() || !rows->is_array() || rows->empty() || !rows->front().is_object())
    return {};
  auto id = rows->front().find(s.root_id);
  return id != rows->front().end() && id->is_string() ? id->get<std::string>() : std::string();
}

std::vector<std::string> books_arriving(frame::AppState& st) { return arriving::books(st); }
Status mark_arriving(frame::AppState& st, const std::string& book_id, bool still) {
  return with_user_db(st.session, st.db, [&](UserDb& u) { return arriving::mark(u, book_id, still); });
}

// Runs `fn` under the author's lock; a store that cannot be opened answers 500.
Response with_store(const Request& r, const std::function<Response(frame::AppState&)>& fn) {
  Response out;
  auto ok = with_author_state(*r.author, r.is_english, [&](frame::AppState& st) { out = fn(st); });
  if (!ok) return error_response(500, ok.error().message());
  return out;
}

// The same, with what the routes keep for the author between requests.
Response with_store(const Request& r,
                    const std::function<Response(frame::AppState&, KeptAnswers&)>& fn) {
  Response out;
  auto ok = with_author_store(*r.author, r.is_english,
                              [&](frame::AppState& st, KeptAnswers& kept) { out = fn(st, kept); });
  if (!ok) return error_response(500, ok.error().message());
  return out;
}

std::optional<json> object_body(const Request& r) {
  auto body = json_body(r);
  if (!body || !body->is_object()) return std::nullopt;
  return body;
}

// The applier deletes notes and note tags without recording them: the service records them
// itself, so that a third machine does not bring the row back.
Status record_note_deletions(frame::AppState& st, const json& records) {
  return with_user_db(st.session, st.db, [&](UserDb& u) -> Status {
    for (const auto& rec : records) {
      const std::string table = rec["table_name"].get<std::string>();
      if (table != "notes" && table != "note_tags") continue;
      std::optional<std::string> book;
      if (rec["book_id"].is_string()) book = rec["book_id"].get<std::string>();
      std::optional<int64_t> seen;
      if (rec.contains("seen_at") && rec["seen_at"].is_number_integer()) seen = rec["seen_at"].get<int64_t>();
      std::optional<std::vector<std::string>> texts;
      if (auto t = rec.find("seen_texts"); t != rec.end() && t->is_array())
        texts = t->get<std::vector<std::string>>();
      TRY(deletions::TombstoneRepository::record_deletion(
          u.conn, deletions::new_removal_id(), table, rec["entity_id"].get<std::string>(),
          book, u.user_id, rec["deleted_at"].get<int64_t>(), u.is_english, seen, texts));
    }
    return {};
  });
}

// Where the client stands in the deletion records: the cursor and the data generation the
// service handed it (both absent from a client that predates them: it sends its own time).
struct Standing {
  std::optional<int64_t> cursor;
  std::optional<std::string> generation;
  int64_t client_time = 0;
};

// The answer's deletion records with the cursor and generation to hand out.
struct Received {
  json records;
  int64_t cursor = 0;
  std::string generation;
};

constexpr std::string_view kGenerationKey = domains::sync_state::SyncStateRepository::kServiceGenerationKey;
constexpr std::string_view kCursorKey = "service_cursor";
constexpr std::string_view kStoreFileKey = "service_store_file";
// write_marks::kPutBackKey: a copy put back noticed by its write mark; its rows kept when the
// store was opened; or neither (a machine has been handed the new generation).
constexpr std::string_view kPutBackNoticed = "1";
constexpr std::string_view kPutBackBegun = "2";

// Which file the store is: its device, inode and birth time. A copy put back in its place (a
// restore) is another file even where the inode number is reused, and nothing in the copy can say
// otherwise; the same file keeps it across restarts. Empty when it cannot be told.
std::string store_file_identity(db::Connection& conn) {
  const char* path = sqlite3_db_filename(conn.raw(), "main");
  if (!path || !*path) return {};
  struct statx sx{};
  if (statx(AT_FDCWD, path, 0, STATX_INO | STATX_BTIME, &sx) != 0) return {};
  std::string id = std::to_string(sx.stx_dev_major) + ":" + std::to_string(sx.stx_dev_minor) + ":" +
                   std::to_string(sx.stx_ino);
  if (sx.stx_mask & STATX_BTIME)
    id += ":" + std::to_string(sx.stx_btime.tv_sec) + "." + std::to_string(sx.stx_btime.tv_nsec);
  return id;
}

// Whether the store, of a generation, is an older copy put back (a restore) that has not yet
// begun a generation of its own: not the file the generation was made in, or behind the client's
// cursor of that generation.
Result<bool> put_back_copy(UserDb& u, const Standing& at) {
  namespace State = domains::sync_state::SyncStateRepository;
  auto generation = TRY(State::get(u.conn, u.user_id, kGenerationKey, u.is_english));
  if (!generation) return false;
  const int64_t handed = TRY(State::get_int(u.conn, u.user_id, kCursorKey, 0, u.is_english));
  const bool same = at.generation && *at.generation == *generation;
  const std::string file = store_file_identity(u.conn);
  auto made_in = TRY(State::get(u.conn, u.user_id, kStoreFileKey, u.is_english));
  // A store from before the file was kept cannot tell: it keeps its generation.
  const bool copied = made_in && !file.empty() && *made_in != file;
  // A copy written over the live file is the same file: its write mark told it when it was opened.
  auto marked = TRY(State::get(u.conn, u.user_id, write_marks::kPutBackKey, u.is_english));
  const bool noticed = marked && (*marked == kPutBackNoticed || *marked == kPutBackBegun);
  return copied || noticed || (same && at.cursor && *at.cursor > handed);
}

// The store's data generation, a new one begun where the store is an older copy put back.
Result<std::string> generation_now(UserDb& u, const Standing& at) {
  namespace State = domains::sync_state::SyncStateRepository;
  auto generation = TRY(State::get(u.conn, u.user_id, kGenerationKey, u.is_english));
  const std::string file = store_file_identity(u.conn);
  auto made_in = TRY(State::get(u.conn, u.user_id, kStoreFileKey, u.is_english));
  if (!generation || TRY(put_back_copy(u, at))) {
    generation = deletions::new_removal_id();
    TRY(State::set(u.conn, u.user_id, kGenerationKey, *generation, u.is_english));
    TRY(State::set(u.conn, u.user_id, write_marks::kPutBackKey, "0", u.is_english));
  }
  if (!file.empty() && (!made_in || *made_in != file))
    TRY(State::set(u.conn, u.user_id, kStoreFileKey, file, u.is_english));
  return *generation;
}

// The rows that merge field by field as the last copy put back held them when the store was
// opened, kept sealed under that restore's id ("copy_row:{restore}:{row id}"): a field whose value
// differs from the copy's was set since the restore (an online save's too), and one alike is the
// copy's, as old as the copy's row.
constexpr std::string_view kRestoreKey = "service_restore";
std::string copy_row_key(const std::string& restore, const std::string& row_id) {
  return "copy_row:" + restore + ":" + row_id;
}

// Every row of the author's books and series that merges field by field, by id.
json rows_held(frame::AppState& st) {
  json out = json::object();
  auto list = [&](const char* command) {
    auto a = run_command_on(st, command, json::object());
    json items = a.ok ? json::parse(a.json, nullptr, false) : json::array();
    return items.is_array() ? items : json::array();
  };
  for (const auto& b : list("get_books")) {
    if (!b.is_object() || !b.value("bookId", json()).is_string()) continue;
    auto whole = run_command_on(st, "upload_book_to_server", {{"bookId", b["bookId"]}});
    if (whole.ok) out.update(pennox::sync::mergeable_rows(pennox::sync::RowSide::Book, json::parse(whole.json, nullptr, false)));
  }
  for (const auto& x : list("get_series_list")) {
    if (!x.is_object() || !x.value("id", json()).is_string()) continue;
    auto whole = run_command_on(st, "sync_series_to_server", {{"seriesId", x["id"]}});
    if (whole.ok) out.update(pennox::sync::mergeable_rows(pennox::sync::RowSide::Series, json::parse(whole.json, nullptr, false)));
  }
  return out;
}

// When the store is opened: of a copy put back in its place (its write mark behind, or another
// file than its generation was made in), the rows are kept as the copy holds them, before any
// request writes to it. Its first exchange begins the new generation (the machines' bases of the
// copy's generation tell what they exchanged since it).
void notice_put_back(frame::AppState& st) {
  namespace State = domains::sync_state::SyncStateRepository;
  auto begun = with_user_db(st.session, st.db, [&](UserDb& u) -> Result<std::optional<std::string>> {
    auto generation = TRY(State::get(u.conn, u.user_id, kGenerationKey, u.is_english));
    if (!generation) return std::optional<std::string>();
    auto marked = TRY(State::get(u.conn, u.user_id, write_marks::kPutBackKey, u.is_english));
    if (marked && *marked == kPutBackBegun) return std::optional<std::string>();
    const std::string file = store_file_identity(u.conn);
    auto made_in = TRY(State::get(u.conn, u.user_id, kStoreFileKey, u.is_english));
    const bool copied = made_in && !file.empty() && *made_in != file;
    if (!copied && !(marked && *marked == kPutBackNoticed)) return std::optional<std::string>();
    std::string restore = deletions::new_removal_id();
    TRY(State::set(u.conn, u.user_id, kRestoreKey, restore, u.is_english));
    TRY(State::set(u.conn, u.user_id, write_marks::kPutBackKey, std::string(kPutBackBegun), u.is_english));
    return std::optional<std::string>(std::move(restore));
  });
  if (!begun) {
    std::fprintf(stderr, "service: a store put back was not prepared: %s\n", begun.error().message().c_str());
    return;
  }
  if (!*begun) return;
  const json rows = rows_held(st);
  auto kept = with_user_db(st.session, st.db, [&](UserDb& u) -> Status {
    auto k = TRY(helpers::FieldCipher::for_user(u.user_id));
    auto all = TRY(db::Savepoint::begin(u.conn));
    for (const auto& [id, row] : rows.items())
      TRY(State::set(u.conn, u.user_id, copy_row_key(**begun, id), TRY(k.encrypt(row.dump())), u.is_english));
    return all.commit();
  });
  if (!kept) std::fprintf(stderr, "service: the rows of a store put back were not kept: %s\n", kept.error().message().c_str());
}

// What each received deletion's machine saw beyond the texts it held, by what it last exchanged
// of them: the texts those were typed over, named in the record as seen (on every side). And, on
// a store just put back to an older copy that no machine has seen the new generation of, the
// texts that copy holds where the machine exchanged its own since: for this store's applier only.
Status name_texts_seen(frame::AppState& st, const Standing& at, json& records) {
  return with_user_db(st.session, st.db, [&](UserDb& u) -> Status {
    const bool put_back = TRY(put_back_copy(u, at));
    for (auto& rec : records) {
      auto bases = rec.find("seen_bases");
      auto texts = rec.find("seen_texts");
      if (bases == rec.end() || !bases->is_object() || texts == rec.end() || !texts->is_array()) continue;
      deletions::SeenBases b{(*bases)["generation"].get<std::string>(),
                             (*bases)["texts"].get<std::vector<std::string>>()};
      auto seen = TRY(pennox::sync::apply::seen_through_bases(
          u.conn, u.user_id, rec["table_name"].get<std::string>(), b, put_back, u.is_english));
      for (auto& t : seen.typed_over)
        if (texts->size() < deletions::kMaxSeenTexts && std::find(texts->begin(), texts->end(), t) == texts->end())
          texts->push_back(std::move(t));
      if (!seen.before_copy.empty()) rec["seen_before"] = std::move(seen.before_copy);
    }
    return {};
  });
}

// The records this store received since the client's cursor, in the listing's form. Records
// written since the last answer get their receipt time first, so a deletion dated long before it
// reached the service still goes to every other machine. Receipt times are later than every
// cursor handed out before (two exchanges in one second included), and the cursor handed out now
// covers them. The generation is the store's write history: a store that is not the file the
// generation was made in (a copy put back by a restore), or a client whose cursor is later than
// any this store handed out, means a restored, older copy that lost what came after it: the store
// starts a new data generation, every client holds every base of the old one stale and sends all
// its records again when it sees it. A client of another generation gets everything.
Result<Received> received_records(frame::AppState& st, const Standing& at) {
  namespace Repo = deletions::TombstoneRepository;
  namespace State = domains::sync_state::SyncStateRepository;
  return with_user_db(st.session, st.db, [&](UserDb& u) -> Result<Received> {
    Received out;
    const int64_t handed = TRY(State::get_int(u.conn, u.user_id, kCursorKey, 0, u.is_english));
    out.generation = TRY(generation_now(u, at));
    const bool current = at.generation && *at.generation == out.generation;
    const int64_t from = at.cursor ? (current ? *at.cursor : 0) : sync_exchange::records_since(at.client_time);
    const int64_t now = helpers::now_unix();
    const int64_t stamp = std::max(now, handed + 1);
    const bool stamped = TRY(Repo::stamp_received(u.conn, u.user_id, stamp, u.is_english));
    out.cursor = stamped ? stamp : std::max(now, handed);
    if (out.cursor != handed) TRY(State::set(u.conn, u.user_id, kCursorKey, std::to_string(out.cursor), u.is_english));
    out.records = json::array();
    for (auto& r : TRY(Repo::list_received_since(u.conn, u.user_id, from, u.is_english))) {
      json record = {{"table_name", std::move(r.table_name)},
                     {"entity_id", std::move(r.entity_id)},
                     {"book_id", r.book_id ? json(std::move(*r.book_id)) : json(nullptr)},
                     {"deleted_at", r.deleted_at}};
      if (r.seen_at) record["seen_at"] = *r.seen_at;
      if (r.seen_texts) record["seen_texts"] = std::move(*r.seen_texts);
      out.records.push_back(std::move(record));
    }
    return out;
  });
}

// What the merge of rows sent with stale bases needs of a row since the store's generation began
// (its restore): the fields machines set, the row's time as the copy held it and as the last such
// write left it (sync/row_merge.h). Kept beside the generation, by row.
std::string fields_set_key(const std::string& generation, const std::string& row_id) {
  return "fields_set:" + generation + ":" + row_id;
}

// A row's time in its exchange form.
json row_time(const json& row) {
  for (const char* key : {"last_update", "lastUpdate"})
    if (row.is_object() && row.contains(key) && row[key].is_number_integer()) return row[key];
  return json();
}

// Row id → what was set since the restore, for the rows of `bases` that are stale: the fields the
// machines' sends set, and, where the copy's rows were kept, every field of the stored row (`held`,
// id → row) that differs from the copy's, with the copy's time and the stored row's.
Result<json> fields_set_since(UserDb& u, const json& bases, const json& held) {
  namespace State = domains::sync_state::SyncStateRepository;
  json out = json::object();
  auto generation = TRY(State::get(u.conn, u.user_id, kGenerationKey, u.is_english));
  if (!generation) return out;
  auto restore = TRY(State::get(u.conn, u.user_id, kRestoreKey, u.is_english));
  std::optional<helpers::FieldCipher> k;
  for (const auto& [id, base] : bases.items()) {
    if (!base.is_object() || !base.contains(pennox::sync::kStaleBaseKey)) continue;
    json entry = json();
    if (auto kept = TRY(State::get(u.conn, u.user_id, fields_set_key(*generation, id), u.is_english))) {
      entry = json::parse(*kept, nullptr, false);
      if (entry.is_array()) entry = {{"fields", std::move(entry)}};
    }
    std::optional<std::string> sealed;
    if (restore) sealed = TRY(State::get(u.conn, u.user_id, copy_row_key(*restore, id), u.is_english));
    auto row = held.find(id);
    if (sealed && row != held.end()) {
      if (!k) k = TRY(helpers::FieldCipher::for_user(u.user_id));
      const json copy = json::parse(TRY(k->decrypt(*sealed)), nullptr, false);
      if (!entry.is_object()) entry = json::object();
      json fields = entry.value("fields", json::array());
      for (auto& f : pennox::sync::changed_fields(copy, *row))
        if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(std::move(f));
      entry["fields"] = std::move(fields);
      entry["copyTime"] = row_time(copy);
      entry["lastTime"] = row_time(*row);
    }
    if (entry.is_object()) out[id] = std::move(entry);
  }
  return out;
}

Status keep_fields_set(UserDb& u, const json& before, const json& now_set) {
  namespace State = domains::sync_state::SyncStateRepository;
  if (now_set.empty()) return {};
  auto generation = TRY(State::get(u.conn, u.user_id, kGenerationKey, u.is_english));
  if (!generation) return {};
  for (const auto& [id, entry] : now_set.items()) {
    const json was = before.contains(id) ? before[id] : json();
    // An older entry is the bare list of fields.
    json all = was.is_array() ? was : was.is_object() ? was.value("fields", json::array()) : json::array();
    for (const auto& f : entry["fields"])
      if (std::find(all.begin(), all.end(), f) == all.end()) all.push_back(f);
    const json copy_time = was.is_object() && was.contains("copyTime") ? was["copyTime"] : entry["copyTime"];
    const json kept = {{"fields", std::move(all)}, {"copyTime", copy_time}, {"lastTime", entry["lastTime"]}};
    TRY(State::set(u.conn, u.user_id, fields_set_key(*generation, id), kept.dump(), u.is_english));
  }
  return {};
}

// The sync-state command's answer, or null with the command's rejection in `failed`. Most
// exchanges find the store as the last one left it (the desktop asks on every start, every
// reconnection and every change of its lists, and so does every other machine of the author):
// the answer kept from then is reused, and the command runs only when the store has moved. The
// stamp is taken before the command reads, so a write between the two only costs a re-read.
const std::string* summaries_of(const Sided& s, frame::AppState& st, KeptAnswers& kept,
                                lib::Answer& failed) {
  std::string stamp = store_stamp(st);
  auto it = kept.find(s.summaries);
  if (it != kept.end() && !stamp.empty() && it->second.stamp == stamp) return &it->second.text;
  auto answer = run_command_on(st, s.summaries, json::object());
  if (!answer.ok) {
    failed = std::move(answer);
    return nullptr;
  }
  auto& slot = kept[s.summaries];
  slot.stamp = std::move(stamp);
  slot.text = std::move(answer.json);
  return &slot.text;
}

// The copies kept for deletions from a machine that reads no `keptCopies` (a release before the
// handshake, which states no version) wait in the store until the next answer to a machine that
// states one, whose writer is told of them there. At most so many wait: past them, nobody is told.
constexpr std::string_view kUntoldCopiesKey = "untold_kept_copies";
constexpr size_t kMaxUntoldCopies = 200;

Result<json> pass_on_kept_copies(frame::AppState& st, bool reads_them, json kept) {
  namespace State = domains::sync_state::SyncStateRepository;
  return with_user_db(st.session, st.db, [&](UserDb& u) -> Result<json> {
    auto stored = TRY(State::get(u.conn, u.user_id, kUntoldCopiesKey, u.is_english));
    json untold = stored ? json::parse(*stored, nullptr, false) : json::array();
    if (!untold.is_array()) untold = json::array();
    if (!reads_them) {
      if (kept.empty()) return kept;
      for (const auto& c : kept)
        if (untold.size() < kMaxUntoldCopies) untold.push_back(c);
      TRY(State::set(u.conn, u.user_id, kUntoldCopiesKey, untold.dump(), u.is_english));
      return kept;
    }
    if (untold.empty()) return kept;
    for (auto& c : untold) kept.push_back(std::move(c));
    TRY(State::set(u.conn, u.user_id, kUntoldCopiesKey, "[]", u.is_english));
    return kept;
  });
}

// A client that states no version (a release before the handshake) deletes a book it is handed
// the deletion of with every text typed there since its last exchange. The deletion is held back
// from it: the book stays there as one the service lacks, for the writer to send again (its upload
// is kept as any other), and only today's clients delete it.
json without_book_deletions(json records) {
  json out = json::array();
  for (auto& rec : records)
    if (!rec.is_object() || rec.value("table_name", json()) != "zorv_books") out.push_back(std::move(rec));
  return out;
}

// POST books/synced, series/synced: applies the client's deletion records of this side, then
// answers the server's summaries, the deletion records it received since the client's cursor
// (or, for a client without one, since a day before the client's time), the service's time
// (`serverTime`, by which every machine orders its changes), the cursor to send back next time
// (`deletionCursor`) and the data generation (`generation`).
Response synced(const Sided& s, Request& r) {
  auto body = object_body(r);
  if (!body) return error_response(400, r, kBadRequest);
  Standing at;
  if (auto t = body->find("lastOnlineTimestamp"); t != body->end() && t->is_number())
    at.client_time = t->is_number_integer() ? t->get<int64_t>() : static_cast<int64_t>(t->get<double>());
  if (auto c = body->find("deletionCursor"); c != body->end() && c->is_number_integer())
    at.cursor = c->get<int64_t>();
  if (auto g = body->find("generation"); g != body->end() && g->is_string())
    at.generation = g->get<std::string>();
  const int64_t now = helpers::now_unix();
  json sent = body->contains("tombstones") ? (*body)["tombstones"] : json::array();
  // A record without seen_at at all (a release before it; today's desktops send null when the
  // row held no text) tells nothing of what its machine had seen: it had seen what it held at its
  // last exchange, so a text written since is kept.
  if (sent.is_array())
    for (auto& rec : sent)
      if (rec.is_object() && !rec.contains("seen_at") && rec.contains("deleted_at") &&
          rec["deleted_at"].is_number_integer())
        rec["seen_at"] = std::min(rec["deleted_at"].get<int64_t>(), at.client_time);
  json received = sync_exchange::records_without_future_times(
      sync_exchange::applier_records(s.side, sent), now + helpers::kFutureMargin, now);
  return with_store(r, [&](frame::AppState& st, KeptAnswers& kept) -> Response {
    lib::Answer failed;
    if (s.side == Side::Book &&
        std::any_of(received.begin(), received.end(), sync_exchange::lacks_book_id)) {
      const std::string* before = summaries_of(s, st, kept, failed);
      if (!before) return answer_response(std::move(failed));
      received = sync_exchange::with_book_ids(std::move(received), json::parse(*before, nullptr, false));
    }
    // The copies the machine's deletions kept of texts it had not seen: its writer is told.
    json kept_copies = json::array();
    if (!received.empty()) {
      if (auto named = name_texts_seen(st, at, received); !named)
        return error_response(500, named.error().message());
      auto applied = run_command_on(st, s.apply, {{"tombstones", received}});
      if (!applied.ok) return answer_response(std::move(applied));
      if (json a = json::parse(applied.json, nullptr, false); a.is_object() && a["keptCopies"].is_array())
        kept_copies = std::move(a["keptCopies"]);
      if (auto noted = record_note_deletions(st, received); !noted)
        return error_response(500, noted.error().message());
    }
    const std::string* summaries = summaries_of(s, st, kept, failed);
    if (!summaries) return answer_response(std::move(failed));
    // The state writes below change no summary: the kept ones stay good.
    const std::string before = store_stamp(st);
    auto records = received_records(st, at);
    if (!records) return error_response(500, records.error().message());
    auto told = pass_on_kept_copies(st, r.param("syncVersion").has_value(), std::move(kept_copies));
    if (!told) return error_response(500, told.error().message());
    kept_copies = std::move(*told);
    if (!before.empty())
      for (auto& [name, slot] : kept)
        if (slot.stamp == before) slot.stamp = store_stamp(st);
    if (!r.param("syncVersion")) records->records = without_book_deletions(std::move(records->records));
    std::string tombstones = pennox::json::dump(sync_exchange::applier_records(s.side, records->records));
    std::string text;
    text.reserve(summaries->size() + tombstones.size() + 128);
    text += "{";
    pennox::json::write_string(text, s.answer_key);
    text += ":";
    // A book whose upload in parts has not ended is no machine's to take yet.
    if (s.side == Side::Book) text += arriving::without(*summaries, books_arriving(st), "id");
    else text += *summaries;
    text += ",\"tombstones\":";
    text += tombstones;
    if (!kept_copies.empty()) text += ",\"keptCopies\":" + pennox::json::dump(kept_copies);
    text += ",\"serverTime\":" + std::to_string(helpers::now_unix());
    text += ",\"deletionCursor\":" + std::to_string(records->cursor);
    text += ",\"generation\":";
    pennox::json::write_string(text, records->generation);
    text += ",\"syncVersion\":" + std::to_string(kSyncVersion);
    text += "}";
    return json_response(std::move(text));
  });
}

// POST book/sync/upload, series/sync/upload: a whole book or series the service does not hold
// yet, written in one transaction by the save command.
Response upload(const Sided& s, Request& r) {
  auto body = object_body(r);
  if (!body || !(*body)[s.body_key].is_object()) return error_response(400, r, kBadRequest);
  const int64_t now = helpers::now_unix();
  json whole = sync_exchange::without_future_times(s.side, std::move((*body)[s.body_key]),
                                                   now + helpers::kFutureMargin, now);
  std::string id = root_id(s, whole);
  if (id.empty()) return error_response(400, r, s.no_id);
  if (!chapter_versions_fit(whole)) return error_response(413, r, kChapterTooLarge);
  // A book too large for one request: this is its first part, its texts follow.
  const bool in_parts = s.side == Side::Book && body->value("inParts", json()).is_boolean() && (*body)["inParts"].get<bool>();
  FairGate::Held turn(whole_records());
  return with_store(r, [&](frame::AppState& st) -> Response {
    if (run_command_on(st, s.exists, exists_args(s, id)).ok) {
      const auto waiting = s.side == Side::Book ? books_arriving(st) : std::vector<std::string>();
      if (std::find(waiting.begin(), waiting.end(), id) == waiting.end()) return error_response(409, r, s.exists_msg);
      // Sent again after a cut before its last part: its rows meet the stored ones as a
      // refresh's would, and it stays arriving until its last part comes again.
      auto again = run_command_on(st, "sync_book_from_client", {{"data", std::move(whole)}, {"bases", json::object()}});
      if (!again.ok) return answer_response(std::move(again));
      if (!in_parts)
        if (auto done = mark_arriving(st, id, false); !done) return error_response(500, done.error().message());
      return json_response("true");
    }
    auto saved = run_command_on(st, s.save, {{"data", std::move(whole)}});
    if (saved.ok && in_parts)
      if (auto marked = mark_arriving(st, id, true); !marked) return error_response(500, marked.error().message());
    return answer_response(std::move(saved));
  });
}

// GET book/sync/download?bookId=, series/sync/download?seriesId=
Response download(const Sided& s, Request& r) {
  auto id = r.param(s.id_param);
  if (!id || id->empty()) return error_response(400, r, s.no_id);
  FairGate::Held turn(whole_records());
  if (s.side == Side::Book) {
    bool waiting = false;
    Response refused = with_store(r, [&](frame::AppState& st) -> Response {
      const auto list = books_arriving(st);
      waiting = std::find(list.begin(), list.end(), *id) != list.end();
      return {};
    });
    if (refused.status >= 400) return refused;
    if (waiting) return error_response(404, r, kBookArriving);
  }
  return command_response(r, s.read, {{s.id_param, *id}});
}

// POST book/sync/server-to-client, series/sync/server-to-client: the rows the comparison record
// lists, never the whole series, with the data generation (`generation`) and, where the store
// was put back to a copy, what was set since in each row (`setSince`, as the merge of a stale
// base takes it): a machine that reads rows back after an online change, before its next
// refresh, learns of the restore from them, so that a value the copy holds older does not
// replace the one it holds.
Response server_to_client(const Sided& s, Request& r) {
  auto body = object_body(r);
  if (!body || !(*body)[s.compare_key].is_object()) return error_response(400, r, kBadRequest);
  json listed = std::move((*body)[s.compare_key]);
  json id;
  if (s.side == Side::Series) {
    auto i = listed.find("id");
    if (i == listed.end() || !i->is_string() || i->get<std::string>().empty())
      return error_response(400, r, s.no_id);
    id = *i;
  }
  return with_store(r, [&](frame::AppState& st) -> Response {
    namespace State = domains::sync_state::SyncStateRepository;
    struct Word {
      std::string generation;
      bool restored = false;
    };
    auto word = with_user_db(st.session, st.db, [&](UserDb& u) -> Result<Word> {
      Word w{TRY(generation_now(u, Standing{}))};
      w.restored = TRY(State::get(u.conn, u.user_id, kRestoreKey, u.is_english)).has_value();
      return w;
    });
    if (!word) return error_response(500, word.error().message());
    // What was set since the restore in the rows of `rows` (an answer in the exchange form).
    auto set_since_of = [&](const json& rows) -> Result<json> {
      const json held = pennox::sync::mergeable_rows(row_side(s.side), rows);
      json stale = json::object();
      for (const auto& [row_id, row] : held.items()) stale[row_id] = {{std::string(pennox::sync::kStaleBaseKey), true}};
      if (stale.empty()) return json::object();
      return with_user_db(st.session, st.db, [&](UserDb& u) { return fields_set_since(u, stale, held); });
    };
    if (s.side == Side::Series) {
      auto whole = run_command_on(st, s.read, {{s.id_param, id}});
      if (!whole.ok) return answer_response(std::move(whole));
      json rows = sync_exchange::listed_series_rows(json::parse(whole.json, nullptr, false), listed);
      if (!rows.is_object()) return json_response(pennox::json::dump(rows));
      rows["generation"] = word->generation;
      if (word->restored) {
        auto since = set_since_of(rows);
        if (!since) return error_response(500, since.error().message());
        if (!since->empty()) rows["setSince"] = std::move(*since);
      }
      return json_response(pennox::json::dump(rows));
    }
    // A book's answer may hold whole texts: it is not read again. What was set since is read from
    // the listed rows that merge field by field alone.
    json merging = json();
    if (word->restored) {
      merging = listed;
      bool any = false;
      for (auto& [key, value] : merging.items()) {
        if (!value.is_array()) {
          if (value.is_boolean()) value = false;
        } else if (!pennox::sync::merges_by_field(pennox::sync::RowSide::Book, key)) {
          value = json::array();
        } else {
          any = any || !value.empty();
        }
      }
      if (!any) merging = json();
    }
    std::string said = "\"generation\":";
    pennox::json::write_string(said, word->generation);
    if (!merging.is_null()) {
      auto rows = run_command_on(st, "sync_book_to_server", {{"data", std::move(merging)}});
      if (!rows.ok) return answer_response(std::move(rows));
      auto since = set_since_of(json::parse(rows.json, nullptr, false));
      if (!since) return error_response(500, since.error().message());
      if (!since->empty()) said += ",\"setSince\":" + pennox::json::dump(*since);
    }
    auto read = run_command_on(st, "sync_book_to_server", {{"data", std::move(listed)}});
    if (!read.ok || read.json.size() < 2 || read.json.front() != '{' || read.json.back() != '}')
      return answer_response(std::move(read));
    // Added at its end, where the answer has room: it is never copied whole.
    read.json.pop_back();
    if (read.json.size() > 1) read.json += ",";
    read.json += said;
    read.json += "}";
    return answer_response(std::move(read));
  });
}

// For a client that sends no bases (a release before them): the bases its texts were typed on,
// where the service can tell them. A text the service still holds as it was first exchanged (its
// base is its digest: no machine's text and no online save has replaced it since) is where every
// machine's copy of it came from, so the sender's differing text was typed on it and replaces it
// with no copy; a text replaced since meets the sender's as not seen, and both are kept.
Result<json> bases_of_untouched_texts(const Sided& s, frame::AppState& st, const std::string& id) {
  json bases = json::object();
  auto answer = run_command_on(st, s.summaries, json::object());
  if (!answer.ok) return fail(AppError::database(answer.json));
  json listed = json::parse(answer.json, nullptr, false);
  if (!listed.is_array()) return bases;
  auto texts_of = [](const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_array() ? *it : json::array();
  };
  auto untouched = [&](const json& texts) {
    for (const auto& t : texts) {
      if (!t.is_object()) continue;
      auto i = t.find("id"), d = t.find("digest"), b = t.find("base");
      if (i != t.end() && i->is_string() && d != t.end() && d->is_string() && b != t.end() && *b == *d)
        bases[i->get<std::string>()] = *d;
    }
  };
  for (const auto& whole : listed) {
    if (!whole.is_object() || whole.value("id", std::string()) != id) continue;
    untouched(texts_of(whole, "notes"));
    for (const auto& c : texts_of(whole, "chapters"))
      if (c.is_object()) untouched(texts_of(c, "contents"));
  }
  return bases;
}

// PATCH book/sync/client-to-server, series/sync/client-to-server: received rows are written
// only where they are not older than the stored ones (the client sends whole series and always
// the book's tool switches).
Response client_to_server(const Sided& s, Request& r) {
  auto body = object_body(r);
  if (!body || !(*body)[s.body_key].is_object()) return error_response(400, r, kBadRequest);
  const int64_t now = helpers::now_unix();
  json rows = sync_exchange::without_future_times(s.side, std::move((*body)[s.body_key]),
                                                  now + helpers::kFutureMargin, now);
  std::string id = root_id(s, rows);
  if (id.empty()) return error_response(400, r, s.no_id);
  if (!chapter_versions_fit(rows)) return error_response(413, r, kChapterTooLarge);
  // The last part of a book's upload in parts: once stored, the book is every machine's.
  const bool last_part = s.side == Side::Book && body->value("lastPart", json()).is_boolean() && (*body)["lastPart"].get<bool>();
  // With the texts' bases, a chapter version or a note meets the stored one by what both sides
  // last exchanged (a conflict keeps both), never by the machines' clocks. A client that sends
  // none (a release before them) typed on the stored texts no machine replaced since, and has seen
  // none of the others: a text it changed meets such a one as changed on both sides, and both are
  // kept.
  json bases = json::object();
  const bool states_bases = body->contains("bases") && (*body)["bases"].is_object();
  if (states_bases) bases = std::move((*body)["bases"]);
  // Each base is kept in its text's history: a digest (stale or not), or null for none.
  for (const auto& [text_id, base] : bases.items())
    if (!base.is_null() && !(base.is_string() && helpers::digest_of_form("bases", base.get_ref<const std::string&>())))
      return error_response(400, helpers::kInvalidLineage.pick(r.is_english));
  // With the rows' bases (what the client last exchanged of each), a row meets the stored one
  // field by field; the answer then names the fields both sides changed.
  auto row_bases = body->find("rowBases");
  const bool rows_by_base = row_bases != body->end() && row_bases->is_object();
  return with_store(r, [&](frame::AppState& st) -> Response {
    std::vector<pennox::sync::FieldConflict> conflicts;
    // The rows this service keeps fields of its own in: the client takes them back.
    json kept = json::object();
    // Against stale bases: the fields each row's sender set, kept once the rows are stored.
    json set_now = json::object(), since_before = json::object();
    // A book's stored rows are read only where a received row meets one, not the whole book
    // (a refresh sends a chapter or two of a book of hundreds).
    auto stored = s.side == Side::Book
                      ? run_command_on(st, "sync_book_to_server",
                                       {{"data", sync_exchange::book_rows_to_meet(rows, true)}})
                      : run_command_on(st, s.read, {{s.id_param, id}});
    if (stored.ok) {
      json held = json::parse(stored.json, nullptr, false);
      if (rows_by_base) {
        json since = json::object();
        Status state = with_user_db(st.session, st.db, [&](UserDb& u) -> Status {
          since = TRY(fields_set_since(u, *row_bases, pennox::sync::mergeable_rows(row_side(s.side), held)));
          return {};
        });
        if (!state) return error_response(500, state.error().message());
        auto merged = pennox::sync::merge_rows(row_side(s.side), std::move(rows), held, *row_bases,
                                               pennox::sync::BasesOf::Incoming, since);
        rows = std::move(merged.rows);
        conflicts = std::move(merged.conflicts);
        kept = std::move(merged.onward);
        set_now = std::move(merged.set_since);
        since_before = std::move(since);
      }
      rows = sync_exchange::not_older_rows(s.side, std::move(rows), held, true);
    }
    if (!states_bases) {
      auto inferred = bases_of_untouched_texts(s, st, id);
      if (!inferred) return error_response(500, inferred.error().message());
      bases = std::move(*inferred);
    }
    auto answer = run_command_on(
        st, s.side == Side::Book ? "sync_book_from_client" : "sync_series_from_client",
        {{"data", std::move(rows)}, {"bases", std::move(bases)}});
    if (!answer.ok) return answer_response(std::move(answer));
    if (last_part)
      if (auto done = mark_arriving(st, id, false); !done) return error_response(500, done.error().message());
    // The copies this exchange kept, and the texts kept in place beside them, go back to the
    // client with the rows it takes back; the answer itself says whether the rows were stored.
    json written = json::parse(answer.json, nullptr, false);
    const json copies = written.is_object() ? written["copies"] : json::object();
    const json text_conflicts = written.is_object() ? written["told"] : json::array();
    const json was_stored = written.is_object() ? json(true) : written;
    if (!rows_by_base) return json_response(was_stored.dump());
    for (const auto& [key, ids] : copies.items())
      for (const auto& id : ids) kept[key].push_back(id);
    if (!set_now.empty()) {
      Status noted = with_user_db(st.session, st.db,
                                  [&](UserDb& u) { return keep_fields_set(u, since_before, set_now); });
      if (!noted) return error_response(500, noted.error().message());
    }
    return json_response(pennox::json::dump(
        {{"stored", was_stored},
         {"rowConflicts", pennox::sync::conflicts_json(conflicts)},
         {"textConflicts", text_conflicts},
         {"sendBack", std::move(kept)}}));
  });
}

void add_side(const Sided& s, const std::string& one, const std::string& many) {
  auto route = [&s](Response (*fn)(const Sided&, Request&)) {
    return [&s, fn](Request& r) {
      Response out = client_too_old(r) ? error_response(426, r, kClientTooOld) : fn(s, r);
      out.headers[std::string(kVersionHeader)] = std::to_string(kSyncVersion);
      return out;
    };
  };
  add_route("POST", many + "/synced", Access::Author, route(synced));
  // What an author sends to be kept counts against the store's quota; these routes carry whole
  // books or series, so they take the largest bodies.
  const RouteBody kFillsStore{config().body_max_bytes, false, true};
  add_route("POST", one + "/sync/upload", Access::Author, route(upload), kFillsStore);
  add_route("GET", one + "/sync/download", Access::Author, route(download));
  add_route("POST", one + "/sync/server-to-client", Access::Author, route(server_to_client));
  add_route("PATCH", one + "/sync/client-to-server", Access::Author, route(client_to_server),
            kFillsStore);
}

}  // namespace

void register_sync_routes() {
  on_store_opened(notice_put_back);
  add_side(kBook, "book", "books");
  add_side(kSeries, "series", "series");
}

}  // namespace pennox::service
