// The service's configuration: one JSON file (--config FILE, else DIR/service.json when it
// exists), every key optional, every default documented in service/README.md. Command-line
// options override the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "helpers/error.h"

namespace pennox::service {

struct SocialProvider {
  std::string authorize_url;  // the provider's authorisation endpoint
  std::string token_url;      // where the code and the PKCE verifier are exchanged
  std::string userinfo_url;   // answers the signed-in person's "email" (and "name")
  std::string client_id;
  std::string client_secret;  // may be empty for public clients
  std::string redirect_uri;
};

struct SmtpConfig {
  // "smtp://host:587" (STARTTLS required) or "smtps://host:465"; empty: mail goes to the outbox
  std::string url;
  std::string user;
  std::string password;
  std::string from = "Ostrane Pennox <no-reply@localhost>";
  // Plain SMTP without TLS, only to a relay on this machine (the url's host on loopback).
  bool plain_on_loopback = false;
};

struct Config {
  std::string listen = "127.0.0.1:3001";
  std::filesystem::path data_dir;
  std::filesystem::path master_key_file;  // default DATA/master.key, created at the first start
  std::filesystem::path tls_cert, tls_key;
  int max_open_stores = 256;  // authors' stores kept open at once
  int threads = 256;  // one answers one request at a time
  SmtpConfig smtp;
  int64_t token_seconds = 30 * 24 * 3600;
  int64_t pending_seconds = 300;
  int64_t code_seconds = 900;
  int max_failures_per_account = 5;
  int max_failures_per_address = 20;
  int64_t failure_window_seconds = 900;
  size_t crash_report_max_bytes = 64 * 1024;
  size_t feedback_max_bytes = 16 * 1024;
  std::string terms_version = "1";
  // The latest release notes answered by changelog/latest, per product (null when absent).
  std::map<std::string, nlohmann::json> changelog;
  std::map<std::string, SocialProvider> social;  // "google", "facebook", "apple"
  nlohmann::json areas = nlohmann::json::object();  // the whole file, for the other areas
  // Argon2id cost (memory in KiB); lowered only by tests.
  uint32_t argon2_memory_kib = 19 * 1024;
  uint32_t argon2_passes = 2;

  // Connections and request bodies: what one client may hold of the server.
  int64_t request_seconds = 30;  // a request's headers and body, from its first byte
  int64_t idle_seconds = 5;      // a kept-alive connection waiting for its next request
  int max_connections_per_address = 1024;  // open connections of one client address (a shared one: many writers)
  size_t public_body_max_bytes = 16 * 1024;  // bodies of routes without a token
  size_t body_max_bytes = 64u << 20;         // bodies of the routes that carry whole books or series
  int64_t min_upload_bytes_per_second = 32 * 1024;  // a large body's deadline grows by its size at this rate
  int max_uploads_per_author = 4;    // bodies a worker is reading at once for one author
  int max_uploads_per_address = 16;  // and for one client address
  int64_t upload_idle_seconds = 10;  // a store-filling body silent this long gives back its quota room
  size_t crash_report_quota_bytes = 16u << 20;      // crash reports kept; the oldest go first
  std::vector<std::string> trusted_proxies;  // peers whose X-Forwarded-For names the client
  size_t header_max_bytes = 64 * 1024;  // a request's header block, request line included
  int header_max_lines = 100;           // its header lines
  // TLS handshakes: the threads that do them, and new TLS connections per client address (a
  // rate per second, and at once while in their handshake) and in all at once.
  int tls_handshake_threads = 2;
  int tls_handshakes_per_address_per_second = 20;
  int tls_handshakes_per_address = 16;
  int tls_handshakes_max = 512;
  // ---- connections: what one address or author may hold of the server's places ----
  // A TLS handshake ends within this time of its connection, or the connection is closed.
  int64_t tls_handshake_seconds = 5;
  // Whole books or series (downloads, uploads) one author and one client address may have at
  // the fair gate at once, waiting or built, until the answer has been sent; past either the
  // request is answered 503 with Retry-After.
  int max_whole_records_per_author = 4;
  int max_whole_records_per_address = 16;

  size_t mail_queue_max = 1000;         // mails waiting for the relay; past it new ones are dropped
  int64_t outbox_keep_seconds = 7 * 24 * 3600;  // outbox messages older than this are removed

  // ---- limits against guessing, mail floods and sign-in bursts ----
  // Mails (registration and reset codes, "you already have an account") per recipient and per
  // client address within the mail window.
  int max_mails_per_recipient = 5;
  int max_mails_per_address = 20;
  int64_t mail_window_seconds = 3600;
  // Concurrent Argon2 runs; 0: half the cores the process may run on, at least one.
  int hash_workers = 0;
  // How long a sign-in waits for a hashing slot before it is answered 503 (the Retry-After).
  int64_t hash_wait_seconds = 5;

  // ---- what one author may keep on the service ----
  // The author's store (the pages it uses); past it a write answers 507.
  int64_t store_quota_bytes = int64_t{512} << 20;
  // One chapter version's editor document, as JSON text.
  size_t chapter_max_bytes = 8u << 20;
  // A DOCX manuscript, bounded by what the editor holds.
  int64_t import_max_paragraphs = 100000;
  int64_t import_max_chapter_characters = 1000000;
  int64_t import_max_chapters = 1000;
  // Parsed manuscripts waiting for the author's choice: their life, and the memory all of them
  // may hold together.
  int64_t import_pending_seconds = 1800;
  size_t import_pending_max_bytes = 256u << 20;
  // Feedback messages kept per author (the oldest go first) and accepted per hour.
  int feedback_per_author = 100;
  int feedback_per_hour = 10;
  // Guided tours recorded per author (by distinct name) and per hour.
  int tours_per_author = 50;
  int tours_per_hour = 30;
  // Bodies of routes with a token that carry records (a character's image as a data address at
  // most), not whole books: bodyMaxBytes is for those few.
  size_t record_body_max_bytes = 8u << 20;

  // ---- answers kept for creates sent with an Idempotency-Key (in the author's store) ----
  int64_t idempotency_keep_seconds = 24 * 3600;  // a kept answer's life
  int idempotency_keys_per_author = 1000;         // kept answers per author; the oldest go first
  int64_t idempotency_bytes_per_author = 1 << 20;  // and their bytes per author
  int64_t idempotency_answer_max_bytes = 64 * 1024;  // a larger answer is not kept
};

// Reads the file (when given or present in data_dir) over the defaults.
Result<Config> load_config(const std::filesystem::path& data_dir,
                           const std::optional<std::filesystem::path>& file);

// The configuration of the running service (set once at start).
const Config& config();
void set_config(Config c);

}  // namespace pennox::service
