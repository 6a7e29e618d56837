// The assistant's endpoints: conversations and the chat, refinement, the ghost-writer and the
// short story (streamed), ideas, and the smart dictionary, synonyms and conjugator (answered from
// the reference data when no model is configured). Generation goes to the operator's
// chat-completion endpoint; with none, the generating endpoints answer "not configured".
// Neither the texts sent nor the texts received are logged.
#pragma once

#include <filesystem>
#include <memory>

#include "service/core/routes.h"
#include "service/tools/assistant_store.h"
#include "service/tools/chat_upstream.h"

namespace pennox::service::tools {

class ReferenceTools;

// A tool's answer: its JSON text, or {message} with 400 (bad input), 404 (nothing known) or 503
// (the tool is unavailable here).
Response result_response(const Result<std::string>& result);

class Assistant {
 public:
  Assistant(AssistantConfig config, std::filesystem::path dir, ReferenceTools& reference);
  bool configured() const { return upstream_.configured(); }

  Response conversations(Request& r);
  Response conversation(Request& r);
  Response chat(Request& r);
  Response refine(Request& r);
  Response ghost_writer(Request& r);
  Response short_story(Request& r);
  Response save_short_story(Request& r);
  Response inspire(Request& r);
  Response smart_dictionary(Request& r);
  Response smart_synonyms(Request& r);
  Response smart_conjugation(Request& r);
  Response settings(Request& r);
  Response save_settings(Request& r);

 private:
  // What runs once the model's answer is over: the text received, and whether it came whole
  // (false after an upstream failure, once the error event is sent).
  using Closing = std::function<void(const StreamSink&, const std::string& text, bool whole)>;
  // A streamed answer of the model to messages; first, when set, is sent before the text. An
  // answer that came whole ends with {done: true}, after what `last` sent.
  Response generate(const Request& r, nlohmann::json messages, std::string first, Closing last);
  // The model's answer as a JSON object, or nullopt when the model is off or answers no object.
  std::optional<nlohmann::json> ask_json(const std::string& instruction, const std::string& input);

  ChatUpstream upstream_;
  std::shared_ptr<AssistantStores> stores_;
  ReferenceTools& reference_;
};

}  // namespace pennox::service::tools
