// The route table of the writing service: our own small request and response types, so that no
// area but the server sees the HTTP library. Paths are written as the front end names them,
// without the leading "/" ("user/infos"); the query parameters `lang` ("en" English, anything
// else French) and `plateforme` come with every request. Every failure answers a non-2xx status
// with the JSON body {"message": TEXT} in the request's language.
//
// Routes are added before the server starts (each area's register function, called from the
// program's start) and only read afterwards.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/messages.h"
#include "lib/dispatch.h"
#include "service/core/context.h"

namespace pennox::service {

class QuotaReservation;

// One part of a multipart/form-data body.
struct FormPart {
  std::string name;
  std::string file_name;
  std::string content_type;
  std::string bytes;
};

struct Request {
  std::string method;  // "GET", "POST", "PUT", "PATCH", "DELETE"
  std::string path;    // as routed, without the leading "/"
  std::map<std::string, std::string> query;
  std::string body;
  std::string content_type;
  bool is_english = false;             // query "lang" is "en"
  std::optional<Author> author;        // set on Access::Author routes
  std::string token;                   // the bearer token as sent ("" when none)
  std::string remote_address;
  std::string idempotency_key;         // the Idempotency-Key header ("" when none)
  std::vector<FormPart> parts;         // multipart bodies only

  // The query parameter, or std::nullopt.
  std::optional<std::string> param(std::string_view key) const;
  // The multipart part of that name, or nullptr.
  const FormPart* part(std::string_view name) const;
};

// A "data: " stream: each call sends one event, the JSON object text given, as the line
// "data: " + event followed by a blank line; it answers false once the client has gone away
// (the producer then stops). An empty event sends nothing and only asks that.
using StreamSink = std::function<bool(std::string_view event)>;

struct Response {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::map<std::string, std::string> headers;
  // When set, the body is streamed ("text/event-stream" unless content_type says otherwise):
  // called once, on the server's thread, with the sink, outside every author's lock.
  std::function<void(const StreamSink&)> stream;
};

enum class Access {
  Public,        // no token needed (sign-in, registration, reset, crash reports, changelog)
  PendingToken,  // the pending token of a two-factor sign-in, and nothing else; the request's
                 // author is the account being signed in
  Author,        // an access token; the request's author is set
};

using Handler = std::function<Response(Request&)>;

// What a route takes as its body. Every body is JSON ("application/json", any parameters) unless
// the route is multipart; the largest body is the configured one for the route's access unless
// the route gives its own.
struct RouteBody {
  size_t max_bytes = 0;  // 0: publicBodyMaxBytes without a token, bodyMaxBytes with one
  bool multipart = false;
  // The route writes what it receives to the author's store: refused (507) while the body would
  // take the store past its quota.
  bool fills_store = false;
};

void add_route(std::string method, std::string path, Access access, Handler handler,
               RouteBody body = {});

// The routes added so far, in no order.
struct RouteInfo {
  std::string method, path;
  Access access;
  RouteBody body;
};
std::vector<RouteInfo> route_list();

// The answer to a body past its route's limit (413).
inline constexpr Msg kBodyTooLarge{"Requête trop volumineuse.", "Request too large."};
// The answer (503, with Retry-After) of a service too busy for the request just now.
inline constexpr Msg kServiceBusy{"Le service est très sollicité. Réessayez dans un instant.",
                                  "The service is busy. Please try again in a moment."};
// The answer to a request that cannot be read: a body that is not the JSON the route takes, or
// nested too deep, a query value that is not UTF-8 (400).
inline constexpr Msg kInvalidRequest{"Requête invalide.", "Invalid request."};

// {"message": the message in the request's language}.
Response error_response(int status, const Request& request, Msg message);
// {"message": text}, for a text already in the request's language (a command's error).
Response error_response(int status, std::string_view text);
// 200 with a JSON body written by our writer.
Response json_response(std::string json_body);
// A command's answer: ok → 200 with its JSON text (taken, not copied); rejected → 400
// {"message": its text}.
Response answer_response(lib::Answer answer);
// Runs a command for the request's author and answers with it.
Response command_response(const Request& request, std::string_view name, nlohmann::json args);

// The body parsed as JSON (an object when empty), or std::nullopt when it does not parse.
std::optional<nlohmann::json> json_body(const Request& request);

// A request is answered in two steps, so that no body is read for a request that will be refused.
// admit_request, on the method, path, query and headers: the route, its token rules (the author
// is set), the body's type and declared length. `body_length` is the Content-Length, nullopt for
// a body of unknown length (chunked), 0 for none.
struct Admission {
  std::optional<Response> refusal;  // set: answer it, read no body
  size_t max_body_bytes = 0;        // the body, as it is read, may not grow past this
  const Handler* handler = nullptr;
  bool multipart = false;
  bool create = false;  // the route makes an element: its answer is kept under an Idempotency-Key
  // A write to the author's store: what it will store, held against the quota until the request
  // is answered (the admission's life).
  std::shared_ptr<QuotaReservation> reservation;
};
Admission admit_request(Request& request, std::optional<uint64_t> body_length);
// Once the body is in `request`: the route's answer.
Response answer_request(Request& request, const Admission& admission);
// Both steps, for a request whose body has already been read.
Response handle_request(Request& request);

// One per area, called from the program's start: register_core_routes here,
// register_data_routes (service/data/routes.h), register_tool_routes (service/tools/routes.h).
void register_core_routes();

}  // namespace pennox::service
