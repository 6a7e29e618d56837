// The start-up steps that need no window: the terminate handler, the data directory and the
// shared state. The shell installs the crash-report hook before calling this.
#pragma once

#include <memory>

#include "frame/app_state.h"

namespace pennox::lib {

std::shared_ptr<frame::AppState> start_up();

}  // namespace pennox::lib
