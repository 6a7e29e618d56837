// The HTTP facility's operations: fetch (checked against the scope before anything is sent; with
// "send" it answers the response head itself), send (the response head), read body (the next
// chunk), cancel and cancel body. Transfers run on worker threads; their results come back to the
// main loop by request id, so a request whose window or page has gone is simply dropped.
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "helpers/json_writer.h"
#include "shell/shell.h"

namespace pennox::shell {

namespace {

std::string base64(std::string_view bytes) {
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(b);
  g_free(b);
  return out;
}

std::string unbase64(const std::string& text) {
  gsize len = 0;
  guchar* d = g_base64_decode(text.c_str(), &len);
  std::string out(reinterpret_cast<char*>(d), len);
  g_free(d);
  return out;
}

// Every chunk held so far as one base64 text in `out` ("chunk"), and "done" when the body is
// complete: a response that has fully arrived crosses the bridge in one answer, not one per chunk.
void append_body(std::string& out, HttpRequest& r) {
  if (!r.chunks.empty()) {
    size_t size = 0;
    for (const auto& c : r.chunks) size += c.size();
    std::string all;
    all.reserve(size);
    for (const auto& c : r.chunks) all += c;
    r.chunks.clear();
    out += ",\"chunk\":";
    json::write_string(out, base64(all));
  }
  if (r.done && !r.error) {
    r.end_answered = true;
    out += ",\"done\":true";
  }
}

std::string head_json(const FetchHead& h, HttpRequest& r) {
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [k, v] : h.headers) {
    std::string name = k;
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    headers.push_back({name, v});
  }
  nlohmann::json fields = {{"status", h.status},
                           {"statusText", h.status_text},
                           {"url", h.url},
                           {"headers", headers},
                           {"rid", r.rid}};
  std::string out = json::dump(fields);
  out.pop_back();  // the closing brace: the body so far follows
  append_body(out, r);
  out += '}';
  return out;
}

// Answers whatever the page waits for, from the request's current state.
void flush(HttpRequest& r) {
  if (r.waiting_head && ((r.head && r.head_settled) || r.done)) {
    auto reply = std::move(r.waiting_head);
    r.head_answered = true;
    if (r.head)
      reply->resolve(head_json(*r.head, r));
    else
      reply->reject_text(r.error.value_or("no response"));
  }
  if (r.waiting_chunk && (!r.chunks.empty() || r.done)) {
    auto reply = std::move(r.waiting_chunk);
    if (!r.chunks.empty() || !r.error) {
      std::string out = "{\"rid\":" + std::to_string(r.rid);
      append_body(out, r);
      out += '}';
      reply->resolve(out);
    } else {
      r.end_answered = true;
      reply->reject_text(*r.error);
    }
  }
}

// A response that declares the length of a body to follow: its head is held until the body
// starts, so that the page gets both in one answer rather than asking again a moment later.
// Streamed answers declare no length, and their head goes out at once.
bool declares_body(const FetchHead& h) {
  if (h.status == 204 || h.status == 304) return false;
  for (const auto& [name, value] : h.headers)
    if (g_ascii_strcasecmp(name.c_str(), "content-length") == 0)
      return !value.empty() && value != "0";
  return false;
}

// What a request of each kind may expect: how long nothing may move, how long the whole may take,
// how long its answer may be. The page names the kind of its requests; a request that names none
// (or one unknown here) is a transfer, as are the updater's downloads.
struct RequestBounds {
  std::string_view kind;
  long idle_ms, total_ms;
  size_t max_body;
};
constexpr size_t kMiB = 1024 * 1024;
constexpr RequestBounds kRequestBounds[] = {
    // Lists and account answers the window draws whole (the library, the author's record).
    {"small", 15000, 30000, 4 * kMiB},
    // Any other JSON request: a chapter, a book's panels, a create, a save.
    {"json", 15000, 60000, 64 * kMiB},
    // Whole books and series up or down, imports, exports, pictures.
    {"transfer", 30000, 600000, 512 * kMiB},
    // The assistant's streamed answers: slow to start, long to end.
    {"stream", 60000, 900000, 64 * kMiB},
};

RequestBounds bounds_for(std::string_view kind, bool automation) {
  RequestBounds b = kRequestBounds[2];
  for (const auto& k : kRequestBounds)
    if (k.kind == kind) b = k;
  // Under WebDriver only: the browser tests shrink the time bounds (a percentage) rather than
  // wait them out.
  if (const char* p = std::getenv("PENNOX_HTTP_TIME_PERCENT"); automation && p) {
    long percent = std::atol(p);
    if (percent > 0 && percent < 100) {
      b.idle_ms = std::max(1000L, b.idle_ms * percent / 100);
      b.total_ms = std::max(2000L, b.total_ms * percent / 100);
    }
  }
  return b;
}

uint32_t rid_arg(const nlohmann::json& args) {
  if (args.is_object() && args.contains("rid") && args["rid"].is_number_unsigned())
    return args["rid"].get<uint32_t>();
  return 0;
}

}  // namespace

