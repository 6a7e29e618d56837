/*
 * Keeps accounts and the records around them (tokens, mailed and recovery codes, failures, social
 * links, crash reports, feedback) in one SQLite database. open() has to come first: it sets the
 * path, creates or upgrades the tables and maps the change counter. After that the query functions
 * work on the calling thread's own connection, taken from connection(). Changes to columns that
 * make up an Account raise the shared counter through note_change() once they are committed, and
 * find_signed_in() passes that count along with what it remembers. Addresses go through
 * normal_email() before they are stored, so that one mailbox written in several ways meets the
 * same row.
 */
#include "service/core/accounts.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <idn2.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>

#include "helpers/credentials.h"
#include "helpers/crypto.h"
#include "helpers/ids.h"
#include "helpers/text.h"
#include "helpers/time_util.h"
#include "service/core/key_store.h"

namespace pennox::service::accounts {

namespace {

// Run at each open, so every statement is IF NOT EXISTS. That also means a column added here never
// reaches a table that already exists: it needs its own ALTER TABLE step, as `bytes` has in open()
// and `keyed` of recovery_codes has in migrate().
constexpr std::string_view kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  username TEXT NOT NULL,
  password_hash TEXT,
  totp_wrapped TEXT,
  terms_version TEXT,
  guide_tour TEXT NOT NULL DEFAULT '[]',
  writing_level INTEGER,
  writing_lang TEXT,
  published_books INTEGER,
  totp_last_step INTEGER,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS used_social_codes (digest TEXT PRIMARY KEY, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tokens (
  digest TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  kind INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS tokens_account ON tokens(account_id);
CREATE TABLE IF NOT EXISTS recovery_codes (
  account_id TEXT NOT NULL,
  digest TEXT NOT NULL,
  used_at INTEGER,
  PRIMARY KEY (account_id, digest)
);
CREATE TABLE IF NOT EXISTS mailed_codes (
  email TEXT NOT NULL,
  purpose TEXT NOT NULL,
  digest TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  payload TEXT NOT NULL DEFAULT '',
  keyed INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (email, purpose, digest)
);
CREATE TABLE IF NOT EXISTS secrets (name TEXT PRIMARY KEY, wrapped TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS failures (scope TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS failures_scope ON failures(scope, at);
CREATE TABLE IF NOT EXISTS social_states (
  state TEXT PRIMARY KEY,
  provider TEXT NOT NULL,
  verifier TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS social_identities (
  provider TEXT NOT NULL,
  subject TEXT NOT NULL,
  account_id TEXT NOT NULL,
  PRIMARY KEY (provider, subject)
);
CREATE TABLE IF NOT EXISTS crash_reports (
  received_at INTEGER NOT NULL, remote TEXT NOT NULL, body TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS feedback (
  account_id TEXT NOT NULL, subject TEXT NOT NULL, message TEXT NOT NULL, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tour_logs (
  account_id TEXT NOT NULL, tour TEXT NOT NULL, platform TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS feedback_account ON feedback(account_id, at);
CREATE INDEX IF NOT EXISTS tour_logs_account ON tour_logs(account_id, at);
)SQL";

// read_account() reads these by position, so a column added or moved here has to be added or moved
// there too. totp_last_step is left out, which is why claim_totp_step() has no need to call
// note_change().
constexpr std::string_view kAccountColumns =
    "id, email, username, password_hash, totp_wrapped, terms_version, guide_tour, writing_level, "
    "writing_lang, published_books, created_at";

// Set by open(); connection() compares it with the path each thread's connection was opened on.
std::string g_path;
// The mapped count of changes(); a directory opened again maps its own (the old one stays mapped,
// since another thread may still be reading it).
std::atomic<uint64_t*> g_changes{nullptr};

// Maps eight bytes of `file` as a counter shared by every process that maps the same file. A file
// that already holds a count keeps it, so the count goes on rising across restarts.
Status map_changes(const std::filesystem::path& file) {
  std::string path = file.string();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(AppError::io("Cannot open " + path + ": " + std::strerror(errno)));
  struct stat st{};
  // The file must really have the eight bytes: touching a mapped page that lies wholly past the
  // end of a file raises SIGBUS. A new file has size 0 and is extended to 8 zero bytes, so its
  // count starts at 0; one of 8 bytes or more is left alone.
  bool sized = ::fstat(fd, &st) == 0 && (st.st_size >= 8 || ::ftruncate(fd, 8) == 0);
  void* m = sized ? ::mmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  // Saved before close(), which may overwrite errno. The mapping itself stays valid once the
  // descriptor is closed.
  int e = errno;
  ::close(fd);
  if (m == MAP_FAILED) return fail(AppError::io("Cannot map " + path + ": " + std::strerror(e)));
  g_changes.store(static_cast<uint64_t*>(m));
  return {};
}

// Expects a row selected with kAccountColumns, in that order. The columns the schema lets be NULL
// are read with the opt_ calls.
Account read_account(db::Row& r) {
  Account a;
  a.id = r.text(0);
  a.email = r.text(1);
  a.username = r.text(2);
  a.password_hash = r.opt_text(3);
  a.totp_wrapped = r.opt_text(4);
  a.terms_version = r.opt_text(5);
  a.guide_tour = r.text(6);
  a.writing_level = r.opt_i64(7);
  a.writing_lang = r.opt_text(8);
  a.published_books = r.opt_i64(9);
  a.created_at = r.i64(10);
  return a;
}

// One statement or several under one write lock, rolled back when `body` fails.
template <class F>
Status in_transaction(db::Connection& c, F&& body) {
  // IMMEDIATE takes the write lock at the start, so a body that reads and then writes cannot find
  // at its first write that another connection got in between. SQLite does not nest BEGIN, so
  // `body` must not call a function that uses in_transaction() itself.
  TRY(c.execute_batch("BEGIN IMMEDIATE"));
  Status done = body();
  // A TRY inside `body` leaves only the body, so its error arrives here in `done`, the work is
  // rolled back, and the caller still gets that first error.
  TRY(c.execute_batch(done ? "COMMIT" : "ROLLBACK"));
  return done;
}

// Emails stored in an earlier form (only non-ASCII ones can differ) take today's. An address that
// would then meet another account's keeps its old form, and the operator is told.
Status normalise_stored_emails(db::Connection& c) {
  struct Stored {
    std::string id, email;
  };
  // The pattern matches an address with at least one character outside the range from space to
  // tilde, so plain ASCII ones are not even read. The rows are collected before the loop starts to
  // update the same table.
  auto rows = TRY(db::query_all(c, "SELECT id, email FROM accounts WHERE email GLOB '*[^ -~]*'",
                                [](db::Row& r) { return Stored{r.text(0), r.text(1)}; }));
  for (const auto& row : rows) {
    std::string normal = normal_email(row.email);
    if (normal == row.email) continue;
    // OR IGNORE turns a clash with the UNIQUE email into zero changed rows. A plain UPDATE would
    // fail there, and with it the whole migration and open().
    int64_t n = TRY(db::execute(c, "UPDATE OR IGNORE accounts SET email = ?2 WHERE id = ?1", row.id, normal));
    if (n == 0) {
      std::cerr << "account " << row.id << ": its address is another account's once normalised ("
                << normal << "); left as stored\n";
    }
  }
  return {};
}

// Steps from earlier directories, each a no-op once done.
Status migrate(db::Connection& c) {
  // ALTER TABLE fails when the column is already there, hence the look first. The default of 0
  // marks the rows already stored as not yet keyed, which is what key_old_digests() searches for.
  if (!TRY(db::exists(c, "SELECT 1 FROM pragma_table_info('recovery_codes') WHERE name = 'keyed'"))) {
    TRY(c.execute_batch("ALTER TABLE recovery_codes ADD COLUMN keyed INTEGER NOT NULL DEFAULT 0;"));
  }
  // Mailed codes were one per address and purpose; a registration now keeps its own.
  if (TRY(db::exists(c, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'codes'"))) {
    // Copy and drop are one transaction: if it is interrupted, `codes` is still whole and the step
    // runs again at the next open. The copied rows do not name `keyed` and so get its default, 0.
    TRY(in_transaction(c, [&]() -> Status {
      TRY(c.execute_batch(
          "INSERT OR IGNORE INTO mailed_codes (email, purpose, digest, expires_at, attempts, payload) "
          "SELECT email, purpose, digest, expires_at, attempts, payload FROM codes;"
          "DROP TABLE codes;"));
      return {};
    }));
  }
  return in_transaction(c, [&] { return normalise_stored_emails(c); });
}

Result<db::Connection> open_connection() {
  auto c = TRY(db::Connection::open(g_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                SQLITE_OPEN_NOMUTEX));
  // The journal mode stays in the file (set once by open()); asking again would take a lock.
  // FULL: a commit is on the disk (its WAL frames synced) before any answer says it was made; with
  // NORMAL a power cut takes back what was answered since the last checkpoint.
  TRY(c.execute_batch("PRAGMA busy_timeout=10000; PRAGMA synchronous=FULL;"));
  return c;
}

}  // namespace

// The order matters: open_connection() reads g_path, the tables must exist before they are
// altered, and `bytes` must exist before the index on it.
Status open(const std::filesystem::path& file) {
  g_path = file.string();
  auto c = TRY(open_connection());
  TRY(c.execute_batch("PRAGMA journal_mode=WAL;"));
  TRY(c.execute_batch(kSchema));
  // Crash reports carry their size, so that their quota is kept without reading them.
  if (!TRY(db::exists(c, "SELECT 1 FROM pragma_table_info('crash_reports') WHERE name = 'bytes'"))) {
    // Cast to a blob, length() counts bytes instead of characters: a body of one "é" counts 2, not
    // 1. That agrees with the body.size() that store_crash_report() writes for new rows.
    TRY(c.execute_batch("ALTER TABLE crash_reports ADD COLUMN bytes INTEGER NOT NULL DEFAULT 0;"
                        "UPDATE crash_reports SET bytes = length(CAST(body AS BLOB));"));
  }
  // Lets the sizes be summed from the index alone, without touching the bodies.
  // store_crash_report() names this index with INDEXED BY, and its queries fail if the index is
  // dropped or renamed.
  TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS crash_report_sizes ON crash_reports (bytes);"));
  TRY(migrate(c));
  TRY(map_changes(file.parent_path() / "accounts.changes"));
  return {};
}

// The number means nothing by itself; it is only good for comparing with one taken earlier. Equal
// counts mean that no note_change() came between the two.
uint64_t changes() {
  uint64_t* p = g_changes.load();
  // Not open: every call differs, so nothing is remembered.
  static std::atomic<uint64_t> unmapped{0};
  if (!p) return ++unmapped;
  return std::atomic_ref<uint64_t>(*p).load();
}

// Call it after the change is committed. Raised earlier, the new count could be read by a thread
// that still sees the old row, which would then remember old data under the new count.
void note_change() {
  if (uint64_t* p = g_changes.load()) std::atomic_ref<uint64_t>(*p).fetch_add(1);
}

// One connection per thread, opened at its first use and again once open() has moved g_path. The
// reference is good only on the calling thread, and only until such a reopening replaces the
// connection.
Result<std::reference_wrapper<db::Connection>> connection() {
  thread_local std::unique_ptr<db::Connection> conn;
  thread_local std::string path;
  if (!conn || path != g_path) {
    // When opening fails, TRY returns before `conn` or `path` is touched, so the next call tries
    // again.
    conn = std::make_unique<db::Connection>(TRY(open_connection()));
    path = g_path;
  }
  return std::ref(*conn);
}

namespace {

// Composes to NFC: "e" followed by a combining acute accent becomes the single "é". If ICU reports
// an error the text comes back unchanged. The normaliser is a shared instance that ICU owns, so it
// is not deleted here.
std::string nfc(const std::string& s) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return s;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  icu::UnicodeString out = n->normalize(u, status);
  if (U_FAILURE(status)) return s;
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

// The lambda takes unsigned char on purpose: where char is signed, a byte of 0x80 or more would be
// negative and pass the test. Empty text counts as ASCII.
bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x80; });
}

// Independent of the locale, and leaves bytes from 0x80 up alone, so UTF-8 sequences come through
// whole.
std::string ascii_lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return s;
}

// Lower case, composed: the form of what IDNA does not handle.
std::string lower_nfc(const std::string& s) {
  // Lower-casing can undo a composition, hence NFC on both sides of it.
  return is_ascii(s) ? ascii_lower(s) : nfc(helpers::to_lower_unicode(nfc(s)));
}

// Brings a domain to its ASCII form, so that "bücher.example" and "xn--bcher-kva.example" are one
// domain. What the IDNA library refuses is lower-cased and composed instead, so this step has no
// error for callers to handle.
std::string a_labels(const std::string& domain) {
  // Plain ASCII without A-labels: IDNA would only lower it (or refuse it, and so the same).
  std::string lower = ascii_lower(domain);
  if (is_ascii(domain) && lower.find("xn--") == std::string::npos) return lower;
  char* out = nullptr;
  // NONTRANSITIONAL keeps characters such as "ß" as they are instead of mapping them to "ss", so
  // "faß.example" and "fass.example" remain two different domains.
  if (idn2_lookup_u8(reinterpret_cast<const uint8_t*>(domain.c_str()), reinterpret_cast<uint8_t**>(&out),
                     IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK) {
    return lower_nfc(domain);
  }
  std::string s = ascii_lower(out);
  // The buffer was allocated by libidn2 and has to be released by it, after the copy above.
  idn2_free(out);
  return s;
}

}  // namespace

std::string normal_email(std::string_view email) {
  size_t b = email.find_first_not_of(" \t\r\n");
  size_t e = email.find_last_not_of(" \t\r\n");
  std::string s = b == std::string_view::npos ? "" : std::string(email.substr(b, e - b + 1));
  size_t at = s.rfind('@');
  if (at == std::string::npos) return lower_nfc(s);
  std::string local = lower_nfc(s.substr(0, at)), domain = s.substr(at + 1);
  return local + "@" + a_labels(domain);
}

bool plausible_email(std::string_view e) {
  if (e.size() > 254) return false;
  auto at = e.find('@');
  if (at == std::string_view::npos || at == 0 || e.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  for (char c : e) {
    if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
      return false;
  }
  std::string_view domain = e.substr(at + 1);
  auto dot = domain.find('.');
  // The first test must stay first: for "a@" the domain is empty, and back() on an empty view is
  // undefined.
  return dot != std::string_view::npos && dot != 0 && domain.back() != '.';
}

// The minimum is in characters, the maximum in bytes. UTF-8 continuation bytes have the form
// 10xxxxxx and are skipped: "é" is C3 A9, of which only C3 counts. Eight "é" make 8 characters in
// 16 bytes and pass; 86 characters of three bytes each make 258 bytes and fail.
bool password_within_bounds(std::string_view password) {
  size_t characters = 0;
  for (unsigned char c : password) characters += (c & 0xC0) != 0x80;
  return characters >= 8 && password.size() <= 256;
}

// Gives up to three accounts, best match first, since each of the three forms can match at most
// one row of the UNIQUE email column. When the forms coincide the account still comes back once.
Result<std::vector<Account>> find_for_sign_in(std::string_view email) {
  db::Connection& c = TRY(connection());
  // An address kept in an earlier form (it met another account's once normalised) is found
  // when typed as stored, or as the releases before normalisation stored it (only ASCII letters
  // lower-cased), before the account of its normal form.
  size_t b = email.find_first_not_of(" \t\r\n");
  size_t e = email.find_last_not_of(" \t\r\n");
  std::string typed = b == std::string_view::npos ? "" : std::string(email.substr(b, e - b + 1));
  return db::query_all(c,
                       "SELECT " + std::string(kAccountColumns) +
                           " FROM accounts WHERE email IN (?1, ?2, ?3)"
                           " ORDER BY CASE email WHEN ?1 THEN 0 WHEN ?2 THEN 1 ELSE 2 END",
                       read_account, typed, ascii_lower(typed), normal_email(email));
}

// Takes the best match of find_for_sign_in(), so an account whose stored form equals the typed
// text wins over the one with the normalised address.
Result<std::optional<Account>> find_by_email(std::string_view email) {
  auto found = TRY(find_for_sign_in(email));
  if (found.empty()) return std::optional<Account>();
  return std::optional<Account>(std::move(found.front()));
}

Result<bool> any_account() {
  db::Connection& c = TRY(connection());
  return db::query_one(c, "SELECT EXISTS (SELECT 1 FROM accounts)",
                       [](db::Row& r) { return r.i64(0) != 0; });
}

Result<std::optional<Account>> find_by_id(std::string_view id) {
  db::Connection& c = TRY(connection());
  return db::query_optional(c, "SELECT " + std::string(kAccountColumns) + " FROM accounts WHERE id = ?1",
                            read_account, id);
}

// Remembers only accounts that were found. A missing id is looked up afresh each time, so creating
// an account needs no note_change().
Result<std::optional<Account>> find_signed_in(const std::string& id) {
  static Remembered<Account> remembered;
  if (auto a = remembered.find(id)) return std::optional<Account>(std::move(*a));
  // The count is taken before the row is read. Taken afterwards, a change landing between the two
  // would file the old row under the new count.
  uint64_t seen = changes();
  auto a = TRY(find_by_id(id));
  if (a) remembered.keep(id, *a, seen);
  return a;
}

namespace {

// Leaves it to the UNIQUE constraint to settle two registrations racing for one address, instead
// of looking first. Only when the insert fails is the address looked up, to tell a duplicate from
// another database error.
Result<Account> create_with_id(std::string id, std::string_view email, std::string_view username,
                               std::optional<std::string> password_hash) {
  db::Connection& c = TRY(connection());
  Account a;
  a.id = std::move(id);
  a.email = normal_email(email);
  a.username = std::string(username);
  a.password_hash = std::move(password_hash);
  a.created_at = helpers::now_unix();
  auto r = db::execute(c,
                       "INSERT INTO accounts (id, email, username, password_hash, created_at) "
                       "VALUES (?1, ?2, ?3, ?4, ?5)",
                       a.id, a.email, a.username, a.password_hash, a.created_at);
  if (!r) {
    if (TRY(find_by_email(a.email))) return fail(AppError::validation("Email already registered"));
    return fail(r.error());
  }
  return a;
}

}  // namespace

Result<Account> create(std::string_view email, std::string_view username,
                       std::optional<std::string> password_hash) {
  return create_with_id(helpers::new_uuid(), email, username, std::move(password_hash));
}

// All of it is one transaction, so a failure cannot leave the new password in place beside tokens
// that still work, or use up the mailed code without changing the password. Tokens are marked as
// revoked and their rows stay; social links are deleted.
Status reset_password(const std::string& id, const std::string& password_hash,
                      std::string_view email, std::string_view purpose,
                      const std::vector<std::string>& cleared_scopes) {
  db::Connection& c = TRY(connection());
  TRY(in_transaction(c, [&]() -> Status {
    TRY(db::execute(c, "DELETE FROM mailed_codes WHERE email = ?1 AND purpose = ?2", normal_email(email),
                    purpose));
    for (const auto& scope : cleared_scopes) {
      TRY(db::execute(c, "DELETE FROM failures WHERE scope = ?1", scope));
    }
    TRY(db::execute(c, "UPDATE accounts SET password_hash = ?2 WHERE id = ?1", id, password_hash));
    TRY(db::execute(c, "UPDATE tokens SET revoked = 1 WHERE account_id = ?1", id));
    TRY(db::execute(c, "DELETE FROM social_identities WHERE account_id = ?1", id));
    return {};
  }));
  note_change();
  return {};
}

// Stores the normalised form, and it is that form which is checked. A clash is reported as a
// validation error by looking for the address after the UPDATE has failed, as in create_with_id().
Status set_email(const std::string& id, std::string_view email) {
  db::Connection& c = TRY(connection());
  std::string normal = normal_email(email);
  if (!plausible_email(normal)) return fail(AppError::validation("not an e-mail address an account may have"));
  auto n = db::execute(c, "UPDATE accounts SET email = ?2 WHERE id = ?1", id, normal);
  if (!n) {
    if (TRY(db::exists(c, "SELECT 1 FROM accounts WHERE email = ?1", normal)))
      return fail(AppError::validation("another account has the address " + normal));
    return fail(n.error());
  }
  // SQLite counts the rows matched, not those whose value differs, so setting the address an
  // account already has gives 1. Zero means that there is no such id.
  if (*n == 0) return fail(AppError::not_found("no account with the id " + id));
  note_change();
  return {};
}

// Changes the hash and nothing else: tokens, social links and mailed codes stay as they are,
// unlike in reset_password().
Status set_password(const std::string& id, const std::string& password_hash) {
  db::Connection& c = TRY(connection());
  TRY(db::execute(c, "UPDATE accounts SET password_hash = ?2 WHERE id = ?1", id, password_hash));
  note_change();
  return {};
}

Status set_totp(const std::string& id, const std::optional<std::string>& wrapped) {
  db::Connection& c = TRY(connection());
  TRY(db::execute(c, "UPDATE accounts SET totp_wrapped = ?2 WHERE id = ?1", id, wrapped));
  note_change();
  return {};
}

Status set_terms_version(const std::string& id, const std::string& version) {
  db::Connection& c = TRY(connection());
  TRY(db::execute(c, "UPDATE accounts SET terms_version = ?2 WHERE id = ?1", id, version));
  note_change();
  return {};
}

Status set_guide_tour(const std::string& id, const std::string& json_list) {
  db::Connection& c = TRY(connection());
  TRY(db::execute(c, "UPDATE accounts SET guide_tour = ?2 WHERE id = ?1", id, json_list));
  note_change();
  return {};
}

// Each accepted field has its own fixed statement, and only the value is bound. A refused field or
// value returns before note_change().
Status set_operator_field(const std::string& id, std::string_view field, std::string_view value) {
  db::Connection& c = TRY(connection());
  // The column comes from this fixed list, never from the caller's text.
  if (field == "writingLevel") {
    // The word null clears the column, here and for writingLang and publishedBooks. For username,
    // whose column is NOT NULL, it is stored as ordinary text.
    if (value == "null") {
      TRY(db::execute(c, "UPDATE accounts SET writing_level = NULL WHERE id = ?1", id));
    } else {
      int64_t v = 0;
      // std::stoll throws both for text that does not start with a number and for one too large
      // for 64 bits; either becomes a validation error.
      try {
        v = std::stoll(std::string(value));
      } catch (...) {
        return fail(AppError::validation("writingLevel must be an integer"));
      }
      if (v < 0) return fail(AppError::validation("writingLevel must not be negative"));
      TRY(db::execute(c, "UPDATE accounts SET writing_level = ?2 WHERE id = ?1", id, v));
    }
  } else if (field == "writingLang") {
    if (value == "null") {
      TRY(db::execute(c, "UPDATE accounts SET writing_lang = NULL WHERE id = ?1", id));
    } else {
      TRY(db::execute(c, "UPDATE accounts SET writing_lang = ?2 WHERE id = ?1", id, value));
    }
  } else if (field == "publishedBooks") {
    if (value == "null") {
      TRY(db::execute(c, "UPDATE accounts SET published_books = NULL WHERE id = ?1", id));
    } else {
      int64_t v = 0;
      try {
        v = std::stoll(std::string(value));
      } catch (...) {
        return fail(AppError::validation("publishedBooks must be an integer"));
      }
      TRY(db::execute(c, "UPDATE accounts SET published_books = ?2 WHERE id = ?1", id, v));
    }
  } else if (field == "username") {
    TRY(db::execute(c, "UPDATE accounts SET username = ?2 WHERE id = ?1", id, value));
  } else {
    return fail(AppError::validation("Unknown field: " + std::string(field)));
  }
  note_change();
  return {};
}

Result<Account> create_author(std::string_view email, std::string_view username,
                              std::optional<std::string> password_hash) {
  // The key before the account: an account is never without its key, while a key left by a
  // creation that failed opens nothing.
  std::string id = helpers::new_uuid();
  TRY(helpers::store_user_encryption_key(id, helpers::generate_user_key(id)));
  auto a = create_with_id(id, email, username, std::move(password_hash));
  // The key's removal is attempted but its result dropped, so that the caller gets the reason why
  // the account was not created.
  if (!a) (void)key_store().remove(id);
  return a;
}

// Test and update are one statement, so of two requests with the same step only one sees a changed
// row. With 100 stored, step 101 is granted, while 100 again or 99 is not; an unknown id gives
// false as well.
Result<bool> claim_totp_step(const std::string& id, int64_t step) {
  db::Connection& c = TRY(connection());
  int64_t n = TRY(db::execute(c,
                              "UPDATE accounts SET totp_last_step = ?2 WHERE id = ?1 AND "
                              "(totp_last_step IS NULL OR totp_last_step < ?2)",
                              id, step));
  return n == 1;
}

// The primary key decides: the first insert of a digest changes one row and gives true, a repeat
// is ignored and gives false.
Result<bool> claim_social_code(const std::string& digest) {
  db::Connection& c = TRY(connection());
  int64_t n = TRY(db::execute(c, "INSERT OR IGNORE INTO used_social_codes (digest, at) VALUES (?1, ?2)",
                              digest, helpers::now_unix()));
  return n == 1;
}

Result<std::optional<std::string>> social_account(std::string_view provider, std::string_view subject) {
  db::Connection& c = TRY(connection());
  return db::query_optional(
      c, "SELECT account_id FROM social_identities WHERE provider = ?1 AND subject = ?2",
      [](db::Row& r) { return r.text(0); }, provider, subject);
}

// A provider and subject belong to one account at a time: linking them again moves them to the new
// `id`. One account may hold several such links, and unlink_social() removes them all.
Status link_social(std::string_view provider, std::string_view subject, const std::string& id) {
  db::Connection& c = TRY(connection());
  TRY(db::execute(c,
                  "INSERT OR REPLACE INTO social_identities (provider, subject, account_id) VALUES "
                  "(?1, ?2, ?3)",
                  provider, subject, id));
  return {};
}

Status unlink_social(const std::string& id) {
  db::Connection& c = TRY(connection());
  TRY(db::execute(c, "DELETE FROM social_identities WHERE account_id = ?1", id));
  return {};
}

// The old set goes and the new one comes in a single transaction. A digest listed twice breaks the
// primary key, and the old codes then stay. `keyed` is 1 because key_old_digests() must not key
// these again.
Status replace_recovery_codes(const std::string& id, const std::vector<std::string>& digests) {
  db::Connection& c = TRY(connection());
  return in_transaction(c, [&]() -> Status {
    TRY(db::execute(c, "DELETE FROM recovery_codes WHERE account_id = ?1", id));
    for (const auto& d : digests) {
      TRY(db::execute(c, "INSERT INTO recovery_codes (account_id, digest, keyed) VALUES (?1, ?2, 1)",
                      id, d));
    }
    return {};
  });
}

// The used_at IS NULL condition makes a code good for one use even when two requests bring it
// together. The row stays, with the time of its use.
Result<bool> use_recovery_code(const std::string& id, const std::string& digest) {
  db::Connection& c = TRY(connection());
  int64_t n = TRY(db::execute(c,
                              "UPDATE recovery_codes SET used_at = ?3 WHERE account_id = ?1 AND "
                              "digest = ?2 AND used_at IS NULL",
                              id, digest, helpers::now_unix()));
  return n == 1;
}

// The digest is part of the primary key, so a new code joins the others for the address and
// purpose. The same digest again replaces its row and sets its attempts back to 0.
Status add_code(std::string_view email, std::string_view purpose, const std::string& digest,
                int64_t expires_at, const std::string& payload) {
  db::Connection& c = TRY(connection());
  TRY(db::execute(c,
                  "INSERT OR REPLACE INTO mailed_codes (email, purpose, digest, expires_at, "
                  "attempts, payload, keyed) VALUES (?1, ?2, ?3, ?4, 0, ?5, 1)",
                  normal_email(email), purpose, digest, expires_at, payload));
  return {};
}

// Leaves exactly one code for the address and purpose. The two calls get this same thread's
// connection and so run inside the transaction; if the insert fails, the earlier codes are still
// there.
Status put_code(std::string_view email, std::string_view purpose, const std::string& digest,
                int64_t expires_at, const std::string& payload) {
  db::Connection& c = TRY(connection());
  return in_transaction(c, [&]() -> Status {
    TRY(delete_code(email, purpose));
    return add_code(email, purpose, digest, expires_at, payload);
  });
}

// Drops codes that have expired or used up their attempts, then returns the rest. A code is dead
// at its expiry time itself: with expires_at 1000 it is live at 999 and gone at 1000.
Result<std::vector<CodeRow>> live_codes(std::string_view email, std::string_view purpose,
                                        int64_t now, int64_t max_attempts) {
  db::Connection& c = TRY(connection());
  std::string e = normal_email(email);
  // A read first: most lookups have nothing stale to drop, and a write would queue behind others.
  if (TRY(db::exists(c,
                     "SELECT 1 FROM mailed_codes WHERE email = ?1 AND purpose = ?2 AND "
                     "(expires_at <= ?3 OR attempts >= ?4)",
                     e, purpose, now, max_attempts))) {
    TRY(db::execute(c,
                    "DELETE FROM mailed_codes WHERE email = ?1 AND purpose = ?2 AND "
                    "(expires_at <= ?3 OR attempts >= ?4)",
                    e, purpose, now, max_attempts));
  }
  return db::query_all(
      c, "SELECT digest, expires_at, attempts, payload FROM mailed_codes WHERE email = ?1 AND purpose = ?2",
      [](db::Row& r) { return CodeRow{r.text(0), r.i64(1), r.i64(2), r.text(3)}; }, e, purpose);
}

// Counts against all codes of the address and purpose at once, so asking for several codes does
// not multiply the guesses. With a max_attempts of 5, five counts make live_codes() drop each code
// that was there for all five.
Status count_code_attempt(std::string_view email, std::string_view purpose) {
  db::Connection& c = TRY(connection());
  TRY(db::execute(c, "UPDATE mailed_codes SET attempts = attempts + 1 WHERE email = ?1 AND purpose = ?2",
                  normal_email(email), purpose));
  return {};
}

Status delete_code(std::string_view email, std::string_view purpose) {
  db::Connection& c = TRY(connection());
  TRY(db::execute(c, "DELETE FROM mailed_codes WHERE email = ?1 AND purpose = ?2", normal_email(email),
                  purpose));
  return {};
}

// The first value stored under a name wins. Callers must go on with the returned value and not
// with the one they passed, since another process may have stored its own first.
Result<std::string> keep_secret(std::string_view name, const std::string& wrapped) {
  db::Connection& c = TRY(connection());
  TRY(db::execute(c, "INSERT OR IGNORE INTO secrets (name, wrapped) VALUES (?1, ?2)", name, wrapped));
  return db::query_one(c, "SELECT wrapped FROM secrets WHERE name = ?1",
                       [](db::Row& r) { return r.text(0); }, name);
}

Result<std::optional<std::string>> stored_secret(std::string_view name) {
  db::Connection& c = TRY(connection());
  return db::query_optional(c, "SELECT wrapped FROM secrets WHERE name = ?1",
                            [](db::Row& r) { return r.text(0); }, name);
}

// Passes each digest still marked keyed = 0 through `key`. Digest and mark change in one UPDATE
// within one transaction, so running it again finds nothing to do and no digest is keyed twice.
// The write lock is held while `key` runs.
Status key_old_digests(const std::function<std::string(std::string_view)>& key) {
  db::Connection& c = TRY(connection());
  return in_transaction(c, [&]() -> Status {
    struct Old {
      int64_t rowid;
      std::string digest;
    };
    auto read = [](db::Row& r) { return Old{r.i64(0), r.text(1)}; };
    for (const char* table : {"recovery_codes", "mailed_codes"}) {
      std::string t = table;
      auto rows = TRY(db::query_all(c, "SELECT rowid, digest FROM " + t + " WHERE keyed = 0", read));
      for (const auto& row : rows) {
        TRY(db::execute(c, "UPDATE " + t + " SET digest = ?2, keyed = 1 WHERE rowid = ?1", row.rowid,
                        key(row.digest)));
      }
    }
    return {};
  });
}

Status record_failure(std::string_view scope, int64_t at) {
  db::Connection& c = TRY(connection());
  TRY(db::execute(c, "INSERT INTO failures (scope, at) VALUES (?1, ?2)", scope, at));
  return {};
}

// `since` itself is included, whereas feedback_after() and tour_logs_after() leave out their
// limit.
Result<int64_t> count_failures(std::string_view scope, int64_t since) {
  db::Connection& c = TRY(connection());
  return db::query_one(c, "SELECT count(*) FROM failures WHERE scope = ?1 AND at >= ?2",
                       [](db::Row& r) { return r.i64(0); }, scope, since);
}

// Gives 0 for a scope without failures, as max() over no rows is NULL.
Result<int64_t> last_failure(std::string_view scope) {
  db::Connection& c = TRY(connection());
  return db::query_one(c, "SELECT coalesce(max(at), 0) FROM failures WHERE scope = ?1",
                       [](db::Row& r) { return r.i64(0); }, scope);
}

Status clear_failures(std::string_view scope) {
  db::Connection& c = TRY(connection());
  // A read first: most sign-ins have nothing to clear, and a write would queue behind others.
  bool any = TRY(db::query_one(c, "SELECT EXISTS (SELECT 1 FROM failures WHERE scope = ?1)",
                               [](db::Row& r) { return r.i64(0) != 0; }, scope));
  if (!any) return {};
  TRY(db::execute(c, "DELETE FROM failures WHERE scope = ?1", scope));
  return {};
}

Status store_crash_report(const std::string& body, std::string_view remote, int64_t at,
                          size_t quota_bytes) {
  db::Connection& c = TRY(connection());
  TRY(db::execute(c, "INSERT INTO crash_reports (received_at, remote, body, bytes) VALUES (?1, ?2, ?3, ?4)",
                  at, remote, body, static_cast<int64_t>(body.size())));
  // Clamped before the cast: a size_t above the largest int64_t would turn negative and make every
  // report exceed the quota.
  const auto quota = static_cast<int64_t>(std::min<size_t>(quota_bytes, std::numeric_limits<int64_t>::max()));
  int64_t total = TRY(db::query_one(c, "SELECT COALESCE(SUM(bytes), 0) FROM crash_reports INDEXED BY crash_report_sizes",
                                    [](db::Row& r) { return r.i64(0); }));
  // The total comes from the index, so a store within the quota never gets to the window query
  // below.
  if (total <= quota) return {};
  // Past the quota the oldest reports make room for the newest.
  TRY(db::execute(c,
                  "DELETE FROM crash_reports WHERE rowid IN (SELECT id FROM (SELECT rowid AS id, "
                  "SUM(bytes) OVER (ORDER BY rowid DESC) AS kept FROM crash_reports INDEXED BY "
                  "crash_report_sizes) WHERE kept > ?1)",
                  quota));
  return {};
}

// Keeps the newest `keep` messages of this account; those of the same time are ordered by rowid,
// so the later insert counts as newer.
Status store_feedback(const std::string& account_id, const std::string& subject,
                      const std::string& message, int64_t at, int keep) {
  db::Connection& c = TRY(connection());
  TRY(db::execute(c, "INSERT INTO feedback (account_id, subject, message, at) VALUES (?1, ?2, ?3, ?4)",
                  account_id, subject, message, at));
  // max() matters because SQLite reads a negative LIMIT as no limit, which would keep everything.
  // With 0 the message just inserted is deleted too.
  TRY(db::execute(c,
                  "DELETE FROM feedback WHERE account_id = ?1 AND rowid NOT IN (SELECT rowid FROM "
                  "feedback WHERE account_id = ?1 ORDER BY at DESC, rowid DESC LIMIT ?2)",
                  account_id, int64_t{std::max(keep, 0)}));
  return {};
}

Result<int64_t> feedback_after(const std::string& account_id, int64_t after) {
  db::Connection& c = TRY(connection());
  return db::query_one(c, "SELECT count(*) FROM feedback WHERE account_id = ?1 AND at > ?2",
                       [](db::Row& r) { return r.i64(0); }, account_id, after);
}

Result<int64_t> tour_logs_after(const std::string& account_id, int64_t after) {
  db::Connection& c = TRY(connection());
  return db::query_one(c, "SELECT count(*) FROM tour_logs WHERE account_id = ?1 AND at > ?2",
                       [](db::Row& r) { return r.i64(0); }, account_id, after);
}

Status store_tour_log(const std::string& account_id, const std::string& tour,
                      const std::string& platform, int64_t at) {
  db::Connection& c = TRY(connection());
  TRY(db::execute(c, "INSERT INTO tour_logs (account_id, tour, platform, at) VALUES (?1, ?2, ?3, ?4)",
                  account_id, tour, platform, at));
  return {};
}

}  // namespace pennox::service::accounts
