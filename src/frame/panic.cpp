/*
 * Reports fatal failures through one replaceable hook shared by the whole process. panic() reports
 * and then throws; the terminate handler reports what escaped and aborts. Both go through
 * run_hook, which copies the hook under the mutex but calls it unlocked, so a hook may take or set
 * hooks without deadlock.
 */
#include "frame/panic.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace pennox::frame {

namespace {
std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}
// Built on first use, so a panic during static initialisation still finds a hook.
PanicHook& hook_slot() {
  static PanicHook h = default_panic_hook;
  return h;
}
// Per thread: a panic on another thread meanwhile still gets its full report.
thread_local bool t_in_hook = false;

void run_hook(const PanicInfo& info) {
  if (t_in_hook) {
    // A panic while reporting one: no second report, only the plain text.
    default_panic_hook(info);
    return;
  }
  t_in_hook = true;
  PanicHook h;
  {
    std::lock_guard<std::mutex> g(hook_mutex());
    h = hook_slot();
  }
  try {
    if (h) h(info);
  } catch (...) {
    std::fputs("panic hook failed\n", stderr);
  }
  t_in_hook = false;
}
}  // namespace

PanicHook take_panic_hook() {
  std::lock_guard<std::mutex> g(hook_mutex());
  PanicHook h = std::move(hook_slot());
  // A moved-from std::function has no specified content, so the default is put back explicitly.
  hook_slot() = default_panic_hook;
  return h;
}

void set_panic_hook(PanicHook hook) {
  std::lock_guard<std::mutex> g(hook_mutex());
  hook_slot() = std::move(hook);
}

void default_panic_hook(const PanicInfo& info) {
  std::fprintf(stderr, "thread panicked at %s:%u:%u:\n%s\n", info.file.c_str(), info.line,
               info.column, info.message.c_str());
}

void panic(std::string message, std::source_location loc) {
  PanicInfo info{message, loc.file_name(), static_cast<unsigned>(loc.line()),
                 static_cast<unsigned>(loc.column())};
  // Reported before the throw, while the stack of the failure is still intact.
  run_hook(info);
  throw Panic(std::move(message));
}

void install_terminate_handler() {
  std::set_terminate([] {
    std::string message = "terminate called without an active exception";
    if (auto e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const Panic&) {
        // Already reported when it was raised.
        std::abort();
      } catch (const std::exception& ex) {
        message = ex.what();
      } catch (...) {
        message = "unknown exception";
      }
    }
    run_hook(PanicInfo{message, "<unknown>", 0, 0});
    std::abort();
  });
}

}  // namespace pennox::frame
