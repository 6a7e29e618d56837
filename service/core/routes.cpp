#include "service/core/routes.h"

#include <malloc.h>

#include <cctype>
#include <cstdio>
#include <exception>
#include <mutex>
#include <unordered_map>

#include "helpers/encoding.h"
#include "helpers/json_read.h"
#include "helpers/json_writer.h"
#include "service/core/auth.h"
#include "service/core/config.h"
#include "service/core/idempotency.h"
#include "service/core/quota.h"
#include "service/core/storage_condition.h"

namespace pennox::service {

namespace {

struct Route {
  Access access;
  Handler handler;
  RouteBody body;
};

std::unordered_map<std::string, Route>& table() {
  static std::unordered_map<std::string, Route> t;
  return t;
}

std::string key_of(std::string_view method, std::string_view path) {
  std::string k(method);
  k += ' ';
  k += path;
  return k;
}

constexpr Msg kNotFound{"Ressource introuvable.", "Not found."};
constexpr Msg kUnauthorised{"Session invalide ou expirée. Veuillez vous reconnecter.",
                            "Invalid or expired session. Please sign in again."};
constexpr Msg kInternal{"Erreur interne du service.", "Internal service error."};
constexpr Msg kNotJson{"Type de contenu non pris en charge : le corps doit être en JSON (application/json).",
                       "Unsupported content type: the body must be JSON (application/json)."};
constexpr Msg kNotMultipart{
    "Type de contenu non pris en charge : le corps doit être un formulaire multipart/form-data.",
    "Unsupported content type: the body must be a multipart/form-data form."};

// The media type of a Content-Type value, lower case, without its parameters.
std::string media_type(std::string_view content_type) {
  std::string_view t = content_type.substr(0, content_type.find(';'));
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  std::string out(t);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether no array or object of a JSON text sits deeper than max_depth levels, read byte by byte
// (strings skipped) before any parser builds it: what follows the parse (copies, dumps, walks of
// nlohmann values) recurses.
bool text_nesting_within(std::string_view text, size_t max_depth) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

constexpr Msg kDiskFull{"Le disque du service est plein : rien n'a été enregistré. Réessayez plus tard.",
                        "The service's disk is full: nothing was saved. Please try again later."};
constexpr Msg kStorageUnavailable{
    "Le service ne peut pas enregistrer vos données pour le moment. Réessayez plus tard.",
    "The service cannot store your data just now. Please try again later."};
constexpr const char* kRetryAfterSeconds = "60";

std::string message_of(const Response& r) {
  auto j = nlohmann::json::parse(r.body, nullptr, false);
  return j.is_object() && j.value("message", nlohmann::json()).is_string() ? j["message"].get<std::string>()
                                                                           : std::string();
}

// The one place where a failure becomes its status: what the service's storage did is answered
// as the service's condition (a full disk 507, a read-only one 503, both to be retried; a failing
// or damaged store 500), never as the client's 400; and no 500 carries its cause (a path, a
// library's wording) to the client: the operator reads it in the log.
void settle_failure(const Request& request, Response& out) {
  if (out.status != 400 && out.status != 500) return;
  const std::string cause = message_of(out);
  const storage::Condition c = storage::behind_failure(cause);
  if (c == storage::Condition::None && out.status == 400) return;
  static constexpr const char* kWhat[] = {"failed", "met a full disk", "met a read-only disk",
                                          "met a failing store"};
  std::fprintf(stderr, "service: %s %s %s: %s\n", request.method.c_str(), request.path.c_str(),
               kWhat[static_cast<int>(c)], cause.c_str());
  switch (c) {
    case storage::Condition::Full:
      out = error_response(507, request, kDiskFull);
      out.headers["Retry-After"] = kRetryAfterSeconds;
      return;
    case storage::Condition::ReadOnly:
      out = error_response(503, request, kStorageUnavailable);
      out.headers["Retry-After"] = kRetryAfterSeconds;
      return;
    case storage::Condition::Broken:
      out = error_response(500, request, kStorageUnavailable);
      return;
    case storage::Condition::None:
      out = error_response(500, request, kInternal);
      return;
  }
}

// A request or an answer of this size or more has left the heap with pages it no longer uses (a
// parse makes many small values, a whole book's rows are decrypted for its answer); they are given
// back to the system once it is answered, so that one author's download or export does not stay
// resident in the shared service.
constexpr size_t kTrimAfterBytes = 1u << 20;

void give_back_memory() {
  static std::mutex trimming;
  std::unique_lock lock(trimming, std::try_to_lock);
  if (lock.owns_lock()) ::malloc_trim(0);
}

}  // namespace

std::vector<RouteInfo> route_list() {
  std::vector<RouteInfo> out;
  for (const auto& [key, route] : table()) {
    size_t space = key.find(' ');
    out.push_back({key.substr(0, space), key.substr(space + 1), route.access, route.body});
  }
  return out;
}

std::optional<std::string> Request::param(std::string_view key) const {
  auto it = query.find(std::string(key));
  if (it == query.end()) return std::nullopt;
  return it->second;
}

const FormPart* Request::part(std::string_view name) const {
  for (const auto& p : parts) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

void add_route(std::string method, std::string path, Access access, Handler handler,
               RouteBody body) {
  table()[key_of(method, path)] = Route{access, std::move(handler), body};
}

Response error_response(int status, std::string_view text) {
  Response r;
  r.status = status;
  r.body = "{\"message\":";
  json::write_string(r.body, text);
  r.body += "}";
  return r;
}

Response error_response(int status, const Request& request, Msg message) {
  return error_response(status, message.pick(request.is_english));
}

Response json_response(std::string json_body) {
  Response r;
  r.body = std::move(json_body);
  return r;
}

Response answer_response(lib::Answer answer) {
  if (answer.ok) return json_response(std::move(answer.json));
  // The store, the keys or a panic failed, not the request: the service's own failure.
  const auto k = answer.error_kind;
  const bool internal = !k || *k == ErrorKind::Encryption || *k == ErrorKind::Keyring ||
                        *k == ErrorKind::Database || *k == ErrorKind::Io;
  return error_response(internal ? 500 : 400, answer_text(answer));
}

Response command_response(const Request& request, std::string_view name, nlohmann::json args) {
  if (!request.author) return error_response(401, request, kUnauthorised);
  return answer_response(run_command(*request.author, request.is_english, name, std::move(args)));
}

std::optional<nlohmann::json> json_body(const Request& request) {
  if (request.body.find_first_not_of(" \t\r\n") == std::string::npos) {
    return nlohmann::json::object();
  }
  auto j = nlohmann::json::parse(request.body, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

Admission admit_request(Request& request, std::optional<uint64_t> body_length) {
  Admission a;
  auto it = table().find(key_of(request.method, request.path));
  if (it == table().end()) {
    a.refusal = error_response(404, request, kNotFound);
    return a;
  }
  const Route& route = it->second;
  // Answers echo query values: each must be text, as bodies are.
  for (const auto& [k, v] : request.query) {
    if (!helpers::is_valid_utf8(k) || !helpers::is_valid_utf8(v)) {
      a.refusal = error_response(400, request, kInvalidRequest);
      return a;
    }
  }
  if (route.access == Access::Author || route.access == Access::PendingToken) {
    auto kind = route.access == Access::Author ? auth::TokenKind::Access : auth::TokenKind::Pending;
    auto account = auth::account_of(request.token, kind);
    if (!account) {
      a.refusal = error_response(401, request, kUnauthorised);
      return a;
    }
    request.author = Author{std::move(*account)};
  }
  a.create = is_create_route(request.method, request.path, route.access);
  if (auto refused = idempotency_refusal(request, a.create)) {
    a.refusal = std::move(refused);
    return a;
  }
  // A body of another type than the route's is refused, so that a foreign page cannot send one
  // from a browser without its preflight.
  if (body_length != uint64_t{0}) {
    std::string type = media_type(request.content_type);
    if (route.body.multipart ? type != "multipart/form-data" : type != "application/json") {
      a.refusal = error_response(415, request, route.body.multipart ? kNotMultipart : kNotJson);
      return a;
    }
  }
  a.max_body_bytes = route.body.max_bytes;
  if (a.max_body_bytes == 0) {
    a.max_body_bytes = route.access == Access::Public ? config().public_body_max_bytes
                                                      : config().record_body_max_bytes;
  }
  if (body_length && *body_length > a.max_body_bytes) {
    a.refusal = error_response(413, request, kBodyTooLarge);
    return a;
  }
  if (route.body.fills_store && request.author) {
    a.reservation = std::make_shared<QuotaReservation>(*request.author, request.is_english);
    if (!a.reservation->cover(body_length.value_or(0))) {
      a.refusal = error_response(507, request, kStoreFull);
      a.reservation.reset();
      return a;
    }
  }
  a.handler = &route.handler;
  a.multipart = route.body.multipart;
  return a;
}

Response answer_request(Request& request, const Admission& admission) {
  if (admission.refusal) return *admission.refusal;
  // A body of unknown length (chunked) is held against the quota once it is read.
  if (admission.reservation) {
    size_t received = request.body.size();
    for (const auto& p : request.parts) received += p.bytes.size();
    if (!admission.reservation->cover(received)) return error_response(507, request, kStoreFull);
  }
  if (!admission.multipart && !text_nesting_within(request.body, pennox::json::kMaxDepth))
    return error_response(400, request, kInvalidRequest);
  Response out;
  storage::begin_request();
  try {
    // A create sent again with the key of one already answered gets that answer.
    out = answer_once(request, admission.create, [&] { return (*admission.handler)(request); });
  } catch (const std::exception&) {
    // What went wrong stays out of the answer: it may hold a secret of the request.
    out = error_response(500, request, kInternal);
  }
  settle_failure(request, out);
  if (request.body.size() >= kTrimAfterBytes || out.body.size() >= kTrimAfterBytes) give_back_memory();
  return out;
}

Response handle_request(Request& request) {
  size_t size = request.body.size();
  for (const auto& p : request.parts) size += p.bytes.size();
  Admission a = admit_request(request, size);
  return answer_request(request, a);
}

}  // namespace pennox::service
