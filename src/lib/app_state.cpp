#include "lib/app_state.h"

#include "helpers/file_modes.h"
#include "platform/allocator.h"
#include "platform/folders.h"

#include "lib/panic.h"

namespace pennox::lib {

std::filesystem::path application_data_dir() { return platform::app_data_dir(); }

std::shared_ptr<AppState> start_up() {
  install_terminate_handler();
  platform::tune_allocator();
  // Earlier versions left the folder 0755 and its files 0644.
  helpers::tighten_private_dir(application_data_dir());
  return std::make_shared<AppState>(application_data_dir());
}

}  // namespace pennox::lib
