#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace pennox::test {

LoopbackServer::LoopbackServer(Handler handler, int port, bool keep_alive, bool concurrent)
    : handler_(std::move(handler)), keep_alive_(keep_alive), concurrent_(concurrent) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A fixed port stays usable while the last run's connections linger in TIME_WAIT.
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("cannot listen on loopback");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  stop_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequestSeen> LoopbackServer::requests() {
  std::lock_guard<std::mutex> g(m_);
  return requests_;
}

std::string LoopbackServer::response(int status, const std::string& body,
                                     const std::string& extra_headers) {
  return "HTTP/1.1 " + std::to_string(status) +
         " Status\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
         extra_headers + "\r\n" + body;
}

std::string LoopbackServer::kept_response(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) +
         " Status\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

namespace {
// Marks an answer after which the connection is held (see then_hold).
constexpr std::string_view kHoldMark{"\0then-hold\0", 11};
}  // namespace

std::string LoopbackServer::then_hold(std::string answer) {
  return answer.append(kHoldMark);
}

void LoopbackServer::serve() {
  int connections = 0;
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    ++connections;
    auto serve_one = [this, c, id = connections] {
      if (!serve_connection(c, id)) {
        std::lock_guard<std::mutex> g(m_);
        held_.push_back(c);
        return;
      }
      ::shutdown(c, SHUT_WR);
      ::close(c);
    };
    if (concurrent_)
      connection_threads_.emplace_back(serve_one);
    else
      serve_one();
  }
  for (auto& t : connection_threads_) t.join();
  for (int c : held_) ::close(c);
}

bool LoopbackServer::serve_connection(int c, int connection) {
  bool answered = true;
  for (int served = 0; answered && !stop_; ++served) {
    answered = false;
    std::string data;
    char buf[4096];
    size_t head_end = std::string::npos;
    size_t need = 0;
    // Read the head, then the body by its length (bounded by a short idle timeout, and cut short
    // when the server stops).
    for (int waited = 0; waited < 2000 && !stop_;) {
      pollfd q{c, POLLIN, 0};
      int ready = ::poll(&q, 1, 50);
      if (ready < 0) break;
      if (ready == 0) {
        waited += 50;
        continue;
      }
      waited = 0;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, static_cast<size_t>(n));
      if (head_end == std::string::npos) {
        head_end = data.find("\r\n\r\n");
        if (head_end != std::string::npos) {
          std::string lower = data.substr(0, head_end);
          std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
          auto cl = lower.find("content-length:");
          if (cl != std::string::npos) need = std::stoul(lower.substr(cl + 15));
        }
      }
      if (head_end != std::string::npos && data.size() >= head_end + 4 + need) break;
    }
    if (served > 0 && data.empty()) break;  // the client closed (or left) a kept connection
    HttpRequestSeen r;
    r.connection = connection;
    if (head_end != std::string::npos) {
      std::string head = data.substr(0, head_end);
      r.body = data.substr(head_end + 4);
      auto line_end = head.find("\r\n");
      std::string first = head.substr(0, line_end);
      auto s1 = first.find(' '), s2 = first.rfind(' ');
      r.method = first.substr(0, s1);
      r.path = first.substr(s1 + 1, s2 - s1 - 1);
      size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
      while (pos < head.size()) {
        auto e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
          std::string name = line.substr(0, colon);
          std::transform(name.begin(), name.end(), name.begin(), ::tolower);
          std::string value = line.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.erase(value.begin());
          r.headers[name] = value;
        }
        pos = e + 2;
      }
    }
    {
      std::lock_guard<std::mutex> g(m_);
      requests_.push_back(r);
    }
    auto answer = handler_(r);
    if (!answer) return false;
    bool hold = answer->ends_with(kHoldMark);
    if (hold) answer->resize(answer->size() - kHoldMark.size());
    // An empty answer: the connection dies before a byte of it, as a peer that went away.
    ::send(c, answer->data(), answer->size(), MSG_NOSIGNAL);
    if (hold) return false;
    answered = keep_alive_ && !answer->empty();
  }
  return true;
}

}  // namespace pennox::test
