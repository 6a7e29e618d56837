// Steps of the account tests shared by their files: second-factor codes as an authenticator
// app makes them, the operator's enrolment, codes read from mails, and the check of a refusal
// in both languages.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service/support/service_process.h"

namespace pennox::test {

inline const std::string kPassword = "correct horse 1";

// RFC 6238 from the base32 secret the operator's command prints.
std::string totp_code(const std::string& base32, int64_t at);

struct Enrolment {
  std::string secret;
  std::vector<std::string> recovery;
};
// `ostrane-service account enrol-2fa` for the address: its secret and recovery codes.
Enrolment enrol(const ServiceProcess& s, const std::string& email);

// The six-digit code of a mail ("" when it holds none).
std::string code_in(const std::string& mail);

// A failing request answers the status with {"message"} in French by default, English with lang=en.
void expect_failure(const ServiceProcess& s, const std::string& method, const std::string& path,
                    const nlohmann::json& body, const std::string& token, int status,
                    const std::string& fr, const std::string& en);

}  // namespace pennox::test
