// The data folder and everything the back end keeps in it are this account's alone.
#include "helpers/file_modes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "frame/app_state.h"
#include "lib/start_up.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace fs = std::filesystem;

// lstat reports on a link itself, not its target. The value for a missing file lies outside 0777,
// so it cannot equal a real mode and an expected mode is not met.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 01000;  // missing
  return st.st_mode & 0777;
}

TEST(FileModes, TheDataFolderIs0700AndEveryFileInIt0600) {
  TestStore store;
  store.sign_in();
  store.ok("offline_pin_set", R"({"data":{"pin":"1"}})");
  store.ok("create_book", R"({"data":{"title":"t"}})");
  const fs::path dir = store.data_dir();
  EXPECT_EQ(mode_of(dir), 0700u);
  // SQLite creates the -wal and -shm files beside the database by itself, so their modes need
  // checking as well as those of the program's own files.
  for (const char* name : {"ostrane-local-u1.db", "ostrane-local-u1.db-wal", "ostrane-local-u1.db-shm",
                           "ostrane-local-u1.db.key-lock", "app-config.json"})
    EXPECT_EQ(mode_of(dir / name), 0600u) << name;
}

TEST(FileModes, StartUpTightensWhatAnEarlierVersionLeftOpen) {
  TestStore store;
  store.sign_in();
  const fs::path dir = store.data_dir();
  fs::create_directories(dir / "old");
  std::ofstream(dir / "old" / "notes.txt") << "x";
  ::chmod(dir.c_str(), 0755);
  ::chmod((dir / "old").c_str(), 0755);
  ::chmod((dir / "old" / "notes.txt").c_str(), 0644);
  ::chmod((dir / "ostrane-local-u1.db").c_str(), 0664);
  ::chmod((dir / "app-config.json").c_str(), 0400);
  // chmod follows links, so tightening this entry like a plain file would change its target
  // outside the folder.
  fs::create_symlink("/etc/hostname", dir / "link");
  auto state = lib::start_up();
  // Each expected mode is the old one without the group and other bits: 0755 becomes 0700, 0664
  // becomes 0600, and 0400 stays as it is.
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir / "old"), 0700u);
  EXPECT_EQ(mode_of(dir / "old" / "notes.txt"), 0600u);
  EXPECT_EQ(mode_of(dir / "ostrane-local-u1.db"), 0600u);
  EXPECT_EQ(mode_of(dir / "app-config.json"), 0400u);  // never widened
  EXPECT_NE(mode_of("/etc/hostname"), 0600u) << "a link is not followed";
}

}  // namespace
}  // namespace pennox::testing
