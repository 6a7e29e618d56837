/*
 * Trades a provider's one-time code for an account id with two HTTP requests: a form post to the
 * token endpoint yields an access token, which is then sent as a bearer header to the user-info
 * endpoint. Both go through one JSON helper that turns every failure into null, so the sign-in
 * checks only the shape of what it gets. The identity found is looked up among the linked ones
 * first; failing that, a verified address finds or creates the account and is linked to it. The
 * code is claimed before the first request, so a failure after that needs a new code.
 */
#include "service/core/social.h"

#include <curl/curl.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "service/core/accounts.h"
#include "service/core/auth.h"

namespace pennox::service::social {

namespace {

// Returning less than the chunk's size makes curl abort the transfer, so an oversized answer ends
// as a null from call(). The bound is 1,048,576 bytes in total: with 1,000,000 held, a chunk of
// 48,576 still fits and one of 48,577 does not.
size_t collect(char* data, size_t size, size_t n, void* p) {
  auto* out = static_cast<std::string*>(p);
  if (out->size() + size * n > 1024 * 1024) return 0;  // a provider's answer is small
  out->append(data, size * n);
  return size * n;
}

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// Keeps a value from breaking the form's own separators: "a b&c" becomes "a%20b%26c". The escaped
// text is curl's allocation, hence the copy and curl_free.
std::string form_escape(CURL* c, const std::string& s) {
  char* e = curl_easy_escape(c, s.c_str(), static_cast<int>(s.size()));
  std::string out = e ? e : "";
  curl_free(e);
  return out;
}

// One request to the provider; the answer parsed as JSON, or null on any failure.
nlohmann::json call(const std::string& url, const std::string* form, const std::string* bearer) {
  std::unique_ptr<CURL, CurlFree> c(curl_easy_init());
  if (!c) return nullptr;
  std::string body;
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  std::string auth;
  if (bearer) {
    auth = "Authorization: Bearer " + *bearer;
    headers = curl_slist_append(headers, auth.c_str());
  }
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &body);
  // Seconds for the whole transfer; a sign-in makes up to two, one after the other.
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, 15L);
  // Keeps curl from using signals for its timeouts, which are unsafe in a process with several
  // threads.
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  // Setting the fields also turns the request into a POST. Curl keeps only the pointer, so the
  // form must outlive the transfer.
  if (form) curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, form->c_str());
  CURLcode rc = curl_easy_perform(c.get());
  long status = 0;
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  // Redirects are not followed, so a 3xx answer counts as a failure too.
  if (rc != CURLE_OK || status < 200 || status >= 300) return nullptr;
  auto j = nlohmann::json::parse(body, nullptr, false);
  return j.is_discarded() ? nlohmann::json() : j;
}

// Some identifiers arrive as numbers: 12345 gives "12345". A missing key and a value of another
// type both give "", which callers treat as absent.
std::string text_of(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  return "";
}

}  // namespace

std::expected<Outcome, Failure> sign_in(std::string_view provider, const std::string& code,
                                        const std::string& verifier) {
  auto it = config().social.find(std::string(provider));
  if (it == config().social.end() || it->second.token_url.empty()) {
    return std::unexpected(Failure::NotConfigured);
  }
  const SocialProvider& p = it->second;
  // Checked before the claim below, so input refused here does not spend a code.
  if (code.empty() || code.size() > 4096 || verifier.size() > 128) {
    return std::unexpected(Failure::Refused);
  }
  // A code is spent once it has been tried, whatever the provider says.
  auto fresh = accounts::claim_social_code(auth::digest(std::string(provider) + ":" + code));
  if (!fresh || !*fresh) return std::unexpected(Failure::Refused);

  std::unique_ptr<CURL, CurlFree> esc(curl_easy_init());
  std::string form = "grant_type=authorization_code&code=" + form_escape(esc.get(), code) +
                     "&redirect_uri=" + form_escape(esc.get(), p.redirect_uri) +
                     "&client_id=" + form_escape(esc.get(), p.client_id);
  if (!p.client_secret.empty()) form += "&client_secret=" + form_escape(esc.get(), p.client_secret);
  if (!verifier.empty()) form += "&code_verifier=" + form_escape(esc.get(), verifier);
  nlohmann::json token = call(p.token_url, &form, nullptr);
  std::string access = token.is_object() ? text_of(token, "access_token") : "";
  if (access.empty()) return std::unexpected(Failure::Refused);
  nlohmann::json info = call(p.userinfo_url, nullptr, &access);
  if (!info.is_object()) return std::unexpected(Failure::Refused);
  // An address the provider says it has not verified is refused outright.
  auto v = info.find("email_verified");
  // Providers send the flag as a boolean or as a string. An explicit false refuses even a linked
  // identity; a missing flag passes here but leaves verified false, which is enough only for an
  // identity already linked.
  if (v != info.end() && (*v == false || *v == "false")) return std::unexpected(Failure::Refused);
  bool verified = v != info.end() && (*v == true || *v == "true");
  std::string email = accounts::normal_email(text_of(info, "email"));
  std::string subject = text_of(info, "sub");
  if (subject.empty()) subject = text_of(info, "id");
  // With neither "sub" nor "id", the address itself is the key of the link, so a changed address
  // counts as another identity.
  if (subject.empty()) subject = email;
  if (subject.empty()) return std::unexpected(Failure::Refused);

  auto linked = accounts::social_account(provider, subject);
  if (!linked) return std::unexpected(Failure::Refused);
  if (*linked) return Outcome{**linked};
  // Only an address the provider vouches for makes or reaches an account: an unverified one
  // would let anybody hold an address before its owner registers it.
  if (!verified) return std::unexpected(Failure::Refused);
  if (email.empty() || email.find('@') == std::string::npos) return std::unexpected(Failure::Refused);
  auto existing = accounts::find_by_email(email);
  if (!existing) return std::unexpected(Failure::Refused);
  std::string id;
  if (*existing) {
    id = (*existing)->id;
  } else {
    std::string name = text_of(info, "name");
    if (name.empty()) name = email.substr(0, email.find('@'));
    auto created = accounts::create_author(email, name, std::nullopt);
    if (!created) return std::unexpected(Failure::Refused);
    id = created->id;
  }
  // Reached for found and new accounts alike. If linking fails, an account created above is not
  // removed here.
  if (!accounts::link_social(provider, subject, id)) return std::unexpected(Failure::Refused);
  return Outcome{id};
}

}  // namespace pennox::service::social
