// A fake SMTP relay on 127.0.0.1 for the service's mail: it speaks just enough SMTP for libcurl
// (EHLO, AUTH PLAIN, MAIL, RCPT, DATA, QUIT), never offers STARTTLS, and records every line a
// client sent. While held, it keeps each message's final answer until released: the message is
// not yet accepted.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace pennox::test {

class FakeSmtpRelay {
 public:
  FakeSmtpRelay();
  ~FakeSmtpRelay();
  int port() const;
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port()); }

  // Holds every message's acceptance from now on, until release() or `at_most` has passed.
  void hold(std::chrono::seconds at_most);
  void release();
  // Messages accepted so far (their "250" after DATA sent).
  size_t accepted() const;
  // Waits (bounded) until `n` messages are accepted; false when they were not.
  bool wait_accepted(size_t n, std::chrono::seconds within) const;
  // Waits (bounded) until `n` sessions have ended, then answers every ended session's lines as
  // the client sent them, one text per session.
  std::vector<std::string> sessions(size_t n, std::chrono::seconds within) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pennox::test
