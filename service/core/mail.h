// Outgoing mail. Through the operator's SMTP relay (libcurl) when one is configured; otherwise
// each message is written to DATA/outbox/ as one RFC 5322 file, "{time}-{random}.eml". Mail goes
// out off the request path: a request only queues it, and one thread delivers the queue in
// order, so no answer waits for the relay, and no answer's time or status tells whether a mail
// was due. A failed delivery is logged, never with the message's content or its recipient;
// without a relay each message written to the outbox is logged with its recipient and file.
//
// The relay is reached over TLS only: "smtps://", or "smtp://" with STARTTLS required (a relay
// that does not offer it gets no password and no message). Plain SMTP is for a relay on this
// machine, and only when `plainOnLoopback` says so.
#pragma once

#include <string>
#include <string_view>

#include "helpers/error.h"

namespace pennox::service {
struct SmtpConfig;
}

namespace pennox::service::mail {

// Formats the message and queues it. With `deliver` false the same work is done and the message
// is dropped by the queue: the path of a request that has no mail to send. A full queue drops the
// new message (logged).
void send(std::string_view to, std::string_view subject, std::string_view text, bool deliver = true);

// Whether the relay settings keep mail on TLS; the failure says what to change.
Status check_relay(const SmtpConfig& smtp);

// The message as it is sent: headers and a CRLF body, UTF-8, 8bit.
std::string format_message(std::string_view from, std::string_view to, std::string_view subject,
                           std::string_view text);

}  // namespace pennox::service::mail
