// The accounts directory: one SQLite database (DATA/accounts.db, WAL) holding accounts, token
// digests, single-use codes, recovery-code digests, sign-in failures, social sign-in states and
// what the intake endpoints receive. Each server thread uses its own connection, so reads run in
// parallel and writes are serialised by SQLite alone. Secrets are stored only as digests, or
// wrapped under the master key (the two-factor secret).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "helpers/error.h"

namespace pennox::service::accounts {

// Opens the directory, and beside it "accounts.changes" (see changes()).
Status open(const std::filesystem::path& file);
// This thread's connection to the directory.
Result<std::reference_wrapper<db::Connection>> connection();

// ---- what was read stays true until a change --------------------------------------------------
// A count kept in DATA/accounts.changes, mapped by every process that opens the directory (the
// service and the operator's command). Every change to what a token or an account proves
// (revocation, password, second factor, the account's fields) moves it once committed, so that a
// value read while it stood still is still the directory's.
uint64_t changes();
void note_change();

// Values read from the directory, answered from memory while changes() has not moved since they
// were read. Only what a lookup found is kept: an absent row is always asked again.
template <class V>
class Remembered {
 public:
  std::optional<V> find(const std::string& key) const {
    std::shared_lock lock(mutex_);
    auto it = map_.find(key);
    if (it == map_.end() || it->second.seen != changes()) return std::nullopt;
    return it->second.value;
  }
  // `seen` is changes() as it stood before the value was read.
  void keep(std::string key, V value, uint64_t seen) {
    std::unique_lock lock(mutex_);
    if (map_.size() >= kMaxEntries) map_.clear();
    map_.insert_or_assign(std::move(key), Entry{std::move(value), seen});
  }

