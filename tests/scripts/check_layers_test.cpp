// scripts/check-layers over small trees: each include that points up is refused, each that points
// down passes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// One tree with a single source file and a single quoted include. The expected exit code is 0
// where the script must accept the include and 1 where it must refuse it.
struct Case {
  const char* file;     // under src/
  const char* include;  // the path it includes
  int exit_code;
};

// Runs the script through the shell and returns its exit code, or -1 if it did not end normally,
// which matches no row of the table. Only standard output is dropped, so messages on standard
// error still reach the test log.
int check_tree(const fs::path& root) {
  // The single quotes keep a root with spaces as one argument; a root that itself holds a single
  // quote would end the argument early.
  const std::string cmd = std::string(PENNOX_SOURCE_DIR) + "/scripts/check-layers '" +
                          root.string() + "' > /dev/null";
  int status = std::system(cmd.c_str());
  // std::system answers a wait status, not the exit code, so it has to be unpacked before it is
  // compared: on Linux a script that exits with 1 gives 256 here.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CheckLayers, RefusesEveryIncludeThatPointsUp) {
  // The included file is never created, so a row is decided by the two paths alone. Direction
  // matters: sync/apply/received_texts.cpp may include domains/note/repo.h, while
  // domains/note/commands.cpp may not include sync/apply/received_texts.h.
  const Case cases[] = {
      {"domains/note/service.cpp", "deletions/repo.h", 0},
      {"domains/note/service.cpp", "exchange/text_bases.h", 0},
      {"domains/note/service.cpp", "domains/chapter/repo.h", 0},
      {"deletions/repo.cpp", "exchange/gone_row_bases.h", 0},
      {"exchange/text_bases.cpp", "exchange/text_repo.h", 0},
      {"exchange/text_repo.cpp", "db/sqlite/sqlite.h", 0},
      {"sync/row_bases.cpp", "exchange/row_bases.h", 0},
      {"sync/row_bases.h", "sync/row_merge.h", 0},
      {"sync/apply/received_texts.cpp", "domains/note/repo.h", 0},
      {"sync/book_sync/download.cpp", "sync/apply/received_texts.h", 0},
      {"sync/book_sync/download.cpp", "sync/row_bases.h", 0},
      {"lib/command_table.cpp", "sync/book_sync/commands.h", 0},
      {"domains/note/commands.cpp", "sync/apply/received_texts.h", 1},
      {"domains/book/repo.h", "sync/row_merge.h", 1},
      {"domains/chapter_content/draft_service.cpp", "sync/book_sync/service.h", 1},
      {"export/export_service.cpp", "sync/tombstone/service.h", 1},
      {"migration/importer.cpp", "sync/row_bases.h", 1},
      {"deletions/repo.cpp", "domains/book/repo.h", 1},
      {"deletions/repo_inl.h", "sync/row_bases.h", 1},
      {"exchange/text_bases.cpp", "domains/chapter_content/repo.h", 1},
      {"exchange/text_bases.cpp", "sync/row_merge.h", 1},
      {"exchange/text_bases.cpp", "sync/apply/received_texts.h", 1},
      {"exchange/text_repo.cpp", "deletions/repo.h", 1},
      {"exchange/complete_book.h", "export/docx_writer.h", 1},
      {"helpers/record.h", "exchange/book_records.h", 1},
      {"frame/user_db.cpp", "deletions/repo.h", 1},
      {"db/schema/schema.cpp", "domains/user/repo.h", 1},
      {"domains/book/service.cpp", "lib/dispatcher.h", 1},
      {"sync/apply/received_texts.cpp", "lib/dispatcher.h", 1},
  };
  for (const auto& c : cases) {
    // The process id keeps test processes that run side by side out of each other's tree. The rows
    // share one path, so it is cleared before and after each.
    const fs::path root = fs::temp_directory_path() / ("check-layers-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path file = root / "src" / c.file;
    fs::create_directories(file.parent_path());
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the script reads it. The standard header must pass in each row, and the indented include
    // must still be found.
    std::ofstream(file) << "#include <string>\n  #include \"" << c.include << "\"\n";
    EXPECT_EQ(check_tree(root), c.exit_code) << c.file << " including " << c.include;
    fs::remove_all(root);
  }
}

}  // namespace
