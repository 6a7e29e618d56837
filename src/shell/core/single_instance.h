// One running instance per user: the first process holds a lock file and listens on a Unix socket
// in a private folder under the user's runtime directory; a later process hands its command line
// and working directory over that socket and ends. Plain POSIX, so the shell only has to watch
// `listen_fd()` in its event loop.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pennox::shell {

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
};

class SingleInstance {
 public:
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  struct HandedOver {};  // another instance runs and has the command line: end this process
  using Outcome = std::variant<std::unique_ptr<SingleInstance>, HandedOver, std::string>;

  // Becomes the running instance, or hands `message` to the one that runs. A string is a failure
  // to do either (the caller then runs on alone).
  static Outcome acquire(const std::filesystem::path& dir, const HandOver& message);

  // The listening socket, readable when a later instance connects.
  int listen_fd() const { return listen_fd_; }
  // Takes one waiting hand-over (bounded in time and size) and acknowledges it.
  std::optional<HandOver> accept_one();

 private:
  SingleInstance(int lock_fd, int listen_fd, std::filesystem::path socket_path)
      : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}
  int lock_fd_;
  int listen_fd_;
  std::filesystem::path socket_path_;
};

// $XDG_RUNTIME_DIR/com.ostrane.pennox.desktop, else /tmp/com.ostrane.pennox.desktop-<uid>.
std::filesystem::path single_instance_dir();

}  // namespace pennox::shell
