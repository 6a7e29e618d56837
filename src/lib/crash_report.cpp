/*
 * Sends a JSON report of a panic over HTTP while holding up the failing thread for a bounded wait.
 * The installed hook calls report_crash, which takes the backtrace on the panicking thread, builds
 * the body with the message scrubbed and gives it to post_crash_report; the hook then runs the one
 * it replaced. The transfer runs on a worker thread marked by t_report_worker, so a panic there
 * does not start another report. Exceptions raised while reporting are swallowed, so that they do
 * not displace the panic.
 */
#include "lib/crash_report.h"

#include <curl/curl.h>
#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "helpers/json_writer.h"

namespace pennox::lib {

namespace {

// Set on the report's own worker threads: a failure there is never reported again.
thread_local bool t_report_worker = false;

// Threads that fail together wait here for a single initialisation, which must be complete before
// a worker makes its handle.
void ensure_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_token_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=' || c == '_' || c == '-' || c == '.';
}

// Turns app(_Z3foov+0x1d) into foo() with the module and offset on a second line. A frame without
// a name, such as app(+0x1d), or with one the demangler refuses is returned unchanged.
std::string demangle_frame(const char* symbol) {
  // glibc form: "module(mangled+0xoff) [0xaddr]"
  std::string s(symbol);
  auto open = s.find('(');
  auto plus = s.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return s;
  std::string mangled = s.substr(open + 1, plus - open - 1);
  int status = 0;
  char* d = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !d) return s;
  std::string out = std::string(d) + "\n             at " + s.substr(0, open) + s.substr(plus);
  std::free(d);
  return out;
}

// Claims every byte as taken, so curl goes on; without a write function curl would print the
// response to standard output.
size_t discard(char*, size_t size, size_t nmemb, void*) {
  return size * nmemb;
}

// Stops the transfer at the end of the final response head: the body is never read.
size_t on_header(char* data, size_t size, size_t nmemb, void*) {
  size_t n = size * nmemb;
  std::string_view line(data, n);
  // curl treats a count other than the one it passed as a failure and ends the transfer, so 0 at
  // the blank line stops it there. The result of the transfer is not looked at.
  if (line == "\r\n" || line == "\n") return 0;
  return n;
}

// Shared by the waiting caller and the worker through a shared_ptr, so it lasts until the later of
// the two lets go.
struct Pending {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};

}  // namespace

// Tries three patterns at each position, and a run that is examined as base64 is consumed whole,
// so its tail is not judged again as a shorter run. A 64-character hex digest with digits and
// letters is replaced; 31 characters, or 40 letters without a digit, stay. A UUID stays too,
// because its dashes split it into groups of at most 12.
std::string scrub_secrets(std::string_view message) {
  auto is_b64 = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
  };
  std::string out;
  size_t i = 0;
  while (i < message.size()) {
    std::string_view rest = message.substr(i);
    if (rest.starts_with("Bearer ")) {
      out += "Bearer [redacted]";
      i += 7;
      while (i < message.size() && is_token_char(message[i])) ++i;
      continue;
    }
    if (rest.starts_with("eyJ")) {  // a JSON Web Token: base64url segments joined by dots
      size_t j = i;
      while (j < message.size() && is_token_char(message[j])) ++j;
      if (message.substr(i, j - i).find('.') != std::string_view::npos) {
        out += "[redacted]";
        i = j;
        continue;
      }
    }
    if (is_b64(message[i])) {  // key material, digests, tokens: long base64 or hex runs
      size_t j = i;
      bool digit = false, alpha = false;
      while (j < message.size() && is_b64(message[j])) {
        char c = message[j];
        digit |= (c >= '0' && c <= '9');
        alpha |= (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        ++j;
      }
      if (j - i >= 32 && digit && alpha)
        out += "[redacted]";
      else
        out += message.substr(i, j - i);
      i = j;
      continue;
    }
    out += message[i++];
  }
  return out;
}

std::string capture_backtrace() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  // The result is one allocated block, so a single free releases all the strings; it may be null,
  // and the frames then read <unknown>.
  char** symbols = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += (i < 10 ? "   " : "  ") + std::to_string(i) + ": ";
    out += symbols ? demangle_frame(symbols[i]) : "<unknown>";
    out += "\n";
  }
  std::free(symbols);
  return out;
}

std::string crash_report_body(const frame::PanicInfo& info, std::string_view backtrace) {
  std::string location =
      info.file + ":" + std::to_string(info.line) + ":" + std::to_string(info.column);
  std::string message = info.message.empty() ? "Unknown panic" : scrub_secrets(info.message);
  std::string out = "{";
  auto member = [&](std::string_view key, std::string_view value, bool last = false) {
    json::write_string(out, key);
    out += ':';
    json::write_string(out, value);
    if (!last) out += ',';
  };
  member("appName", "Ostrane Pennox");
  member("appVersion", PENNOX_VERSION);
  member("errorMessage", message);
  member("errorType", kCrashErrorType);
  member("osVersion", "linux x86_64");
  member("platform", "desktop-linux");
  member("stackTrace", "panic at " + location + "\n" + std::string(backtrace), true);
  out += "}";
  return out;
}

void post_crash_report(const std::string& url, const std::string& body,
                       std::chrono::milliseconds limit) {
  try {
    ensure_curl();
    auto pending = std::make_shared<Pending>();
    // The worker owns copies of everything it uses, so it may outlive this call.
    std::thread worker([pending, url, body, limit] {
      t_report_worker = true;
      CURL* curl = curl_easy_init();
      if (curl) {
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl keeps this pointer without copying the text, so the worker's own body has to live
        // until the transfer returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_perform(curl);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
      }
      std::lock_guard<std::mutex> g(pending->m);
      // Also reached when no handle could be made, so the caller does not sit out the whole wait.
      pending->done = true;
      pending->cv.notify_all();
    });
    {
      std::unique_lock<std::mutex> lk(pending->m);
      // The extra 250 ms lets curl's own timeout finish first: a limit of 2000 ms waits at most
      // 2250. The predicate covers a worker that finished before the wait began.
      pending->cv.wait_for(lk, limit + std::chrono::milliseconds(250),
                           [&] { return pending->done; });
    }
    // Needed whether or not the worker is done: destroying a joinable std::thread ends the
    // program.
    worker.detach();
  } catch (...) {
    // No thread could be made: the report is dropped.
  }
}

void report_crash(const frame::PanicInfo& info, const std::string& url) {
  if (t_report_worker) return;
  try {
    post_crash_report(url, crash_report_body(info, capture_backtrace()));
  } catch (...) {
  }
}

void report_crash(const frame::PanicInfo& info) {
  report_crash(info, std::string(PENNOX_API_BASE) + "crash-report");
}

void install_crash_report_hook() {
  install_crash_report_hook(std::string(PENNOX_API_BASE) + "crash-report");
}

// Call it once: a second call wraps the first hook, and a panic would then be reported twice.
void install_crash_report_hook(std::string url) {
  frame::PanicHook previous = frame::take_panic_hook();
  frame::set_panic_hook([previous = std::move(previous), url = std::move(url)](const frame::PanicInfo& info) {
    report_crash(info, url);
    if (previous) previous(info);
  });
}

}  // namespace pennox::lib
