// One machine of an author as the front end's driver runs it against the service: its refresh
// (deletion records both ways, the two summaries, the compare in both directions) and every
// transfer that derives, with the texts' and rows' bases sent and recorded as the driver does. The compare
// is the driver's (frontend/src/sync/compare.ts) written again, so that three-party tests prove
// the rules of the store, the service and the driver together.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "service/support/service_process.h"
#include "support/test_store.h"

namespace pennox::test::sync_driver {

using nlohmann::json;

// What `a` holds that `b` lacks or must take; `a_is_local` when `a` is the machine's summary.
json compare_books(const json& a, const json& b, bool a_is_local);
// Series notes by time (a driver that sends no bases), or by their texts given which side is the
// machine's.
json compare_series(const json& a, const json& b);
json compare_series_by_text(const json& a, const json& b, std::optional<bool> a_is_local);
// The chapters and notes of a book summary (or the notes of a series') whose texts this machine
// and the service both changed since they exchanged them, as the driver tells them ({kind, name}).
json text_conflicts(const json& local, const json& server);

// The driver's records of texts, from a machine's book summary `local`: the bases it sends with
// the texts a comparison record lists, the texts it records as exchanged once they are sent, and
// (against the service's summaries) those it finds equal on both sides.
json text_bases(const json& local, const json& listed);
json sent_texts(const json& local, const json& listed);
json agreed_texts(const json& local_books, const json& server_books);
// The texts of a store from before the bases exchanged as they stand (as the driver's
// untouchedTexts): no base, not written after `before` nor after the service's.
json untouched_texts(const json& local_books, const json& server_books, int64_t before);
// A comparison record listing every text of the summary (a whole book sent).
json every_text(const json& local);

// The element of `list` whose `key` is `id`, or null.
const json* find(const json& list, const json& id, const char* key = "id");

// What the compares share: `a` strictly later than `b`; nested rows walked level by level (each
// level's list key in its parent, and the comparison record's list it fills), listing what `as`
// lacks in `bs` or holds later; a record that lists nothing.
struct Level {
  const char* children;
  const char* out;
};
bool later(const json& a, const json& b);
void everything(const json& x, const std::vector<Level>& levels, size_t i, json& out);
// Rows by time, or (`a_is_local` given) as the driver lists rows that merge field by field: by
// their digests against this machine's bases, by time where either lacks one.
void walk(const json& as, const json& bs, const std::vector<Level>& levels, size_t i, json& out,
          std::optional<bool> a_is_local = std::nullopt);
// The rows both sides hold alike (same digest) whose exchange the machine has not recorded, by
// the comparison record's lists.
json agreed_rows(const json& local, const json& server);
// A book comparison record with every list `listed` lacks made empty.
json every_list(json listed);
bool nothing_listed(const json& record);

// The path of a request as today's client sends it: a sync route states the exchange's version
// (`syncVersion`), as the window's client does.
std::string stating_version(const std::string& path);

struct Machine {
  testing::TestStore& store;
  ServiceProcess& service;
  std::string token;
  // Transfers made by the exchanges so far (uploads, downloads, rows sent or fetched).
  int transfers = 0;
  // The fields both sides changed that the exchanges told of ({kind, id, name, field}).
  std::vector<json> field_conflicts;
  // The copies that deletions kept of texts the deleting machine had not seen ({kind, name}), as
  // the service's answers and this machine's appliers told of them.
  std::vector<json> kept_copies;
  // When this machine last completed an exchange under a release before the texts' bases (the
  // window keeps it from that release), until both sides exchanged.
  std::optional<int64_t> legacy_last_exchange;
  // The texts both sides changed that a send told of ({kind, name}): the service keeps one of
  // each as a copy.
  std::vector<json> text_conflicts;
  void told(const json& answer);
  // Where a machine running in a process of its own also writes each message as it tells it
  // ("field", "kept" or "text", a tab, the message, a line each), so that what a machine told
  // before it was killed is still counted; -1 for none.
  int told_fd = -1;
  void tell(const char* list, const json& message);
  // Takes in the messages such a process wrote.
  void take_told(const std::string& lines);

  json call(std::string_view cmd, const json& args = json::object());
  json request(const std::string& method, const std::string& path, const json& body = {});
  // One refresh and every transfer it derives, books before series.
  void exchange();

  json book(const std::string& id) { return call("upload_book_to_server", {{"bookId", id}}); }
  // A chapter version saved as the editor saves it: online, the service's request and then its
  // mirror command; offline, the local command.
  // The book the online saves write in (the tests' shared book).
  std::string online_book = "b1";
  // A request that may be refused (null then), as a window's write to a row gone there.
  json attempt(const std::string& method, const std::string& path, const json& body = {});
  // The service's text of a chapter version, as the editor opens it online.
  json read_online(const std::string& chapter_id, int version);
  // What an online write says its writer had seen (the window's editOps): the digest of the first
  // text `read` and, typed over, the others and what this store held of the row (the entries
  // starting with `prefix`, without it).
  json typed_on(const json& row, const std::vector<json>& read, const std::string& prefix);
  // The save names the text it was typed on: `read` (a document or its JSON text), by default
  // the service's text of the version read just before. Recorded as exchanged only where the
  // service met that digest; the copies it kept are told. Null when the service refused it.
  json save_online(const std::string& chapter_id, int version, const json& doc,
                   std::optional<json> read = std::nullopt);
  // A note changed online, typed on `read` ({title, content}; by default the service's note read
  // just before).
  json note_online(const std::string& note_id, const std::string& title, const std::string& content,
                   std::optional<json> read = std::nullopt);
  // A deletion online (`path`, the screen's `body`) naming what this store held of the row
  // (`row`: {"chapterId": id} or {"noteId": id}); the copies the service kept are told.
  json delete_online(const std::string& path, const json& body, const json& row);
  json save_offline(const std::string& chapter_id, int version, const json& doc);
};

// A store of the author's, signed in as it is made.
struct AuthorStore : testing::TestStore {
  explicit AuthorStore(const std::string& name);
};

// A copy as comparable across stores: owners dropped (each store has its own user), rows sorted.
json comparable(json whole);

}  // namespace pennox::test::sync_driver
