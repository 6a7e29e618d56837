#include "lib/app_state.h"

#include <cstdlib>

#include "lib/panic.h"

namespace pennox::lib {

std::filesystem::path application_data_dir() {
  std::filesystem::path base = ".";
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) base = xdg;
  else if (home && *home) base = std::filesystem::path(home) / ".local" / "share";
  return base / "com.ostrane.pennox.desktop";
}

std::shared_ptr<AppState> start_up() {
  install_terminate_handler();
  return std::make_shared<AppState>(application_data_dir());
}

}  // namespace pennox::lib
