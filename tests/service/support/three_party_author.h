// One author of the service and the author's machines, each a store driven as the front end's
// driver runs it (sync_machine.h), with what the three-party tests read of a whole book.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "service/support/sync_machine.h"
#include "sync/book_sync/fixture.h"

namespace pennox::test::sync_driver {

inline json doc(const std::string& text) {
  return json{{"type", "doc"},
              {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", text}}}}}}}};
}

inline std::string text_of(const json& content) { return content.is_null() ? "" : content.dump(); }

inline bool is_copy_of(const std::string& title, const std::string& original) {
  return title.rfind(original + " (copie en conflit, ", 0) == 0 ||
         title.rfind(original + " (conflicting copy, ", 0) == 0;
}

// What a machine was told of its copies, each copy's own title checked and taken out: the tests
// compare the rest, which does not hang on the minute the copy was made.
inline std::vector<json> without_copy_titles(std::vector<json> told) {
  for (auto& t : told) {
    if (!t.is_object() || !t.contains("copy")) continue;
    EXPECT_TRUE(t["copy"].is_string() && is_copy_of(t["copy"].get<std::string>(), t.value("name", "")))
        << t.dump();
    t.erase("copy");
  }
  return told;
}

// A comparison record of book b1 naming one row.
inline json naming(const std::string& list, const std::string& id) {
  json c = {{"id", "b1"}, {"guideLine", false}, {"aiGuideLine", false}, {"bookTools", false}};
  for (const char* k : {"chapters", "chapterContents", "chapterInfos", "characters", "characterAttributes",
                        "locations", "locationElements", "locationSubElements", "worlds", "worldElements",
                        "incidents", "plotPoints", "issues", "actSummaries", "spells", "spellTags", "notes",
                        "noteTags"})
    c[k] = json::array();
  c[list] = json::array({id});
  return c;
}

// The character's form as the panel fills it from the stored row.
inline json character_form(const json& row) {
  auto text = [](const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); };
  json f = {{"id", row["character_id"]}, {"name", text(row["first_name"])}, {"lastName", text(row["last_name"])},
            {"nickname", text(row["nickname"])}, {"gender", text(row["gender"])},
            {"species", text(row["species"])}, {"nationality", text(row["nationality"])},
            {"status", text(row["status"])}, {"category", text(row["category"])}, {"title", text(row["title"])},
            {"image", text(row["image"])}, {"role", text(row["role"])}, {"biography", row["biography"]},
            {"history", row["history"]}, {"speechPattern", row["speech_pattern"]},
            {"catchphrase", row["catchphrase"]}, {"residence", row["residence"]}, {"notes", row["notes"]},
            {"color", row["color"]}};
  if (row["age"].is_string()) f["age"] = std::stoll(row["age"].get<std::string>());
  for (const char* k : {"physical", "psychological", "relations", "skills", "weaknesses", "strengths", "goals",
                        "motivations", "arc", "secrets", "fears", "flaws", "beliefs", "conflicts", "quotes",
                        "distinguishingMarks", "items", "affiliations"})
    f[k] = json::array();
  return f;
}

// The service's data folder copied aside, and put back as the operator's restore steps do (stop
// the service, put the copy in place of the folder, start it); the test's clock file is the
// test's own.
struct FolderCopy {
  ServiceProcess& service;
  std::filesystem::path at =
      service.data_dir().parent_path() / (service.data_dir().filename().string() + ".backup");
  // As the backup command takes it: the service's write marks stay behind.
  static void copy_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (const auto& e : std::filesystem::directory_iterator(from))
      if (e.path().filename() != "clock" && e.path().filename() != "write-marks")
        std::filesystem::copy(e.path(), to / e.path().filename(), std::filesystem::copy_options::recursive);
  }
  // `cp -a COPY/. DIR/`: every file of the copy written over the live one, which keeps its inode
  // and birth time; files the copy lacks stay, but for a store's journal (a stopped service
  // leaves none).
  static void copy_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (const auto& e : std::filesystem::directory_iterator(to)) {
      const std::string name = e.path().filename().string();
      if ((name.ends_with("-wal") || name.ends_with("-shm")) && !std::filesystem::exists(from / name))
        std::filesystem::remove(e.path());
    }
    for (const auto& e : std::filesystem::directory_iterator(from)) {
      const auto target = to / e.path().filename();
      if (e.is_directory()) {
        std::filesystem::create_directories(target);
        copy_over(e.path(), target);
      } else {
        std::filesystem::copy_file(e.path(), target, std::filesystem::copy_options::overwrite_existing);
      }
    }
  }
  bool take() {
    service.kill();
    std::filesystem::remove_all(at);
    std::filesystem::create_directories(at);
    copy_folder(service.data_dir(), at);
    return service.start();
  }
  bool put_back() {
    service.kill();
    for (const auto& e : std::filesystem::directory_iterator(service.data_dir()))
      if (e.path().filename() != "clock") std::filesystem::remove_all(e.path());
    copy_folder(at, service.data_dir());
    std::filesystem::remove_all(at);
    return service.start();
  }
  // The copy put back over the live files in place, the folder itself kept.
  bool put_back_in_place() {
    service.kill();
    copy_over(at, service.data_dir());
    std::filesystem::remove_all(at);
    return service.start();
  }
};

// Every machine holds the realistic book b1 once `share_book` ran.
struct Author {
  Author(ServiceProcess& service, const std::string& name, int machines)
      : service(service), token(service.sign_up(name + "@example.org")) {
    for (int i = 0; i < machines; ++i) {
      stores.push_back(std::make_unique<AuthorStore>(name));
      m.push_back(Machine{*stores.back(), service, token});
    }
  }
  bool ready() const { return service.running() && !token.empty(); }
  void share_book() {
    m[0].call("sync_save_book", {{"data", testing::realistic_book("b1")}});
    for (auto& x : m) x.exchange();
  }
  json on_service() { return service.get("book/sync/download?bookId=b1", token).json(); }
  // Every machine and the service hold the same rows; a further refresh moves nothing.
  void expect_settled() {
    const json server = comparable(on_service());
    for (size_t i = 0; i < m.size(); ++i) EXPECT_EQ(comparable(m[i].book("b1")), server) << "machine " << i;
    int before = 0, after = 0;
    for (auto& x : m) before += x.transfers;
    for (auto& x : m) x.exchange();
    for (auto& x : m) after += x.transfers;
    EXPECT_EQ(after, before) << "a further refresh moved rows";
  }

  ServiceProcess& service;
  std::string token;
  std::vector<std::unique_ptr<AuthorStore>> stores;
  std::vector<Machine> m;
};

}  // namespace pennox::test::sync_driver
