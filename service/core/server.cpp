#include "service/core/server.h"

#include <arpa/inet.h>
#include <brotli/encode.h>
#include <fcntl.h>
#include <httplib.h>
#include <linux/filter.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <cstdio>
#include <cstring>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "helpers/time_util.h"
#include "service/core/fair_gate.h"
#include "service/core/quota.h"
#include "service/core/routes.h"

namespace pennox::service {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Held by the event loop until they are complete: the header block (within its bounds), and a
// body of at most this size. A larger body is read by the worker once its route has admitted it.
constexpr size_t kBufferedBodyMaxBytes = 64 * 1024;
constexpr size_t kReadChunk = 16 * 1024;
// A write waiting for the client to read, and the read-and-discard after a refused body (so that
// the client sees the answer rather than a reset).
constexpr int kWriteTimeoutMs = 10000;
// How long a worker that has answered waits for the same client's next request before handing
// the connection back to the event loop; a client that waits longer holds no worker.
constexpr int kNextRequestWaitMs = 2;
constexpr auto kLinger = std::chrono::seconds(2);
constexpr size_t kLingerMaxBytes = 4u << 20;
// A worker waiting for a client's bytes looks at the deadline at least this often.
constexpr int kDeadlineCheckMs = 100;
// Answers from this size are compressed for a client that takes zstd or Brotli. zstd at level 1
// packs JSON as well as Brotli at quality 1 in half the time and unpacks it several times faster
// (a whole novel: a tenth of a millisecond each way), so it is chosen whenever the client takes
// it (the desktop's libcurl does); Brotli, at its fastest useful quality, serves clients that
// take only that.
constexpr size_t kCompressMinBytes = 1024;
constexpr int kZstdLevel = 1;
constexpr int kBrotliQuality = 1;

enum class Packing { None, Brotli, Zstd };

// "Now" for the connections' deadlines: the steady clock, moved as far as the process clock stands
// from the system's. The same instant unless a test installed its own clock; then the deadlines
// pass when the test moves that clock, however slow the machine.
SteadyClock::time_point deadline_now() {
  return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                  helpers::clock_now() - std::chrono::system_clock::now());
}

constexpr Msg kTimedOut{"Délai de la requête dépassé.", "Request timed out."};
constexpr Msg kBadBody{"Corps de requête invalide.", "Invalid request body."};
constexpr Msg kHeadersTooLarge{"En-têtes de requête trop volumineux.", "Request headers too large."};
constexpr Msg kBadFraming{"Requête mal formée.", "Malformed request."};
// The Retry-After of a connection past its address's cap and of an upload past its caps.
constexpr int kBusyRetrySeconds = 2;
// A connection past its address's cap is answered once its request line is in (its language),
// within this time, from at most this much of what it sent; while it is, at most this many more
// of that address wait so, and the rest are closed at once.
constexpr auto kOverCapWait = std::chrono::seconds(1);
constexpr size_t kOverCapReadBytes = 4096;
constexpr int kOverCapAnsweredMax = 64;
constexpr int kAcceptBatch = 64;
// An address refused more than this many times within a second is refused by the kernel for a
// while: the listening socket's filter drops its packets before a connection is made, so that
// a flood from it costs neither an accept nor a descriptor, and others' connections are not
// crowded out of the queue of those waiting to be accepted. So many addresses at most (each
// is two instructions of the filter, well within what a socket may hold).
constexpr int kRefusalsBeforeDrop = 64;
constexpr auto kDropFor = std::chrono::seconds(2);
constexpr size_t kDroppedMax = 256;
// A client sends its TLS hello with its connection: one without a whole hello this long after
// is stalling, and gives its handshake's place up first.
constexpr auto kHelloGrace = std::chrono::milliseconds(100);

// On every answer: nothing the service sends is to be sniffed into another type, or kept by a
// cache (answers carry tokens and authors' books). A route may give its own Cache-Control.
constexpr std::string_view kAlwaysHeaders = "X-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n";

enum class Phase {
  Idle,     // waiting for the first byte of a request (a new or kept-alive connection)
  Reading,  // its headers (and small body) are arriving, under the request's deadline
  Busy,     // a worker has it
  Handshaking,  // the handshake pool has it, for one step of its TLS handshake
  Linger,   // answered and shut for writing; what the client still sends is discarded
};

// A chunked body checked byte by byte as the HTTP library reads it (RFC 9112 §7.1): each chunk
// size is hexadecimal digits, then extensions, then CRLF, and each chunk's data ends with CRLF; the
// last chunk is followed by CRLF (no trailer fields). The library reads a size with strtoul,
// which takes "0x4d", "+4d", " 4d" and "4dzz", and lines ended by a bare LF: a size another
// reader takes otherwise ends the body elsewhere, and the rest becomes a request.
class ChunkCheck {
 public:
  void start() { *this = ChunkCheck(), state_ = State::Size; }
  bool broken() const { return state_ == State::Broken; }
  // False from the first byte outside the grammar on.
  bool take(const char* p, size_t n) {
    for (size_t i = 0; i < n && state_ != State::Off && state_ != State::Done; ++i) {
      if (state_ == State::Data) {
        size_t run = static_cast<size_t>(std::min<uint64_t>(left_, n - i));
        left_ -= run;
        i += run - 1;
        if (left_ == 0) state_ = State::DataEnd;
        continue;
      }
      if (!step(p[i])) {
        state_ = State::Broken;
        return false;
      }
    }
    return state_ != State::Broken;
  }

 private:
  enum class State { Off, Size, Blank, Extension, SizeEnd, Data, DataEnd, DataLf, LastEnd, LastLf, Done, Broken };
  // A size line's bytes, extensions included; a size's digits past its leading zeros.
  static constexpr size_t kLineMaxBytes = 4096;
  static constexpr int kSizeMaxDigits = 15;

  static int hex(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  }

  bool step(char ch) {
    switch (state_) {
      case State::Size: {
        if (++line_ > kLineMaxBytes) return false;
        int d = hex(ch);
        if (d >= 0) {
          digits_ = digits_ + (left_ > 0 || d > 0 ? 1 : 0);
          any_ = true;
          left_ = left_ * 16 + static_cast<uint64_t>(d);
          return digits_ <= kSizeMaxDigits;
        }
        if (!any_) return false;
        if (ch == ';') return state_ = State::Extension, true;
        if (ch == ' ' || ch == '\t') return state_ = State::Blank, true;
        if (ch == '\r') return state_ = State::SizeEnd, true;
        return false;
      }
      case State::Blank:  // only before an extension
        if (++line_ > kLineMaxBytes) return false;
        if (ch == ';') return state_ = State::Extension, true;
        return ch == ' ' || ch == '\t';
      case State::Extension:
        if (++line_ > kLineMaxBytes || ch == '\n' || ch == '\0') return false;
        if (ch == '\r') state_ = State::SizeEnd;
        return true;
      case State::SizeEnd:
        if (ch != '\n') return false;
        state_ = left_ == 0 ? State::LastEnd : State::Data;
        return true;
      case State::DataEnd:
        return ch == '\r' && (state_ = State::DataLf, true);
      case State::DataLf:
        if (ch != '\n') return false;
        left_ = 0, digits_ = 0, any_ = false, line_ = 0;
        state_ = State::Size;
        return true;
      case State::LastEnd:
        return ch == '\r' && (state_ = State::LastLf, true);
      case State::LastLf:
        return ch == '\n' && (state_ = State::Done, true);
      default:
        return false;
    }
  }

  State state_ = State::Off;
  uint64_t left_ = 0;  // the size being read, then the data still to come
  int digits_ = 0;
  bool any_ = false;
  size_t line_ = 0;
};

