// A fake OAuth 2.0 provider on loopback for social sign-in tests: a code is issued for a code
// challenge (S256) and a person; its token endpoint gives an access token only for the right
// verifier, once per code; its user-info endpoint answers the person.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace pennox::test {

class FakeOAuthProvider {
 public:
  FakeOAuthProvider();
  ~FakeOAuthProvider();
  std::string base_url() const;  // "http://127.0.0.1:PORT/"
  // The service's configuration for this provider ("tokenUrl", "userinfoUrl", ...).
  nlohmann::json provider_config() const;
  // A code as the provider's authorisation page would hand it back.
  std::string issue_code(const std::string& code_challenge, const nlohmann::json& person);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// base64url(SHA-256(verifier)) without padding.
std::string s256_challenge(const std::string& verifier);

}  // namespace pennox::test
