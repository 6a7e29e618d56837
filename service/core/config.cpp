/*
 * Builds the service's configuration and holds the running one. load_config() starts from the
 * defaults in Config, lays the JSON file over them, then raises or clamps values that are out of
 * range and checks the mail relay. It only returns the result; the accessors below answer from
 * g_config, which stays at its defaults, with an empty data folder, until set_config() is called.
 */
#include "service/core/config.h"

#include <algorithm>
#include <fstream>

#include "service/core/context.h"
#include "service/core/files.h"
#include "service/core/mail.h"

namespace pennox::service {

namespace {

Config g_config;

// An absent or null key leaves the target as it was, which is how defaults survive. A value of the
// wrong type, such as text for a number, throws and is turned into a validation error by
// load_config().
template <class T>
void take(const nlohmann::json& j, const char* key, T& into) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) into = it->get<T>();
}

}  // namespace

Result<Config> load_config(const std::filesystem::path& data_dir,
                           const std::optional<std::filesystem::path>& file) {
  Config c;
  c.data_dir = data_dir;
  std::filesystem::path path = file ? *file : data_dir / "service.json";
  std::error_code ec;
  // A file named by the caller is read even if it does not exist, so a mistyped path fails the
  // load. Only the default service.json may be missing, and then the defaults stand.
  if (file || std::filesystem::exists(path, ec)) {
    std::string text = TRY(read_file(path));
    // With exceptions off, malformed text gives a discarded value, which is not an object either,
    // so the check below catches both cases.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return fail(AppError::validation("Configuration is not a JSON object: " + path.string()));
    try {
      take(j, "listen", c.listen);
      std::string s;
      // The comma runs take() first and then tests the text, so an empty string counts as not set.
      // The path is stored as written; a relative one is not joined to data_dir.
      if (take(j, "masterKeyFile", s), !s.empty()) c.master_key_file = s;
      // Needed because take() leaves s alone when the key is absent: without it the master key's
      // path would become the certificate's.
      s.clear();
      if (take(j, "tlsCert", s), !s.empty()) c.tls_cert = s;
      s.clear();
      if (take(j, "tlsKey", s), !s.empty()) c.tls_key = s;
      take(j, "threads", c.threads);
      take(j, "maxOpenStores", c.max_open_stores);
      // A section that is not an object is skipped without an error, while a wrong type inside it
      // fails the load.
      if (auto m = j.find("smtp"); m != j.end() && m->is_object()) {
        take(*m, "url", c.smtp.url);
        take(*m, "user", c.smtp.user);
        take(*m, "password", c.smtp.password);
        take(*m, "from", c.smtp.from);
        take(*m, "plainOnLoopback", c.smtp.plain_on_loopback);
      }
      take(j, "tokenSeconds", c.token_seconds);
      take(j, "pendingSeconds", c.pending_seconds);
      take(j, "codeSeconds", c.code_seconds);
      take(j, "maxFailuresPerAccount", c.max_failures_per_account);
      take(j, "maxFailuresPerAddress", c.max_failures_per_address);
      take(j, "failureWindowSeconds", c.failure_window_seconds);
      take(j, "crashReportMaxBytes", c.crash_report_max_bytes);
      take(j, "feedbackMaxBytes", c.feedback_max_bytes);
      take(j, "termsVersion", c.terms_version);
      take(j, "argon2MemoryKib", c.argon2_memory_kib);
      take(j, "argon2Passes", c.argon2_passes);
      take(j, "requestSeconds", c.request_seconds);
      take(j, "idleSeconds", c.idle_seconds);
      take(j, "maxConnectionsPerAddress", c.max_connections_per_address);
      take(j, "publicBodyMaxBytes", c.public_body_max_bytes);
      take(j, "bodyMaxBytes", c.body_max_bytes);
      take(j, "minUploadBytesPerSecond", c.min_upload_bytes_per_second);
      take(j, "maxUploadsPerAuthor", c.max_uploads_per_author);
      take(j, "maxUploadsPerAddress", c.max_uploads_per_address);
      take(j, "uploadIdleSeconds", c.upload_idle_seconds);
      take(j, "crashReportQuotaBytes", c.crash_report_quota_bytes);
      take(j, "trustedProxies", c.trusted_proxies);
      take(j, "headerMaxBytes", c.header_max_bytes);
      take(j, "headerMaxLines", c.header_max_lines);
      take(j, "tlsHandshakeThreads", c.tls_handshake_threads);
      take(j, "tlsHandshakesPerAddressPerSecond", c.tls_handshakes_per_address_per_second);
      take(j, "tlsHandshakesPerAddress", c.tls_handshakes_per_address);
      take(j, "tlsHandshakesMax", c.tls_handshakes_max);
      take(j, "tlsHandshakeSeconds", c.tls_handshake_seconds);
      take(j, "maxWholeRecordsPerAuthor", c.max_whole_records_per_author);
      take(j, "maxWholeRecordsPerAddress", c.max_whole_records_per_address);
      take(j, "mailQueueMax", c.mail_queue_max);
      take(j, "outboxKeepSeconds", c.outbox_keep_seconds);
      take(j, "maxMailsPerRecipient", c.max_mails_per_recipient);
      take(j, "maxMailsPerAddress", c.max_mails_per_address);
      take(j, "mailWindowSeconds", c.mail_window_seconds);
      take(j, "hashWorkers", c.hash_workers);
      take(j, "hashWaitSeconds", c.hash_wait_seconds);
      take(j, "storeQuotaBytes", c.store_quota_bytes);
      take(j, "chapterMaxBytes", c.chapter_max_bytes);
      take(j, "importMaxParagraphs", c.import_max_paragraphs);
      take(j, "importMaxChapterCharacters", c.import_max_chapter_characters);
      take(j, "importMaxChapters", c.import_max_chapters);
      take(j, "importPendingSeconds", c.import_pending_seconds);
      take(j, "importPendingMaxBytes", c.import_pending_max_bytes);
      take(j, "feedbackPerAuthor", c.feedback_per_author);
      take(j, "feedbackPerHour", c.feedback_per_hour);
      take(j, "toursPerAuthor", c.tours_per_author);
      take(j, "toursPerHour", c.tours_per_hour);
      take(j, "recordBodyMaxBytes", c.record_body_max_bytes);
      take(j, "idempotencyKeepSeconds", c.idempotency_keep_seconds);
      take(j, "idempotencyKeysPerAuthor", c.idempotency_keys_per_author);
      take(j, "idempotencyBytesPerAuthor", c.idempotency_bytes_per_author);
      take(j, "idempotencyAnswerMaxBytes", c.idempotency_answer_max_bytes);
      if (auto m = j.find("changelog"); m != j.end() && m->is_object()) {
        // The notes are kept as raw JSON under the product's name, with no check of their shape.
        for (auto& [product, notes] : m->items()) c.changelog[product] = notes;
      }
      if (auto m = j.find("social"); m != j.end() && m->is_object()) {
        for (auto& [name, p] : m->items()) {
          // A new one for each provider, so a field missing here stays empty and is not inherited
          // from the provider before.
          SocialProvider sp;
          take(p, "authorizeUrl", sp.authorize_url);
          take(p, "tokenUrl", sp.token_url);
          take(p, "userinfoUrl", sp.userinfo_url);
          take(p, "clientId", sp.client_id);
          take(p, "clientSecret", sp.client_secret);
          take(p, "redirectUri", sp.redirect_uri);
          c.social[name] = sp;
        }
      }
    } catch (const nlohmann::json::exception& e) {
      return fail(AppError::validation("Invalid configuration " + path.string() + ": " + e.what()));
    }
    // Moved last, once the fields above have been copied out. The sections keep the file's own
    // values, before the limits below: with "threads": 1 in the file, c.threads becomes 2 while
    // areas still holds 1.
    c.areas = std::move(j);
  }
  // From here on the steps run with or without a file, so the built-in defaults pass the same
  // checks.
  if (c.master_key_file.empty()) c.master_key_file = data_dir / "master.key";
  // Values out of range are corrected silently and do not fail the load: 0 or -5 threads become 2.
  if (c.threads < 2) c.threads = 2;
  if (c.max_open_stores < 1) c.max_open_stores = 1;
  if (c.request_seconds < 1) c.request_seconds = 1;
  if (c.idle_seconds < 1) c.idle_seconds = 1;
  if (c.max_connections_per_address < 1) c.max_connections_per_address = 1;
  if (c.min_upload_bytes_per_second < 1) c.min_upload_bytes_per_second = 1;
  if (c.max_uploads_per_author < 1) c.max_uploads_per_author = 1;
  if (c.max_uploads_per_address < 1) c.max_uploads_per_address = 1;
  if (c.upload_idle_seconds < 1) c.upload_idle_seconds = 1;
  // Zero is kept here, unlike the limits that are raised to 1; only negative values are corrected.
  if (c.hash_wait_seconds < 0) c.hash_wait_seconds = 0;
  if (c.header_max_bytes < 1024) c.header_max_bytes = 1024;
  if (c.header_max_lines < 8) c.header_max_lines = 8;
  // Bounded on both sides: 0 becomes 1 and 500 becomes 64.
  c.tls_handshake_threads = std::clamp(c.tls_handshake_threads, 1, 64);
  if (c.tls_handshakes_per_address_per_second < 1) c.tls_handshakes_per_address_per_second = 1;
  if (c.tls_handshakes_per_address < 1) c.tls_handshakes_per_address = 1;
  if (c.tls_handshakes_max < 1) c.tls_handshakes_max = 1;
  c.tls_handshake_seconds = std::clamp<int64_t>(c.tls_handshake_seconds, 1, 3600);
  if (c.max_whole_records_per_author < 1) c.max_whole_records_per_author = 1;
  if (c.max_whole_records_per_address < 1) c.max_whole_records_per_address = 1;
  if (c.mail_queue_max < 1) c.mail_queue_max = 1;
  if (c.outbox_keep_seconds < 1) c.outbox_keep_seconds = 1;
  // Unlike the numeric limits, relay settings that check_relay() refuses end the load with its
  // error.
  TRY(mail::check_relay(c.smtp));
  if (c.import_pending_seconds < 1) c.import_pending_seconds = 1;
  if (c.idempotency_keep_seconds < 1) c.idempotency_keep_seconds = 1;
  // For these three limits zero is a value the file may choose, so only negatives are changed.
  if (c.idempotency_keys_per_author < 0) c.idempotency_keys_per_author = 0;
  if (c.idempotency_bytes_per_author < 0) c.idempotency_bytes_per_author = 0;
  if (c.idempotency_answer_max_bytes < 0) c.idempotency_answer_max_bytes = 0;
  return c;
}

const Config& config() { return g_config; }
// Replaces the whole object without a lock, so call it before other threads read. References
// handed out earlier by config(), data_dir() or config_section() point into the same object.
void set_config(Config c) { g_config = std::move(c); }

// Answers the raw section of the file. An unknown area, or one that is not an object, gives a
// shared empty object, so callers can search the result without checking first. The static keeps
// that reference valid after the return.
const nlohmann::json& config_section(std::string_view area) {
  static const nlohmann::json empty = nlohmann::json::object();
  auto it = g_config.areas.find(std::string(area));
  if (it == g_config.areas.end() || !it->is_object()) return empty;
  return *it;
}

const std::filesystem::path& data_dir() { return g_config.data_dir; }
// Derived at each call and returned by value; nothing here creates the folder.
std::filesystem::path authors_dir() { return g_config.data_dir / "authors"; }

}  // namespace pennox::service
