// The assistant's endpoints: conversations and the chat, refinement, the ghost-writer and the
// short story (streamed), ideas, and the smart dictionary, synonyms and conjugator (answered from
// the reference data when no model is configured). Generation goes to the operator's
// chat-completion endpoint; with none, the generating endpoints answer "not configured".
// Neither the texts sent nor the texts received are logged.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "service/core/routes.h"
#include "service/tools/assistant_store.h"
#include "service/tools/chat_upstream.h"

namespace pennox::service::tools {

class ReferenceTools;

// The generations running at once: each holds a worker while the model answers, so an author
// gets a few and all together stay below the workers.
class GenerationSlots {
 public:
  GenerationSlots(int per_author, int total) : per_author_(per_author), total_(total) {}
  // Held for as long as the generation runs; empty when refused (`author_full` says whose share
  // is taken: the author's, else everyone's).
  using Slot = std::shared_ptr<void>;
  Slot take(const std::string& author_id, bool& author_full);

 private:
  void give_back(const std::string& author_id);
  int per_author_, total_;
  std::mutex mutex_;
  std::map<std::string, int> running_;
  int all_ = 0;
};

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
  // A streamed answer of the model to messages, holding `slot` until it ends; `first`, an event
  // when not empty, is sent before the text. An answer that came whole ends with {done: true}, after what
  // `last` sent. It ends when the client goes away, even while the model is silent.
  Response generate(const Request& r, GenerationSlots::Slot slot, nlohmann::json messages,
                    std::string first, Closing last);
  // A slot for the request's author, or the refusal: 429 past the author's share, 503 (with
  // Retry-After) when every slot is taken.
  std::optional<Response> take_slot(const Request& r, GenerationSlots::Slot& slot);
  // The model's answer as a JSON object, or nullopt when the model is off or answers no object.
  std::optional<nlohmann::json> ask_json(const std::string& instruction, const std::string& input);

  size_t prompt_max_bytes_;
  std::shared_ptr<GenerationSlots> slots_;
  ChatUpstream upstream_;
  std::shared_ptr<AssistantStores> stores_;
  ReferenceTools& reference_;
};

}  // namespace pennox::service::tools
