// Pronunciations in IPA from espeak-ng. espeak-ng keeps one global state (the voice, its
// buffers), so its calls are serialised by a lock of its own, held only for that call.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace pennox::service::tools {

class Pronouncer {
 public:
  Pronouncer();
  bool available() const { return available_; }
  // The IPA of a word in French or English; empty when espeak-ng is unavailable.
  std::string ipa(std::string_view word, bool english);

 private:
  std::mutex mutex_;
  bool available_ = false;
  int voice_ = -1;  // 0 French, 1 English
};

}  // namespace pennox::service::tools
