#include "service/core/context.h"

#include <sched.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "frame/user_db.h"
#include "helpers/json_writer.h"
#include "service/core/accounts.h"
#include "service/core/config.h"
#include "service/core/fair_gate.h"
#include "service/core/key_store.h"
#include "service/core/storage_condition.h"
#include "service/core/write_marks.h"

namespace pennox::service {

namespace {

// Which file a path names, so that a store removed or replaced under the running service is
// noticed: writes through the open connection would go to a file nobody can find again.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  bool same_file(const FileId& o) const { return dev == o.dev && ino == o.ino; }
  bool same_state(const FileId& o) const { return same_file(o) && size == o.size && mtime_ns == o.mtime_ns; }
};

std::optional<FileId> file_id(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

// One open author: the state the commands take and the lock that serialises the author's
// requests (the session's language flag is set under it).
struct AuthorEntry {
  // The service's clock is the one every machine orders by: a time later than it is taken as now.
  explicit AuthorEntry(const std::filesystem::path& dir) : state(dir) { state.time_base.reference = true; }
  std::mutex lock;
  frame::AppState state;
  std::atomic<bool> opened{false};
  std::atomic<int64_t> last_used{0};
  KeptAnswers kept;  // under `lock`; empty while the store is closed
  // Under `lock`: the store file the open connection writes to; a store found damaged (not
  // opened again while the file stays as it was); a store that went from its path while open
  // (no new, empty one is made in its place: the author's library is not empty).
  std::optional<FileId> file;
  std::optional<FileId> damaged;
  std::optional<FileId> sound;  // the file as this service closed it, checked
  bool lost = false;
  // Under `lock`: writes not yet counted in the store's mark (write_marks.h), and when it was
  // last counted (never, since the store was opened).
  bool uncounted = false;
  std::optional<std::chrono::steady_clock::time_point> counted_at;
};

// The author this thread holds the lock of: a create kept under its Idempotency-Key runs its
// route inside one hold of the author's lock (its answer is kept in the create's transaction),
// and the route's commands take the lock again within it.
thread_local AuthorEntry* t_held = nullptr;

class AuthorHold {
 public:
  explicit AuthorHold(AuthorEntry& e) : e_(e), outer_(t_held), nested_(t_held == &e) {
    if (nested_) return;
    e_.lock.lock();
    t_held = &e_;
  }
  ~AuthorHold() {
    if (nested_) return;
    t_held = outer_;
    e_.lock.unlock();
  }
  // Within an outer hold: the outer one counts this one's writes once its transaction is done.
  bool nested() const { return nested_; }
  AuthorHold(const AuthorHold&) = delete;
  AuthorHold& operator=(const AuthorHold&) = delete;

 private:
  AuthorEntry& e_;
  AuthorEntry* outer_;
  bool nested_;
};

std::function<void(frame::AppState&)> g_opened_hook;

// Writes are counted at the first write of each minute, and when the store is closed.
constexpr auto kCountEvery = std::chrono::seconds(60);

// Each open store holds three file descriptors (database, WAL, shared memory): past the
// configured number, the least recently used idle store is closed, to be opened again on its
// next request.
std::atomic<int> g_open_stores{0};
std::atomic<int64_t> g_clock{0};

std::shared_mutex g_authors_mutex;
std::unordered_map<std::string, std::unique_ptr<AuthorEntry>> g_authors;

AuthorEntry& entry_of(const std::string& id) {
  {
    std::shared_lock lock(g_authors_mutex);
    auto it = g_authors.find(id);
    if (it != g_authors.end()) return *it->second;
  }
  std::unique_lock lock(g_authors_mutex);
  auto& slot = g_authors[id];
  if (!slot) slot = std::make_unique<AuthorEntry>(authors_dir());
  return *slot;
}

void count_writes(AuthorEntry& e);

// Closes the least recently used store that no request holds; `self` (held by the caller) is
// skipped. Never waits for an author's lock.
void close_idle_store(const AuthorEntry* self) {
  std::shared_lock lock(g_authors_mutex);
  AuthorEntry* oldest = nullptr;
  for (auto& [id, e] : g_authors) {
    if (e.get() == self || !e->opened) continue;
    if (!oldest || e->last_used < oldest->last_used) oldest = e.get();
  }
  if (!oldest || !oldest->lock.try_lock()) return;
  std::lock_guard held(oldest->lock, std::adopt_lock);
  if (!oldest->opened) return;
  auto user = oldest->state.session.lock()->user_id;
  if (oldest->uncounted) count_writes(*oldest);
  if (user) {
    oldest->state.db.lock()->close_user_database(*user);
    oldest->sound = file_id(oldest->state.db.lock()->database_path(*user));
  }
  oldest->kept.clear();
  oldest->opened = false;
  --g_open_stores;
}

lib::Answer dispatch(frame::AppState& state, std::string_view name, nlohmann::json& args) {
  lib::Invocation call{name, &args, false};
  lib::Answer answer;
  if (!lib::dispatch_command(state, call, answer)) {
    answer.ok = false;
    answer.json.clear();
    json::write_string(answer.json, lib::unknown_command_text(name));
  }
  return answer;
}

// Under the author's lock, the store open: the rows changed through its connection so far, or -1.
int64_t changes_so_far(AuthorEntry& e) {
  auto n = with_user_db(e.state.session, e.state.db,
                        [](UserDb& u) -> Result<int64_t> { return sqlite3_total_changes64(u.conn.raw()); });
  return n ? *n : -1;
}

// Under the author's lock, the store open: its writes counted in its mark. A failure is told and
// left: the count only helps tell a restore. The count changes nothing a kept answer was read
// from: those kept of the store as it was stay good.
void count_writes(AuthorEntry& e) {
  const std::string before = store_stamp(e.state);
  auto ok = with_user_db(e.state.session, e.state.db, [](UserDb& u) {
    return write_marks::count_writes(u.conn, u.user_id, u.is_english);
  });
  if (!ok) std::fprintf(stderr, "service: the store's write mark was not kept: %s\n", ok.error().message().c_str());
  if (!before.empty()) {
    const std::string after = store_stamp(e.state);
    for (auto& [name, slot] : e.kept)
      if (slot.stamp == before) slot.stamp = after;
  }
  e.uncounted = false;
  e.counted_at = std::chrono::steady_clock::now();
}

// Under the author's lock, after a request that began with `before` changes.
void after_request(AuthorEntry& e, int64_t before) {
  if (!e.opened || before < 0) return;
  const int64_t now = changes_so_far(e);
  if (now < 0 || now == before) return;
  e.uncounted = true;
  if (!e.counted_at || std::chrono::steady_clock::now() - *e.counted_at >= kCountEvery) count_writes(e);
}

std::filesystem::path store_path(AuthorEntry& e, const std::string& id) {
  return e.state.db.lock()->database_path(id);
}

// Under the author's lock: closes the author's open store.
void close_store(AuthorEntry& e, const std::string& id) {
  if (!e.opened) return;
  if (e.uncounted) count_writes(e);
  e.state.db.lock()->close_user_database(id);
  e.kept.clear();
  e.opened = false;
  --g_open_stores;
}

AppError store_failure(std::string what) {
  storage::note(storage::Condition::Broken);
  return AppError::database(std::move(what));
}

// Under the author's lock, before a request is answered: the open store is still the file at its
// path. When it is not, what the request wrote is in a file that is gone: the request fails, the
// operator is told, and the store is closed.
Status still_in_place(AuthorEntry& e, const std::string& id) {
  if (!e.opened || !e.file) return {};
  const auto path = store_path(e, id);
  const auto now = file_id(path);
  if (now && now->same_file(*e.file)) return {};
  std::fprintf(stderr,
               "service: the store of author %s is no longer the file at %s (%s while open): the "
               "request is refused; the author is served again once a store is back at that path\n",
               id.c_str(), path.c_str(), now ? "replaced" : "removed");
  close_store(e, id);
  e.file.reset();
  e.lost = !now;
  return fail(store_failure("the author's store left its path"));
}

// A store found damaged when opened is not served: the operator is told, once per state of the
// file, and every request of the author fails until it is repaired.
Status check_store(AuthorEntry& e, const std::string& id) {
  const auto path = store_path(e, id);
  const auto before = file_id(path);
  if (!before) {
    if (e.lost) return fail(store_failure("the author's store is missing"));
    return {};  // a new author: the store is made now
  }
  e.lost = false;
  if (e.damaged && e.damaged->same_state(*before)) return fail(store_failure("the author's store is damaged"));
  e.damaged.reset();
  if (e.sound && e.sound->same_state(*before)) return {};  // as this service last left it
  // Only what the check itself finds counts: a store that cannot be read just now (a full or
  // read-only disk) is left to the opening, which answers for it.
  std::string verdict = "ok";
  {
    storage::Aside aside;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && sqlite3_column_text(st, 0))
      verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    else if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB)
      verdict = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  if (verdict == "ok") return {};
  std::fprintf(stderr,
               "service: the store of author %s at %s is damaged (%s): it is not served until it is "
               "repaired or restored\n",
               id.c_str(), path.c_str(), verdict.c_str());
  e.damaged = file_id(path);
  return fail(store_failure("the author's store is damaged"));
}

// Under the author's lock: the session names the author in the request's language, and the
// store is open with its schema up to date.
Status prepare(AuthorEntry& e, const Author& author, bool is_english) {
  {
    auto s = e.state.session.lock();
    s->user_id = author.id;
    s->is_english = is_english;
  }
  e.last_used = ++g_clock;
  if (e.opened) return still_in_place(e, author.id);
  TRY(check_store(e, author.id));
  if (g_open_stores >= config().max_open_stores) close_idle_store(&e);
  e.kept.clear();
  nlohmann::json args = {{"userId", author.id}, {"encryptionKey", ""}};
  lib::Answer a = dispatch(e.state, "db_initialize", args);
  if (!a.ok) return fail(AppError::database(answer_text(a)));
  // The author's row, as the desktop writes it after sign-in, from the accounts directory.
  auto account = accounts::find_by_id(author.id);
  if (account && *account) {
    nlohmann::json data = {{"data", {{"userId", author.id},
                                     {"username", (*account)->username},
                                     {"email", (*account)->email}}}};
    lib::Answer u = dispatch(e.state, "sync_user", data);
    if (!u.ok) return fail(AppError::database(answer_text(u)));
  }
  e.opened = true;
  ++g_open_stores;
  e.file = file_id(store_path(e, author.id));
  e.uncounted = false;
  e.counted_at.reset();
  // A store copied back over the live file is still that file: its mark tells it.
  auto put_back = with_user_db(e.state.session, e.state.db, [](UserDb& u) {
    return write_marks::behind(u.conn, u.user_id, u.is_english);
  });
  if (!put_back) std::fprintf(stderr, "service: the store's write mark was not read: %s\n", put_back.error().message().c_str());
  if (g_opened_hook) g_opened_hook(e.state);
  return {};
}

}  // namespace

