// The assistant's own data, per author: conversations with their messages, the assistant
// settings of each book and the saved short stories, in a database of the author's own
// (DIR/assistant/{authorId}.db). Each author's database has its own lock, under which it is opened
// and set up by the author's first request (requests that come with it wait for it); a brief lock
// of the map finds the author's entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "helpers/error.h"

namespace pennox::service::tools {

struct ConversationRow {
  std::string id, book_id, title, mode;
  int64_t status = 1, start_date = 0;
};
struct MessageRow {
  std::string id, message, type;  // type "user" or "model"
  int64_t date = 0;
};
struct ShortStoryRow {
  std::string title, resume, content, tone, atmosphere;
  int64_t word_count = 0, verb_tense = 0, language = 0, dialogue_type = 0, person = 0;
  std::string author_level;
};

class AssistantStore {
 public:
  db::Connection& conn() { return conn_; }
  std::mutex& mutex() { return mutex_; }

  Result<std::vector<ConversationRow>> conversations(const std::string& book_id);
  Result<std::optional<ConversationRow>> conversation(const std::string& id);
  Status add_conversation(const ConversationRow& c);
  Result<std::vector<MessageRow>> messages(const std::string& conversation_id);
  Status add_message(const std::string& conversation_id, const MessageRow& m);
  Result<std::string> advanced_prompt(const std::string& book_id);
  Status set_advanced_prompt(const std::string& book_id, const std::string& prompt);
  Result<std::string> add_short_story(const ShortStoryRow& s);

 private:
  friend class AssistantStores;
  std::mutex mutex_;
  db::Connection conn_;  // none until the author's first request opens it
};

class AssistantStores {
 public:
  explicit AssistantStores(std::filesystem::path dir) : dir_(std::move(dir)) {}
  // fn runs under the author's lock with the author's store (opened and set up on first use).
  template <class Fn>
  auto with(const std::string& author_id, Fn&& fn) -> decltype(fn(std::declval<AssistantStore&>())) {
    auto store = TRY(entry(author_id));
    std::lock_guard lock(store->mutex());
    TRY(open(*store, author_id));
    return fn(*store);
  }

 private:
  // The author's entry, made (with no database yet) when missing.
  Result<std::shared_ptr<AssistantStore>> entry(const std::string& author_id);
  // Opens and sets up the author's database unless it is open; under the author's lock, so that
  // two first requests never set up one file at once.
  Status open(AssistantStore& store, const std::string& author_id);
  std::filesystem::path dir_;
  std::shared_mutex map_mutex_;
  std::map<std::string, std::shared_ptr<AssistantStore>> open_;
};

}  // namespace pennox::service::tools
