// A chat-completion endpoint on loopback that speaks the streaming protocol the assistant's
// adapter uses, with replies scripted by the test: bytes cut anywhere (a character split between
// two writes), an error event, a stream that never ends until the client goes away.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace pennox::testing {

class FakeChatUpstream {
 public:
  struct Reply {
    int status = 200;
    std::vector<std::string> chunks;  // written one by one, raw (streamed replies)
    std::string body;                 // the whole body of a non-streamed reply
    int delay_ms = 5;                 // between two chunks
  };
  FakeChatUpstream();
  ~FakeChatUpstream();

  std::string url() const;
  // Replies are served in order; once they run out every request gets `fallback`.
  void push(Reply r);
  void set_fallback(Reply r);
  // The "data: " chunks of a stream of these pieces, ended by [DONE].
  static std::vector<std::string> stream_of(const std::vector<std::string>& pieces);
  // A non-streamed answer whose message content is text.
  static Reply answer(const std::string& text);

  std::vector<nlohmann::json> requests();
  std::vector<std::string> authorizations();
  // Waits until a client closed its connection while a reply was still being written.
  bool wait_cancelled(int timeout_ms);

 private:
  void serve();
  void handle(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cancelled_cv_;
  bool cancelled_ = false;
  std::deque<Reply> replies_;
  Reply fallback_;
  std::vector<nlohmann::json> requests_;
  std::vector<std::string> authorizations_;
  std::vector<std::thread> workers_;
};

}  // namespace pennox::testing
