// TLS clients of the service for the load program and the tests: a ClientHello as a real OpenSSL
// client writes it (recorded once, to be replayed with no crypto on the sender's side), a
// blocking HTTPS connection from a chosen loopback address that sends one request at a time (its
// handshake at a slow network's pace, if asked), and floods of hellos replayed or left unfinished.
// Header only, so the service itself carries none of it.
#pragma once

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "service/core/loopback_client.h"

namespace pennox::service {

// A self-signed certificate for 127.0.0.1, valid for a day, with an RSA 2048 key (the costlier
// kind to sign with), written as PEM to `cert` and `key`; false when it could not be.
inline bool write_self_signed(const std::filesystem::path& cert, const std::filesystem::path& key) {
  EVP_PKEY* pkey = EVP_RSA_gen(2048);
  X509* x = X509_new();
  bool ok = pkey && x && X509_set_version(x, 2) && ASN1_INTEGER_set(X509_get_serialNumber(x), 1) &&
            X509_gmtime_adj(X509_getm_notBefore(x), 0) && X509_gmtime_adj(X509_getm_notAfter(x), 86400) &&
            X509_set_pubkey(x, pkey);
  X509_NAME* name = ok ? X509_get_subject_name(x) : nullptr;
  ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                                        -1, -1, 0) &&
       X509_set_issuer_name(x, name) && X509_sign(x, pkey, EVP_sha256()) > 0;
  if (ok) {
    FILE* k = std::fopen(key.c_str(), "w");
    FILE* c = std::fopen(cert.c_str(), "w");
    ok = k && c && PEM_write_PrivateKey(k, pkey, nullptr, nullptr, 0, nullptr, nullptr) && PEM_write_X509(c, x);
    if (k) ok = std::fclose(k) == 0 && ok;
    if (c) ok = std::fclose(c) == 0 && ok;
  }
  X509_free(x);
  EVP_PKEY_free(pkey);
  ERR_clear_error();
  return ok;
}

// A self-signed certificate and its key in a folder of their own, removed with the object.
struct SelfSignedFiles {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("pennox-tls-" + std::to_string(::getpid()) + "-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::path cert = dir / "cert.pem", key = dir / "key.pem";
  bool made = false;
  SelfSignedFiles() {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    made = !ec && write_self_signed(cert, key);
  }
  ~SelfSignedFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  SelfSignedFiles(const SelfSignedFiles&) = delete;
  SelfSignedFiles& operator=(const SelfSignedFiles&) = delete;
};

// The first flight of an OpenSSL client (TLS 1.2 and 1.3 offered, certificates not checked).
inline std::string record_client_hello() {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(ctx);
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  SSL_set_bio(ssl, in, out);
  SSL_set_tlsext_host_name(ssl, "127.0.0.1");
  (void)SSL_connect(ssl);  // wants the server's answer, which never comes
  std::string hello;
  char buf[4096];
  for (int n; (n = BIO_read(out, buf, sizeof buf)) > 0;) hello.append(buf, static_cast<size_t>(n));
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ERR_clear_error();
  return hello;
}

// One HTTPS connection; every call (the connection's making too) is bounded by `timeout` on the
// socket. With `round_trip`, the handshake is a slow network's: each flight after the hello
// leaves that long after the service's flight has come.
class TlsProbe {
 public:
  TlsProbe(int port, const char* from, std::chrono::milliseconds timeout,
           std::chrono::milliseconds round_trip = std::chrono::milliseconds(0)) {
    fd_ = connect_loopback(port, from, static_cast<int>(timeout.count()));
    if (fd_ < 0) return;
    timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ctx_ = SSL_CTX_new(TLS_client_method());
    ssl_ = SSL_new(ctx_);
    SSL_set_tlsext_host_name(ssl_, "127.0.0.1");
    if (round_trip.count() > 0) {
      open_ = slow_handshake(round_trip);
    } else {
      SSL_set_fd(ssl_, fd_);
      open_ = SSL_connect(ssl_) == 1;
    }
    ERR_clear_error();
  }
  ~TlsProbe() {
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    if (fd_ >= 0) ::close(fd_);
  }
  TlsProbe(const TlsProbe&) = delete;
  TlsProbe& operator=(const TlsProbe&) = delete;

  // Whether the handshake succeeded.
  bool open() const { return open_; }

  // GET path (after "/") with the token, kept alive: the answer's status, or 0.
  int get(const std::string& path, const std::string& token, std::string* body = nullptr) {
    return send("GET", path, "Authorization: Bearer " + token + "\r\n", body);
  }
  // POST of a JSON body without a token.
  int post(const std::string& path, const std::string& json, std::string* body = nullptr) {
    return send("POST", path,
                "Content-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json,
                body, false);
  }

 private:
  int send(const char* method, const std::string& path, const std::string& rest, std::string* body,
           bool end_headers = true) {
    if (!open_) return 0;
    std::string req = std::string(method) + " /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + rest +
                      (end_headers ? "\r\n" : "");
    if (SSL_write(ssl_, req.data(), static_cast<int>(req.size())) != static_cast<int>(req.size())) return fail();
    std::string in;
    for (;;) {
      auto head = in.find("\r\n\r\n");
      if (head != std::string::npos) {
        auto cl = in.find("Content-Length: ");
        size_t need = head + 4 + (cl != std::string::npos && cl < head ? std::strtoul(in.c_str() + cl + 16, nullptr, 10) : 0);
        if (in.size() >= need) {
          if (body) *body = in.substr(head + 4, need - head - 4);
          return in.starts_with("HTTP/1.1 ") ? std::atoi(in.c_str() + 9) : 0;
        }
      }
      char buf[4096];
      int n = SSL_read(ssl_, buf, sizeof buf);
      if (n <= 0) return fail();
      in.append(buf, static_cast<size_t>(n));
    }
  }

