/*
 * Sends chat requests over libcurl and turns the answer into pieces of text or one whole string.
 * Both public calls go through run(), which blocks its thread for one transfer and shares a
 * Transfer on its stack with the curl callbacks. When streaming, incoming bytes pass from on_data
 * to take_line and on to the caller's on_piece, while on_progress asks whether the answer is still
 * wanted. A callback that stops the transfer sets a flag first; run() reads the flags afterwards
 * to tell a cancel from a failure.
 */
#include "service/tools/chat_upstream.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "service/core/config.h"
#include "service/tools/text_units.h"

namespace pennox::service::tools {

AssistantConfig AssistantConfig::from_json(const nlohmann::json& s, std::string* problem) {
  AssistantConfig c;
  if (!s.is_object()) {
    if (problem) *problem = "not configured";
    return c;
  }
  auto text = [&](const char* key) {
    auto it = s.find(key);
    return it != s.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  c.url = text("url");
  c.model = text("model");
  // A value that is missing or no integer, such as 300.5 or "300", leaves the default in place.
  auto number = [&](const char* key, auto& into) {
    if (auto it = s.find(key); it != s.end() && it->is_number_integer())
      into = it->get<std::remove_reference_t<decltype(into)>>();
  };
  number("timeoutSeconds", c.timeout_seconds);
  number("maxTokens", c.max_tokens);
  number("promptMaxBytes", c.prompt_max_bytes);
  number("generationsPerAuthor", c.generations_per_author);
  number("generations", c.generations);
  c.answer_max_bytes = config().chapter_max_bytes;
  if (c.max_tokens < 1) c.max_tokens = 1;

  std::string key_file = text("keyFile");
  if (!key_file.empty()) {
    std::ifstream in(key_file);
    if (!in) {
      if (problem) *problem = "the key file cannot be read";
      // An empty url makes configured() false; returning at once keeps this more exact problem
      // from being overwritten below.
      c.url.clear();
      return c;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // A line end left at the end of the key would break the Authorization header.
    c.key = std::string(trim_ascii(ss.str()));
  }
  if (!c.configured() && problem) *problem = "not configured (url and model)";
  return c;
}

namespace {

AppError upstream_error(std::string_view what) {
  return AppError::internal("assistant upstream: " + std::string(what));
}

struct Transfer {
  bool streaming = false;
  const std::function<bool(std::string_view)>* on_piece = nullptr;
  const std::function<bool()>* wanted = nullptr;
  size_t max_bytes = 0;   // of the answer's text, and so of a line or a whole body
  size_t taken = 0;       // the answer's text so far
  bool too_long = false;
  std::chrono::steady_clock::time_point next_ask{};
  std::string* whole = nullptr;
  std::string line_buffer;  // bytes of a line not yet ended
  std::string body;         // a non-streamed or failed answer
  bool cancelled = false;
  bool done = false;
  bool failed = false;      // an error event from the upstream
  long status = 0;
  CURL* curl = nullptr;
};

// One "data: " line of the upstream's stream.
bool take_line(Transfer& t, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.starts_with("data:")) return true;
  line.remove_prefix(5);
  if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  // The end mark is not JSON, so it is tested before parsing.
  if (line == "[DONE]") {
    t.done = true;
    return true;
  }
  auto event = nlohmann::json::parse(line, nullptr, false);
  if (!event.is_object()) return true;
  if (event.contains("error")) {
    t.failed = true;
    return false;
  }
  auto choices = event.find("choices");
  if (choices == event.end() || !choices->is_array() || choices->empty()) return true;
  const auto& choice = (*choices)[0];
  auto delta = choice.find("delta");
  if (delta != choice.end() && delta->is_object()) {
    auto content = delta->find("content");
    if (content != delta->end() && content->is_string()) {
      const auto& piece = content->get_ref<const std::string&>();
      // Counted before the piece is handed on: with a limit of 100 and 90 taken, a piece of 20
      // makes 110 and is not delivered, while one of 10 still is.
      t.taken += piece.size();
      if (t.taken > t.max_bytes) {
        t.too_long = true;
        return false;
      }
      if (!piece.empty() && !(*t.on_piece)(piece)) {
        t.cancelled = true;
        return false;
      }
    }
  }
  // A finish_reason also counts as the end, so a stream without the [DONE] line is accepted; a
  // null one is no string and changes nothing.
  if (auto fr = choice.find("finish_reason"); fr != choice.end() && fr->is_string())
    t.done = true;
  return true;
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  // Returning anything but n makes curl abort the transfer.
  size_t n = size * count;
  if (t.status == 0) curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.status);
  // Room for the JSON around the text of an answer, a line or an event.
  constexpr size_t kEnvelope = 64 * 1024;
  if (!t.streaming || t.status >= 300) {
    if (t.body.size() + n > t.max_bytes + kEnvelope) {
      t.too_long = true;
      return 0;
    }
    t.body.append(data, n);
    return n;
  }
  // Lines are handled only once whole, so a character split between two reads is joined first.
  if (t.line_buffer.size() + n > t.max_bytes + kEnvelope &&
      std::memchr(data, '\n', n) == nullptr) {
    // Refused before it is appended, so a line without end cannot grow the buffer. Data with a
    // line end goes on, since the loop below may empty the buffer; what remains is measured after
    // it.
    t.too_long = true;
    return 0;
  }
  t.line_buffer.append(data, n);
  size_t start = 0;
  for (size_t nl; (nl = t.line_buffer.find('\n', start)) != std::string::npos; start = nl + 1) {
    if (!take_line(t, std::string_view(t.line_buffer).substr(start, nl - start))) return 0;
  }
  // After "data: A", a line end and "da", start is 8 and "da" stays for the next read.
  t.line_buffer.erase(0, start);
  if (t.line_buffer.size() > t.max_bytes + kEnvelope) {
    t.too_long = true;
    return 0;
  }
  return n;
}

// While the model is silent: whether the answer is still wanted, asked a few times a second.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  // complete() passes no wanted, so its request cannot be cancelled and ends by answer, error or
  // timeout.
  if (!t.wanted || !*t.wanted) return 0;
  auto now = std::chrono::steady_clock::now();
  if (now < t.next_ask) return 0;
  t.next_ask = now + std::chrono::milliseconds(200);
  if ((*t.wanted)()) return 0;
  t.cancelled = true;
  return 1;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

Result<ChatUpstream::End> ChatUpstream::run(const nlohmann::json& messages, bool streaming,
                                            const std::function<bool(std::string_view)>& on_piece,
                                            const std::function<bool()>& wanted,
                                            std::string* whole) const {
  if (!configured()) return fail(upstream_error("not configured"));
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail(upstream_error("no client"));
  nlohmann::json request{{"model", config_.model},
                         {"messages", messages},
                         {"stream", streaming},
                         {"max_tokens", config_.max_tokens}};
  // Invalid UTF-8 in a message is replaced; by default dump would throw.
  std::string body = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  curl_slist* raw_headers = curl_slist_append(nullptr, "Content-Type: application/json");
  if (!config_.key.empty())
    raw_headers = curl_slist_append(raw_headers, ("Authorization: Bearer " + config_.key).c_str());
  std::unique_ptr<curl_slist, SlistDeleter> headers(raw_headers);

  Transfer t;
  t.streaming = streaming;
  t.on_piece = &on_piece;
  t.wanted = &wanted;
  t.max_bytes = config_.answer_max_bytes;
  t.whole = whole;
  t.curl = curl.get();
  curl_easy_setopt(t.curl, CURLOPT_URL, config_.url.c_str());
  curl_easy_setopt(t.curl, CURLOPT_HTTPHEADER, headers.get());
  // curl keeps only the pointer, so body, like the header list, must live until the transfer is
  // over.
  curl_easy_setopt(t.curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(t.curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(t.curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(t.curl, CURLOPT_XFERINFODATA, &t);
  // Without this curl never calls on_progress.
  curl_easy_setopt(t.curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(t.curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(t.curl, CURLOPT_CONNECTTIMEOUT, 15L);
  // Covers the whole transfer, so a stream still delivering text is cut off too.
  curl_easy_setopt(t.curl, CURLOPT_TIMEOUT, static_cast<long>(config_.timeout_seconds));
  curl_easy_setopt(t.curl, CURLOPT_PROTOCOLS_STR, "http,https");
  CURLcode rc = curl_easy_perform(t.curl);
  // Asked again because on_data may never run for an answer without a body.
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.status);
  // The flags come before rc: a callback that stops the transfer makes rc an error too, and a
  // cancel is a result, not a failure.
  if (t.cancelled) return End::Cancelled;
  if (t.too_long) return fail(upstream_error("answer too long"));
  if (t.failed) return fail(upstream_error("error event"));
  if (rc != CURLE_OK) return fail(upstream_error("transfer failed"));
  if (t.status < 200 || t.status >= 300)
    return fail(upstream_error("status " + std::to_string(t.status)));
  if (streaming) {
    // The last line may come without a line end and is then still waiting in the buffer.
    if (!t.line_buffer.empty() && !take_line(t, t.line_buffer)) {
      if (t.cancelled) return End::Cancelled;
      if (t.too_long) return fail(upstream_error("answer too long"));
      return fail(upstream_error("error event"));
    }
    // A stream closed without an end mark counts as a cut answer, even though its pieces were
    // already delivered.
    if (!t.done) return fail(upstream_error("stream ended early"));
    return End::Done;
  }
  // Broken JSON gives a value on which at() throws, so it ends in the same catch as a missing
  // field.
  auto answer = nlohmann::json::parse(t.body, nullptr, false);
  try {
    *whole = answer.at("choices").at(0).at("message").at("content").get<std::string>();
    // The body limit leaves room for the JSON around the text, so the text is measured by itself.
    if (whole->size() > config_.answer_max_bytes) return fail(upstream_error("answer too long"));
  } catch (const nlohmann::json::exception&) {
    return fail(upstream_error("unreadable answer"));
  }
  return End::Done;
}

Result<ChatUpstream::End> ChatUpstream::stream(
    const nlohmann::json& messages, const std::function<bool(std::string_view)>& on_piece,
    const std::function<bool()>& wanted) const {
  return run(messages, true, on_piece, wanted, nullptr);
}

Result<std::string> ChatUpstream::complete(const nlohmann::json& messages) const {
  std::string whole;
  std::function<bool(std::string_view)> none = [](std::string_view) { return true; };
  // Cancelled cannot come back here, since neither callback can refuse; only an error needs
  // passing on.
  TRY(run(messages, false, none, nullptr, &whole));
  return whole;
}

}  // namespace pennox::service::tools
