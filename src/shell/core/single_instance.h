// One running instance per user: the first process holds a lock file and listens on a Unix socket
// in a private folder under the user's runtime directory; a later process hands its command line
// and working directory over that socket and ends. The running instance answers on a thread of its
// own, so that a busy main loop never keeps a later start waiting; a later start that cannot hand
// over while the lock is held ends all the same, never running as a second instance.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
  // Another instance runs but did not take the command line (it did not answer in time, or the
  // command line is too long to hand over): end this process with `why`.
  struct Refused {
    std::string why;
  };
  using Outcome = std::variant<std::unique_ptr<SingleInstance>, HandedOver, Refused, std::string>;

  // Becomes the running instance, or hands `message` to the one that runs. A string is a failure
  // to do either with no other instance known to hold the folder (the caller then runs on alone).
  static Outcome acquire(const std::filesystem::path& dir, const HandOver& message);

  // The listening socket, readable when a later instance connects.
  int listen_fd() const { return listen_fd_; }
  // Takes one waiting hand-over (bounded in time and size) and acknowledges it.
  std::optional<HandOver> accept_one();

  // From now on a thread of this object takes and acknowledges every hand-over as it comes; they
  // wait, in order, for take_pending().
  void answer_in_background();
  // `wake` tells the owner to take what waits: called on the answering thread after each
  // hand-over, and at once when some already wait.
  void on_pending(std::function<void()> wake);
  std::vector<HandOver> take_pending();

 private:
  SingleInstance(int lock_fd, int listen_fd, std::filesystem::path socket_path)
      : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}
  void answer_loop();
  int lock_fd_;
  int listen_fd_;
  std::filesystem::path socket_path_;
  int stop_pipe_[2] = {-1, -1};
  std::thread answerer_;
  std::mutex mutex_;
  std::vector<HandOver> pending_;
  std::function<void()> wake_;
};

// $XDG_RUNTIME_DIR/com.ostrane.pennox.desktop, else /tmp/com.ostrane.pennox.desktop-<uid>.
std::filesystem::path single_instance_dir();

}  // namespace pennox::shell