 private:
  static constexpr size_t kMaxEntries = 65536;
  struct Entry {
    V value;
    uint64_t seen;
  };
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, Entry> map_;
};

struct Account {
  std::string id;
  std::string email;  // in normal_email's form
  std::string username;
  std::optional<std::string> password_hash;  // Argon2id encoded; none for social-only accounts
  std::optional<std::string> totp_wrapped;   // the TOTP secret, wrapped under the master key
  std::optional<std::string> terms_version;  // the version accepted
  std::string guide_tour = "[]";             // JSON list of one-key objects
  std::optional<int64_t> writing_level;
  std::optional<std::string> writing_lang;
  std::optional<int64_t> published_books;    // set by the operator
  int64_t created_at = 0;
};

// The form emails are stored and looked up in: trimmed; the part before the last "@" in NFC and
// lower case; the domain in lower-case A-labels (IDNA, UTS 46 non-transitional), so that every
// spelling of one mailbox is one account. A domain IDNA refuses is kept lower-cased.
std::string normal_email(std::string_view email);
// Whether an address in that form is one an account may have: one "@", no blank or control
// character, a dotted domain, at most 254 bytes.
bool plausible_email(std::string_view normal);
// Whether a password is one an account may have: 8 characters to 256 bytes.
bool password_within_bounds(std::string_view password);

// The accounts an address may name, in the order a sign-in tries them: the one that keeps it as
// typed, the one that keeps it as releases before normalisation stored it, the one of its normal
// form. More than one only for a pair an earlier release made of one mailbox.
Result<std::vector<Account>> find_for_sign_in(std::string_view email);
// The first of find_for_sign_in.
Result<std::optional<Account>> find_by_email(std::string_view email);
// Whether the directory holds any account.
Result<bool> any_account();
Result<std::optional<Account>> find_by_id(std::string_view id);
// find_by_id for the account of a verified token, remembered (see Remembered).
Result<std::optional<Account>> find_signed_in(const std::string& id);
// A new account with a fresh id; fails with AppError::Validation when the email is taken.
Result<Account> create(std::string_view email, std::string_view username,
                       std::optional<std::string> password_hash);

// create(), then the author's field-encryption key, stored wrapped through the credential store.
Result<Account> create_author(std::string_view email, std::string_view username,
                              std::optional<std::string> password_hash);

// Records that the TOTP step was used; false when it (or a later one) was used already.
Result<bool> claim_totp_step(const std::string& id, int64_t step);
// Records a social sign-in code's digest; false when it was seen before.
Result<bool> claim_social_code(const std::string& digest);
Result<std::optional<std::string>> social_account(std::string_view provider, std::string_view subject);
Status link_social(std::string_view provider, std::string_view subject, const std::string& id);
// Removes every provider identity linked to the account.
Status unlink_social(const std::string& id);

Status set_password(const std::string& id, const std::string& password_hash);
// A password reset, whole or not at all: the new password, every token of the account revoked,
// every provider identity unlinked, the email's codes of `purpose` dropped and the failures of
// `cleared_scopes` forgotten, in one transaction.
Status reset_password(const std::string& id, const std::string& password_hash,
                      std::string_view email, std::string_view purpose,
                      const std::vector<std::string>& cleared_scopes);
// The operator's change of an account's address (stored in normal_email's form); fails with
// AppError::Validation when another account has it.
Status set_email(const std::string& id, std::string_view email);
Status set_totp(const std::string& id, const std::optional<std::string>& wrapped);
Status set_terms_version(const std::string& id, const std::string& version);
Status set_guide_tour(const std::string& id, const std::string& json_list);
// The operator's fields: "writingLevel" (integer or null), "writingLang" (text or null),
// "publishedBooks" (integer or null), "username".
Status set_operator_field(const std::string& id, std::string_view field, std::string_view value);

// ---- recovery codes ----------------------------------------------------------------------------
Status replace_recovery_codes(const std::string& id, const std::vector<std::string>& digests);
// Marks the code used; answers false when no unused code has that digest.
Result<bool> use_recovery_code(const std::string& id, const std::string& digest);

// ---- single-use codes (registration, reset) ----------------------------------------------------
// Codes mailed to an address, each with its `payload` (a pending registration's username and
// password digest, bound to the code that was mailed for it).
// put_code: the one live code of the email and purpose; a new one replaces the others.
Status put_code(std::string_view email, std::string_view purpose, const std::string& digest,
                int64_t expires_at, const std::string& payload);
// add_code: one more live code beside the others (each registration keeps its own).
Status add_code(std::string_view email, std::string_view purpose, const std::string& digest,
                int64_t expires_at, const std::string& payload);
struct CodeRow {
  std::string digest;
  int64_t expires_at = 0;
  int64_t attempts = 0;
  std::string payload;
};
// The codes of the email and purpose, after dropping those expired at `now` or tried
// `max_attempts` times.
Result<std::vector<CodeRow>> live_codes(std::string_view email, std::string_view purpose,
                                        int64_t now, int64_t max_attempts);
// A wrong try counts against every code of the email and purpose.
Status count_code_attempt(std::string_view email, std::string_view purpose);
Status delete_code(std::string_view email, std::string_view purpose);

// ---- keyed digests -----------------------------------------------------------------------------
// A secret of the service kept in the directory, wrapped under the master key by the caller:
// the first one stored under `name` stays (two processes starting at once agree on it).
Result<std::string> keep_secret(std::string_view name, const std::string& wrapped);
// The secret stored under `name`, if any.
Result<std::optional<std::string>> stored_secret(std::string_view name);
// Rows of recovery codes and mailed codes stored before their digests were keyed get
// `key(digest)` in place of their digest, once.
Status key_old_digests(const std::function<std::string(std::string_view)>& key);

// ---- sign-in failures ---------------------------------------------------------------------------
Status record_failure(std::string_view scope, int64_t at);
Result<int64_t> count_failures(std::string_view scope, int64_t since);
// The time of the scope's latest failure, or 0.
Result<int64_t> last_failure(std::string_view scope);
Status clear_failures(std::string_view scope);

// ---- intake -------------------------------------------------------------------------------------
// Keeps the report; past `quota_bytes` of reports, the oldest are deleted.
Status store_crash_report(const std::string& body, std::string_view remote, int64_t at,
                          size_t quota_bytes);
// Keeps the message and, of the account's, the newest `keep`.
Status store_feedback(const std::string& account_id, const std::string& subject,
                      const std::string& message, int64_t at, int keep);
Status store_tour_log(const std::string& account_id, const std::string& tour,
                      const std::string& platform, int64_t at);
// The account's feedback messages and tour logs received after `after`.
Result<int64_t> feedback_after(const std::string& account_id, int64_t after);
Result<int64_t> tour_logs_after(const std::string& account_id, int64_t after);

}  // namespace pennox::service::accounts
