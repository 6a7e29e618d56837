/*
 * Sets up the environment for a preloaded shim that records what was synced, and later builds the
 * folder a power cut would have left. The order is: snapshot the folder, run the program while a
 * PowercutEnvironment exists, then pass the live folder, the snapshot and the shim's image to
 * rebuild_after_cut. File contents and folder listings are matched by inode.
 */
#include "service/support/powercut_image.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pennox::test {

namespace fs = std::filesystem;

fs::path powercut_shim() { return PENNOX_POWERCUT_SHIM; }

PowercutEnvironment::PowercutEnvironment(const fs::path& root, const fs::path& image,
                                         const fs::path& kill_file, const std::string& fail_fsync) {
  ::setenv("LD_PRELOAD", powercut_shim().c_str(), 1);
  ::setenv("POWERCUT_ROOT", fs::weakly_canonical(root).c_str(), 1);
  ::setenv("POWERCUT_IMAGE", image.c_str(), 1);
  if (!kill_file.empty()) ::setenv("POWERCUT_KILL_FILE", kill_file.c_str(), 1);
  if (!fail_fsync.empty()) ::setenv("POWERCUT_FAIL_FSYNC", fail_fsync.c_str(), 1);
}

PowercutEnvironment::~PowercutEnvironment() {
  for (const char* v : {"LD_PRELOAD", "POWERCUT_ROOT", "POWERCUT_IMAGE", "POWERCUT_KILL_FILE",
                        "POWERCUT_FAIL_FSYNC"}) {
    ::unsetenv(v);
  }
}

namespace {

// Device and inode stay the same when a file is renamed on its file system, so content can be
// found again under a new name. A path that cannot be read gives "".
std::string inode_name(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return "";
  return std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

Baseline snapshot(const fs::path& folder) {
  Baseline b;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) {
      b.files[fs::relative(e.path(), folder).string()] = {inode_name(e.path()), slurp(e.path())};
    }
  }
  return b;
}

void rebuild_after_cut(const fs::path& live, const Baseline& before, const fs::path& image,
                       const fs::path& out) {
  // A file's content as of its last fsync, else as it stood before, else nothing.
  auto content_of = [&](const std::string& inode) -> std::string {
    fs::path synced = image / "files" / inode;
    if (fs::exists(synced)) return slurp(synced);
    for (const auto& [rel, f] : before.files) {
      if (f.inode == inode) return f.content;
    }
    return "";
  };
  // The iterator yields only what lies below live, so the top folder is added by hand.
  std::vector<fs::path> folders = {live};
  for (const auto& e : fs::recursive_directory_iterator(live)) {
    if (e.is_directory()) folders.push_back(e.path());
  }
  for (const auto& folder : folders) {
    fs::path rel = fs::relative(folder, live);
    fs::path target = rel == "." ? out : out / rel;
    fs::create_directories(target);
    fs::path listing = image / "dirs" / inode_name(folder);
    if (fs::exists(listing)) {
      // The names as the folder's last fsync left them.
      std::istringstream lines(slurp(listing));
      std::string line;
      std::getline(lines, line);  // the folder's path
      while (std::getline(lines, line)) {
        auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        // A line holds a name, a tab and an inode name. A file whose content was never synced and
        // is not in the snapshot is still created, but empty.
        std::ofstream(target / line.substr(0, tab), std::ios::binary) << content_of(line.substr(tab + 1));
      }
      continue;
    }
    // Never synced: only what it held before.
    for (const auto& [file, f] : before.files) {
      fs::path p = file;
      // For a top-level file parent_path() is empty while the relative folder is ".", hence the
      // special case; "a/b" has the parent "a" and is written when folder "a" is handled.
      if (p.parent_path() == (rel == "." ? fs::path() : rel)) {
        std::ofstream(out / p, std::ios::binary) << content_of(f.inode);
      }
    }
  }
}

}  // namespace pennox::test