  int fail() {
    open_ = false;
    ERR_clear_error();
    return 0;
  }

  // The handshake through memory buffers, each flight of ours but the first held back; then the
  // socket itself (nothing of the service's is left unread at the handshake's end).
  bool slow_handshake(std::chrono::milliseconds round_trip) {
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl_, in, out);
    SSL_set_connect_state(ssl_);
    for (bool first = true;;) {
      int rc = SSL_do_handshake(ssl_);
      if (BIO_ctrl_pending(out) > 0) {
        if (!first) std::this_thread::sleep_for(round_trip);
        first = false;
        char buf[4096];
        for (int n; (n = BIO_read(out, buf, sizeof buf)) > 0;)
          if (::send(fd_, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) return false;
      }
      if (rc == 1) break;
      if (SSL_get_error(ssl_, rc) != SSL_ERROR_WANT_READ) return false;
      char buf[16384];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0 || BIO_write(in, buf, static_cast<int>(n)) != n) return false;
    }
    if (BIO_ctrl_pending(in) > 0) return false;
    SSL_set_fd(ssl_, fd_);
    return true;
  }

  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool open_ = false;
};

// A recorded hello sent again and again from one address while the object lives, each time on a
// new connection closed at once (nothing of the handshake done on this side): two threads, each
// at most one every `every` (zero: as fast as it can). A connection the service has not taken
// within a few milliseconds is given up, as a flood would.
class HelloFlood {
 public:
  HelloFlood(int port, const char* from, std::string hello, std::chrono::microseconds every)
      : hello_(std::move(hello)) {
    for (int t = 0; t < 2; ++t) {
      threads_.emplace_back([this, port, from, every] {
        while (!stop_) {
          auto next = std::chrono::steady_clock::now() + every;
          ++tried_;
          int fd = connect_loopback(port, from, 5);
          if (fd >= 0) {
            if (::send(fd, hello_.data(), hello_.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(hello_.size())) ++sent_;
            ::close(fd);
          }
          if (every.count() > 0) std::this_thread::sleep_until(next);
        }
      });
    }
  }
  ~HelloFlood() { stop(); }
  HelloFlood(const HelloFlood&) = delete;
  HelloFlood& operator=(const HelloFlood&) = delete;

  // Ends the flood; answers how many connections it tried (whether the service took them or
  // not), and how many hellos went out whole.
  int stop(int* sent = nullptr) {
    stop_ = true;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    if (sent) *sent = sent_;
    return tried_;
  }

 private:
  std::string hello_;
  std::atomic<bool> stop_{false};
  std::atomic<int> tried_{0}, sent_{0};
  std::vector<std::thread> threads_;
};

// Connections that send `first_bytes` (the first bytes of a record, or a whole recorded hello)
// and stall, `per_second` a second from each of the addresses, each closed after `hold`: a
// flood whose every address keeps within its limits while the service's places are all taken.
class StalledHandshakes {
 public:
  StalledHandshakes(int port, std::vector<std::string> from, int per_second, std::string first_bytes,
                    std::chrono::milliseconds hold)
      : from_(std::move(from)), first_(std::move(first_bytes)) {
    if (from_.empty()) return;
    thread_ = std::thread([this, port, per_second, hold] {
      using Clock = std::chrono::steady_clock;
      std::vector<std::pair<int, Clock::time_point>> held;
      // One connection after another, evenly apart: each address's in turn.
      const auto step = std::chrono::microseconds(1'000'000 / (static_cast<int64_t>(std::max(per_second, 1)) *
                                                               static_cast<int64_t>(from_.size())));
      auto next = Clock::now();
      for (size_t i = 0; !stop_; ++i) {
        std::this_thread::sleep_until(next);
        int fd = connect_loopback(port, from_[i % from_.size()].c_str(), 20);
        if (fd >= 0) {
          (void)::send(fd, first_.data(), first_.size(), MSG_NOSIGNAL);
          held.emplace_back(fd, Clock::now());
          ++opened_;
        }
        auto now = Clock::now();
        if (i % from_.size() == 0)
          std::erase_if(held, [&](const auto& h) {
            if (now - h.second < hold) return false;
            ::close(h.first);
            return true;
          });
        // Behind time (a slow machine): on from now, never a burst past an address's rate.
        next = std::max(next + step, now);
      }
      for (auto& h : held) ::close(h.first);
    });
  }
  ~StalledHandshakes() { stop(); }
  StalledHandshakes(const StalledHandshakes&) = delete;
  StalledHandshakes& operator=(const StalledHandshakes&) = delete;

  // Ends the flood: how many connections it made.
  int stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return opened_;
  }

 private:
  std::vector<std::string> from_;
  std::string first_;
  std::atomic<bool> stop_{false};
  std::atomic<int> opened_{0};
  std::thread thread_;
};

}  // namespace pennox::service
