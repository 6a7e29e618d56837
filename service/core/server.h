// The HTTP(S) server. One event-loop thread accepts connections, caps them per client address,
// and holds every connection that waits: for its TLS handshake's next flight, for its next
// request (kept alive), or for the rest of a request's headers and small body. The handshakes'
// own work (their key exchange and signature) is done by a small pool of its own. Only a request that has
// arrived goes to a worker of the pool, which answers it through the route table and reads a
// larger body only once the route has admitted it. Slow and idle clients therefore hold no
// worker. The only file that sees the HTTP library, which parses and writes the messages.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "helpers/error.h"

namespace pennox::service {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 3001;  // 0: a free port
  std::filesystem::path tls_cert, tls_key;  // both set: HTTPS
  int threads = 256;  // workers; one answers one request at a time
  int request_seconds = 30;  // a request's headers and body, from its first byte
  int idle_seconds = 5;      // a kept-alive connection waiting for its next request
  int max_connections_per_address = 1024;  // past it: 503 with Retry-After, then closed
  int64_t min_upload_bytes_per_second = 32 * 1024;  // extends the deadline of a large body
  // Bodies read by workers at once (those not already buffered whole), per author and per
  // client address: past either, 503 with Retry-After, so that slow uploads hold few workers.
  int max_uploads_per_author = 4;
  int max_uploads_per_address = 16;
  // A body of a write to an author's store that sends nothing for this long gives back its room
  // in the author's quota until its bytes come again.
  int upload_idle_seconds = 10;
  std::vector<std::string> trusted_proxies;  // their X-Forwarded-For names the client
  // A request's header block (request line included), refused 431 past either bound before any
  // worker sees it.
  size_t header_max_bytes = 64 * 1024;
  int header_max_lines = 100;
  // TLS handshakes run on a pool of their own, never on the event loop, so that clients that
  // only open handshakes cost the others no more than those threads. New TLS connections are
  // limited per client address (a rate, and how many are in their handshake at once); past
  // either a connection is closed before any of its handshake is done. In all at most
  // tls_handshakes_max are in their handshake: a newcomer within its address's limits takes the
  // place of the oldest one waiting for its client. Trusted proxies count in all only. A
  // handshake must end within tls_handshake_seconds of its connection.
  int tls_handshake_threads = 2;
  int tls_handshakes_per_address_per_second = 20;
  int tls_handshakes_per_address = 16;
  int tls_handshakes_max = 512;
  int tls_handshake_seconds = 5;
};

class Server {
 public:
  Server();
  ~Server();
  // Binds and starts listening; answers the port bound.
  Result<int> bind(const ServerOptions& options);
  // Serves until stop(); returns when the server has stopped.
  void run();
  void stop();
  bool is_tls() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "HOST:PORT" or "[IPv6]:PORT" → host and port; PORT may be 0.
Result<ServerOptions> parse_listen(const std::string& listen);

}  // namespace pennox::service
