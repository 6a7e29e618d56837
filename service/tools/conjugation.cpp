#include "service/tools/conjugation.h"

#include <verbiste/FrenchVerbDictionary.h>

#include <filesystem>
#include <stdexcept>

#include "service/tools/text_units.h"

namespace pennox::service::tools {

Conjugator::Conjugator(const std::string& conjugation_xml, const std::string& verbs_xml) {
  std::error_code ec;
  if (!std::filesystem::exists(conjugation_xml, ec) || !std::filesystem::exists(verbs_xml, ec))
    return;
  try {
    dict_ = std::make_unique<verbiste::FrenchVerbDictionary>(
        conjugation_xml, verbs_xml, false, verbiste::FrenchVerbDictionary::FRENCH);
  } catch (const std::exception&) {
    dict_.reset();
  }
}

Conjugator::~Conjugator() = default;

std::optional<Conjugation> Conjugator::conjugate(std::string_view verb) const {
  if (!dict_) return std::nullopt;
  std::string infinitive = lower_trimmed(verb);
  if (infinitive.empty()) return std::nullopt;
  const std::set<std::string>* templates = &dict_->getVerbTemplateSet(infinitive);
  if (templates->empty()) {
    std::vector<::InflectionDesc> found;
    {
      std::lock_guard lock(deconjugate_mutex_);
      dict_->deconjugate(infinitive, found);
    }
    if (found.empty()) return std::nullopt;
    infinitive = found.front().infinitive;
    templates = &dict_->getVerbTemplateSet(infinitive);
    if (templates->empty()) return std::nullopt;
  }
  const std::string& template_name = *templates->begin();
  const ::TemplateSpec* spec = dict_->getTemplate(template_name);
  if (!spec) return std::nullopt;
  std::string radical;
  try {
    radical = verbiste::FrenchVerbDictionary::getRadical(infinitive, template_name);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  bool aspirate_h = dict_->isVerbStartingWithAspirateH(infinitive);
  auto tense = [&](::Mode mode, ::Tense t, bool pronouns) {
    TenseForms forms;
    if (!dict_->generateTense(radical, *spec, mode, t, forms, pronouns, aspirate_h, false))
      forms.clear();
    return forms;
  };

  static constexpr std::pair<::Mode, ::Tense> kTenses[7] = {
      {::INDICATIVE_MODE, ::PRESENT_TENSE},
      {::INDICATIVE_MODE, ::IMPERFECT_TENSE},
      {::INDICATIVE_MODE, ::PAST_TENSE},
      {::INDICATIVE_MODE, ::FUTURE_TENSE},
      {::CONDITIONAL_MODE, ::PRESENT_TENSE},
      {::SUBJUNCTIVE_MODE, ::PRESENT_TENSE},
      {::SUBJUNCTIVE_MODE, ::IMPERFECT_TENSE},
  };
  Conjugation c;
  c.infinitive = infinitive;
  for (size_t i = 0; i < 7; ++i) {
    c.tenses[i] = tense(kTenses[i].first, kTenses[i].second, true);
    c.bare_tenses[i] = tense(kTenses[i].first, kTenses[i].second, false);
  }
  c.imperative = tense(::IMPERATIVE_MODE, ::PRESENT_TENSE, false);
  auto present = tense(::PARTICIPLE_MODE, ::PRESENT_TENSE, false);
  if (!present.empty() && !present[0].empty()) c.present_participle = present[0][0];
  for (auto& p : tense(::PARTICIPLE_MODE, ::PAST_TENSE, false))
    c.past_participle.push_back(p.empty() ? std::string() : p[0]);
  return c;
}

}  // namespace pennox::service::tools
