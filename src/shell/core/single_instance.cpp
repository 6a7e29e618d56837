#include "shell/core/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

namespace pennox::shell {

namespace {

constexpr size_t kMaxMessage = 1 << 20;
// How long the running instance gives a later start to send its command line.
constexpr int kIoTimeoutMs = 2000;
// How long a later start waits for the running instance's answer (given on its own thread, so
// this is only ever reached when that process is stopped or stuck).
constexpr int kAnswerTimeoutMs = 5000;

std::string errno_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// The folder must be ours and private: a folder another user made could hold a socket of theirs.
std::optional<std::string> prepare_dir(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno_text("mkdir");
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return errno_text("lstat");
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return "the folder " + dir.string() + " is not a private folder of this user";
  return std::nullopt;
}

bool fill_address(const std::filesystem::path& p, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (p.native().size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, p.c_str(), p.native().size());
  return true;
}

bool wait_fd(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int r;
  do r = ::poll(&p, 1, timeout_ms);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

bool write_all(int fd, std::string_view data, int timeout_ms = kIoTimeoutMs) {
  while (!data.empty()) {
    if (!wait_fd(fd, POLLOUT, timeout_ms)) return false;
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads until the peer shuts its side down, within the time and size bounds.
std::optional<std::string> read_all(int fd, int timeout_ms = kIoTimeoutMs) {
  std::string out;
  char buf[4096];
  for (;;) {
    if (!wait_fd(fd, POLLIN, timeout_ms)) return std::nullopt;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::nullopt;
    }
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > kMaxMessage) return std::nullopt;
  }
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

enum class Sent { kHandedOver, kNoListener };

// Hands `payload` to the instance listening at `addr`. kNoListener: nobody listens (yet, or any
// more); a text: the running instance did not take it.
std::variant<Sent, std::string> send_to_running(const sockaddr_un& addr,
                                                const std::string& payload) {
  Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd < 0) return errno_text("socket");
  if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    return Sent::kNoListener;
  if (!write_all(s.fd, payload, kAnswerTimeoutMs))
    return std::string("the running instance did not take the command line");
  ::shutdown(s.fd, SHUT_WR);
  auto ack = read_all(s.fd, kAnswerTimeoutMs);
  if (!ack || *ack != "ok\n") return std::string("the running instance did not answer");
  return Sent::kHandedOver;
}

}  // namespace

std::filesystem::path single_instance_dir() {
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  if (rt && *rt && std::filesystem::path(rt).is_absolute())
    return std::filesystem::path(rt) / "com.ostrane.pennox.desktop";
  return std::filesystem::path("/tmp") /
         ("com.ostrane.pennox.desktop-" + std::to_string(::getuid()));
}

SingleInstance::Outcome SingleInstance::acquire(const std::filesystem::path& dir,
                                                const HandOver& message) {
  if (auto err = prepare_dir(dir)) return *err;
  auto lock_path = dir / "instance.lock";
  auto socket_path = dir / "instance.sock";
  sockaddr_un addr{};
  if (!fill_address(socket_path, addr)) return "socket path too long";
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.fd < 0) return errno_text("open lock");
  std::string payload;
  // The running instance may hold the lock but not listen yet, or be ending: try for a while,
  // taking its place should it end.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return errno_text("flock");
    if (payload.empty()) {
      nlohmann::json j = {{"args", message.args}, {"cwd", message.cwd}};
      payload = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      // The running instance would refuse it: say so here rather than make it read 1 MiB.
      if (payload.size() > kMaxMessage)
        return Refused{"the command line is too long to hand over to the running instance (" +
                       std::to_string(payload.size()) + " bytes, at most " +
                       std::to_string(kMaxMessage) + ")"};
    }
    auto sent = send_to_running(addr, payload);
    if (auto* why = std::get_if<std::string>(&sent)) return Refused{*why};
    if (std::get<Sent>(sent) == Sent::kHandedOver) return HandedOver{};
    if (std::chrono::steady_clock::now() > deadline)
      return Refused{"the running instance does not listen"};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // We are the running instance; a socket left by a process that ended is stale.
  ::unlink(socket_path.c_str());
  Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd < 0) return errno_text("socket");
  if (::bind(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return errno_text("bind");
  if (::listen(s.fd, 8) != 0) return errno_text("listen");
  return std::unique_ptr<SingleInstance>(
      new SingleInstance(lock.release(), s.release(), socket_path));
}

SingleInstance::~SingleInstance() {
  if (answerer_.joinable()) {
    char stop = 1;
    while (::write(stop_pipe_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    answerer_.join();
  }
  for (int fd : stop_pipe_)
    if (fd >= 0) ::close(fd);
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::optional<HandOver> SingleInstance::accept_one() {
  Fd c(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
  if (c.fd < 0) return std::nullopt;
  // Only the same user may hand a command line over.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(c.fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
    return std::nullopt;
  auto text = read_all(c.fd);
  if (!text) return std::nullopt;
  nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("args") || !j["args"].is_array())
    return std::nullopt;
  HandOver h;
  for (const auto& a : j["args"]) {
    if (!a.is_string()) return std::nullopt;
    h.args.push_back(a.get<std::string>());
  }
  if (j.contains("cwd") && j["cwd"].is_string()) h.cwd = j["cwd"].get<std::string>();
  write_all(c.fd, "ok\n");
  return h;
}

void SingleInstance::answer_in_background() {
  if (answerer_.joinable() || ::pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
  answerer_ = std::thread([this] { answer_loop(); });
}

void SingleInstance::answer_loop() {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    auto h = accept_one();
    if (!h) continue;
    std::function<void()> wake;
    {
      std::lock_guard<std::mutex> g(mutex_);
      pending_.push_back(std::move(*h));
      wake = wake_;
    }
    if (wake) wake();
  }
}

void SingleInstance::on_pending(std::function<void()> wake) {
  bool waiting;
  {
    std::lock_guard<std::mutex> g(mutex_);
    wake_ = wake;
    waiting = !pending_.empty();
  }
  if (waiting && wake) wake();
}

std::vector<HandOver> SingleInstance::take_pending() {
  std::lock_guard<std::mutex> g(mutex_);
  return std::exchange(pending_, {});
}

}  // namespace pennox::shell
