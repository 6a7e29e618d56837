// The corrector: grammar and spelling errors of paragraphs, with offsets in UTF-16 units of each
// paragraph (the editor's unit). French goes to Grammalecte (grammar and spelling; Hunspell's
// French dictionary spells when Grammalecte is missing); English is spelled by Hunspell, and has
// no grammar checker, so its grammar list is empty.
// Codes: O spelling (orthographe), G grammar and agreement, P typography and punctuation, S style.
#pragma once

#include <string>
#include <string_view>

#include "helpers/error.h"

namespace pennox::service::tools {

class Grammalecte;
class Speller;

// The code of a Grammalecte error type (its option name).
std::string_view corrector_code(std::string_view grammalecte_type);

class Corrector {
 public:
  // Any of the three may be null or unavailable.
  Corrector(Grammalecte* grammalecte, Speller* french, Speller* english)
      : grammalecte_(grammalecte), french_(french), english_(english) {}

  // text: paragraphs joined by line feeds. The answer is the JSON object
  // {grammarErrors, spellingErrors}, each error {paragraphIndex (from 1), startIndex, endIndex,
  // code, message} and, for spelling, word.
  Result<std::string> check(std::string_view text, bool is_english);

 private:
  Grammalecte* grammalecte_;
  Speller* french_;
  Speller* english_;
};

}  // namespace pennox::service::tools
