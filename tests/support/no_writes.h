// While alive, no file of the process can grow past its first byte: a full disk as SQLite and
// the configuration writer see it (EFBIG on every write), reads unaffected.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace pennox::testing {

class NoWrites {
 public:
  NoWrites() {
    ::getrlimit(RLIMIT_FSIZE, &was_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = was_;
    tiny.rlim_cur = 1;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
  }
  ~NoWrites() {
    ::setrlimit(RLIMIT_FSIZE, &was_);
    std::signal(SIGXFSZ, handler_);
  }
  NoWrites(const NoWrites&) = delete;
  NoWrites& operator=(const NoWrites&) = delete;

 private:
  struct rlimit was_ {};
  void (*handler_)(int) = nullptr;
};

}  // namespace pennox::testing
