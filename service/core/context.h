// The author context of the writing service: who a request is for, and how the back end's own
// commands run for that author on the author's own store. Every author has a database in the local
// store's format ("ostrane-local-{authorId}.db" under the service's authors folder), its own
// database manager and its own session; requests of one author are serialised by the author's
// lock, requests of different authors run in parallel, and nothing here takes a process-wide lock
// beyond a brief shared lock on the map of open authors.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "helpers/error.h"
#include "frame/app_state.h"
#include "lib/dispatch.h"
#include "platform/credential_store.h"

namespace pennox::service {

// The signed-in author, from the bearer token.
struct Author {
  std::string id;
};

// Runs one back-end command for the author, exactly as the front end would call it on the
// desktop: the answer is the command's own JSON text (ok) or its rejection value, a JSON string
// (not ok). An unknown name is answered not ok with the shell's own text. The author's store is
// opened (and its schema brought up to date) on first use.
lib::Answer run_command(const Author& author, bool is_english, std::string_view name,
                        nlohmann::json args);

// For work on the author's store that is not a command (files beside the records, several
// commands that must run back to back): `fn` runs under the author's lock with the author's own
// state, whose session holds the author and the language flag. Fails when the store cannot be
// opened.
Status with_author_state(const Author& author, bool is_english,
                         const std::function<void(frame::AppState&)>& fn);

// An answer a route keeps for one author between requests, with the state of the store it was
// read from (`stamp`, the route's own notion). Kept entries are dropped whenever the author's
// store is closed or opened, so that none outlives the connection it was read through.
struct KeptAnswer {
  std::string stamp;
  std::string text;
};
using KeptAnswers = std::unordered_map<std::string, KeptAnswer>;

// The state of the author's store as far as a read of it can tell: the rows changed through this
// connection (every write of the service's own) and SQLite's data version (moved by a commit of
// any other connection to the file). Empty when it cannot be told. A kept answer's stamp is this
// where the route keeps one by the store's state.
std::string store_stamp(frame::AppState& st);

// with_author_state that also hands over what routes keep for the author (under the same lock).
// Within fn, run_command and with_author_state for the same author run inside this hold (the
// lock is not taken again), so that several commands can share one transaction of the store.
Status with_author_store(const Author& author, bool is_english,
                         const std::function<void(frame::AppState&, KeptAnswers&)>& fn);

// Runs each time an author's store is opened (under the author's lock, before the request that
// opened it), once the store has been checked: the synchronisation routes notice there a copy
// put back in its place before anything is written to it. Set once, at start.
void on_store_opened(std::function<void(frame::AppState&)> hook);

// Counts the writes of every open store in its mark (write_marks.h): once no request runs, when
// the service stops.
void count_open_stores_writes();

// run_command on the author's state already held inside with_author_state (the author's lock is
// not taken again).
lib::Answer run_command_on(frame::AppState& state, std::string_view name, nlohmann::json args);

class FairGate;
// What builds or reads a whole book or series at once (a download, an upload) takes a place here
// first: two for each processor the service may run on, the next to the longest waiting. A
// hundred machines fetching whole books together then hold a few of them in memory at a time,
// in the order they asked; the refresh's small requests never wait here.
FairGate& whole_records();

// The text of a rejection value (a JSON string) or, for anything else, the JSON text itself.
std::string answer_text(const lib::Answer& answer);

// Where the service keeps everything (the --data folder), and its authors' folder.
const std::filesystem::path& data_dir();
std::filesystem::path authors_dir();

// The service's settings for one area ("assistant", "tools", ...): the object of that name in the
// configuration file, or an empty object. Read once at start; safe to call from any thread.
const nlohmann::json& config_section(std::string_view area);

class KeyStore;

// The credential store the service installs for the domain code: "encryption_key:{authorId}"
// answers the author's field-encryption key, unwrapped from the key store (kept in memory once
// unwrapped); writing that entry stores the key wrapped under the master key. Other entries
// (the desktop's token and PIN entries) live in memory only. Safe from any thread; a key is
// never written to a log or an error text.
class ServiceCredentialStore final : public platform::CredentialStore {
 public:
  explicit ServiceCredentialStore(KeyStore& keys);
  ~ServiceCredentialStore() override;

 protected:
  std::expected<std::optional<std::string>, std::string> read_entry(
      const std::string& entry) override;
  Described write_entry(const std::string& entry, std::string_view value) override;
  Described remove_entry(const std::string& entry) override;

 private:
  struct State;
  KeyStore& keys_;
  std::unique_ptr<State> state_;
};

}  // namespace pennox::service
