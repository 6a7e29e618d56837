/*
 * Splits absolute URLs into the parts the shell's rules compare, and resolves references against a
 * base. Each call works on a libcurl handle of its own, so nothing is shared between calls. Scheme
 * and host come out in lower case, which lets callers compare them as plain strings.
 */
#include "shell/core/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace pennox::shell {

namespace {

using UrlHandle = std::unique_ptr<CURLU, void (*)(CURLU*)>;

UrlHandle new_handle() {
  return UrlHandle(curl_url(), curl_url_cleanup);
}

// Copies the part out and frees libcurl's own string. A part the URL does not have gives nothing,
// just as an error does.
std::optional<std::string> part(CURLU* h, CURLUPart what, unsigned flags = 0) {
  char* p = nullptr;
  if (curl_url_get(h, what, &p, flags) != CURLUE_OK || !p) return std::nullopt;
  std::string s(p);
  curl_free(p);
  return s;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Bytes are compared as unsigned, or UTF-8 bytes above 0x7f could count as negative and be
// rejected. A NUL is caught too, which matters because libcurl is given a C string and would stop
// reading there.
bool has_control_or_space(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

}  // namespace

std::optional<ParsedUrl> parse_absolute_url(std::string_view text) {
  if (text.empty() || has_control_or_space(text)) return std::nullopt;
  auto h = new_handle();
  if (!h) return std::nullopt;
  std::string s(text);
  if (curl_url_set(h.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  ParsedUrl u;
  auto scheme = part(h.get(), CURLUPART_SCHEME);
  if (!scheme) return std::nullopt;
  u.scheme = lower(*scheme);
  u.host = lower(part(h.get(), CURLUPART_HOST).value_or(""));
  // The flag makes libcurl supply 443 for https when no port is written; a scheme without a known
  // default leaves the port at 0.
  if (auto port = part(h.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
    try {
      u.port = std::stoi(*port);
    } catch (...) {
      return std::nullopt;
    }
  }
  u.has_user_info = part(h.get(), CURLUPART_USER).has_value() ||
                    part(h.get(), CURLUPART_PASSWORD).has_value() ||
                    part(h.get(), CURLUPART_OPTIONS).has_value();
  auto full = part(h.get(), CURLUPART_URL);
  if (!full) return std::nullopt;
  u.normalized = *full;
  return u;
}

std::optional<std::string> resolve_url(std::string_view base, std::string_view reference) {
  if (has_control_or_space(reference)) return std::nullopt;
  auto h = new_handle();
  if (!h) return std::nullopt;
  std::string b(base), r(reference);
  if (curl_url_set(h.get(), CURLUPART_URL, b.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  // Setting a URL on a handle that already holds one resolves it against the first, so the base
  // must be set before the reference.
  if (curl_url_set(h.get(), CURLUPART_URL, r.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  return part(h.get(), CURLUPART_URL);
}

}  // namespace pennox::shell
