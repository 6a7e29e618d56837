// Outgoing mail. Through the operator's SMTP relay (libcurl) when one is configured; otherwise
// each message is written to DATA/outbox/ as one RFC 5322 file, "{time}-{random}.eml". A mail
// failure is reported to the caller, never with the message's content.
#pragma once

#include <string>
#include <string_view>

#include "helpers/error.h"

namespace pennox::service::mail {

Status send(std::string_view to, std::string_view subject, std::string_view text);

// The message as it is sent: headers and a CRLF body, UTF-8, 8bit.
std::string format_message(std::string_view from, std::string_view to, std::string_view subject,
                           std::string_view text);

}  // namespace pennox::service::mail
