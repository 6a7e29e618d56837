// A tiny HTTP/1.1 server on 127.0.0.1 for tests: records each request and answers with what the
// handler returns (a raw response), or holds the connection open without answering. It closes
// each connection after its answer, or with `keep_alive` reads the next request on it. It serves
// one connection at a time, or with `concurrent` each on a thread of its own (the handler is then
// called from several threads at once).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pennox::test {

struct HttpRequestSeen {
  std::string method, path, body;
  std::map<std::string, std::string> headers;  // names in lower case
  int connection = 0;                          // which accepted connection it came on, from 1
};

class LoopbackServer {
 public:
  // nullopt: never answer (the connection stays open until the server stops); an empty text:
  // close the connection without a byte of answer.
  using Handler = std::function<std::optional<std::string>(const HttpRequestSeen&)>;
  // `port` 0 takes a free port; another port throws when it is taken.
  explicit LoopbackServer(Handler handler, int port = 0, bool keep_alive = false,
                          bool concurrent = false);
  ~LoopbackServer();

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;
  std::vector<HttpRequestSeen> requests();

  // A plain response with the given status line and body.
  static std::string response(int status, const std::string& body,
                              const std::string& extra_headers = "");
  // The same, for a connection that stays open.
  static std::string kept_response(int status, const std::string& body);
  // `answer` sent, then the connection held open without another byte (a peer that stalled).
  static std::string then_hold(std::string answer);

 private:
  void serve();
  // Reads and answers the requests of one accepted connection; false when it is to be held open.
  bool serve_connection(int c, int connection);
  Handler handler_;
  bool keep_alive_ = false;
  bool concurrent_ = false;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::vector<HttpRequestSeen> requests_;
  std::vector<int> held_;
  std::vector<std::thread> connection_threads_;
  std::thread thread_;
};

}  // namespace pennox::test