enum class HandshakeStep { Want, Done, Failed };

// The room a body a worker reads holds against its author's quota: given back while the body
// sends nothing for `idle` (a network gone silent mid-body would otherwise hold it until the
// body's deadline, and the same write sent again would find the store full), taken again when
// its bytes come back, if the quota still has it.
struct BodyRoom {
  QuotaReservation* reservation = nullptr;
  std::chrono::seconds idle{0};
  SteadyClock::time_point last;  // when its last bytes came
  bool aside = false;
  bool lost = false;  // taken again, it no longer fitted: the body is refused

  void waiting(SteadyClock::time_point now) {
    if (!reservation || aside || now - last < idle) return;
    reservation->set_aside();
    aside = true;
  }
  bool arrived(SteadyClock::time_point now) {
    last = now;
    if (!aside) return true;
    aside = false;
    lost = !reservation->take_back();
    return !lost;
  }
};

struct Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  bool handshake_done = false;
  bool handshake_counted = false;  // in the counts of handshakes under way
  std::list<Connection*>::iterator handshake_place;  // in the order they began, while counted
  bool handshake_wants_write = false;  // its last step waits for room to send, not for bytes
  bool hello_arrived = false;  // a whole record of its hello came, and went to the pool
  SteadyClock::time_point accepted_at{};
  const int* address_handshakes = nullptr;  // its address's handshakes under way (none: a trusted proxy)
  HandshakeStep handshake_step = HandshakeStep::Want;
  std::string peer;
  int peer_port = 0;
  std::string local;
  int local_port = 0;
  std::string in;  // read from the client, not yet consumed: in[at...]
  size_t at = 0;
  Phase phase = Phase::Idle;
  SteadyClock::time_point deadline;
  // Set by the worker for the request it answered.
  bool routed = false;        // the request line and headers parsed
  bool body_pending = false;  // a body announced and not (entirely) read
  bool timed_out = false;     // a read passed the deadline
  bool close_after = false;
  ChunkCheck chunks;          // the request's chunked body, as the library reads it
  BodyRoom body_room;         // while a worker reads the body of a write to an author's store
  Packing packing = Packing::None;  // what the request's Accept-Encoding takes, zstd first
  size_t discarded = 0;  // while lingering
  bool over_cap = false;  // past its address's cap: answered 503, not counted in the cap

  size_t buffered() const { return in.size() - at; }
  void consume(size_t n) {
    at += n;
    if (at == in.size()) {
      in.clear();
      at = 0;
    }
  }
};

// -1 with errno EAGAIN when nothing is there yet; 0 at the end of the stream.
ssize_t raw_read(Connection& c, char* into, size_t size) {
  if (!c.ssl) {
    ssize_t n;
    do n = ::recv(c.fd, into, size, 0);
    while (n < 0 && errno == EINTR);
    return n;
  }
  ERR_clear_error();
  int n = SSL_read(c.ssl, into, static_cast<int>(std::min<size_t>(size, 1 << 30)));
  if (n > 0) return n;
  int e = SSL_get_error(c.ssl, n);
  if (e == SSL_ERROR_ZERO_RETURN) return 0;
  errno = e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? EAGAIN : EIO;
  return -1;
}

ssize_t raw_write(Connection& c, const char* from, size_t size) {
  if (!c.ssl) {
    ssize_t n;
    do n = ::send(c.fd, from, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }
  ERR_clear_error();
  int n = SSL_write(c.ssl, from, static_cast<int>(std::min<size_t>(size, 1 << 30)));
  if (n > 0) return n;
  int e = SSL_get_error(c.ssl, n);
  errno = e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? EAGAIN : EIO;
  return -1;
}

// Waits until the socket is ready for `events` or the time is up.
bool wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int n;
  do n = ::poll(&p, 1, std::max(timeout_ms, 0));
  while (n < 0 && errno == EINTR);
  return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

// The stream of one request for the HTTP library: first what the event loop has read, then the
// socket, every read bounded by the request's deadline.
class ConnectionStream final : public httplib::Stream {
 public:
  explicit ConnectionStream(Connection& c) : c_(c) {}

  bool is_readable() const override {
    if (c_.buffered() > 0 || (c_.ssl && SSL_pending(c_.ssl) > 0)) return true;
    return wait_readable();
  }
  // False once the client has hung up, so that a streamed answer stops producing at once.
  bool is_writable() const override {
    pollfd p{c_.fd, POLLOUT | POLLRDHUP, 0};
    return ::poll(&p, 1, kWriteTimeoutMs) > 0 && (p.revents & POLLOUT) &&
           !(p.revents & (POLLERR | POLLHUP | POLLRDHUP));
  }

  ssize_t read(char* ptr, size_t size) override {
    ssize_t n = read_some(ptr, size);
    if (n > 0 && !c_.chunks.take(ptr, static_cast<size_t>(n))) return -1;
    return n;
  }

  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      ssize_t n = raw_write(c_, ptr, size);
      if (n >= 0 || errno != EAGAIN) return n;
      if (!wait_for(c_.fd, POLLOUT, kWriteTimeoutMs)) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = c_.peer;
    port = c_.peer_port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = c_.local;
    port = c_.local_port;
  }
  socket_t socket() const override { return c_.fd; }

 private:
  ssize_t read_some(char* ptr, size_t size) {
    if (c_.buffered() == 0 && size < kReadChunk) {
      // Small reads (the library reads lines byte by byte) are served from a chunk.
      char chunk[kReadChunk];
      ssize_t n = read_socket(chunk, sizeof chunk);
      if (n <= 0) return n;
      c_.in.append(chunk, static_cast<size_t>(n));
    }
    if (c_.buffered() > 0) {
      size_t n = std::min(size, c_.buffered());
      std::memcpy(ptr, c_.in.data() + c_.at, n);
      c_.consume(n);
      return static_cast<ssize_t>(n);
    }
    return read_socket(ptr, size);
  }

  // Until the socket has something to read (true) or the deadline has passed (false, timed_out).
  bool wait_readable() const {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c_.deadline - deadline_now()).count();
      if (left <= 0) {
        c_.timed_out = true;
        return false;
      }
      c_.body_room.waiting(deadline_now());
      if (wait_for(c_.fd, POLLIN, static_cast<int>(std::min<int64_t>(left, kDeadlineCheckMs)))) return true;
    }
  }

  ssize_t read_socket(char* into, size_t size) {
    for (;;) {
      ssize_t n = raw_read(c_, into, size);
      if (n > 0 && !c_.body_room.arrived(deadline_now())) return -1;
      if (n >= 0 || errno != EAGAIN) return n;
      if (!wait_readable()) return -1;
    }
  }

  Connection& c_;
};

// The connection whose request this worker thread answers.
thread_local Connection* t_connection = nullptr;

