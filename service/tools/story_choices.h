// The labels of the short-story generator's fixed choice lists, as the writer sees them, for the
// model's prompt: a bare number means nothing to it. Value 0 (nothing chosen) and values outside a
// list have no label.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pennox::service::tools {

enum class StoryChoice { AuthorLevel, VerbTense, NarrativeType, DialogueType, Language };

// The label of value in the list, French or English (the prompt's language).
std::optional<std::string_view> story_choice_label(StoryChoice list, int64_t value, bool en);

}  // namespace pennox::service::tools
