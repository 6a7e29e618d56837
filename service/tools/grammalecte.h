// Grammalecte, the French grammar and spelling checker, run as ONE long-lived helper process of
// Debian's Python that the service talks to over pipes (one JSON line each way). The helper is
// started once and restarted only when it dies. Its standard error goes nowhere, so no text it
// was given can reach a log. One exchange at a time: the helper answers in order.
#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/error.h"

namespace pennox::service::tools {

class Grammalecte {
 public:
  struct GrammarError {
    uint32_t start = 0, end = 0;  // code points in the paragraph
    std::string type;             // Grammalecte's option name ("gn", "typo", ...)
    std::string message;
  };
  struct SpellingError {
    uint32_t start = 0, end = 0;  // code points in the paragraph
    std::string word;
  };
  struct ParagraphErrors {
    std::vector<GrammarError> grammar;
    std::vector<SpellingError> spelling;
  };

  // python: the interpreter that has Debian's grammalecte module (normally /usr/bin/python3).
  explicit Grammalecte(std::string python);
  ~Grammalecte();
  Grammalecte(const Grammalecte&) = delete;
  Grammalecte& operator=(const Grammalecte&) = delete;

  // Starts the helper and waits until it has loaded its rules; the error says why it could not.
  Status start();

  Result<std::vector<ParagraphErrors>> check(const std::vector<std::string_view>& paragraphs);
  // The lexicon's analyses of a word: ">lemma/:N:f:s/*" for each reading.
  Result<std::vector<std::string>> morph(std::string_view word);

  // The helper's process id while it runs (tests check that it is never started per request).
  int pid();

 private:
  Status spawn_locked();
  void stop_locked();
  Result<std::string> read_line_locked(int timeout_ms);
  Result<nlohmann::json> exchange(const std::string& line);

  std::string python_;
  std::mutex mutex_;
  int pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string pending_;  // bytes read past the last line
};

}  // namespace pennox::service::tools
