#include "service/core/mail.h"

#include <curl/curl.h>

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "helpers/encoding.h"
#include "helpers/ids.h"
#include "helpers/time_util.h"
#include "platform/random.h"
#include "service/core/config.h"
#include "service/core/files.h"

namespace pennox::service::mail {

namespace {

bool is_ascii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// RFC 2047 for a header holding non-ASCII text.
std::string header_text(std::string_view s) {
  if (is_ascii(s)) return std::string(s);
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  return "=?UTF-8?B?" + helpers::base64_encode(bytes) + "?=";
}

// No header may gain a line of its own from a caller's text.
std::string one_line(std::string_view s) {
  std::string out;
  for (char c : s) out += (c == '\r' || c == '\n') ? ' ' : c;
  return out;
}

std::string address_of(std::string_view from) {
  auto lt = from.find('<');
  auto gt = from.find('>');
  if (lt != std::string_view::npos && gt != std::string_view::npos && gt > lt) {
    return std::string(from.substr(lt + 1, gt - lt - 1));
  }
  return std::string(from);
}

void log_line(const std::string& text) { std::fprintf(stderr, "mail: %s\n", text.c_str()); }

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

bool implicit_tls(std::string_view url) { return starts_with_nocase(url, "smtps://"); }

// The relay as a log may name it: scheme, host and port, without any user or password.
std::string relay_name(std::string_view url) {
  size_t scheme = url.find("://");
  size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  std::string_view authority = url.substr(start, url.find('/', start) - start);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return std::string(url.substr(0, start)) + std::string(authority);
}

std::string relay_host(std::string_view url) {
  std::string name = relay_name(url);
  std::string_view host = std::string_view(name).substr(name.find("://") + 3);
  if (host.starts_with("[")) return std::string(host.substr(1, host.find(']') - 1));
  return std::string(host.substr(0, host.find(':')));
}

bool on_loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

struct Upload {
  std::string_view data;
  size_t at = 0;
};

size_t read_upload(char* buf, size_t size, size_t n, void* p) {
  auto* u = static_cast<Upload*>(p);
  size_t left = u->data.size() - u->at;
  size_t take = std::min(left, size * n);
  std::memcpy(buf, u->data.data() + u->at, take);
  u->at += take;
  return take;
}

Status send_smtp(const SmtpConfig& smtp, std::string_view to, const std::string& message) {
  CURL* curl = curl_easy_init();
  if (!curl) return fail(AppError::internal("Mail relay unavailable"));
  std::string from = address_of(smtp.from);
  std::string rcpt = one_line(to);
  curl_slist* rcpts = curl_slist_append(nullptr, ("<" + rcpt + ">").c_str());
  Upload up{message};
  curl_easy_setopt(curl, CURLOPT_URL, smtp.url.c_str());
  if (!smtp.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, smtp.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, smtp.password.c_str());
  }
  // TLS or nothing, unless the operator chose plain SMTP to a relay on this machine (checked
  // at start by check_relay).
  bool plain = smtp.plain_on_loopback && !implicit_tls(smtp.url);
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(plain ? CURLUSESSL_NONE : CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + from + ">").c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpts);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &up);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(rcpts);
  curl_easy_cleanup(curl);
  if (rc == CURLE_USE_SSL_FAILED) {
    return fail(AppError::io("not sent: the relay " + relay_name(smtp.url) +
                             " offers no STARTTLS, and mail goes to a relay over TLS only (smtps://, "
                             "or smtp:// with STARTTLS; plain SMTP only to a relay on this machine "
                             "with smtp.plainOnLoopback)"));
  }
  if (rc != CURLE_OK) {
    return fail(AppError::io("not sent: the relay " + relay_name(smtp.url) + " refused the message: " +
                             curl_easy_strerror(rc)));
  }
  return {};
}

}  // namespace

std::string format_message(std::string_view from, std::string_view to, std::string_view subject,
                           std::string_view text) {
  char date[64];
  std::time_t now = static_cast<std::time_t>(helpers::now_unix());
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  std::string domain = address_of(from);
  auto at = domain.find('@');
  domain = at == std::string::npos ? "localhost" : domain.substr(at + 1);
  std::string m;
  m += "From: " + one_line(from) + "\r\n";
  m += "To: " + one_line(to) + "\r\n";
  m += "Subject: " + header_text(one_line(subject)) + "\r\n";
  m += std::string("Date: ") + date + "\r\n";
  m += "Message-ID: <" + helpers::new_uuid() + "@" + domain + ">\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=utf-8\r\n";
  m += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) m += '\r';
    m += text[i];
  }
  if (!m.ends_with("\r\n")) m += "\r\n";
  return m;
}

