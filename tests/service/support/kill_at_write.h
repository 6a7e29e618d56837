// Kills the service (SIGKILL) at the n-th write it makes into the authors' stores once this is
// made, however fast or slow the machine is: a crash at a chosen moment of the request that
// follows. Writes are seen through inotify, so two writes to one file in a row may count as one;
// a sweep of n from 1 up to the writes a whole request makes meets each moment of it.
#pragma once

#include <atomic>
#include <thread>

#include "service/support/service_process.h"

namespace pennox::test {

class KillAtWrite {
 public:
  // n = 0 kills nothing and only counts.
  KillAtWrite(ServiceProcess& service, int n);
  ~KillAtWrite();
  KillAtWrite(const KillAtWrite&) = delete;
  KillAtWrite& operator=(const KillAtWrite&) = delete;

  // The writes seen so far; stops watching.
  int writes();
  bool killed() const { return killed_; }

 private:
  int fd_;
  int n_;
  std::atomic<int> seen_{0};
  std::atomic<bool> stop_{false}, killed_{false};
  std::thread watcher_;
};

}  // namespace pennox::test
