#include "lib/app_state.h"

#include "platform/folders.h"

#include "lib/panic.h"

namespace pennox::lib {

std::filesystem::path application_data_dir() { return platform::app_data_dir(); }

std::shared_ptr<AppState> start_up() {
  install_terminate_handler();
  return std::make_shared<AppState>(application_data_dir());
}

}  // namespace pennox::lib
