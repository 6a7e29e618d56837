// The adapter to the operator's chat-completion endpoint (the common "chat/completions" protocol:
// a JSON request with model and messages; with "stream": true the answer is "data: " lines
// carrying choices[0].delta.content, ended by "data: [DONE]"). The key is read from a file at
// start and sent only in the Authorization header: it never reaches a log, an answer or an error.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "helpers/error.h"

namespace pennox::service::tools {

struct AssistantConfig {
  std::string url;       // the endpoint, e.g. "https://host/v1/chat/completions"; empty: off
  std::string model;
  std::string key;       // read from "keyFile"
  int timeout_seconds = 300;
  // The model's answer: the tokens asked for at most ("max_tokens"), and the bytes taken of it
  // (a chapter version's); past them the answer is cut off and fails.
  int64_t max_tokens = 16384;
  size_t answer_max_bytes = 8u << 20;
  // What an author may send to be answered: a prompt route's body, and the conversation's
  // history sent with a chat message (its latest messages within this).
  size_t prompt_max_bytes = 512u << 10;
  // Generations at once (each holds a worker while the model answers): per author, and in all
  // (0: a quarter of the workers, at least one).
  int generations_per_author = 2;
  int generations = 0;
  bool configured() const { return !url.empty() && !model.empty(); }
  // The "assistant" section: url, model, keyFile, timeoutSeconds, maxTokens, promptMaxBytes,
  // generationsPerAuthor, generations. A key file that cannot be read leaves the assistant off;
  // problem says why (without the key).
  static AssistantConfig from_json(const nlohmann::json& section, std::string* problem);
};

class ChatUpstream {
 public:
  explicit ChatUpstream(AssistantConfig config) : config_(std::move(config)) {}
  bool configured() const { return config_.configured(); }

  // Streams the answer to messages ([{role, content}]): each piece of text, whole UTF-8, goes
  // to on_piece; when on_piece answers false the request is cancelled (the connection to the
  // upstream is closed) and stream answers Cancelled, and so when `wanted` (asked a few times a
  // second while the model is silent) answers false. Errors carry our own texts only.
  enum class End { Done, Cancelled };
  Result<End> stream(const nlohmann::json& messages,
                     const std::function<bool(std::string_view)>& on_piece,
                     const std::function<bool()>& wanted = nullptr) const;
  // The whole answer of a request without streaming.
  Result<std::string> complete(const nlohmann::json& messages) const;

 private:
  Result<End> run(const nlohmann::json& messages, bool streaming,
                  const std::function<bool(std::string_view)>& on_piece,
                  const std::function<bool()>& wanted, std::string* whole) const;
  AssistantConfig config_;
};

}  // namespace pennox::service::tools
