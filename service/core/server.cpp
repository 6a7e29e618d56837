#include "service/core/server.h"

#include <httplib.h>

#include <charconv>

#include "service/core/routes.h"

namespace pennox::service {

struct Server::Impl {
  std::unique_ptr<httplib::Server> server;
  bool tls = false;
};

namespace {

Request to_request(const httplib::Request& req) {
  Request r;
  r.method = req.method;
  r.path = req.path.size() > 1 && req.path[0] == '/' ? req.path.substr(1)
                                                       : (req.path == "/" ? "" : req.path);
  for (const auto& [k, v] : req.params) r.query[k] = v;  // a repeated key: the last one
  r.is_english = r.param("lang").value_or("fr") == "en";
  r.content_type = req.get_header_value("Content-Type");
  std::string auth = req.get_header_value("Authorization");
  if (auth.starts_with("Bearer ")) r.token = auth.substr(7);
  r.remote_address = req.remote_addr;
  if (req.is_multipart_form_data()) {
    for (const auto& [name, f] : req.files) {
      r.parts.push_back(FormPart{f.name, f.filename, f.content_type, f.content});
    }
  } else {
    r.body = req.body;
  }
  return r;
}

void answer(const httplib::Request& req, httplib::Response& res) {
  Request r = to_request(req);
  Response out = handle_request(r);
  res.status = out.status;
  for (const auto& [k, v] : out.headers) res.set_header(k, v);
  if (out.stream) {
    std::string type = out.content_type == "application/json" ? "text/event-stream" : out.content_type;
    auto stream = std::make_shared<std::function<void(const StreamSink&)>>(std::move(out.stream));
    res.set_chunked_content_provider(type, [stream](size_t, httplib::DataSink& sink) {
      (*stream)([&sink](std::string_view event) {
        if (!sink.is_writable()) return false;
        std::string line = "data: ";
        line += event;
        line += "\n\n";
        return sink.write(line.data(), line.size());
      });
      sink.done();
      return true;
    });
    return;
  }
  res.set_content(std::move(out.body), out.content_type);
}

}  // namespace

Server::Server() : impl_(std::make_unique<Impl>()) {}
Server::~Server() = default;

bool Server::is_tls() const { return impl_->tls; }

Result<int> Server::bind(const ServerOptions& o) {
  if (!o.tls_cert.empty() || !o.tls_key.empty()) {
    if (o.tls_cert.empty() || o.tls_key.empty()) {
      return fail(AppError::validation("TLS needs both a certificate and a key"));
    }
    auto s = std::make_unique<httplib::SSLServer>(o.tls_cert.c_str(), o.tls_key.c_str());
    if (!s->is_valid()) return fail(AppError::validation("Cannot load the TLS certificate or key"));
    impl_->server = std::move(s);
    impl_->tls = true;
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  auto& s = *impl_->server;
  int threads = o.threads;
  s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  s.set_keep_alive_max_count(100000);
  s.set_keep_alive_timeout(30);
  s.set_payload_max_length(64 * 1024 * 1024);
  s.set_tcp_nodelay(true);
  for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
    std::string method = m;
    if (method == "GET") s.Get(".*", answer);
    if (method == "POST") s.Post(".*", answer);
    if (method == "PUT") s.Put(".*", answer);
    if (method == "PATCH") s.Patch(".*", answer);
    if (method == "DELETE") s.Delete(".*", answer);
  }
  // The library listens with a backlog of 5: under a burst of new connections the kernel drops
  // SYNs and clients wait a second for the retry. Its socket is kept to listen again with more.
  auto listen_fd = std::make_shared<int>(-1);
  s.set_socket_options([listen_fd](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    *listen_fd = sock;
  });
  int port = o.port;
  if (port == 0) {
    port = s.bind_to_any_port(o.host.c_str());
    if (port <= 0) return fail(AppError::io("Cannot listen on " + o.host));
  } else if (!s.bind_to_port(o.host.c_str(), port)) {
    return fail(AppError::io("Cannot listen on " + o.host + ":" + std::to_string(port)));
  }
  if (*listen_fd >= 0) ::listen(*listen_fd, SOMAXCONN);
  return port;
}

void Server::run() {
  if (impl_->server) impl_->server->listen_after_bind();
}

void Server::stop() {
  if (impl_->server) impl_->server->stop();
}

Result<ServerOptions> parse_listen(const std::string& listen) {
  auto colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    return fail(AppError::validation("--listen needs HOST:PORT, got " + listen));
  }
  ServerOptions o;
  o.host = listen.substr(0, colon);
  std::string_view p(listen);
  p.remove_prefix(colon + 1);
  int port = -1;
  auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
  if (ec != std::errc() || end != p.data() + p.size() || port < 0 || port > 65535) {
    return fail(AppError::validation("--listen needs HOST:PORT, got " + listen));
  }
  o.port = port;
  return o;
}

}  // namespace pennox::service