std::string store_stamp(frame::AppState& st) {
  auto stamp = with_user_db(st.session, st.db, [&](UserDb& u) -> Result<std::string> {
    auto version = db::query_one(u.conn, "PRAGMA data_version", [](db::Row& row) { return row.i64(0); });
    if (!version) return fail(std::move(version).error());
    return std::to_string(sqlite3_total_changes64(u.conn.raw())) + "/" + std::to_string(*version);
  });
  return stamp ? std::move(*stamp) : std::string();
}

FairGate& whole_records() {
  static FairGate gate([] {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
    return static_cast<size_t>(2 * std::max(cpus, 1));
  }());
  return gate;
}

std::string answer_text(const lib::Answer& answer) {
  auto j = nlohmann::json::parse(answer.json, nullptr, false);
  if (j.is_string()) return j.get<std::string>();
  return answer.json;
}

lib::Answer run_command(const Author& author, bool is_english, std::string_view name,
                        nlohmann::json args) {
  AuthorEntry& e = entry_of(author.id);
  AuthorHold lock(e);
  auto refused = [](const AppError& error) {
    lib::Answer a;
    json::write_string(a.json, error.message());
    a.error_kind = error.kind();
    return a;
  };
  if (auto ok = prepare(e, author, is_english); !ok) return refused(ok.error());
  const int64_t before = changes_so_far(e);
  lib::Answer answer = dispatch(e.state, name, args);
  if (auto ok = still_in_place(e, author.id); !ok) return refused(ok.error());
  if (!lock.nested()) after_request(e, before);
  return answer;
}