// The library's request parser and writer, driven one request at a time on our streams.
class HttpEngine : public httplib::Server {
 public:
  bool answer_one(httplib::Stream& stream, bool& connection_closed) {
    return process_request(stream, false, connection_closed, nullptr);
  }
  // The library ends a streamed answer once its listening socket is gone: it is told of ours,
  // and of its closing when the server stops.
  void set_listening(socket_t fd) { svr_sock_ = fd; }
};

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim_blank(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// What the event loop makes of the bytes buffered for a request.
enum class Arrival {
  Partial,          // more is to come
  Ready,            // the whole header block and, for a small body of known length, that body
  HeadersTooLarge,  // 431: the header block passes its bounds
  BadFraming,       // 400 and close: the body's length cannot be told for certain
};

struct HeaderBounds {
  size_t bytes;
  int lines;
};

// The body's framing as every header line states it (RFC 9112 §6.1, §6.3): a body is chunked
// (and nothing else) or has one length; both at once, another coding, or lengths that disagree
// leave the next request's start to whoever reads the message, so the message is refused.
struct Framing {
  bool bad = false;
  bool chunked = false;
  bool expect = false;
  std::optional<uint64_t> length;
};

Framing framing_of(std::string_view head) {
  Framing f;
  int codings = 0, hosts = 0;
  bool has_coding = false, has_length = false;
  for (size_t at = head.find("\r\n"); at != std::string_view::npos && at + 2 < head.size();) {
    size_t start = at + 2;
    size_t end = head.find("\r\n", start);
    std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
    at = end;
    // A folded line (obs-fold) continues the line before for one reader and is a line of its own,
    // or nothing, for another (RFC 9112 §5.2).
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) f.bad = true;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon);
    if (same_name(name, "Host")) ++hosts;
    // "Name : value" would be one header to us and another to a proxy.
    if (!name.empty() && (name.back() == ' ' || name.back() == '\t')) f.bad = true;
    bool coding = same_name(name, "Transfer-Encoding"), length = same_name(name, "Content-Length");
    if (same_name(name, "Expect")) f.expect = true;
    if (!coding && !length) continue;
    std::string_view value = line.substr(colon + 1);
    do {
      size_t comma = value.find(',');
      std::string_view item = trim_blank(value.substr(0, comma));
      value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
      if (coding) {
        has_coding = true;
        ++codings;
        if (!same_name(item, "chunked")) f.bad = true;
        continue;
      }
      has_length = true;
      uint64_t n = 0;
      auto [p, ec] = std::from_chars(item.data(), item.data() + item.size(), n);
      if (item.empty() || ec != std::errc() || p != item.data() + item.size() || (f.length && *f.length != n)) {
        f.bad = true;
      }
      f.length = n;
    } while (!value.empty());
  }
  if (has_coding && (has_length || codings != 1)) f.bad = true;
  // One Host, and in HTTP/1.1 always one (RFC 9112 §3.2): which of two a proxy routed by is
  // anyone's guess.
  std::string_view request_line = head.substr(0, head.find("\r\n"));
  if (hosts > 1 || (hosts == 0 && !request_line.ends_with(" HTTP/1.0"))) f.bad = true;
  f.chunked = has_coding && !f.bad;
  return f;
}

// Whether every line end of a header block, as far as it has arrived, is CRLF and it holds no
// NUL. The HTTP library ends a line at a bare LF and the framing check at CRLF only: with one
// reading of line ends, no header hides inside another line from either (RFC 9112 §2.2).
bool clean_line_ends(std::string_view block) {
  for (size_t i = 0; i < block.size(); ++i) {
    char ch = block[i];
    if (ch == '\0') return false;
    if (ch == '\n' && (i == 0 || block[i - 1] != '\r')) return false;
    if (ch == '\r' && i + 1 < block.size() && block[i + 1] != '\n') return false;
  }
  return true;
}

Arrival assess(const Connection& c, const HeaderBounds& bounds) {
  std::string_view data = std::string_view(c.in).substr(c.at);
  auto end = data.find("\r\n\r\n");
  std::string_view head = data.substr(0, end == std::string_view::npos ? data.size() : end + 2);
  if (head.size() > bounds.bytes ||
      std::count(head.begin(), head.end(), '\n') > static_cast<ptrdiff_t>(bounds.lines) + 1) {
    return Arrival::HeadersTooLarge;
  }
  if (!clean_line_ends(end == std::string_view::npos ? data : data.substr(0, end + 4))) return Arrival::BadFraming;
  if (end == std::string_view::npos) return Arrival::Partial;
  Framing f = framing_of(head);
  if (f.bad) return Arrival::BadFraming;
  // A client that waits for "100 Continue" sends its body only once the worker has answered it.
  if (f.chunked || f.expect || !f.length) return Arrival::Ready;
  return *f.length > kBufferedBodyMaxBytes || data.size() >= end + 4 + *f.length ? Arrival::Ready
                                                                                 : Arrival::Partial;
}

bool asks_english(const Connection& c) {
  std::string_view data = std::string_view(c.in).substr(c.at);
  std::string_view line = data.substr(0, data.find("\r\n"));
  line = line.substr(0, line.find(' ', line.find(' ') + 1));
  auto q = line.find('?');
  if (q == std::string_view::npos) return false;
  std::string_view query = line.substr(q);
  for (size_t at = query.find("lang=en"); at != std::string_view::npos; at = query.find("lang=en", at + 1)) {
    char before = query[at - 1], after = at + 7 < query.size() ? query[at + 7] : '&';
    if ((before == '?' || before == '&') && after == '&') return true;
  }
  return false;
}

std::string address_text(const sockaddr_storage& a, int& port) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    ::inet_ntop(AF_INET, &v4.sin_addr, buf, sizeof buf);
    port = ntohs(v4.sin_port);
  } else if (a.ss_family == AF_INET6) {
    auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, buf, sizeof buf);
    port = ntohs(v6.sin6_port);
  }
  std::string s = buf;
  if (s.starts_with("::ffff:") && s.find('.') != std::string::npos) s = s.substr(7);
  return s;
}

// Whether a whole TLS record waits on the socket, or what came is no record (the handshake's step
// refuses it), or the client is gone.
bool record_arrived(int fd) {
  unsigned char head[5];
  ssize_t n;
  do n = ::recv(fd, head, sizeof head, MSG_PEEK);
  while (n < 0 && errno == EINTR);
  if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
  if (n < static_cast<ssize_t>(sizeof head)) return n > 0 && head[0] != 0x16;
  constexpr size_t kRecordMaxBytes = 16384 + 2048;
  size_t length = static_cast<size_t>(head[3]) << 8 | head[4];
  int waiting = 0;
  return head[0] != 0x16 || length > kRecordMaxBytes || ::ioctl(fd, FIONREAD, &waiting) != 0 ||
         static_cast<size_t>(waiting) >= sizeof head + length;
}

// Takes a socket's filter off; where the kernel will not, puts on one that takes every packet.
// False when neither could be done. (The kernel reads an int for SO_DETACH_FILTER, and refuses
// a shorter option.)
bool lift_filter(int fd) {
  int unused = 0;
  if (::setsockopt(fd, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused) == 0 || errno == ENOENT) return true;
  sock_filter take_all = BPF_STMT(BPF_RET | BPF_K, 0xffffffff);
  sock_fprog program{1, &take_all};
  return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

// The listening socket's filter: drops IPv4 packets from the given addresses (in host order),
// takes every other packet whole. None: no filter. False when the kernel refused it.
bool set_dropped(int listen_fd, const std::vector<uint32_t>& addresses) {
  if (addresses.empty()) return lift_filter(listen_fd);
  constexpr uint32_t kTakeAll = 0xffffffff, kDrop = 0;
  std::vector<sock_filter> code = {
      BPF_STMT(BPF_LD | BPF_B | BPF_ABS, static_cast<uint32_t>(SKF_NET_OFF)),  // IP version
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xf0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x40, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, kTakeAll),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(SKF_NET_OFF + 12)),  // source
  };
  for (uint32_t a : addresses) {
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, a, 0, 1));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, kDrop));
  }
  code.push_back(BPF_STMT(BPF_RET | BPF_K, kTakeAll));
  sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  return ::setsockopt(listen_fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

std::optional<uint64_t> body_length(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) return std::nullopt;
  if (!req.has_header("Content-Length")) return 0;
  return req.get_header_value<uint64_t>("Content-Length");
}

