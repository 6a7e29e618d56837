#include "service/core/idempotency.h"

#include <openssl/evp.h>

#include <array>
#include <cctype>
#include <memory>
#include <string>

#include "db/sqlite/sqlite.h"
#include "frame/user_db.h"
#include "helpers/encoding.h"
#include "helpers/field_cipher.h"
#include "helpers/time_util.h"
#include "service/core/auth.h"
#include "service/core/config.h"
#include "service/core/context.h"

namespace pennox::service {

namespace {

// The service's own table in the author's store, made where it is first needed (a store of any
// release takes it; nothing of the desktop reads it).
constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS service_kept_answers (scope TEXT PRIMARY KEY, body_digest TEXT "
    "NOT NULL, status INTEGER NOT NULL, content_type TEXT NOT NULL, answer TEXT NOT NULL, bytes "
    "INTEGER NOT NULL, at INTEGER NOT NULL)";
constexpr std::string_view kFind =
    "SELECT body_digest, status, content_type, answer FROM service_kept_answers WHERE scope = ?1 "
    "AND at >= ?2";
constexpr std::string_view kKeep =
    "INSERT OR REPLACE INTO service_kept_answers (scope, body_digest, status, content_type, "
    "answer, bytes, at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// Past their age, and beyond the newest that fit the author's bounds in number and in bytes.
constexpr std::string_view kDropStale = "DELETE FROM service_kept_answers WHERE at < ?1";
constexpr std::string_view kDropBeyondBounds =
    "DELETE FROM service_kept_answers WHERE scope IN (SELECT scope FROM (SELECT scope, "
    "row_number() OVER w AS n, sum(bytes) OVER w AS total FROM service_kept_answers WINDOW w AS "
    "(ORDER BY at DESC, rowid DESC)) WHERE n > ?1 OR total > ?2)";
// The create and its kept answer commit together (the route's own savepoints nest inside).
constexpr std::string_view kBegin = "SAVEPOINT service_kept_create";
constexpr std::string_view kCommit = "RELEASE service_kept_create";
constexpr std::string_view kRollBack =
    "ROLLBACK TO service_kept_create; RELEASE service_kept_create";

// Routes that sign in, make or change an account or its second factor: never kept, whatever
// their method or name.
constexpr std::string_view kAccountPrefixes[] = {"login",     "logout",  "twofactor", "register",
                                                 "password",  "auth/",   "user/"};

class Digest {
 public:
  Digest() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  // Each part with its length first, so that no two sequences of parts digest alike.
  Digest& add(std::string_view part) {
    const std::string length = std::to_string(part.size()) + ":";
    EVP_DigestUpdate(ctx_.get(), length.data(), length.size());
    EVP_DigestUpdate(ctx_.get(), part.data(), part.size());
    return *this;
  }
  std::string hex() {
    std::array<uint8_t, 32> out{};
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_.get(), out.data(), &n);
    return helpers::hex_encode(std::span<const uint8_t>(out.data(), n));
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// The route, its whole query and the key: the same key on another route or query is another.
std::string scope_of(const Request& r) {
  Digest d;
  d.add(r.method).add(r.path);
  for (const auto& [k, v] : r.query) d.add(k).add(v);
  return d.add(r.idempotency_key).hex();
}

std::string body_digest_of(const Request& r) {
  Digest d;
  d.add(r.body);
  for (const auto& p : r.parts) d.add(p.name).add(p.file_name).add(p.content_type).add(p.bytes);
  return d.hex();
}

bool names_token(std::string_view key) {
  std::string lower(key);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("token") != std::string::npos || lower.find("secret") != std::string::npos;
}

// A live token of the service, of either kind (64 hexadecimal digits).
bool is_token(const std::string& s) {
  if (s.size() != 64 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  return auth::account_of(s, auth::TokenKind::Access) || auth::account_of(s, auth::TokenKind::Pending);
}

// Whether a JSON answer holds a token, or a member named as a token or a secret, at any depth
// (the answer is at most idempotencyAnswerMaxBytes, so the walk is bounded by it).
bool carries_token(const nlohmann::json& j) {
  if (j.is_string()) return is_token(j.get_ref<const std::string&>());
  if (j.is_object()) {
    for (const auto& [k, v] : j.items())
      if (names_token(k) || carries_token(v)) return true;
  } else if (j.is_array()) {
    for (const auto& v : j)
      if (carries_token(v)) return true;
  }
  return false;
}

bool worth_keeping(const Response& out) {
  if (out.status < 200 || out.status >= 300 || out.stream) return false;
  if (out.body.size() > static_cast<size_t>(config().idempotency_answer_max_bytes)) return false;
  if (out.headers.count("Set-Cookie")) return false;
  auto j = nlohmann::json::parse(out.body, nullptr, false);
  return !carries_token(j);
}

struct Kept {
  std::string body_digest;
  Response answer;
};

Status on_store(frame::AppState& st, const std::function<Status(UserDb&)>& fn) {
  return with_user_db(st.session, st.db, [&](UserDb& u) -> Status { return fn(u); });
}

Result<std::optional<Kept>> find_kept(frame::AppState& st, const std::string& scope,
                                      const std::string& author_id) {
  std::optional<Kept> found;
  TRY(on_store(st, [&](UserDb& u) -> Status {
    TRY(db::execute(u.conn, kCreateTable));
    const int64_t oldest = helpers::now_unix() - config().idempotency_keep_seconds;
    auto row = TRY(db::query_optional(
        u.conn, kFind,
        [](db::Row& r) {
          Kept k;
          k.body_digest = r.text(0);
          k.answer.status = static_cast<int>(r.i64(1));
          k.answer.content_type = r.text(2);
          k.answer.body = r.text(3);
          return k;
        },
        scope, oldest));
    found = std::move(row);
    return {};
  }));
  if (!found) return found;
  auto cipher = TRY(helpers::FieldCipher::for_user(author_id));
  found->answer.body = TRY(cipher.decrypt(found->answer.body));
  return found;
}

Status keep(frame::AppState& st, const std::string& scope, const std::string& body_digest,
            const Response& out, const std::string& author_id) {
  auto cipher = TRY(helpers::FieldCipher::for_user(author_id));
  const std::string sealed = TRY(cipher.encrypt(out.body));
  const Config& c = config();
  const int64_t now = helpers::now_unix();
  const auto bytes = static_cast<int64_t>(scope.size() + body_digest.size() + sealed.size() +
                                          out.content_type.size());
  return on_store(st, [&](UserDb& u) -> Status {
    TRY(db::execute(u.conn, kDropStale, now - c.idempotency_keep_seconds));
    TRY(db::execute(u.conn, kKeep, scope, body_digest, static_cast<int64_t>(out.status),
                    out.content_type, sealed, bytes, now));
    TRY(db::execute(u.conn, kDropBeyondBounds, static_cast<int64_t>(c.idempotency_keys_per_author),
                    c.idempotency_bytes_per_author));
    return {};
  });
}

Status run_sql(frame::AppState& st, std::string_view sql) {
  return on_store(st, [&](UserDb& u) { return u.conn.execute_batch(sql); });
}

}  // namespace

bool is_create_route(std::string_view method, std::string_view path, Access access) {
  if (method != "POST" || access != Access::Author) return false;
  for (std::string_view p : kAccountPrefixes)
    if (path.starts_with(p)) return false;
  return path.ends_with("/add") || path.ends_with("/new") || path == "book/import";
}

std::optional<Response> idempotency_refusal(const Request& request, bool create) {
  if (create && request.idempotency_key.size() > kMaxIdempotencyKeyLength)
    return error_response(400, request, kIdempotencyKeyTooLong);
  return std::nullopt;
}

Response answer_once(const Request& request, bool create, const std::function<Response()>& run) {
  if (!create || request.idempotency_key.empty() || !request.author) return run();
  const std::string scope = scope_of(request);
  const std::string body_digest = body_digest_of(request);
  const std::string& author_id = request.author->id;
  Response out;
  // One hold of the author's lock: a second arrival of the key waits for the first, then finds
  // its answer.
  Status held = with_author_state(*request.author, request.is_english, [&](frame::AppState& st) {
    auto kept = find_kept(st, scope, author_id);
    if (!kept) {
      out = error_response(500, kept.error().message());
      return;
    }
    if (*kept) {
      out = (*kept)->body_digest == body_digest ? std::move((*kept)->answer)
                                                : error_response(422, request, kIdempotencyKeyReused);
      return;
    }
    if (auto begun = run_sql(st, kBegin); !begun) {
      out = error_response(500, begun.error().message());
      return;
    }
    try {
      out = run();
    } catch (...) {
      (void)run_sql(st, kRollBack);
      throw;
    }
    Status done = worth_keeping(out) ? keep(st, scope, body_digest, out, author_id) : Status{};
    if (done) done = run_sql(st, kCommit);
    if (!done) {
      // Neither the create nor its answer: the writer's next try makes it once.
      (void)run_sql(st, kRollBack);
      out = error_response(500, done.error().message());
    }
  });
  if (!held) return error_response(500, held.error().message());
  return out;
}

}  // namespace pennox::service