lib::Answer run_command_on(frame::AppState& state, std::string_view name, nlohmann::json args) {
  return dispatch(state, name, args);
}

Status with_author_state(const Author& author, bool is_english,
                         const std::function<void(frame::AppState&)>& fn) {
  return with_author_store(author, is_english, [&](frame::AppState& st, KeptAnswers&) { fn(st); });
}

Status with_author_store(const Author& author, bool is_english,
                         const std::function<void(frame::AppState&, KeptAnswers&)>& fn) {
  AuthorEntry& e = entry_of(author.id);
  AuthorHold lock(e);
  TRY(prepare(e, author, is_english));
  const int64_t before = changes_so_far(e);
  fn(e.state, e.kept);
  TRY(still_in_place(e, author.id));
  if (!lock.nested()) after_request(e, before);
  return {};
}

void on_store_opened(std::function<void(frame::AppState&)> hook) { g_opened_hook = std::move(hook); }

void count_open_stores_writes() {
  std::shared_lock lock(g_authors_mutex);
  for (auto& [id, e] : g_authors) {
    std::lock_guard held(e->lock);
    if (e->opened && e->uncounted) count_writes(*e);
  }
}

// ---- credential store -------------------------------------------------------------------------

struct ServiceCredentialStore::State {
  std::mutex mutex;
  std::map<std::string, std::string> others;
};

