// Payload and result records of the writing guideline and assistant guideline commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "helpers/record.h"

namespace pennox::domains::guideline {

// The book whose guideline (or assistant guideline) is read.
struct GetGuidelineData {
  // This is a book id, sent under the plain name "id", while the update payloads call theirs
  // "bookId".
  std::string id;
  static constexpr std::string_view kRecordName = "GetGuidelineData";
  // Pairs each outside name with the member that holds it. The quoted names are the payload's
  // contract: a member can be renamed freely, but a changed string changes what the other side has
  // to send.
  static constexpr auto fields() { return std::tuple{rec::field("id", &GetGuidelineData::id)}; }
};

// A whole writing guideline: a text left out is stored empty.
struct UpdateGuidelineData {
  std::string book_id;
  // Optional so that a payload may leave any of them out. An update replaces the whole guideline,
  // so a text left out does not keep its stored value.
  std::optional<std::string> tone, atmosphere, writing_style, themes, symbolism, motifs,
      narrative_voice, pacing, intended_audience, key_messages;
  static constexpr std::string_view kRecordName = "UpdateGuidelineData";
  static constexpr auto fields() {
    using T = UpdateGuidelineData;
    // The outside names are in camel case and the members in snake case, so "writingStyle" fills
    // writing_style. A member without a line here would not be part of the described record.
    return std::tuple{rec::field("bookId", &T::book_id),
                      rec::field("tone", &T::tone),
                      rec::field("atmosphere", &T::atmosphere),
                      rec::field("writingStyle", &T::writing_style),
                      rec::field("themes", &T::themes),
                      rec::field("symbolism", &T::symbolism),
                      rec::field("motifs", &T::motifs),
                      rec::field("narrativeVoice", &T::narrative_voice),
                      rec::field("pacing", &T::pacing),
                      rec::field("intendedAudience", &T::intended_audience),
                      rec::field("keyMessages", &T::key_messages)};
  }
};

// A writing guideline, decrypted.
struct GuidelineProps {
  // Plain strings, not optionals: a text stored as NULL shows as empty here, so a reader of this
  // record cannot tell the two apart.
  std::string tone, atmosphere, writing_style, themes, symbolism, motifs, narrative_voice, pacing,
      intended_audience, key_messages;
  static constexpr std::string_view kRecordName = "GuidelineProps";
  static constexpr auto fields() {
    using T = GuidelineProps;
    // Same ten names as in UpdateGuidelineData, so a guideline that was read can be sent back with
    // just "bookId" added.
    return std::tuple{rec::field("tone", &T::tone),
                      rec::field("atmosphere", &T::atmosphere),
                      rec::field("writingStyle", &T::writing_style),
                      rec::field("themes", &T::themes),
                      rec::field("symbolism", &T::symbolism),
                      rec::field("motifs", &T::motifs),
                      rec::field("narrativeVoice", &T::narrative_voice),
                      rec::field("pacing", &T::pacing),
                      rec::field("intendedAudience", &T::intended_audience),
                      rec::field("keyMessages", &T::key_messages)};
  }
};

// An assistant guideline as written: every field required, the codes unchecked.
struct UpdateAIGuidelineData {
  // The update and the answer name the same things differently: "verbTense" and "language" here
  // are "verbeTense" and "langue" in AIGuidelineProps. A payload cannot be built by copying the
  // answer as it stands.
  std::string book_id;
  // The zeros just keep a freshly made record from holding indeterminate numbers; since the fields
  // are required, they are not a fallback for a missing code.
  int64_t narrative_type = 0;
  int64_t dialogue_type = 0;
  std::string plot_summary;
  std::string tone_atmosphere;
  int64_t verb_tense = 0;
  int64_t language = 0;
  std::string themes;
  static constexpr std::string_view kRecordName = "UpdateAIGuidelineData";
  static constexpr auto fields() {
    using T = UpdateAIGuidelineData;
    return std::tuple{rec::field("bookId", &T::book_id),
                      rec::field("narrativeType", &T::narrative_type),
                      rec::field("dialogueType", &T::dialogue_type),
                      rec::field("plotSummary", &T::plot_summary),
                      rec::field("toneAtmosphere", &T::tone_atmosphere),
                      rec::field("verbTense", &T::verb_tense),
                      rec::field("language", &T::language),
                      rec::field("themes", &T::themes)};
  }
};

// An assistant guideline, decrypted. The default (no stored row) has codes 0 and empty texts.
struct AIGuidelineProps {
  // Two different empties: the initialiser gives 0 in a default record, while the optional leaves
  // room for a code column that is NULL in a stored row. Code using it must not treat absent and 0
  // as one case.
  std::optional<int64_t> narrative_type = 0;
  std::optional<int64_t> dialogue_type = 0;
  std::string global_resume;
  std::string atmosphere;
  std::optional<int64_t> verbe_tense = 0;
  std::optional<int64_t> langue = 0;
  // Has no counterpart in UpdateAIGuidelineData. The repository fills its column with a copy of
  // the global resume when the row is first inserted, and later saves leave it alone.
  std::string current_resume;
  std::string themes;
  static constexpr std::string_view kRecordName = "AIGuidelineProps";
  static constexpr auto fields() {
    using T = AIGuidelineProps;
    // "globalResume" and "currentResume" are separate texts here, though they start equal for a
    // row created by a save.
    return std::tuple{rec::field("narrativeType", &T::narrative_type),
                      rec::field("dialogueType", &T::dialogue_type),
                      rec::field("globalResume", &T::global_resume),
                      rec::field("atmosphere", &T::atmosphere),
                      rec::field("verbeTense", &T::verbe_tense),
                      rec::field("langue", &T::langue),
                      rec::field("currentResume", &T::current_resume),
                      rec::field("themes", &T::themes)};
  }
};

}  // namespace pennox::domains::guideline
