// Social sign-in: the authorisation-code flow with PKCE. The front end opens the provider with
// its code challenge and keeps the verifier; the service exchanges the code and the verifier at
// the provider's token endpoint (the provider checks the pair), reads the person's e-mail from
// the provider's user-info endpoint and signs that account in, creating it on first use. An
// identity is linked to an account (made or found by its address) only when the provider says
// the address is verified ("email_verified"); a linked identity signs in until a password reset
// unlinks it. Each code is accepted once. Providers are configured by the operator; none by default.
#pragma once

#include <string>
#include <string_view>

#include "helpers/error.h"
#include "service/core/config.h"

namespace pennox::service::social {

enum class Failure { NotConfigured, Refused };

struct Outcome {
  std::string account_id;
};

// The account signed in by the provider's code, or the failure.
std::expected<Outcome, Failure> sign_in(std::string_view provider, const std::string& code,
                                        const std::string& verifier);

}  // namespace pennox::service::social