// Whether an Accept-Encoding value takes `coding` (named, and not with q=0).
bool takes(std::string_view accepted, std::string_view coding) {
  auto trim = [](std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
  };
  while (!accepted.empty()) {
    size_t comma = accepted.find(',');
    std::string_view item = accepted.substr(0, comma);
    accepted = comma == std::string_view::npos ? std::string_view() : accepted.substr(comma + 1);
    size_t semi = item.find(';');
    std::string_view name = trim(item.substr(0, semi));
    if (name.size() != coding.size() ||
        !std::equal(name.begin(), name.end(), coding.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
      continue;
    if (semi == std::string_view::npos) return true;
    std::string_view q = trim(item.substr(semi + 1));
    if (!q.starts_with("q=") && !q.starts_with("Q=")) return true;
    q.remove_prefix(2);
    return q.find_first_not_of("0.") != std::string_view::npos;
  }
  return false;
}

Packing packing_for(std::string_view accepted) {
  if (takes(accepted, "zstd")) return Packing::Zstd;
  if (takes(accepted, "br")) return Packing::Brotli;
  return Packing::None;
}

bool compressible(std::string_view content_type) {
  return content_type.starts_with("application/json") || content_type.starts_with("text/");
}

std::optional<std::string> brotli(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  size_t size = out.size();
  if (out.empty() ||
      !BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                             reinterpret_cast<const uint8_t*>(text.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return std::nullopt;
  out.resize(size);
  return out;
}

// Each worker keeps its own context (its tables are made once, not per answer), and the room
// for the packed text is not cleared first (a 235 KB sync state: 104 µs down to 88).
std::optional<std::string> zstd(const std::string& text) {
  thread_local std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  if (!context) return std::nullopt;
  std::string out;
  size_t size = 0;
  out.resize_and_overwrite(ZSTD_compressBound(text.size()), [&](char* room, size_t n) {
    size = ZSTD_compressCCtx(context.get(), room, n, text.data(), text.size(), kZstdLevel);
    return ZSTD_isError(size) ? 0 : size;
  });
  if (ZSTD_isError(size)) return std::nullopt;
  return out;
}

// The workers. The one that went idle last takes the next request: its stack, its allocator
// cache and the author's pages it just read are still warm. A queue that wakes the longest idle
// worker instead turns over all of them in turn, each cold, which made the sync state a third
// slower than the same command run on one thread.
class WorkerPool {
 public:
  explicit WorkerPool(size_t count) {
    threads_.reserve(count);
    for (size_t i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
  }
  ~WorkerPool() { shutdown(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void enqueue(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (idle_.empty()) {
      queued_.push_back(std::move(task));
      return;
    }
    Idle* next = idle_.back();
    idle_.pop_back();
    next->task = std::move(task);
    next->wake.notify_one();
  }

  // Tasks already given finish; then every worker ends.
  void shutdown() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
      for (Idle* i : idle_) i->wake.notify_one();
      idle_.clear();
    }
    for (auto& t : threads_) t.join();
  }

 private:
  struct Idle {
    std::condition_variable wake;
    std::function<void()> task;
  };

  void work() {
    Idle self;
    std::unique_lock lock(mutex_);
    for (;;) {
      std::function<void()> task;
      if (!queued_.empty()) {
        task = std::move(queued_.front());
        queued_.pop_front();
      } else if (stopping_) {
        return;
      } else {
        idle_.push_back(&self);
        self.wake.wait(lock, [&] { return self.task || stopping_; });
        if (!self.task) return;
        task = std::move(self.task);
        self.task = nullptr;
      }
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::vector<Idle*> idle_;  // the last one idle at the back
  std::deque<std::function<void()>> queued_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
}  // namespace

struct Server::Impl {
  ServerOptions options;
  HttpEngine http;
  SSL_CTX* tls = nullptr;
  int listen_fd = -1;
  int epoll_fd = -1;
  int wake_fd = -1;
  std::atomic<bool> stopping{false};
  std::unique_ptr<WorkerPool> workers;
  std::unique_ptr<WorkerPool> handshakers;
  bool workers_stopped = false;

  // The event loop's own state.
  std::unordered_map<int, std::unique_ptr<Connection>> connections;
  std::unordered_map<std::string, int> per_address;
  std::unordered_map<std::string, int> over_cap_per_address;  // being answered 503
  // TLS handshakes under way (accepted, not yet done), per address and in all, and each
  // address's allowance of new ones (refilled at its rate per second, up to one second's worth).
  struct Allowance {
    double left;
    SteadyClock::time_point at;
  };
  std::unordered_map<std::string, int> handshakes_per_address;
  int handshakes = 0;
  std::list<Connection*> handshake_order;  // the oldest first
  // Refusals per address within the second that began at `since`, and the addresses the
  // kernel drops until their time (IPv4 only: the filter reads IPv4 headers), on the clock of
  // the connections' deadlines.
  struct Refusals {
    int count;
    SteadyClock::time_point since;
  };
  std::unordered_map<std::string, Refusals> refusals;
  std::unordered_map<std::string, SteadyClock::time_point> dropped;
  bool dropped_changed = false;
  bool filter_used = false;  // connections accepted since may carry a filter of their own
  bool dropping = true;      // false once a filter could not be lifted: nothing is dropped since
  std::unordered_map<std::string, Allowance> handshake_allowance;
  SteadyClock::time_point next_allowance_sweep{};
  SteadyClock::time_point accept_paused_until{};
  bool accepting = false;
  bool trim_due = false;
  SteadyClock::time_point next_trim{};

  // Bodies being read by workers, per author and per client address.
  std::mutex uploads_mutex;
  std::unordered_map<std::string, int> uploads_per_author, uploads_per_address;

  // Connections handed back by the workers.
  std::mutex returned_mutex;
  std::vector<Connection*> returned;

  ~Impl() {
    if (handshakers && !workers_stopped) handshakers->shutdown();
    if (workers && !workers_stopped) workers->shutdown();
    for (int fd : {listen_fd, epoll_fd, wake_fd}) {
      if (fd >= 0) ::close(fd);
    }
    if (tls) SSL_CTX_free(tls);
  }

  bool trusted(const std::string& address) const {
    return std::find(options.trusted_proxies.begin(), options.trusted_proxies.end(), address) !=
           options.trusted_proxies.end();
  }

  Request to_request(const httplib::Request& req) const {
    Request r;
    r.method = req.method;
    // The route is named by the target as sent, never decoded: "/user%2Finfos" or "/log%69n" is
    // no route, so that a front end's rules per path see every request that reaches one. A target
    // not in origin-form ("login", "*", "http://host/login") is given "/", which no route is.
    std::string_view target(req.target);
    target = target.substr(0, target.find('?'));
    r.path = target.starts_with('/') ? std::string(target.substr(1)) : std::string("/");
    for (const auto& [k, v] : req.params) r.query[k] = v;  // a repeated key: the last one
    r.is_english = r.param("lang").value_or("fr") == "en";
    r.content_type = req.get_header_value("Content-Type");
    std::string auth = req.get_header_value("Authorization");
    if (auth.starts_with("Bearer ")) r.token = auth.substr(7);
    r.remote_address = req.remote_addr;
    r.idempotency_key = req.get_header_value("Idempotency-Key");
    // Behind trusted proxies, the client is the last address appended by one of them: every
    // X-Forwarded-For line, in order (a proxy may add a line of its own rather than extend the
    // client's), read from the end past the trusted hops.
    if (trusted(req.remote_addr)) {
      std::vector<std::string_view> hops;
      auto [first, last] = req.headers.equal_range("X-Forwarded-For");
      for (auto it = first; it != last; ++it) {
        std::string_view line = it->second;
        while (!line.empty()) {
          size_t comma = line.find(',');
          std::string_view hop = trim_blank(line.substr(0, comma));
          line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
          if (!hop.empty()) hops.push_back(hop);
        }
      }
      auto client = std::find_if(hops.rbegin(), hops.rend(),
                                 [&](std::string_view h) { return !trusted(std::string(h)); });
      if (client != hops.rend()) r.remote_address = *client;
      else if (!hops.empty()) r.remote_address = hops.front();
    }
    return r;
  }

  static void reply(httplib::Response& res, Response out) {
    res.status = out.status;
    // A route's own header replaces the default of that name.
    for (const auto& [k, v] : out.headers) {
      res.headers.erase(k);
      res.set_header(k, v);
    }
    if (out.stream) {
      std::string type = out.content_type == "application/json" ? "text/event-stream" : out.content_type;
      auto stream = std::make_shared<std::function<void(const StreamSink&)>>(std::move(out.stream));
      res.set_chunked_content_provider(type, [stream](size_t, httplib::DataSink& sink) {
        (*stream)([&sink](std::string_view event) {
          if (!sink.is_writable()) return false;
          if (event.empty()) return true;  // only asked whether the client is still there
          std::string line = "data: ";
          line += event;
          line += "\n\n";
          return sink.write(line.data(), line.size());
        });
        sink.done();
        return true;
      });
      return;
    }
    Packing packing = t_connection ? t_connection->packing : Packing::None;
    if (packing != Packing::None && out.body.size() >= kCompressMinBytes &&
        compressible(out.content_type)) {
      auto packed = packing == Packing::Zstd ? zstd(out.body) : brotli(out.body);
      if (packed) {
        out.body = std::move(*packed);
        res.set_header("Content-Encoding", packing == Packing::Zstd ? "zstd" : "br");
        res.set_header("Vary", "Accept-Encoding");
      }
    }
    // The library's set_content copies the text; a whole book is handed over instead.
    res.body = std::move(out.body);
    auto types = res.headers.equal_range("Content-Type");
    res.headers.erase(types.first, types.second);
    res.set_header("Content-Type", out.content_type);
  }

  // A body a worker reads from the socket holds a place of its author's and of its address's
  // while it arrives, so that slow uploads of one author (from however many addresses) or of
  // one address hold a few workers, never all of them. Empty: no place left.
  using UploadPlace = std::unique_ptr<Impl, std::function<void(Impl*)>>;
  UploadPlace take_upload(const std::string& author, const std::string& address) {
    std::lock_guard lock(uploads_mutex);
    // A route without a token has no author: its address alone counts.
    int* mine = author.empty() ? nullptr : &uploads_per_author[author];
    int& here = uploads_per_address[address];
    if ((mine && *mine >= options.max_uploads_per_author) || here >= options.max_uploads_per_address) {
      if (mine && *mine == 0) uploads_per_author.erase(author);
      if (here == 0) uploads_per_address.erase(address);
      return UploadPlace(nullptr, nullptr);
    }
    if (mine) ++*mine;
    ++here;
    return UploadPlace(this, [author, address](Impl* m) {
      std::lock_guard lock(m->uploads_mutex);
      if (!author.empty() && --m->uploads_per_author[author] <= 0) m->uploads_per_author.erase(author);
      if (--m->uploads_per_address[address] <= 0) m->uploads_per_address.erase(address);
    });
  }

  // The body is read only after the route has admitted the request, and never past its limit.
  void answer(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* read) {
    Connection& c = *t_connection;
    Request r = to_request(req);
    std::optional<uint64_t> length = body_length(req);
    Admission admission = admit_request(r, length);
    if (admission.refusal) {
      reply(res, std::move(*admission.refusal));
      if (c.body_pending) res.set_header("Connection", "close");
      return;
    }
    if (c.body_pending && read) {
      UploadPlace upload(nullptr, nullptr);
      if (!length || *length > c.buffered()) {
        upload = take_upload(r.author ? r.author->id : std::string(), r.remote_address);
        if (!upload) {
          reply(res, error_response(503, r, kServiceBusy));
          res.set_header("Retry-After", std::to_string(kBusyRetrySeconds));
          res.set_header("Connection", "close");
          return;
        }
      }
      if (length.value_or(kBufferedBodyMaxBytes + 1) > kBufferedBodyMaxBytes) {
        // A large body gets the time its size needs at the slowest rate we wait for.
        uint64_t bytes = length.value_or(admission.max_body_bytes);
        c.deadline = std::max(c.deadline, deadline_now() + std::chrono::seconds(options.request_seconds) +
                                              std::chrono::seconds(static_cast<int64_t>(bytes) /
                                                                   options.min_upload_bytes_per_second));
      }
      if (admission.reservation)
        c.body_room = BodyRoom{admission.reservation.get(), std::chrono::seconds(options.upload_idle_seconds),
                               deadline_now()};
      struct RoomGone {
        Connection& c;
        ~RoomGone() { c.body_room = BodyRoom{}; }
      } room_gone{c};
      size_t limit = admission.max_body_bytes, taken = 0;
      bool too_large = false;
      auto take = [&](size_t n) {
        taken += n;
        too_large = taken > limit;
        return !too_large;
      };
      bool ok;
      if (req.is_multipart_form_data()) {
        ok = (*read)(
            [&](const httplib::MultipartFormData& f) {
              r.parts.push_back(FormPart{f.name, f.filename, f.content_type, {}});
              return true;
            },
            [&](const char* d, size_t n) {
              if (!take(n) || r.parts.empty()) return false;
              r.parts.back().bytes.append(d, n);
              return true;
            });
      } else {
        // A declared length within the limit is taken at its word, so that the body is not
        // copied again each time it outgrows its room.
        if (length && *length <= limit) r.body.reserve(static_cast<size_t>(*length));
        ok = (*read)([&](const char* d, size_t n) {
          if (!take(n)) return false;
          r.body.append(d, n);
          return true;
        });
      }
      if (!ok && c.body_room.lost) {
        reply(res, error_response(507, r, kStoreFull));
        res.set_header("Connection", "close");
        return;
      }
      if (!ok) {
        Msg m = too_large ? kBodyTooLarge : c.timed_out ? kTimedOut : c.chunks.broken() ? kBadFraming : kBadBody;
        reply(res, error_response(too_large ? 413 : c.timed_out ? 408 : 400, r, m));
        res.set_header("Connection", "close");
        return;
      }
      c.body_pending = false;
    }
    if (auto* asker = FairGate::Asker::current()) {
      asker->name(r.author ? r.author->id : std::string(), r.remote_address);
    }
    try {
      reply(res, answer_request(r, admission));
    } catch (const FairGate::Full&) {
      reply(res, error_response(503, r, kServiceBusy));
      res.set_header("Retry-After", std::to_string(kBusyRetrySeconds));
    }
  }

  void set_up_engine() {
    auto& s = http;
    s.set_keep_alive_timeout(options.idle_seconds);
    s.set_keep_alive_max_count(100000);
    // Each route's limit is applied by answer(), before and while its body is read.
    s.set_payload_max_length(std::numeric_limits<size_t>::max());
    // Also on the answers the library gives itself (a request it cannot parse).
    s.set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-store"}});
    // Marks what each request leaves on the connection, before any body is read.
    s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
      Connection& c = *t_connection;
      c.routed = true;
      c.body_pending = body_length(req) != uint64_t{0};
      // What the library reads from here on is the body; a chunked one is held to its grammar.
      if (req.has_header("Transfer-Encoding")) c.chunks.start();
      // Answers are compressed by reply(), never by the library: the request is the library's
      // own, which it hands over as const.
      c.packing = packing_for(req.get_header_value("Accept-Encoding"));
      const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
      return httplib::Server::HandlerResponse::Unhandled;
    });
    s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res, nullptr); });
    auto with_body = [this](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& read) { answer(req, res, &read); };
    s.Post(".*", with_body);
    s.Put(".*", with_body);
    s.Patch(".*", with_body);
    s.Delete(".*", with_body);
  }

  HeaderBounds header_bounds() const { return {options.header_max_bytes, options.header_max_lines}; }

  // Whether the client's next request arrives whole within kNextRequestWaitMs: what arrives is
  // kept in the connection's buffer either way (an unfinished request goes on in the event loop,
  // which also refuses one it should not hand over).
  bool next_request_arrived(Connection& c) {
    auto until = SteadyClock::now() + std::chrono::milliseconds(kNextRequestWaitMs);
    for (Arrival a; (a = assess(c, header_bounds())) != Arrival::Ready;) {
      if (a != Arrival::Partial) return false;
      char chunk[kReadChunk];
      ssize_t n = raw_read(c, chunk, sizeof chunk);
      if (n > 0) {
        c.in.append(chunk, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || errno != EAGAIN || stopping) return false;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
      if (left.count() <= 0 || !wait_for(c.fd, POLLIN, static_cast<int>(left.count()))) return false;
    }
    return true;
  }

  // On a worker: a request, and the ones the client sends straight after it on the same
  // connection (the desktop's calls one after another), then the connection goes back to the
  // event loop. Going back and forth for each request would cost two thread wake-ups per request.
  void serve(Connection* c) {
    t_connection = c;
    for (;;) {
      c->routed = c->body_pending = c->timed_out = false;
      c->chunks = ChunkCheck();
      ConnectionStream stream(*c);
      bool closed = false;
      bool ok;
      {
        // What the request holds of the fair gate is given back once its answer is sent.
        FairGate::Asker asker;
        ok = http.answer_one(stream, closed);
      }
      c->close_after = !ok || closed || !c->routed || c->body_pending;
      if (c->close_after || !next_request_arrived(*c)) break;
      c->deadline = deadline_now() + std::chrono::seconds(options.request_seconds);
    }
    t_connection = nullptr;
    {
      std::lock_guard lock(returned_mutex);
      returned.push_back(c);
    }
    uint64_t one = 1;
    (void)!::write(wake_fd, &one, sizeof one);
  }

  // --- the event loop ---------------------------------------------------------------------

  void watch(Connection& c) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    ev.data.fd = c.fd;
    ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, c.fd, &ev);
  }

  // The handshake that gives its place up when all are taken, among those waiting for their
  // client (one on the pool just now is left to its step): first one whose hello has not come
  // whole within kHelloGrace of its connection, then one of the address that holds the most
  // places, then the oldest. A flood of stalled handshakes from many addresses turns the places
  // over faster than a slow network's round trip; an honest handshake, its hello sent with its
  // connection and its address holding one place, is the last to go.
  Connection* handshake_to_evict() const {
    auto stalled_since = SteadyClock::now() - kHelloGrace;
    auto rank = [&](const Connection* o) {
      return std::pair{!o->hello_arrived && o->accepted_at <= stalled_since,
                       o->address_handshakes ? *o->address_handshakes : 1};
    };
    Connection* victim = nullptr;
    for (Connection* o : handshake_order) {  // the oldest first: it stays ahead of its equals
      if (o->phase != Phase::Handshaking && (!victim || rank(o) > rank(victim))) victim = o;
    }
    return victim;
  }

  // Whether a new TLS connection from `peer` may begin its handshake now; counted when it may.
  // When all places are taken, one handshake waiting for its client gives its place up (above):
  // clients that open handshakes and stall hold them for a short while only, however many
  // addresses they come from, and a newcomer is never the one shut out for them.
  bool admit_handshake(Connection& c) {
    bool limited = !trusted(c.peer);
    if (limited) {
      auto under_way = handshakes_per_address.find(c.peer);
      if (under_way != handshakes_per_address.end() && under_way->second >= options.tls_handshakes_per_address)
        return refused(c.peer), false;
      double rate = options.tls_handshakes_per_address_per_second;
      auto now = deadline_now();
      Allowance& a = handshake_allowance.try_emplace(c.peer, Allowance{rate, now}).first->second;
      if (now > a.at) {
        a.left = std::min(rate, a.left + rate * std::chrono::duration<double>(now - a.at).count());
        a.at = now;
      }
      if (a.left < 1) return refused(c.peer), false;
      a.left -= 1;
    }
    if (handshakes >= options.tls_handshakes_max) {
      Connection* stalled = handshake_to_evict();
      if (!stalled) return false;
      close_connection(stalled);
    }
    ++handshakes;
    int& of_address = ++handshakes_per_address[c.peer];
    c.address_handshakes = limited ? &of_address : nullptr;
    c.handshake_counted = true;
    c.handshake_place = handshake_order.insert(handshake_order.end(), &c);
    return true;
  }

  // A connection refused for its address's sake, closed at once: past kRefusalsBeforeDrop in a
  // second, the kernel drops the address's packets for a while.
  void refused(const std::string& peer) {
    auto now = SteadyClock::now();
    Refusals& r = refusals.try_emplace(peer, Refusals{0, now}).first->second;
    if (now - r.since >= std::chrono::seconds(1)) r = Refusals{0, now};
    in_addr v4{};
    if (++r.count <= kRefusalsBeforeDrop || !dropping || dropped.size() >= kDroppedMax ||
        ::inet_pton(AF_INET, peer.c_str(), &v4) != 1)
      return;
    dropped_changed = dropped.insert_or_assign(peer, deadline_now() + kDropFor).second || dropped_changed;
    refusals.erase(peer);
  }

  // Once a batch of accepts, and when a drop has run out: the filter says the addresses dropped.
  void update_dropped() {
    auto now = deadline_now();
    dropped_changed = std::erase_if(dropped, [&](const auto& d) { return d.second <= now; }) > 0 || dropped_changed;
    if (!dropped_changed || listen_fd < 0) return;
    dropped_changed = false;
    std::vector<uint32_t> addresses;
    for (const auto& [peer, until] : dropped) {
      in_addr v4{};
      if (::inet_pton(AF_INET, peer.c_str(), &v4) == 1) addresses.push_back(ntohl(v4.s_addr));
    }
    if (!set_dropped(listen_fd, addresses)) {
      // The filter before may still drop addresses whose time is up: none is dropped now.
      int error = errno;
      dropped.clear();
      if (!lift_filter(listen_fd)) stop_dropping("the listening socket's");
      std::fprintf(stderr, "server: the kernel refused the filter of dropped addresses (%s); none is dropped\n",
                   std::strerror(error));
      return;
    }
    filter_used = filter_used || !addresses.empty();
  }

  // A filter that stays on may drop addresses for good: no address is dropped any more, so that
  // none is added to one that cannot be taken off.
  void stop_dropping(const char* whose) {
    if (!dropping) return;
    dropping = false;
    dropped.clear();
    if (listen_fd >= 0) (void)lift_filter(listen_fd);
    std::fprintf(stderr, "server: %s filter could not be lifted (%s); addresses are no longer dropped by the kernel\n",
                 whose, std::strerror(errno));
  }

  void release_handshake(Connection* c) {
    if (!c->handshake_counted) return;
    c->handshake_counted = false;
    handshake_order.erase(c->handshake_place);
    c->address_handshakes = nullptr;
    --handshakes;
    if (--handshakes_per_address[c->peer] <= 0) handshakes_per_address.erase(c->peer);
  }

  // Allowances that have filled up again say nothing more than a new one would.
  void sweep_allowances(SteadyClock::time_point now) {
    double rate = options.tls_handshakes_per_address_per_second;
    std::erase_if(handshake_allowance, [&](const auto& entry) {
      const Allowance& a = entry.second;
      return a.left + rate * std::chrono::duration<double>(now - a.at).count() >= rate;
    });
  }

  // One step of a handshake, on the pool: as far as the client's bytes take it.
  void handshake(Connection* c) {
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, c->fd, nullptr);
    c->phase = Phase::Handshaking;
    handshakers->enqueue([this, c] {
      ERR_clear_error();
      int rc = SSL_do_handshake(c->ssl);
      int e = rc == 1 ? SSL_ERROR_NONE : SSL_get_error(c->ssl, rc);
      c->handshake_wants_write = e == SSL_ERROR_WANT_WRITE;
      c->handshake_step = rc == 1                                               ? HandshakeStep::Done
                          : e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? HandshakeStep::Want
                                                                                  : HandshakeStep::Failed;
      {
        std::lock_guard lock(returned_mutex);
        returned.push_back(c);
      }
      uint64_t one = 1;
      (void)!::write(wake_fd, &one, sizeof one);
    });
  }

  void close_connection(Connection* c) {
    release_handshake(c);
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, c->fd, nullptr);
    if (c->ssl) SSL_free(c->ssl);
    ::close(c->fd);
    auto& counts = c->over_cap ? over_cap_per_address : per_address;
    if (--counts[c->peer] <= 0) counts.erase(c->peer);
    connections.erase(c->fd);
  }

  // Answered with a body left unread: the client is let finish sending before the close.
  void linger(Connection* c) {
    if (c->ssl) {
      ERR_clear_error();
      (void)SSL_shutdown(c->ssl);
    }
    ::shutdown(c->fd, SHUT_WR);
    c->phase = Phase::Linger;
    c->deadline = deadline_now() + kLinger;
    watch(*c);
    on_event(c);
  }

  // Answers from the event loop itself, for a request no worker will see; then the connection
  // closes. What was buffered is given back at once.
  void refuse(Connection* c, int status, std::string_view reason, Msg message, int retry_after = 0) {
    Request r;
    r.is_english = asks_english(*c);
    std::string body = error_response(status, r, message).body;
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                      "\r\nContent-Type: application/json\r\n" + std::string(kAlwaysHeaders) +
                      (retry_after > 0 ? "Retry-After: " + std::to_string(retry_after) + "\r\n" : "") +
                      "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)raw_write(*c, out.data(), out.size());
    if (c->in.capacity() >= options.header_max_bytes) trim_due = true;
    std::string().swap(c->in);
    c->at = 0;
    linger(c);
  }

  // A request that did not arrive in time: answered 408 when the socket takes it at once.
  void expire(Connection* c) {
    if (c->over_cap && c->phase == Phase::Reading) return refuse_over_cap(c);
    if (c->phase == Phase::Reading && (!c->ssl || c->handshake_done)) {
      return refuse(c, 408, "Request Timeout", kTimedOut);
    }
    close_connection(c);
  }

  void dispatch(Connection* c) {
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, c->fd, nullptr);
    c->phase = Phase::Busy;
    workers->enqueue([this, c] { serve(c); });
  }

  void refuse_over_cap(Connection* c) {
    refuse(c, 503, "Service Unavailable", kServiceBusy, kBusyRetrySeconds);
  }

  // Reads what the client sent; hands a request over once it is complete.
  void on_event(Connection* c) {
    if (c->phase == Phase::Busy || c->phase == Phase::Handshaking) return;
    if (c->over_cap && c->phase == Phase::Reading) {
      // Only as far as the request line, which says the language of the answer.
      while (c->in.find("\r\n") == std::string::npos && c->in.size() < kOverCapReadBytes) {
        char chunk[kOverCapReadBytes];
        ssize_t n = raw_read(*c, chunk, kOverCapReadBytes - c->in.size());
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) return close_connection(c);
        c->in.append(chunk, static_cast<size_t>(n));
      }
      return refuse_over_cap(c);
    }
    if (c->phase == Phase::Linger) {
      char sink[kReadChunk];
      while (c->discarded < kLingerMaxBytes) {
        ssize_t n = ::recv(c->fd, sink, sizeof sink, 0);
        if (n > 0) {
          c->discarded += static_cast<size_t>(n);
          continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        break;
      }
      return close_connection(c);
    }
    if (c->ssl && !c->handshake_done) {
      // Under the handshake's deadline, set when the connection came.
      c->phase = Phase::Reading;
      // To the pool only once the client's next flight (or room for ours) is there; its hello,
      // once a whole record of it has come, so that a hello sent in part takes no step.
      pollfd p{c->fd, static_cast<short>(c->handshake_wants_write ? POLLOUT : POLLIN), 0};
      if (::poll(&p, 1, 0) > 0 && (c->handshake_wants_write || c->hello_arrived || record_arrived(c->fd))) {
        c->hello_arrived = true;
        handshake(c);
      }
      return;
    }
    for (;;) {
      switch (assess(*c, header_bounds())) {
        case Arrival::Ready: return dispatch(c);
        case Arrival::HeadersTooLarge:
          return refuse(c, 431, "Request Header Fields Too Large", kHeadersTooLarge);
        case Arrival::BadFraming: return refuse(c, 400, "Bad Request", kBadFraming);
        case Arrival::Partial: break;
      }
      char chunk[kReadChunk];
      ssize_t n = raw_read(*c, chunk, sizeof chunk);
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) return close_connection(c);
      if (c->phase == Phase::Idle) {
        c->phase = Phase::Reading;
        c->deadline = deadline_now() + std::chrono::seconds(options.request_seconds);
      }
      c->in.append(chunk, static_cast<size_t>(n));
    }
  }

  void on_returned(Connection* c) {
    if (c->phase == Phase::Handshaking) {
      if (c->handshake_step == HandshakeStep::Failed) return close_connection(c);
      c->phase = Phase::Reading;
      if (c->handshake_step == HandshakeStep::Done) {
        // From here on as a plain connection waiting for its first request.
        c->handshake_done = true;
        release_handshake(c);
        c->phase = Phase::Idle;
        c->deadline = deadline_now() + std::chrono::seconds(options.idle_seconds);
      }
      watch(*c);
      return on_event(c);
    }
    if (c->close_after) {
      if (c->body_pending) return linger(c);
      return close_connection(c);
    }
    if (c->buffered() > 0) {
      c->phase = Phase::Reading;
      c->deadline = deadline_now() + std::chrono::seconds(options.request_seconds);
    } else {
      std::string().swap(c->in);
      c->at = 0;
      c->phase = Phase::Idle;
      c->deadline = deadline_now() + std::chrono::seconds(options.idle_seconds);
    }
    watch(*c);
    on_event(c);
  }

  void set_accepting(bool on) {
    if (on == accepting) return;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listen_fd;
    ::epoll_ctl(epoll_fd, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, listen_fd, &ev);
    accepting = on;
  }

  void on_accept() {
    // So many at a time, so that a flood of new connections leaves the loop free to serve the
    // others between two batches (the listening socket says again that more are waiting).
    for (int accepted = 0; accepted < kAcceptBatch; ++accepted) {
      sockaddr_storage peer{};
      socklen_t len = sizeof peer;
      int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors: wait for some to be closed rather than spin.
          set_accepting(false);
          accept_paused_until = SteadyClock::now() + std::chrono::milliseconds(100);
        }
        return;
      }
      auto c = std::make_unique<Connection>();
      c->fd = fd;
      c->accepted_at = SteadyClock::now();
      c->peer = address_text(peer, c->peer_port);
      // One address may hold only so many connections; a proxy we trust speaks for many. One
      // past the cap is told to come back (not over TLS: its handshake would cost more than it).
      if (per_address[c->peer] >= options.max_connections_per_address && !trusted(c->peer)) {
        if (tls || over_cap_per_address[c->peer] >= kOverCapAnsweredMax) {
          refused(c->peer);
          ::close(fd);
          continue;
        }
        c->over_cap = true;
      }
      // A handshake costs a key exchange and a signature before the client has shown anything:
      // past its limits a new TLS connection is closed before any of it is done.
      if (tls && !c->over_cap && !admit_handshake(*c)) {
        if (per_address[c->peer] <= 0) per_address.erase(c->peer);
        ::close(fd);
        continue;
      }
      ++(c->over_cap ? over_cap_per_address : per_address)[c->peer];
      // The filter a connection took from the listening socket would be kept with it.
      if (filter_used && !lift_filter(fd)) stop_dropping("a connection's");
      sockaddr_storage local{};
      len = sizeof local;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
        c->local = address_text(local, c->local_port);
      }
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      if (tls) {
        c->ssl = SSL_new(tls);
        SSL_set_fd(c->ssl, fd);
        SSL_set_accept_state(c->ssl);
      }
      c->phase = c->over_cap ? Phase::Reading : Phase::Idle;
      c->deadline = deadline_now() + (c->over_cap ? std::chrono::seconds(kOverCapWait)
                                     : tls        ? std::chrono::seconds(options.tls_handshake_seconds)
                                                  : std::chrono::seconds(options.idle_seconds));
      Connection* raw = c.get();
      connections.emplace(fd, std::move(c));
      watch(*raw);
      on_event(raw);
    }
  }

  void expire_due() {
    auto now = deadline_now();
    std::vector<Connection*> due;
    for (auto& [fd, c] : connections) {
      if (c->phase != Phase::Busy && c->phase != Phase::Handshaking && c->deadline <= now) due.push_back(c.get());
    }
    for (Connection* c : due) expire(c);
  }

  void loop() {
    set_accepting(true);
    epoll_event events[256];
    auto next_sweep = SteadyClock::now();
    while (!stopping) {
      int n = ::epoll_wait(epoll_fd, events, 256, 100);
      for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        if (fd == listen_fd) {
          on_accept();
          if (dropped_changed) update_dropped();
        } else if (fd == wake_fd) {
          uint64_t count;
          (void)!::read(wake_fd, &count, sizeof count);
          std::vector<Connection*> back;
          {
            std::lock_guard lock(returned_mutex);
            back.swap(returned);
          }
          for (Connection* c : back) on_returned(c);
        } else if (auto it = connections.find(fd); it != connections.end()) {
          on_event(it->second.get());
        }
      }
      auto now = SteadyClock::now();
      if (!accepting && now >= accept_paused_until) set_accepting(true);
      if (now >= next_sweep) {
        expire_due();
        update_dropped();
        next_sweep = now + std::chrono::milliseconds(100);
        if (now >= next_allowance_sweep) {
          sweep_allowances(deadline_now());
          std::erase_if(refusals, [&](const auto& r) { return now - r.second.since >= std::chrono::seconds(1); });
          next_allowance_sweep = now + std::chrono::seconds(1);
        }
        // The heap's free pages from refused header blocks go back to the system, at most once
        // a second however many there are.
        if (trim_due && now >= next_trim) {
          ::malloc_trim(0);
          trim_due = false;
          next_trim = now + std::chrono::seconds(1);
        }
      }
    }
    set_accepting(false);
    http.set_listening(INVALID_SOCKET);
    ::close(listen_fd);
    listen_fd = -1;
    // Handshake steps and requests being answered finish; then every connection is closed.
    handshakers->shutdown();
    workers->shutdown();
    workers_stopped = true;
    for (auto& [fd, c] : connections) {
      if (c->ssl) SSL_free(c->ssl);
      ::close(fd);
    }
    connections.clear();
  }
};

