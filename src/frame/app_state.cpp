/*
 * Gets the application-data path from the platform layer, creating nothing itself.
 */
#include "frame/app_state.h"

#include "platform/folders.h"

namespace pennox::frame {

std::filesystem::path application_data_dir() { return platform::app_data_dir(); }

}  // namespace pennox::frame
