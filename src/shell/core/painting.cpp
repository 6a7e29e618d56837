#include "shell/core/painting.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

namespace pennox::shell {

namespace {

constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

bool starts_with(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

bool opengl_is_software(const std::filesystem::path& dri_dir) {
  const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced && *forced && std::strcmp(forced, "0") != 0) return true;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (starts_with(name, "renderD") || starts_with(name, "card")) return false;
  }
  return true;
}

void choose_painting(const std::filesystem::path& dri_dir) {
  if (!std::getenv(kCpuPainting) && opengl_is_software(dri_dir)) setenv(kCpuPainting, "1", 0);
  if (!paints_on_cpu()) return;
  // Drawn without compositing, the windows need OpenGL nowhere: GTK would still probe it for its
  // visuals as it opens the display, and WebKit for buffers shared with the web process, each
  // loading Mesa and its LLVM before the web process is started. A choice of the user's stays.
  setenv("GDK_GL", "disable", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

bool paints_on_cpu() {
  // As WebKit reads it: set to anything but "0".
  const char* v = std::getenv(kCpuPainting);
  return v && std::strcmp(v, "0") != 0;
}

}  // namespace pennox::shell
