// The HTTP(S) server: binds, then answers every request through handle_request on a pool of
// threads. The only file that sees the HTTP library.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "helpers/error.h"

namespace pennox::service {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 3001;  // 0: a free port
  std::filesystem::path tls_cert, tls_key;  // both set: HTTPS
  int threads = 256;  // one per open connection (keep-alive)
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

// "HOST:PORT" → host and port; PORT may be 0.
Result<ServerOptions> parse_listen(const std::string& listen);

}  // namespace pennox::service
