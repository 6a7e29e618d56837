// The bodies of the writing guideline and assistant guideline commands.
#pragma once

#include <optional>

#include "domains/guideline/records.h"
#include "lib/app_state.h"

namespace pennox::domains::guideline {

Result<std::optional<GuidelineProps>> get_guideline(GetGuidelineData data, lib::DbState& db,
                                                    lib::SessionState& session);
Result<bool> update_guideline(UpdateGuidelineData data, lib::DbState& db,
                              lib::SessionState& session);
Result<AIGuidelineProps> get_ai_guideline(GetGuidelineData data, lib::DbState& db,
                                          lib::SessionState& session);
Result<bool> update_ai_guideline(UpdateAIGuidelineData data, lib::DbState& db,
                                 lib::SessionState& session);

}  // namespace pennox::domains::guideline
