/*
 * Moves guideline texts between clear form and the encrypted form the repository stores. Reads
 * fetch the row and decrypt it field by field. Updates encrypt first and hand over a full set of
 * values stamped with the current time, so a failed encryption leaves the stored row untouched.
 * The cipher is made for the given user on each call, and no state is kept between calls.
 */
#include "domains/guideline/service.h"

#include <array>

#include "helpers/field_cipher.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::domains::guideline::GuidelineService {

namespace {
constexpr Msg kAIUnknownError{
    "Erreur inconnue lors de la recuperation de la ligne directrice de l'IA.",
    "Unknown error while fetching AI guideline."};

// The ten texts in column order, for the loops over them.
template <class Texts>
auto members(Texts& t) {
  // Pointers from two records are paired by index, so the order here decides which source text
  // lands in which target field. The array deduces one element type, so a member of another type
  // does not compile.
  return std::array{&t.tone,      &t.atmosphere,      &t.writing_style,     &t.themes,
                    &t.symbolism, &t.motifs,          &t.narrative_voice,   &t.pacing,
                    &t.intended_audience,             &t.key_messages};
}

// The view borrows the string inside the optional, so that string must outlive it. An absent value
// stays absent rather than becoming an empty view.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

// Whether a repository failure is the missing row, tested on its display text.
bool is_missing_row(const AppError& e) {
  // This depends on the wording of the repository's error: "Ligne directrice IA non trouvée."
  // matches the second test. Rewording that message without changing this would turn a missing row
  // into an error for the caller.
  std::string text = e.display();
  return text.find("not found") != std::string::npos ||
         text.find("non trouvée") != std::string::npos;
}
}  // namespace

Result<std::optional<GuidelineProps>> get_guideline(db::Connection& c, const std::string& user_id,
                                                    const std::string& book_id, bool en) {
  auto rows = TRY(GuidelineRepository::get_guideline(c, user_id, book_id, en));
  if (rows.empty()) return std::optional<GuidelineProps>{};
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  GuidelineProps out;
  auto from = members(rows.front());
  auto to = members(out);
  // The first text that fails to decrypt ends the call with its error, so no partly filled record
  // is returned.
  for (size_t i = 0; i < from.size(); ++i) *to[i] = TRY(cipher.decrypt_or_empty(view(*from[i])));
  return std::optional<GuidelineProps>(std::move(out));
}

Result<bool> update_guideline(db::Connection& c, const std::string& user_id,
                              const std::string& book_id, const GuidelineTexts& clear, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  GuidelineTexts stored;
  auto from = members(clear);
  auto to = members(stored);
  // A text not given is stored as the empty text, unencrypted (never NULL).
  for (size_t i = 0; i < from.size(); ++i)
    *to[i] = *from[i] ? TRY(cipher.encrypt(**from[i])) : std::string();
  return GuidelineRepository::save_guideline(c, user_id, book_id, stored, helpers::now_unix(), en);
}

Result<AIGuidelineProps> get_ai_guideline(db::Connection& c, const std::string& user_id,
                                          const std::string& book_id, bool en) {
  // Made before the row is looked up, so a cipher failure is reported even for a book that has no
  // assistant guideline.
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  auto row = GuidelineRepository::get_ai_guideline(c, user_id, book_id, en);
  if (!row) {
    if (is_missing_row(row.error())) return AIGuidelineProps{};
    return fail(AppError::internal(kAIUnknownError.str(en)));
  }
  auto text = [&](const std::optional<std::string>& f) { return cipher.decrypt_or_empty(view(f)); };
  AIGuidelineProps out;
  out.narrative_type = row->narrative_type;
  out.dialogue_type = row->dialogue_type;
  out.verbe_tense = row->verbe_tense;
  out.langue = row->langue;
  out.global_resume = TRY(text(row->global_resume));
  out.atmosphere = TRY(text(row->atmosphere));
  out.themes = TRY(text(row->themes));
  out.current_resume = TRY(text(row->current_resume));
  return out;
}

Result<bool> update_ai_guideline(db::Connection& c, const std::string& user_id,
                                 const UpdateAIGuidelineData& d, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  // The summary goes to global_resume and tone_atmosphere to atmosphere. On a first save the
  // repository also copies them to current_resume and tone. Saving "A" and then "B" therefore
  // leaves global_resume as B and current_resume as A, both encrypted.
  std::string plot_summary = TRY(cipher.encrypt_non_empty(d.plot_summary));
  std::string tone_atmosphere = TRY(cipher.encrypt_non_empty(d.tone_atmosphere));
  std::string themes = TRY(cipher.encrypt_non_empty(d.themes));
  return GuidelineRepository::save_ai_guideline(c, user_id, d.book_id, d.narrative_type,
                                                d.dialogue_type, plot_summary, tone_atmosphere,
                                                d.verb_tense, d.language, themes,
                                                helpers::now_unix(), en);
}

}  // namespace pennox::domains::guideline::GuidelineService
