#include "service/data/routes.h"

#include <set>

#include "service/core/config.h"
#include "service/core/routes.h"
#include "service/data/book_files.h"
#include "service/data/docx_import.h"
#include "service/data/endpoints.h"

namespace pennox::service {

namespace {

// The area's request from the server's: the author comes from the token only.
data::DataRequest to_data_request(const Request& r) {
  data::DataRequest d;
  d.method = r.method;
  d.path = r.path;
  d.query = r.query;
  d.body = r.body;
  d.is_english = r.is_english;
  d.author_id = r.author ? r.author->id : std::string();
  for (const auto& p : r.parts) d.parts.push_back({p.name, p.file_name, p.content_type, p.bytes});
  return d;
}

Response serve(Request& r) {
  const Author author = *r.author;
  const bool en = r.is_english;
  data::Runner run = [&](std::string_view name, nlohmann::json args) {
    return run_command(author, en, name, std::move(args));
  };
  data::WithState with_state = [&](const std::function<void(frame::AppState&)>& fn) {
    return with_author_state(author, en, fn).has_value();
  };
  data::DataResponse d = data::handle_data_request(to_data_request(r), run, with_state);
  Response out;
  out.status = d.status;
  out.content_type = std::move(d.content_type);
  out.body = std::move(d.body);
  out.headers = std::move(d.headers);
  return out;
}

}  // namespace

void register_data_routes() {
  std::set<std::pair<std::string, std::string>> seen;
  auto add = [&](std::string_view method, std::string_view path, RouteBody body = {}) {
    if (seen.emplace(std::string(method), std::string(path)).second)
      add_route(std::string(method), std::string(path), Access::Author, serve, body);
  };
  // The two uploads are forms; their limit is the file's own plus room for the form around it.
  // A chapter version's body is its document plus room for the keys around it.
  constexpr size_t kFormRoom = 64 * 1024;
  add("POST", "book/cover", {data::kMaxCoverBytes + kFormRoom, true, true});
  add("POST", "book/import/parse", {data::DocxLimits{}.max_bytes + kFormRoom, true});
  add("POST", "chapter/content", {config().chapter_max_bytes + kFormRoom, false, true});
  // Every write but a deletion brings rows to the author's store.
  for (const auto& e : data::endpoint_table())
    add(e.method, e.path, {0, false, e.method != "GET" && e.method != "DELETE"});
  add("DELETE", "book/cover/delete");
  add("POST", "book/import", {0, false, true});
}

}  // namespace pennox::service
