// The bodies of the writing guideline and assistant guideline commands.
#pragma once

#include <optional>

#include "domains/guideline/records.h"
#include "frame/app_state.h"

namespace pennox::domains::guideline {

// The answer may be absent, so a caller must handle a success that carries no guideline.
Result<std::optional<GuidelineProps>> get_guideline(GetGuidelineData data, frame::DbState& db,
                                                    frame::SessionState& session);
// data is taken by value because the body moves its texts out.
Result<bool> update_guideline(UpdateGuidelineData data, frame::DbState& db,
                              frame::SessionState& session);
// Not optional, unlike get_guideline: AIGuidelineProps has defaults of its own for a missing row.
Result<AIGuidelineProps> get_ai_guideline(GetGuidelineData data, frame::DbState& db,
                                          frame::SessionState& session);
Result<bool> update_ai_guideline(UpdateAIGuidelineData data, frame::DbState& db,
                                 frame::SessionState& session);

}  // namespace pennox::domains::guideline
