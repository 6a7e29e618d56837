// How the web views paint: on a machine whose OpenGL is a software rasteriser (no GPU render node,
// as in most virtual machines), WebKit's GPU painting runs through that rasteriser, compiling and
// running its shaders on the processor, and a frame of the library takes seconds; its CPU painting
// draws the same frame many times faster.
#pragma once

#include <filesystem>

namespace pennox::shell {

// True when `dri_dir` (normally /dev/dri) offers no GPU device node, or Mesa is told to render
// in software.
bool opengl_is_software(const std::filesystem::path& dri_dir);

// Asks the web processes (started later, with this environment) for CPU painting when OpenGL is
// software and the user has not chosen either way; to run before the first web view.
void choose_painting(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace pennox::shell
