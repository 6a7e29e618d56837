/*
 * Runs the service's account command and HTTP requests and turns their output into values a test
 * can compare. The secret that enrol reads from the command's printed lines goes straight into
 * totp_code, which computes the code locally with OpenSSL. expect_failure sends one request twice,
 * first as given and then with lang=en, so the request must be refused the same way both times.
 */
#include "service/support/account_steps.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <regex>
#include <sstream>

namespace pennox::test {

std::string totp_code(const std::string& base32, int64_t at) {
  std::string key;
  int bits = 0, value = 0;
  for (char c : base32) {
    int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= '2' && c <= '7' ? c - '2' + 26 : -1;
    // Padding, spaces and lower-case letters are skipped, not refused.
    if (v < 0) continue;
    value = (value << 5) | v;
    bits += 5;
    // Two characters give 10 bits: the top 8 become a key byte and 2 wait for the next character.
    if (bits >= 8) {
      key += static_cast<char>((value >> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  uint64_t step = static_cast<uint64_t>(at) / 30;
  unsigned char msg[8];
  // The counter is written big-endian: at = 59 gives step 1, so only msg[7] is set.
  for (int i = 7; i >= 0; --i, step >>= 8) msg[i] = static_cast<unsigned char>(step & 0xff);
  unsigned char mac[20];
  unsigned int len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), msg, 8, mac, &len);
  // The offset is at most 15, so the four bytes read end by index 18 of 20.
  int off = mac[19] & 0x0f;
  uint32_t bin = ((mac[off] & 0x7f) << 24) | (mac[off + 1] << 16) | (mac[off + 2] << 8) | mac[off + 3];
  std::string s = std::to_string(bin % 1000000);
  // Restores leading zeros: 42 becomes "000042".
  return std::string(6 - s.size(), '0') + s;
}

Enrolment enrol(const ServiceProcess& s, const std::string& email) {
  std::istringstream out(s.account({"enrol-2fa", "--email", email}));
  Enrolment e;
  std::string line;
  while (std::getline(out, line)) {
    if (line.starts_with("secret: ")) e.secret = line.substr(8);
    if (std::regex_match(line, std::regex("[A-Z0-9]{4}-[A-Z0-9]{4}"))) e.recovery.push_back(line);
  }
  return e;
}

std::string code_in(const std::string& mail) {
  std::smatch m;
  // Starts at the blank line after the headers, so six digits in a header are not taken.
  std::string body = mail.substr(mail.find("\r\n\r\n"));
  return std::regex_search(body, m, std::regex("\\b([0-9]{6})\\b")) ? m[1].str() : "";
}

void expect_failure(const ServiceProcess& s, const std::string& method, const std::string& path,
                    const nlohmann::json& body, const std::string& token, int status,
                    const std::string& fr, const std::string& en) {
  std::string sep = path.find('?') == std::string::npos ? "?" : "&";
  auto a = s.request(method, path, method == "GET" ? "" : body.dump(), token, "application/json");
  EXPECT_EQ(a.status, status) << method << " " << path << " " << a.body;
  EXPECT_EQ(a.message(), fr) << method << " " << path;
  auto b = s.request(method, path + sep + "lang=en", method == "GET" ? "" : body.dump(), token,
                     "application/json");
  EXPECT_EQ(b.status, status) << method << " " << path;
  EXPECT_EQ(b.message(), en) << method << " " << path;
}

}  // namespace pennox::test
