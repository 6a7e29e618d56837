/*
 * Builds the conjugation of one French verb from verbiste's dictionary. The constructor loads the
 * dictionary once; if that fails, conjugate() has nothing to ask and returns no result.
 * conjugate() strips a leading reflexive, resolves the rest to an infinitive, finds its template
 * and radical, then generates the tenses with and without subject pronouns. For a verb given with
 * a reflexive, make_pronominal() rewrites the finished result in place, so it has to run last.
 */
#include "service/tools/conjugation.h"

#include <verbiste/FrenchVerbDictionary.h>

#include <filesystem>
#include <stdexcept>

#include "service/tools/text_units.h"

namespace pennox::service::tools {

namespace {

// The verb without a reflexive "se", "s'" or "s’" in front, and whether it had one.
std::pair<std::string, bool> without_reflexive(std::string verb) {
  // "se " keeps its space so that "sembler" is not cut, while the apostrophe forms need none. The
  // typographic apostrophe takes three bytes in UTF-8, and prefix.size() counts bytes, so the cut
  // falls after it.
  for (std::string_view prefix : {"se ", "s'", "s\u2019"}) {
    if (verb.starts_with(prefix)) {
      std::string rest(trim_ascii(std::string_view(verb).substr(prefix.size())));
      // A prefix with nothing behind it is not a reflexive verb: "s'" alone comes back unchanged,
      // with false.
      if (!rest.empty()) return {rest, true};
    }
  }
  return {std::move(verb), false};
}

// Whether me, te, se elide before form: a vowel or a mute h.
bool elides_before(std::string_view form, bool aspirate_h) {
  if (form.empty()) return false;
  if (std::string_view("aeiouy").find(form.front()) != std::string_view::npos) return true;
  // The spelling does not show which kind of h it is, so the caller passes it in: "s'habiller" but
  // "se hâter".
  if (form.front() == 'h') return !aspirate_h;
  // Accented letters take more than one byte in UTF-8, so front() cannot match them and they are
  // compared as prefixes. Only lower-case letters are listed.
  for (std::string_view v : {"à", "â", "ä", "é", "è", "ê", "ë", "î", "ï", "ô", "ö", "ù", "û", "ü",
                             "ÿ", "æ", "œ"})
    if (form.starts_with(v)) return true;
  return false;
}

std::string with_reflexive(std::string_view pronoun, std::string_view form, bool aspirate_h) {
  // The length and final "e" single out me, te and se: "me" before "assieds" gives "m'assieds",
  // while "nous" and "vous" go on to the spaced form.
  if (elides_before(form, aspirate_h) && pronoun.size() == 2 && pronoun.back() == 'e')
    return std::string(pronoun.substr(0, 1)) + "'" + std::string(form);
  return std::string(pronoun) + " " + std::string(form);
}

// Turns the conjugation of a verb into that of its pronominal form: the reflexive pronoun of
// each person between the subject and the verb, elided where French elides it. The subject
// pronoun then never elides ("je m'assieds"), so the forms with pronouns are rebuilt from the
// bare ones.
void make_pronominal(Conjugation& c, bool aspirate_h) {
  static constexpr std::string_view kReflexive[6] = {"me", "te", "se", "nous", "vous", "se"};
  static constexpr std::string_view kSubject[6] = {"je", "tu", "il", "nous", "vous", "ils"};
  static constexpr std::string_view kSubjunctive[6] = {"que je",   "que tu",   "qu'il",
                                                       "que nous", "que vous", "qu'ils"};
  for (size_t t = 0; t < c.bare_tenses.size(); ++t) {
    // Relies on the order of kTenses in conjugate(), where indices 5 and 6 are the two
    // subjunctives. Reordering that table means changing this test.
    const bool subjunctive = t >= 5;
    TenseForms with, bare;
    for (size_t p = 0; p < c.bare_tenses[t].size() && p < 6; ++p) {
      std::vector<std::string> w, b;
      for (const auto& form : c.bare_tenses[t][p]) {
        // Skips an empty form so that no pronoun stands without a verb. The person still gets its
        // entry below, so later persons keep their index.
        if (form.empty()) continue;
        b.push_back(with_reflexive(kReflexive[p], form, aspirate_h));
        // Built on the reflexive form just added: "lève" becomes "me lève", then "je me lève".
        w.push_back(std::string(subjunctive ? kSubjunctive[p] : kSubject[p]) + " " + b.back());
      }
      with.push_back(std::move(w));
      bare.push_back(std::move(b));
    }
    // Stored only after the person loop, which still reads the old bare forms of this tense.
    c.tenses[t] = std::move(with);
    c.bare_tenses[t] = std::move(bare);
  }
  static constexpr std::string_view kImperative[3] = {"-toi", "-nous", "-vous"};
  // The imperative has its own numbering, 0 to 2 for tu, nous and vous, and its pronoun follows
  // the verb: "levez" becomes "levez-vous".
  for (size_t p = 0; p < c.imperative.size() && p < 3; ++p)
    for (auto& form : c.imperative[p])
      if (!form.empty()) form += kImperative[p];
  if (!c.present_participle.empty())
    c.present_participle = with_reflexive("se", c.present_participle, aspirate_h);
  c.infinitive = with_reflexive("se", c.infinitive, aspirate_h);
}

}  // namespace

Conjugator::Conjugator(const std::string& conjugation_xml, const std::string& verbs_xml) {
  std::error_code ec;
  // The error_code overloads report a failed lookup as false instead of throwing. Returning here
  // leaves dict_ null, which available() and conjugate() test.
  if (!std::filesystem::exists(conjugation_xml, ec) || !std::filesystem::exists(verbs_xml, ec))
    return;
  try {
    dict_ = std::make_unique<verbiste::FrenchVerbDictionary>(
        conjugation_xml, verbs_xml, false, verbiste::FrenchVerbDictionary::FRENCH);
  } catch (const std::exception&) {
    dict_.reset();
  }
}

// Defined here because the header only forward-declares the dictionary, and unique_ptr needs the
// complete type to delete it.
Conjugator::~Conjugator() = default;

std::optional<Conjugation> Conjugator::conjugate(std::string_view verb) const {
  if (!dict_) return std::nullopt;
  auto [infinitive, pronominal] = without_reflexive(lower_trimmed(verb));
  if (infinitive.empty()) return std::nullopt;
  // A pointer rather than a reference, because it is pointed at another set if the input turns out
  // to be a conjugated form.
  const std::set<std::string>* templates = &dict_->getVerbTemplateSet(infinitive);
  if (templates->empty()) {
    std::vector<::InflectionDesc> found;
    {
      std::lock_guard lock(deconjugate_mutex_);
      dict_->deconjugate(infinitive, found);
    }
    if (found.empty()) return std::nullopt;
    // A form can belong to several verbs, as "suis" does to être and suivre; the first analysis
    // returned decides.
    infinitive = found.front().infinitive;
    templates = &dict_->getVerbTemplateSet(infinitive);
    if (templates->empty()) return std::nullopt;
  }
  // When a verb has several templates, the first in the set's order is used, so the same verb
  // gives the same choice on each call.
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
  // A tense that cannot be generated becomes an empty list, so a defective verb still yields its
  // other tenses.
  auto tense = [&](::Mode mode, ::Tense t, bool pronouns) {
    TenseForms forms;
    if (!dict_->generateTense(radical, *spec, mode, t, forms, pronouns, aspirate_h, false))
      forms.clear();
    return forms;
  };

  // The order fixes the meaning of each index in tenses and bare_tenses, and make_pronominal()
  // depends on the subjunctives being last.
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
  // A missing participle is stored as an empty string, so the ones after it keep their gender and
  // number positions.
  for (auto& p : tense(::PARTICIPLE_MODE, ::PAST_TENSE, false))
    c.past_participle.push_back(p.empty() ? std::string() : p[0]);
  if (pronominal) make_pronominal(c, aspirate_h);
  return c;
}

}  // namespace pennox::service::tools
