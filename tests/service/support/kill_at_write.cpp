/*
 * Counts inotify events on the service's authors folder in a background thread and kills the
 * service when the count reaches n. The service must outlive the watcher, which holds a reference
 * to it.
 */
#include "service/support/kill_at_write.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace pennox::test {

KillAtWrite::KillAtWrite(ServiceProcess& service, int n) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), n_(n) {
  auto dir = service.data_dir() / "authors";
  // The watch is in place before the constructor returns, so writes of the next request are queued
  // even if the thread starts late.
  EXPECT_GE(inotify_add_watch(fd_, dir.c_str(), IN_MODIFY | IN_CREATE), 0) << dir;
  watcher_ = std::thread([this, &service] {
    pollfd p{fd_, POLLIN, 0};
    alignas(inotify_event) char buf[16 * 1024];
    // Bounded: a request that writes nothing within a minute is left alone.
    for (int waited = 0; !stop_ && waited < 60'000;) {
      if (::poll(&p, 1, 20) <= 0) {
        waited += 20;
        continue;
      }
      ssize_t got = ::read(fd_, buf, sizeof buf);
      for (ssize_t at = 0; at < got;) {
        auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        // Events vary in size: a fixed header, then len bytes of name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        // The count is at least 1 here, so n = 0 never matches.
        if (++seen_ == n_ && !killed_) {
          service.kill();
          killed_ = true;
          return;
        }
      }
    }
  });
}

int KillAtWrite::writes() {
  stop_ = true;
  if (watcher_.joinable()) watcher_.join();
  alignas(inotify_event) char buf[16 * 1024];
  // Counts events still queued when the watcher stopped; the non-blocking read fails once none
  // remain.
  for (ssize_t got; (got = ::read(fd_, buf, sizeof buf)) > 0;)
    for (ssize_t at = 0; at < got; ++seen_)
      at += static_cast<ssize_t>(sizeof(inotify_event) + reinterpret_cast<const inotify_event*>(buf + at)->len);
  return seen_;
}

KillAtWrite::~KillAtWrite() {
  stop_ = true;
  if (watcher_.joinable()) watcher_.join();
  ::close(fd_);
}

}  // namespace pennox::test
