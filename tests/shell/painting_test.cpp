/*
 * Checks how the presence of GPU nodes in a folder and the variables already set decide between
 * OpenGL and CPU painting. The fixture gives each test an empty folder in place of the real device
 * folder and clears the four variables involved. Tests add or remove nodes, call choose_painting,
 * then read its decision back from the process environment, which therefore carries over from one
 * call to the next within a test.
 */
#include "shell/core/painting.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace pennox::shell {
namespace {

namespace fs = std::filesystem;

class Painting : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dri_ = fs::temp_directory_path() / ("painting-" + std::to_string(::getpid()));
    fs::create_directories(dri_);
    for (const char* name : {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "LIBGL_ALWAYS_SOFTWARE", "GDK_GL",
                             "WEBKIT_DISABLE_DMABUF_RENDERER"}) {
      const char* v = std::getenv(name);
      // No value records "was unset", as distinct from set but empty, so that TearDown can restore
      // either state.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    fs::remove_all(dri_);
    for (const auto& [name, v] : saved_) {
      if (v) setenv(name.c_str(), v->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  // An ordinary file stands in for a device node; the temporary stream closes it before the call
  // returns.
  void node(const char* name) { std::ofstream(dri_ / name).put('\n'); }
  static std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static std::optional<std::string> cpu_painting() { return env("WEBKIT_SKIA_ENABLE_CPU_RENDERING"); }

  fs::path dri_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Painting, OpenGlIsSoftwareWithoutAGpuNode) {
  EXPECT_TRUE(opengl_is_software(dri_ / "missing"));
  EXPECT_TRUE(opengl_is_software(dri_));
  // An entry that is no GPU node must not count, so the folder being non-empty is not enough.
  node("by-path");
  EXPECT_TRUE(opengl_is_software(dri_));
  node("renderD128");
  EXPECT_FALSE(opengl_is_software(dri_));
  // Removed so that card0 has to count by itself.
  fs::remove(dri_ / "renderD128");
  node("card0");
  EXPECT_FALSE(opengl_is_software(dri_));
  // Mesa told to render in software, even with a GPU.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  EXPECT_TRUE(opengl_is_software(dri_));
  setenv("LIBGL_ALWAYS_SOFTWARE", "0", 1);
  EXPECT_FALSE(opengl_is_software(dri_));
}

TEST_F(Painting, CpuPaintingIsAskedForOnlyOnSoftwareOpenGlAndNeverOverTheUsersChoice) {
  node("renderD128");
  choose_painting(dri_);
  EXPECT_EQ(cpu_painting(), std::nullopt);

  fs::remove(dri_ / "renderD128");
  choose_painting(dri_);
  EXPECT_EQ(cpu_painting(), "1");

  // No node is left here, so a value of 0 survives only because it was already set.
  setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0", 1);
  choose_painting(dri_);
  EXPECT_EQ(cpu_painting(), "0");
}

TEST_F(Painting, OpenGlIsLeftOutOfTheWindowsExactlyWhenThePagesPaintOnTheCpu) {
  // A GPU: GTK and WebKit keep their OpenGL.
  node("renderD128");
  choose_painting(dri_);
  EXPECT_EQ(env("GDK_GL"), std::nullopt);
  EXPECT_EQ(env("WEBKIT_DISABLE_DMABUF_RENDERER"), std::nullopt);
  // CPU painting asked for by the user on that machine: none is needed either.
  setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 1);
  choose_painting(dri_);
  EXPECT_EQ(env("GDK_GL"), "disable");
  EXPECT_EQ(env("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
  // Software OpenGL, with a choice of the user's about GTK's: kept.
  fs::remove(dri_ / "renderD128");
  // The previous choose_painting call set these itself; left in place, they would pass for the
  // user's choice in the next one.
  unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  setenv("GDK_GL", "always", 1);
  choose_painting(dri_);
  EXPECT_EQ(cpu_painting(), "1");
  EXPECT_EQ(env("GDK_GL"), "always");
  EXPECT_EQ(env("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
}

TEST_F(Painting, PaintingOnTheCpuIsReadAsWebKitReadsIt) {
  struct Case {
    std::optional<std::string> value;
    bool on_cpu;
  };
  // A value need not be 1 to count: yes turns CPU painting on as well.
  for (const Case& c : std::vector<Case>{{std::nullopt, false}, {"0", false}, {"1", true}, {"yes", true}}) {
    if (c.value) setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", c.value->c_str(), 1);
    else unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
    EXPECT_EQ(paints_on_cpu(), c.on_cpu) << c.value.value_or("(unset)");
  }
  // The machine's own choice is one of them.
  unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  // The folder has no node in this test, so choose_painting asks for CPU painting.
  choose_painting(dri_);
  EXPECT_TRUE(paints_on_cpu());
}

}  // namespace
}  // namespace pennox::shell
