// French conjugation from verbiste's verb and template files, loaded once. A conjugated form
// given in place of the infinitive is traced back to its infinitive; a pronominal verb ("se
// lever", "s'asseoir", "s’asseoir") is conjugated with its reflexive pronoun.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace verbiste {
class FrenchVerbDictionary;
}

namespace pennox::service::tools {

// One tense: six persons (je, tu, il, nous, vous, ils) or fewer for the imperative, each with
// its forms (some verbs have two spellings); an empty person has no form.
using TenseForms = std::vector<std::vector<std::string>>;

struct Conjugation {
  std::string infinitive;
  // Indicative present, imperfect, simple past, future; conditional present; subjunctive
  // present and imperfect: with pronouns ("je vais", "que j'aille") and without ("vais").
  std::array<TenseForms, 7> tenses, bare_tenses;
  TenseForms imperative;                // tu, nous, vous
  std::string present_participle;
  std::vector<std::string> past_participle;  // masc. sing., masc. pl., fem. sing., fem. pl.
};

class Conjugator {
 public:
  // conjugation_xml and verbs_xml: verbiste's French files; available() is false without them.
  Conjugator(const std::string& conjugation_xml, const std::string& verbs_xml);
  ~Conjugator();
  bool available() const { return dict_ != nullptr; }
  std::optional<Conjugation> conjugate(std::string_view verb) const;

 private:
  std::unique_ptr<verbiste::FrenchVerbDictionary> dict_;
  mutable std::mutex deconjugate_mutex_;  // verbiste's analysis of a conjugated form is not const
};

}  // namespace pennox::service::tools
