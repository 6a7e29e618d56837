#include "shell/core/downloads.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../platform/test_env.h"
#include "platform/folders.h"

namespace pennox::shell {
namespace {

void touch(const std::filesystem::path& p, std::string_view text = "x") {
  std::ofstream(p) << text;
}

TEST(Downloads, SuggestedNamesAreMadeSafe) {
  struct Case {
    std::string suggested, want;
  };
  const std::vector<Case> cases = {
      {"Le Puits - Tome 1.pdf", "Le Puits - Tome 1.pdf"},
      {"../../.bashrc", "_.._.bashrc"},
      {".cache.epub", "cache.epub"},
      {"a/b\\c.docx", "a_b\\c.docx"},
      {std::string("nul\0byte.pdf", 12), "nul_byte.pdf"},
      {"tab\there\nline\x7f.pdf", "tab_here_line_.pdf"},
      {"  ..  ", "download"},
      {"", "download"},
      {"Éléonore.epub", "Éléonore.epub"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_download_name(c.suggested), c.want) << c.suggested;
}

TEST(Downloads, ALongNameIsCutOnACharacterAndKeepsItsExtension) {
  std::string title;
  for (int i = 0; i < 150; ++i) title += "é";  // 300 bytes
  std::string name = safe_download_name(title + ".docx");
  EXPECT_LE(name.size(), kMaxDownloadName);
  EXPECT_TRUE(name.ends_with("é.docx")) << name;
  EXPECT_EQ(name.size(), 5 + 2 * ((kMaxDownloadName - 5) / 2));
}

TEST(Downloads, AnExistingFileIsNeverTaken) {
  test::TempDir dir;
  EXPECT_EQ(free_download_path(dir.path(), "Livre.pdf"), dir.path() / "Livre.pdf");
  touch(dir.path() / "Livre.pdf");
  touch(dir.path() / "Livre (1).pdf");
  EXPECT_EQ(free_download_path(dir.path(), "Livre.pdf"), dir.path() / "Livre (2).pdf");
  // A dangling link counts as taken: writing through it would land elsewhere.
  std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "Notes");
  EXPECT_EQ(free_download_path(dir.path(), "Notes"), dir.path() / "Notes (1)");
}

TEST(Downloads, TheFolderFollowsTheUserDirsRules) {
  test::TempDir root;
  auto home = root.path() / "home";
  auto config = root.path() / "config";
  std::filesystem::create_directories(config);
  test::ScopedEnv h("HOME", home.string());
  test::ScopedEnv c("XDG_CONFIG_HOME", config.string());
  struct Case {
    std::optional<std::string> file;  // user-dirs.dirs, absent when nullopt
    std::optional<std::string> env;   // XDG_DOWNLOAD_DIR in the environment
    std::filesystem::path want;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, home / "Downloads"},
      {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n", std::nullopt, home / "Téléchargements"},
      {"XDG_DOWNLOAD_DIR=\"/srv/dl\"\r\n", "/elsewhere", "/srv/dl"},
      {"XDG_DOWNLOAD_DIR=\"relative\"\n", "/from/env", "/from/env"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "relative/env", home / "Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/A\"\nXDG_DOWNLOAD_DIR=\"$HOME/B\"\n", std::nullopt, home / "B"},
  };
  for (const auto& k : cases) {
    std::filesystem::remove(config / "user-dirs.dirs");
    if (k.file) touch(config / "user-dirs.dirs", *k.file);
    test::ScopedEnv e("XDG_DOWNLOAD_DIR", k.env);
    EXPECT_EQ(platform::download_dir(), k.want) << k.file.value_or("<no file>");
  }
  // The destination's folder is made when missing.
  touch(config / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
  EXPECT_EQ(download_destination("/Le Puits.pdf"), home / "Téléchargements" / "_Le Puits.pdf");
  EXPECT_TRUE(std::filesystem::is_directory(home / "Téléchargements"));
}

}  // namespace
}  // namespace pennox::shell