Server::Server() : impl_(std::make_unique<Impl>()) {}
Server::~Server() = default;

bool Server::is_tls() const { return impl_->tls != nullptr; }

Result<int> Server::bind(const ServerOptions& o) {
  auto& m = *impl_;
  m.options = o;
  if (!o.tls_cert.empty() || !o.tls_key.empty()) {
    if (o.tls_cert.empty() || o.tls_key.empty()) {
      return fail(AppError::validation("TLS needs both a certificate and a key"));
    }
    m.tls = SSL_CTX_new(TLS_server_method());
    if (!m.tls) return fail(AppError::internal("Cannot set up TLS"));
    SSL_CTX_set_min_proto_version(m.tls, TLS1_2_VERSION);
    SSL_CTX_set_options(m.tls, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_mode(m.tls, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                               SSL_MODE_RELEASE_BUFFERS);
    // TLS 1.2 only with forward secrecy and an AEAD (the "intermediate" profile); TLS 1.3's own
    // suites are all of that kind already.
    if (SSL_CTX_set_cipher_list(m.tls, "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                       "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                       "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305") != 1)
      return fail(AppError::internal("Cannot set up TLS"));
    if (SSL_CTX_use_certificate_chain_file(m.tls, o.tls_cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m.tls, o.tls_key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(m.tls) != 1) {
      return fail(AppError::validation("Cannot load the TLS certificate or key"));
    }
  }
  // Every connection and every author's store is a descriptor: take all the system allows.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string where = o.host + ":" + std::to_string(o.port);
  if (::getaddrinfo(o.host.c_str(), std::to_string(o.port).c_str(), &hints, &found) != 0 || !found) {
    return fail(AppError::io("Cannot listen on " + where));
  }
  int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
  int yes = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  bool bound = fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0;
  ::freeaddrinfo(found);
  if (!bound) {
    if (fd >= 0) ::close(fd);
    return fail(AppError::io("Cannot listen on " + where));
  }
  m.listen_fd = fd;
  m.http.set_listening(fd);
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
  int port = 0;
  (void)address_text(local, port);

  m.epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
  m.wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (m.epoll_fd < 0 || m.wake_fd < 0) return fail(AppError::io("Cannot set up the server's event loop"));
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = m.wake_fd;
  ::epoll_ctl(m.epoll_fd, EPOLL_CTL_ADD, m.wake_fd, &ev);
  m.set_up_engine();
  m.workers = std::make_unique<WorkerPool>(static_cast<size_t>(std::max(o.threads, 1)));
  m.handshakers = std::make_unique<WorkerPool>(m.tls ? static_cast<size_t>(std::max(o.tls_handshake_threads, 1)) : 0);
  return port;
}

void Server::run() {
  if (impl_->listen_fd >= 0) impl_->loop();
}

void Server::stop() {
  impl_->stopping = true;
  if (impl_->wake_fd >= 0) {
    uint64_t one = 1;
    (void)!::write(impl_->wake_fd, &one, sizeof one);
  }
}

Result<ServerOptions> parse_listen(const std::string& listen) {
  auto refused = [&] { return fail(AppError::validation("--listen needs HOST:PORT, got " + listen)); };
  ServerOptions o;
  size_t colon;
  if (listen.starts_with('[')) {
    // An IPv6 address as every operator writes it, "[::1]:3001": the resolver takes it bare.
    const size_t close = listen.find(']');
    if (close == std::string::npos || close == 1 || close + 1 >= listen.size() || listen[close + 1] != ':')
      return refused();
    o.host = listen.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) return refused();
    o.host = listen.substr(0, colon);
  }
  std::string_view p(listen);
  p.remove_prefix(colon + 1);
  int port = -1;
  auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
  if (ec != std::errc() || end != p.data() + p.size() || port < 0 || port > 65535) return refused();
  o.port = port;
  return o;
}

}  // namespace pennox::service