namespace {

// With its own copy of the settings: the queue's thread may outlive the configuration at exit.
struct Job {
  std::string to;
  std::string message;
  bool deliver = true;
  SmtpConfig smtp;
  std::filesystem::path data_dir;
  int64_t outbox_keep_seconds = 0;
};

// Messages of the outbox written more than `keep_seconds` ago (by the time their name starts
// with) leave it: they hold codes long dead. At most once a minute, and a bounded walk.
void prune_outbox(const std::filesystem::path& outbox, int64_t keep_seconds) {
  static int64_t last = 0;
  int64_t now = helpers::now_unix();
  if (last != 0 && now - last < 60 && now >= last) return;
  last = now;
  std::error_code ec;
  size_t seen = 0, removed = 0;
  for (std::filesystem::directory_iterator it(outbox, ec), end; !ec && it != end && seen < 100000;
       it.increment(ec), ++seen) {
    std::string name = it->path().filename().string();
    if (!name.ends_with(".eml")) continue;
    char* stop = nullptr;
    long long written = std::strtoll(name.c_str(), &stop, 10);
    if (stop == name.c_str() || *stop != '-') continue;
    if (written < now - keep_seconds && std::filesystem::remove(it->path(), ec)) ++removed;
  }
  if (removed > 0) (void)sync_folder(outbox);
}

Status deliver(const Job& job) {
  std::filesystem::path outbox = job.data_dir / "outbox";
  // With a relay, what an earlier run without one left goes by the same rule.
  prune_outbox(outbox, job.outbox_keep_seconds);
  if (!job.smtp.url.empty()) return send_smtp(job.smtp, job.to, job.message);
  std::error_code ec;
  TRY(make_folder(outbox));
  auto suffix = platform::random_bytes<4>();
  std::string name = std::to_string(helpers::now_unix()) + "-" + helpers::hex_encode(suffix) + ".eml";
  std::filesystem::path file = outbox / name;
  TRY(write_private_file(file, job.message));
  // Without a relay the outbox is the only way to a code, so its reader is told where each one
  // went (the recipient and the file; what the message holds stays in the file).
  log_line("written to the outbox for " + one_line(job.to) + ": " +
           std::filesystem::absolute(file, ec).string());
  return {};
}

// One thread, started with the first mail, delivers in order. It is never stopped: what is still
// queued when the process ends is lost, as a relay that is down would lose it.
class Queue {
 public:
  void push(Job job) {
    std::unique_lock lock(mutex_);
    if (jobs_.size() >= config().mail_queue_max) {
      lock.unlock();
      log_line("queue full (" + std::to_string(config().mail_queue_max) + "), a message was dropped");
      return;
    }
    jobs_.push_back(std::move(job));
    if (!started_) {
      started_ = true;
      std::thread([this] { run(); }).detach();
    }
    wake_.notify_one();
  }

 private:
  void run() {
    std::optional<uint64_t> handled;
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (job.deliver) {
        if (auto sent = deliver(job); !sent) log_line(sent.error().message());
      }
      // Without a relay, whoever reads the outbox learns how many queued mails are handled,
      // counted on from an earlier run of the service on the same folder.
      if (!job.smtp.url.empty()) continue;
      std::filesystem::path count = job.data_dir / "outbox-handled";
      if (!handled) {
        auto text = read_file(count);
        handled = text ? std::strtoull(text->c_str(), nullptr, 10) : 0;
      }
      (void)write_private_file(count, std::to_string(++*handled));
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool started_ = false;
};

Queue& queue() {
  static Queue* q = new Queue;  // outlives the process's exit, which its thread may see
  return *q;
}

}  // namespace

void send(std::string_view to, std::string_view subject, std::string_view text, bool deliver) {
  const Config& c = config();
  queue().push({std::string(to), format_message(c.smtp.from, to, subject, text), deliver, c.smtp,
                c.data_dir, c.outbox_keep_seconds});
}

Status check_relay(const SmtpConfig& smtp) {
  if (smtp.url.empty()) return {};
  if (!starts_with_nocase(smtp.url, "smtp://") && !implicit_tls(smtp.url)) {
    return fail(AppError::validation("smtp.url must start with smtps:// or smtp:// (STARTTLS), got " +
                                     relay_name(smtp.url)));
  }
  if (smtp.plain_on_loopback && !implicit_tls(smtp.url) && !on_loopback(relay_host(smtp.url))) {
    return fail(AppError::validation("smtp.plainOnLoopback is for a relay on this machine only; " +
                                     relay_name(smtp.url) + " is reached over TLS (smtps:// or STARTTLS)"));
  }
  return {};
}

}  // namespace pennox::service::mail
