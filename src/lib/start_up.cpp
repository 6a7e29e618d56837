#include "lib/start_up.h"

#include "frame/panic.h"
#include "helpers/file_modes.h"
#include "platform/allocator.h"

namespace pennox::lib {

std::shared_ptr<frame::AppState> start_up() {
  frame::install_terminate_handler();
  platform::tune_allocator();
  // Earlier versions left the folder 0755 and its files 0644.
  helpers::tighten_private_dir(frame::application_data_dir());
  return std::make_shared<frame::AppState>(frame::application_data_dir());
}

}  // namespace pennox::lib
