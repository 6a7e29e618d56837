/*
 * Listens on a loopback port and plays scripted HTTP replies to a chat client. One thread accepts
 * connections and gives each its own worker, which reads the request, records it, takes the next
 * reply from the queue or the fallback, and writes it out. The test's thread and the workers share
 * the queue, the records and the cancelled flag under one mutex. A reply meant to be streamed
 * carries chunks, and a plain one carries a body.
 */
#include "service/support/fake_chat_upstream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace pennox::testing {

FakeChatUpstream::FakeChatUpstream() {
  fallback_.chunks = stream_of({"ok"});
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname below reads back which one, for url().
  addr.sin_port = 0;
  bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listen_fd_, 16);
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, since serve() uses the listening socket at once.
  thread_ = std::thread([this] { serve(); });
}

FakeChatUpstream::~FakeChatUpstream() {
  stop_ = true;
  // The accepting thread is joined first, so workers_ can no longer grow while the loop below
  // walks it.
  thread_.join();
  for (auto& w : workers_) w.join();
  close(listen_fd_);
}

std::string FakeChatUpstream::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/v1/chat/completions";
}

void FakeChatUpstream::push(Reply r) {
  std::lock_guard lock(mutex_);
  replies_.push_back(std::move(r));
}
void FakeChatUpstream::set_fallback(Reply r) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(r);
}

std::vector<std::string> FakeChatUpstream::stream_of(const std::vector<std::string>& pieces) {
  std::vector<std::string> out;
  // The piece "ok" becomes one event, a "data: " line holding a JSON delta, closed by the blank
  // line that ends a server-sent event.
  for (auto& p : pieces)
    out.push_back("data: " +
                  nlohmann::json{{"choices", {{{"delta", {{"content", p}}}, {"index", 0}}}}}.dump() +
                  "\n\n");
  out.push_back("data: [DONE]\n\n");
  return out;
}

FakeChatUpstream::Reply FakeChatUpstream::answer(const std::string& text) {
  Reply r;
  r.body = nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}}}}}
               .dump();
  return r;
}

std::vector<nlohmann::json> FakeChatUpstream::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}
std::vector<std::string> FakeChatUpstream::authorizations() {
  std::lock_guard lock(mutex_);
  return authorizations_;
}

bool FakeChatUpstream::wait_cancelled(int timeout_ms) {
  std::unique_lock lock(mutex_);
  // The flag is never cleared, so after one cancelled reply every later wait on this object
  // returns true at once.
  return cancelled_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                [&] { return cancelled_; });
}

void FakeChatUpstream::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 50 ms limit lets the loop notice stop_ when nobody connects.
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The worker may need this same mutex early on; it simply waits until emplace_back is done and
    // the lock is released.
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd] {
      handle(fd);
      close(fd);
    });
  }
}

void FakeChatUpstream::handle(int fd) {
  // The request: headers, then Content-Length bytes of body (bounded in time).
  std::string in;
  size_t header_end = std::string::npos, length = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[8192];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    in.append(buf, static_cast<size_t>(n));
    // Runs once, when the end of the headers first appears, so a request arriving in several reads
    // records its authorization only once.
    if (header_end == std::string::npos && (header_end = in.find("\r\n\r\n")) != std::string::npos) {
      // Names are searched in a lower-case copy because header names ignore case. Its offsets
      // match those in the original, from which the authorization value is cut with its case
      // intact.
      std::string lower = in.substr(0, header_end);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (size_t cl = lower.find("content-length:"); cl != std::string::npos)
        length = std::stoul(lower.substr(cl + 15));
      if (size_t au = lower.find("authorization:"); au != std::string::npos) {
        size_t end = lower.find("\r\n", au);
        std::string value = in.substr(au + 14, end - au - 14);
        std::lock_guard lock(mutex_);
        authorizations_.push_back(value.substr(value.find_first_not_of(' ')));
      }
    }
    // The 4 is the blank line's "\r\n\r\n". Without a Content-Length, length stays 0 and the
    // request ends with its headers.
    if (header_end != std::string::npos && in.size() >= header_end + 4 + length) break;
  }
  if (header_end == std::string::npos) return;
  // With exceptions off, a body that is not JSON gives a discarded value, which is still recorded;
  // the is_object() test below keeps value() from throwing on it.
  auto request = nlohmann::json::parse(in.substr(header_end + 4, length), nullptr, false);
  Reply reply;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (!replies_.empty()) {
      reply = std::move(replies_.front());
      replies_.pop_front();
    } else {
      reply = fallback_;
    }
  }
  bool streaming = request.is_object() && request.value("stream", false);
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: " +
                     (streaming && reply.body.empty() ? "text/event-stream" : "application/json") +
                     "\r\nConnection: close\r\n";
  if (!reply.body.empty()) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  head += "\r\n" + reply.body;
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test process.
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  for (auto& chunk : reply.chunks) {
    // Between two writes, a closed connection shows as readable with nothing to read.
    pollfd p{fd, POLLIN, 0};
    // The poll is both the pause between chunks and the watch for a client that leaves during it.
    if (poll(&p, 1, reply.delay_ms) > 0) {
      char c;
      if (recv(fd, &c, 1, MSG_DONTWAIT) <= 0) {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        cancelled_cv_.notify_all();
        return;
      }
    }
    if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
      cancelled_cv_.notify_all();
      return;
    }
  }
}

}  // namespace pennox::testing