void Shell::bound_request(FetchRequest& request, std::string_view kind) const {
  auto bounds = bounds_for(kind, options_.automation);
  request.idle_timeout_ms = bounds.idle_ms;
  request.total_timeout_ms = bounds.total_ms;
  request.max_body_bytes = bounds.max_body;
}

// Answers what the page waits for and forgets a request that has nothing more to give.
void Shell::http_answer(uint32_t rid) {
  auto it = http_requests.find(rid);
  if (it == http_requests.end()) return;
  HttpRequest& r = *it->second;
  bool had_head = r.head_answered;
  flush(r);
  // The start-up benchmark's split: when the main window's first answer left for its page, so that
  // the service's time is told apart from the page's own before it takes the answer.
  if (!had_head && r.head_answered && r.label == "main") note_start("http-first-answered");
  // A request that failed before its head has nothing more to give.
  if ((r.done && !r.head && r.head_answered) || r.end_answered) http_requests.erase(it);
}

void post_to_shell(const std::shared_ptr<Shell*>& shell, std::function<void(Shell&)> fn,
                   int priority) {
  struct Post {
    std::shared_ptr<Shell*> shell;
    std::function<void(Shell&)> fn;
  };
  // An idle source on the default context, never g_main_context_invoke: that runs the function on
  // the calling worker thread whenever the main loop is not running (before it starts, after it
  // has stopped), beside the shell's destruction and with the web engine off its thread.
  g_idle_add_full(
      priority,
      [](gpointer p) -> gboolean {
        auto* post = static_cast<Post*>(p);
        try {
          if (Shell* s = *post->shell) post->fn(*s);
        } catch (...) {
        }
        return G_SOURCE_REMOVE;
      },
      new Post{shell, std::move(fn)}, [](gpointer p) { delete static_cast<Post*>(p); });
}

void Shell::http_post(const std::shared_ptr<Shell*>& shell, uint32_t rid,
                      std::function<void(Shell&, HttpRequest&)> fn) {
  post_to_shell(shell, [rid, fn = std::move(fn)](Shell& s) {
    auto it = s.http_requests.find(rid);
    if (it == s.http_requests.end()) return;
    fn(s, *it->second);
    s.http_answer(rid);
  });
}

// Just below the transfer's own posts: the chunks and the end already posted behind the head are
// taken in first, and go out with it.
void Shell::http_settle_head(uint32_t rid) {
  post_to_shell(
      alive_,
      [rid](Shell& s) {
        auto it = s.http_requests.find(rid);
        if (it == s.http_requests.end()) return;
        it->second->head_settled = true;
        s.http_answer(rid);
      },
      G_PRIORITY_DEFAULT + 1);
}

void Shell::cancel_requests_of(std::string_view label) {
  for (auto it = http_requests.begin(); it != http_requests.end();) {
    if (it->second->label == label) {
      if (it->second->job) it->second->job->cancel();
      it = http_requests.erase(it);
    } else {
      ++it;
    }
  }
}

