// The power-cut tests' side of powercut_shim.c: running the service with the shim preloaded, and
// rebuilding its data folder as a disk would hold it after a cut (each folder's names as of its
// last fsync, each file's content as of its last fsync; what was never synced is empty).
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace pennox::test {

// The shim as built beside the tests.
std::filesystem::path powercut_shim();

// Sets the environment that the next program started from this process inherits: the shim
// preloaded, watching `root`, its image kept in `image`; `kill_file` (optional) arms the kill at
// the N-th step. Undone when the object goes away.
class PowercutEnvironment {
 public:
  PowercutEnvironment(const std::filesystem::path& root, const std::filesystem::path& image,
                      const std::filesystem::path& kill_file = {}, const std::string& fail_fsync = "");
  ~PowercutEnvironment();
  PowercutEnvironment(const PowercutEnvironment&) = delete;
  PowercutEnvironment& operator=(const PowercutEnvironment&) = delete;
};

// The files of a folder as they stood before the shim watched it (taken as on the disk already).
struct Baseline {
  struct File {
    std::string inode, content;
  };
  std::map<std::string, File> files;  // by path relative to the folder
};
Baseline snapshot(const std::filesystem::path& folder);

// Rebuilds `live` (a folder the shim watched, whose program was killed) into `out` from `image`
// and `before`. Folders are taken as they stand.
void rebuild_after_cut(const std::filesystem::path& live, const Baseline& before,
                       const std::filesystem::path& image, const std::filesystem::path& out);

}  // namespace pennox::test
