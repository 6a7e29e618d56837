/*
 * Runs an HTTP server on loopback that plays the token and user-info endpoints of a sign-in.
 * issue_code stores a challenge and a person under a new code; /token checks the verifier against
 * that challenge and moves the person under an access token; /userinfo looks the person up by that
 * token. The handlers run on the server's threads, so they share the two maps and the counter with
 * issue_code under one mutex.
 */
#include "service/support/fake_oauth_provider.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <map>
#include <mutex>
#include <thread>

namespace pennox::test {

std::string s256_challenge(const std::string& verifier) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), d);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, d, sizeof d);
  // The 32 digest bytes encode to 44 characters ending in one '=', so 43 remain once the padding
  // is dropped.
  std::string s(reinterpret_cast<char*>(b64), static_cast<size_t>(n));
  for (auto& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

struct FakeOAuthProvider::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  int next = 0;
  std::map<std::string, std::pair<std::string, nlohmann::json>> codes;  // code → challenge, person
  std::map<std::string, nlohmann::json> tokens;                          // access token → person
};

FakeOAuthProvider::FakeOAuthProvider() : impl_(std::make_unique<Impl>()) {
  Impl* i = impl_.get();
  i->server.Post("/token", [i](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(i->mutex);
    auto it = i->codes.find(req.get_param_value("code"));
    // The lookup comes first, since the challenge can be read only from a code that exists. A
    // refused request leaves its code in place, so a later try with the right verifier still
    // succeeds.
    if (it == i->codes.end() || req.get_param_value("grant_type") != "authorization_code" ||
        s256_challenge(req.get_param_value("code_verifier")) != it->second.first) {
      res.status = 400;
      res.set_content(R"({"error":"invalid_grant"})", "application/json");
      return;
    }
    std::string token = "at-" + std::to_string(++i->next);
    i->tokens[token] = it->second.second;
    i->codes.erase(it);  // a code is good once
    res.set_content(nlohmann::json{{"access_token", token}, {"token_type", "Bearer"}}.dump(),
                    "application/json");
  });
  i->server.Get("/userinfo", [i](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(i->mutex);
    std::string auth = req.get_header_value("Authorization");
    // Seven is the length of "Bearer "; any other scheme counts as an unknown token.
    auto it = auth.starts_with("Bearer ") ? i->tokens.find(auth.substr(7)) : i->tokens.end();
    if (it == i->tokens.end()) {
      res.status = 401;
      return;
    }
    res.set_content(it->second.dump(), "application/json");
  });
  // Binding happens here and not in the thread, so the port is known when the constructor returns
  // and base_url() can be used at once.
  i->port = i->server.bind_to_any_port("127.0.0.1");
  i->thread = std::thread([i] { i->server.listen_after_bind(); });
}

FakeOAuthProvider::~FakeOAuthProvider() {
  // Makes listen_after_bind return; without it the join would not end.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeOAuthProvider::base_url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/";
}

nlohmann::json FakeOAuthProvider::provider_config() const {
  return {{"authorizeUrl", base_url() + "authorize"},
          {"tokenUrl", base_url() + "token"},
          {"userinfoUrl", base_url() + "userinfo"},
          {"clientId", "test-client"},
          {"redirectUri", "http://localhost:3000/login?provider=google"}};
}

std::string FakeOAuthProvider::issue_code(const std::string& code_challenge,
                                          const nlohmann::json& person) {
  std::lock_guard lock(impl_->mutex);
  // Codes and tokens draw on one counter: the first code is "code-1" and a token given for it next
  // is "at-2".
  std::string code = "code-" + std::to_string(++impl_->next);
  impl_->codes[code] = {code_challenge, person};
  return code;
}

}  // namespace pennox::test
