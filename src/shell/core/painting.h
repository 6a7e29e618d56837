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
// software and the user has not chosen either way, and then GTK and WebKit for no OpenGL of their
// own; to run before GTK opens the display.
void choose_painting(const std::filesystem::path& dri_dir = "/dev/dri");

// True when the web processes paint on the CPU (chosen above, or by the user). Their pages are then
// best drawn without compositing: a composited page would still load the OpenGL stack (Mesa and
// its LLVM) into the web process only to hand its CPU-painted layers over, some 40 MB for nothing.
bool paints_on_cpu();

}  // namespace pennox::shell
