#include "service/core/mail.h"

#include <curl/curl.h>

#include <ctime>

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
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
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
  if (rc != CURLE_OK) {
    return fail(AppError::io(std::string("Mail relay refused the message: ") + curl_easy_strerror(rc)));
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

Status send(std::string_view to, std::string_view subject, std::string_view text) {
  const Config& c = config();
  std::string message = format_message(c.smtp.from, to, subject, text);
  if (!c.smtp.url.empty()) return send_smtp(c.smtp, to, message);
  std::filesystem::path outbox = c.data_dir / "outbox";
  std::error_code ec;
  std::filesystem::create_directories(outbox, ec);
  auto suffix = platform::random_bytes<4>();
  std::string name = std::to_string(helpers::now_unix()) + "-" + helpers::hex_encode(suffix) + ".eml";
  return write_private_file(outbox / name, message);
}

}  // namespace pennox::service::mail