void Shell::http_operation(Window& window, const std::string& op, const nlohmann::json& args,
                           ReplyPtr reply) {
  if (op == "plugin:http|fetch") {
    const nlohmann::json& c = args.contains("clientConfig") ? args["clientConfig"] : args;
    FetchRequest req;
    req.url = c.value("url", "");
    req.method = c.value("method", "GET");
    for (auto& ch : req.method)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (c.contains("headers") && c["headers"].is_array()) {
      for (const auto& h : c["headers"])
        if (h.is_array() && h.size() == 2 && h[0].is_string() && h[1].is_string())
          req.headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
    }
    if (c.contains("data") && c["data"].is_string())
      req.body = unbase64(c["data"].get<std::string>());
    if (c.contains("maxRedirections") && c["maxRedirections"].is_number_unsigned())
      req.max_redirections = c["maxRedirections"].get<int>();
    if (c.contains("connectTimeout") && c["connectTimeout"].is_number_unsigned())
      req.connect_timeout_ms = c["connectTimeout"].get<long>();
    bound_request(req, c.contains("kind") && c["kind"].is_string()
                           ? std::string_view(c["kind"].get_ref<const std::string&>())
                           : std::string_view());
    // Refused before anything is sent.
    if (!context_.http_scope.allows(req.url))
      return reply->reject_text(scope_refusal_text(req.url));

    if (window.label == "main") note_start("http-first-asked");
    uint32_t rid = next_rid++;
    auto r = std::make_unique<HttpRequest>();
    r->rid = rid;
    r->label = window.label;
    // The sink runs on a worker thread and may outlive the shell: it holds the shell's token,
    // never the shell.
    FetchSink sink;
    sink.on_head = [alive = alive_, rid](FetchHead h) {
      http_post(alive, rid, [rid, h = std::move(h)](Shell& s, HttpRequest& r) mutable {
        r.head = std::move(h);
        if (!declares_body(*r.head)) s.http_settle_head(rid);
      });
    };
    sink.on_chunk = [alive = alive_, rid](std::string chunk) {
      http_post(alive, rid, [rid, c = std::move(chunk)](Shell& s, HttpRequest& r) mutable {
        r.chunks.push_back(std::move(c));
        // A head held for its body goes out with the first chunk (and whatever follows it at once).
        if (r.head && !r.head_settled && r.chunks.size() == 1) s.http_settle_head(rid);
      });
    };
    sink.on_done = [alive = alive_, rid](std::optional<std::string> err) {
      http_post(alive, rid, [err = std::move(err)](Shell&, HttpRequest& r) {
        r.done = true;
        r.error = err;
      });
    };
    r->job = FetchJob::start(std::move(req), context_.http_scope, std::move(sink));
    // Asked with "send", the start answers as send does, with the head: one crossing of the
    // bridge instead of two, the second of which would wait behind the page's own work.
    bool send = args.is_object() && args.value("send", false);
    if (send) r->waiting_head = reply;
    http_requests.emplace(rid, std::move(r));
    if (send) return http_answer(rid);
    return reply->resolve(std::to_string(rid));
  }

  uint32_t rid = rid_arg(args);
  auto it = http_requests.find(rid);
  if (it == http_requests.end()) return reply->reject_text("unknown request");
  HttpRequest& r = *it->second;
  if (op == "plugin:http|fetch_send") {
    if (r.waiting_head) return reply->reject_text("the response is already awaited");
    r.waiting_head = reply;
    return http_answer(rid);
  }
  if (op == "plugin:http|fetch_read_body") {
    if (r.waiting_chunk) return reply->reject_text("the body is already being read");
    r.waiting_chunk = reply;
    return http_answer(rid);
  }
  if (op == "plugin:http|fetch_cancel" || op == "plugin:http|fetch_cancel_body") {
    r.job->cancel();
    if (r.waiting_head) r.waiting_head->reject_text("request cancelled");
    if (r.waiting_chunk) r.waiting_chunk->reject_text("request cancelled");
    r.waiting_head.reset();
    r.waiting_chunk.reset();
    http_requests.erase(it);
    return reply->resolve("null");
  }
  reply->reject_text("Command " + op + " is not supported by this shell");
}

}  // namespace pennox::shell
