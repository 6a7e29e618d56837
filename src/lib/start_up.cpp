#include "lib/start_up.h"

#include "helpers/file_modes.h"
#include "lib/panic.h"

namespace pennox::lib {

std::shared_ptr<AppState> start_up() {
  install_terminate_handler();
  // Earlier versions left the folder 0755 and its files 0644.
  helpers::tighten_private_dir(application_data_dir());
  return std::make_shared<AppState>(application_data_dir());
}

}  // namespace pennox::lib
