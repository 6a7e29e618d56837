// Part of src/frame, the command frame below the domains (the crash report, in src/lib, hooks in).
// Panics: unrecoverable internal failures. panic() runs the hook chain (crash report, then the
// default hook that writes to standard error) and throws a Panic, which the dispatcher catches at
// the IPC boundary. Locks held while it unwinds are poisoned (frame::Shared).
#pragma once

#include <exception>
#include <functional>
#include <source_location>
#include <string>

namespace pennox::frame {

struct PanicInfo {
  std::string message;
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
};

class Panic : public std::exception {
 public:
  explicit Panic(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// The hook chain, as a single replaceable hook: a new hook takes the old one and calls it.
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);
// The platform default: "thread '<name>' panicked at <file>:<line>:<column>:\n<message>".
void default_panic_hook(const PanicInfo& info);

// Runs the hook (never recursively: a panic inside a hook only reaches standard error) and throws.
[[noreturn]] void panic(std::string message,
                        std::source_location loc = std::source_location::current());

// Runs the hook for a failure that escaped everything (std::terminate), then aborts.
void install_terminate_handler();

}  // namespace pennox::frame
