// The crash report: a panic hook that posts a short JSON description of the failure to the
// writing service's "crash-report" path before the previous hook runs. It sends only the seven
// members below (no headers beyond Content-Type, no environment, no user data), waits at most
// about 5 seconds, and never fails towards the panicking code.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "frame/panic.h"

namespace pennox::lib {

inline constexpr std::string_view kCrashErrorType = "native_panic";
inline constexpr std::chrono::milliseconds kCrashReportTimeout{5000};

// The compact JSON body: appName, appVersion, errorMessage, errorType, osVersion, platform,
// stackTrace, in this order.
std::string crash_report_body(const frame::PanicInfo& info, std::string_view backtrace);

// The panic message with what looks like a secret (bearer tokens, JWTs, long key-like runs)
// replaced by "[redacted]".
std::string scrub_secrets(std::string_view message);

// The current thread's call stack, one numbered entry per frame.
std::string capture_backtrace();

// POSTs `body` to `url` on a worker thread and waits until the response head arrives, the request
// fails, or `limit` has passed. Never throws; the outcome is ignored.
void post_crash_report(const std::string& url, const std::string& body,
                       std::chrono::milliseconds limit = kCrashReportTimeout);

// Builds and sends the report of one panic to `url` (default: the API base + "crash-report").
void report_crash(const frame::PanicInfo& info, const std::string& url);
void report_crash(const frame::PanicInfo& info);

// Takes the installed hook and installs the crash report in front of it; the previous hook runs
// after every report. `url` overrides the destination (tests).
void install_crash_report_hook();
void install_crash_report_hook(std::string url);

}  // namespace pennox::lib