namespace {
constexpr std::string_view kKeyPrefix = "encryption_key:";
}

ServiceCredentialStore::ServiceCredentialStore(KeyStore& keys)
    : keys_(keys), state_(std::make_unique<State>()) {}
ServiceCredentialStore::~ServiceCredentialStore() = default;

std::expected<std::optional<std::string>, std::string> ServiceCredentialStore::read_entry(
    const std::string& entry) {
  if (entry.starts_with(kKeyPrefix)) {
    auto key = keys_.read(std::string_view(entry).substr(kKeyPrefix.size()));
    if (!key) return std::unexpected(key.error().message());
    return std::move(*key);
  }
  std::lock_guard lock(state_->mutex);
  auto it = state_->others.find(entry);
  if (it == state_->others.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

ServiceCredentialStore::Described ServiceCredentialStore::write_entry(const std::string& entry,
                                                                      std::string_view value) {
  if (entry.starts_with(kKeyPrefix)) {
    auto ok = keys_.write(std::string_view(entry).substr(kKeyPrefix.size()), value);
    if (!ok) return std::unexpected(ok.error().message());
    return {};
  }
  std::lock_guard lock(state_->mutex);
  state_->others[entry] = std::string(value);
  return {};
}

ServiceCredentialStore::Described ServiceCredentialStore::remove_entry(const std::string& entry) {
  if (entry.starts_with(kKeyPrefix)) {
    auto ok = keys_.remove(std::string_view(entry).substr(kKeyPrefix.size()));
    if (!ok) return std::unexpected(ok.error().message());
    return {};
  }
  std::lock_guard lock(state_->mutex);
  state_->others.erase(entry);
  return {};
}

}  // namespace pennox::service
