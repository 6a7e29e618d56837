// The corrector and the reference tools (dictionary, synonyms, conjugation, encyclopedia), and
// the reference answers of the assistant's "smart" tools when no model is configured. Built
// once at start from the packaged data; each answer is the JSON text the screens read. Failures:
// Validation (bad input, 400), NotFound (nothing known, 404), Internal (tool unavailable, 503).
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/error.h"

namespace pennox::service::tools {

class Grammalecte;
class Speller;
class Corrector;
class Conjugator;
class Thesaurus;
class WordNet;
class Pronouncer;
class Encyclopedia;

struct ToolsConfig {
  std::string python = "/usr/bin/python3";  // the interpreter with Debian's grammalecte
  bool grammalecte = true;
  std::string hunspell_dir = "/usr/share/hunspell";
  std::string mythes_dir = "/usr/share/mythes";
  std::string wordnet_dir = "/usr/share/wordnet";
  std::string verbiste_dir = "/usr/share/verbiste-0.1";
  std::string encyclopedia;      // a ZIM archive; empty: none
  std::string encyclopedia_url;  // the article pages' base; empty: from the archive
  // The "tools" section of the service's configuration; unknown keys are ignored.
  static ToolsConfig from_json(const nlohmann::json& section);
};

class ReferenceTools {
 public:
  explicit ReferenceTools(const ToolsConfig& config);
  ~ReferenceTools();

  // One line per tool that has no data here, saying why (for the start-up report).
  std::vector<std::string> unavailable() const;

  Result<std::string> check(std::string_view text, bool is_english);
  Result<std::string> dictionary_word(std::string_view word, bool is_english);
  Result<std::string> synonyms(std::string_view word, bool is_english);
  Result<std::string> conjugation(std::string_view verb, bool is_english);
  Result<std::string> encyclopedia_search(std::string_view query, bool is_english);
  Result<std::string> encyclopedia_article(std::string_view title, bool is_english);

  // The smart tools' shapes, {data: ...}, from the reference data.
  Result<std::string> smart_dictionary(std::string_view word, bool is_english);
  Result<std::string> smart_synonyms(std::string_view word, bool antonyms, bool is_english);
  Result<std::string> smart_conjugation(std::string_view verb, bool is_english);

  Grammalecte* grammalecte() { return grammalecte_.get(); }

 private:
  struct Entry;
  Entry lookup(std::string_view word, bool is_english);
  std::vector<std::string> synonym_list(std::string_view word, bool is_english, bool antonyms);

  std::unique_ptr<Grammalecte> grammalecte_;
  std::string grammalecte_problem_;
  std::unique_ptr<Speller> french_, english_;
  std::unique_ptr<Corrector> corrector_;
  std::unique_ptr<Conjugator> conjugator_;
  std::unique_ptr<Thesaurus> thesaurus_fr_, thesaurus_en_;
  std::unique_ptr<WordNet> wordnet_;
  std::unique_ptr<Pronouncer> pronouncer_;
  std::unique_ptr<Encyclopedia> encyclopedia_;
};

}  // namespace pennox::service::tools
