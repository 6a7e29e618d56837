// Every benchmark runs its back end under the allocator settings the programs set at start-up
// (lib::start_up), so that a long answer is measured as the window meets it.
#include "platform/allocator.h"

namespace {
[[maybe_unused]] const bool kTuned = (pennox::platform::tune_allocator(), true);
}  // namespace
