/*
 * Accepts SMTP connections on one thread and serves them one after another, answering each command
 * with a fixed reply and keeping the client's lines as a transcript. When a message's final dot
 * arrives, the session waits while the relay is held, then counts the message and answers it. The
 * mutex guards the hold, the count and the finished transcripts, and one condition variable
 * announces every change to them, to the waiting session as well as to the waiting test.
 */
#include "service/support/fake_smtp_relay.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace pennox::test {

using Clock = std::chrono::steady_clock;

struct FakeSmtpRelay::Impl {
  int listen_fd = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool holding = false;
  Clock::time_point hold_until{};
  size_t accepted = 0;
  std::vector<std::string> ended;
  std::thread thread;

  // One line from the client, or false once it has gone (or the relay stops).
  bool read_line(int fd, std::string& buffer, std::string& line) {
    for (;;) {
      // One read may bring several lines or part of one; what follows the first line end stays in
      // the buffer for the next call.
      auto eol = buffer.find("\r\n");
      if (eol != std::string::npos) {
        line = buffer.substr(0, eol);
        buffer.erase(0, eol + 2);
        return true;
      }
      pollfd p{fd, POLLIN, 0};
      int n = ::poll(&p, 1, 100);
      // Checked after each poll, so a silent client delays the relay's end by about 100 ms at
      // most.
      if (stopping) return false;
      if (n <= 0) continue;
      char chunk[4096];
      ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(got));
    }
  }

  static void say(int fd, const std::string& text) {
    (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  }

  void session(int fd) {
    std::string buffer, line, transcript;
    say(fd, "220 relay.test ESMTP\r\n");
    bool in_data = false, auth_pending = false;
    while (read_line(fd, buffer, line)) {
      transcript += line + "\n";
      if (in_data) {
        // Message lines are only recorded until the lone dot, so a text line such as "QUIT" is not
        // taken for a command.
        if (line != ".") continue;
        in_data = false;
        std::unique_lock lock(mutex);
        // Passes at once when nothing is held; otherwise it ends on release(), on shutdown or when
        // hold_until is reached.
        changed.wait_until(lock, hold_until, [&] { return !holding || stopping; });
        // Counted before the reply goes out, so wait_accepted may return slightly before the
        // client reads its 250.
        ++accepted;
        changed.notify_all();
        lock.unlock();
        say(fd, "250 queued\r\n");
        continue;
      }
      if (auth_pending) {
        auth_pending = false;
        say(fd, "235 accepted\r\n");
        continue;
      }
      std::string verb = line.substr(0, line.find(' '));
      for (auto& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (verb == "EHLO" || verb == "HELO") {
        say(fd, "250-relay.test\r\n250 AUTH PLAIN\r\n");
      } else if (verb == "AUTH") {
        // The search starts after "AUTH ": "AUTH PLAIN abc" has a second space and so carries its
        // credentials, while "AUTH PLAIN" has none and is asked for them.
        bool initial = line.find(' ', 5) != std::string::npos;
        if (initial) {
          say(fd, "235 accepted\r\n");
        } else {
          // The next line is then taken as the credentials and accepted whatever it holds.
          auth_pending = true;
          say(fd, "334 \r\n");
        }
      } else if (verb == "MAIL" || verb == "RCPT" || verb == "RSET" || verb == "NOOP") {
        say(fd, "250 ok\r\n");
      } else if (verb == "DATA") {
        in_data = true;
        say(fd, "354 go on\r\n");
      } else if (verb == "QUIT") {
        say(fd, "221 bye\r\n");
        break;
      } else {
        say(fd, "502 not here\r\n");
      }
    }
    ::close(fd);
    std::lock_guard lock(mutex);
    // Reached however the session ended, so a connection dropped halfway also leaves its
    // transcript.
    ended.push_back(transcript);
    changed.notify_all();
  }

  void run() {
    while (!stopping) {
      pollfd p{listen_fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      int fd = ::accept(listen_fd, nullptr, nullptr);
      // The session runs on this thread, so a second client waits in the listen backlog until the
      // first is done.
      if (fd >= 0) session(fd);
    }
  }
};

FakeSmtpRelay::FakeSmtpRelay() : impl_(std::make_unique<Impl>()) {
  impl_->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // If a step fails the port stays 0.
  if (::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::listen(impl_->listen_fd, 16) == 0 &&
      ::getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    impl_->port = ntohs(a.sin_port);
  }
  impl_->thread = std::thread([this] { impl_->run(); });
}

FakeSmtpRelay::~FakeSmtpRelay() {
  {
    std::lock_guard lock(impl_->mutex);
    // Set under the mutex so that a session just about to wait on a held message cannot miss the
    // notification.
    impl_->stopping = true;
    impl_->changed.notify_all();
  }
  // The thread still polls the listening socket, so it must end before the socket is closed.
  impl_->thread.join();
  ::close(impl_->listen_fd);
}

int FakeSmtpRelay::port() const { return impl_->port; }

void FakeSmtpRelay::hold(std::chrono::seconds at_most) {
  std::lock_guard lock(impl_->mutex);
  impl_->holding = true;
  impl_->hold_until = Clock::now() + at_most;
}

void FakeSmtpRelay::release() {
  std::lock_guard lock(impl_->mutex);
  impl_->holding = false;
  impl_->changed.notify_all();
}

size_t FakeSmtpRelay::accepted() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

bool FakeSmtpRelay::wait_accepted(size_t n, std::chrono::seconds within) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, within, [&] { return impl_->accepted >= n; });
}

std::vector<std::string> FakeSmtpRelay::sessions(size_t n, std::chrono::seconds within) const {
  std::unique_lock lock(impl_->mutex);
  // The result is ignored: after a timeout the caller gets the fewer sessions that have ended.
  impl_->changed.wait_for(lock, within, [&] { return impl_->ended.size() >= n; });
  return impl_->ended;
}

}  // namespace pennox::test
