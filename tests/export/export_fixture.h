// Shared by the export tests: a temporary folder, running the real readers of the exported files,
// and rich-text documents and a French book to export.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "export/document.h"

namespace pennox::export_::testing {

namespace fs = std::filesystem;
using nlohmann::json;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "pennox-export-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  fs::path file(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and error
};

// The commands are fixed texts; the only paths in them are those of our temporary folder.
inline CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

// The Debian interpreter, which has the python3-docx and python3-pypdf modules.
inline constexpr const char* kPython = "/usr/bin/python3";

// Runs a Python script that prints one JSON value.
inline json run_python(const TempDir& dir, const std::string& script, const fs::path& argument) {
  const fs::path file = dir.file("reader.py");
  write_file(file, script);
  const CommandResult r = run(std::string(kPython) + " " + quoted(file) + " " + quoted(argument));
  EXPECT_EQ(r.status, 0) << r.output;
  auto value = json::parse(r.output, nullptr, false);
  EXPECT_FALSE(value.is_discarded()) << r.output;
  return value;
}

// Rich-text documents as the editor stores them.
inline json text(const std::string& s, const std::vector<std::string>& marks = {}) {
  json node = {{"type", "text"}, {"text", s}};
  if (!marks.empty()) {
    node["marks"] = json::array();
    for (const auto& m : marks) node["marks"].push_back({{"type", m}});
  }
  return node;
}
inline json paragraph_with(std::vector<json> children) {
  return {{"type", "paragraph"}, {"content", std::move(children)}};
}
inline json paragraph(const std::string& s) {
  return paragraph_with({text(s)});
}
inline json empty_paragraph() {
  return {{"type", "paragraph"}};
}
inline std::string document(std::vector<json> blocks) {
  return json{{"type", "doc"}, {"content", std::move(blocks)}}.dump();
}
// An ordered list numbered from `start`, one paragraph per item, as the editor writes it.
inline json ordered_list(json start, const std::vector<std::string>& items) {
  json list = {{"type", "orderedList"},
               {"attrs", {{"start", start}, {"type", nullptr}}},
               {"content", json::array()}};
  for (const auto& item : items)
    list["content"].push_back({{"type", "listItem"}, {"content", {paragraph(item)}}});
  return list;
}
// A chapter holding a list that starts at `start` (as stored: a number, or a text a release or
// another client wrote), the way a writer continues a list after a paragraph.
inline ExportDocument book_with_list_from(json start) {
  ExportDocument doc;
  doc.book_id = "0b9e5a4c-1111-4222-8333-944455556666";
  doc.title = "La Liste";
  doc.chapters.push_back(
      {"", "Étapes",
       document({paragraph("Avant."), ordered_list(std::move(start), {"trois", "quatre"}),
                 paragraph("Après.")}),
       1});
  return doc;
}
// Starts as stored and the number of the list's first item, as the editor draws it.
struct StoredStart {
  json start;
  int first;
};
inline const std::vector<StoredStart> kStoredStarts = {
    {3, 3}, {"5", 5}, {"7abc", 7}, {4.5, 4}, {"abc", 1}};

inline constexpr const char* kNbsp = "\u00A0";

inline std::string numbered_line(int n) {
  return "Ligne numéro " + std::to_string(n) + " : l’été";
}

// A chapter of `lines` one-line paragraphs.
inline ExportChapter long_chapter(const std::string& title, int lines, int64_t order) {
  std::vector<json> blocks;
  for (int n = 1; n <= lines; ++n) blocks.push_back(paragraph(numbered_line(n)));
  return ExportChapter{"", title, document(std::move(blocks)), order};
}

inline const std::string kGreeting = std::string("«") + kNbsp + "Bonjour" + kNbsp + "», dit-elle.";
inline const std::string kLigatures = "Œuvre, cœur, naïve, ça, déjà — fin…";

// A French book: typography, italics and bold, an empty chapter, a chapter longer than a page.
inline ExportDocument french_book() {
  ExportDocument doc;
  doc.book_id = "6f1c2a52-8d0e-4b7a-9c1e-2f3a4b5c6d7e";
  doc.title = "Les Mémoires d’Hélène";
  doc.sub_title = "Tome 1 : l’été";
  doc.summary = "Un roman où l’on suit Hélène.\nSecond paragraphe du résumé.";
  doc.author_name = "Zoé Lefèvre";
  doc.chapters.push_back(ExportChapter{
      "", "Chapitre premier : l’arrivée",
      document({paragraph(kGreeting),
                paragraph_with({text("Elle était "), text("vraiment", {"italic"}), text(" "),
                                text("épuisée", {"bold"}), text(".")}),
                paragraph(kLigatures), paragraph("Tom & Jerry, l'oncle et &lt;p&gt;.")}),
      1});
  doc.chapters.push_back(ExportChapter{"", "Chapitre vide", "", 2});
  doc.chapters.push_back(long_chapter("Chapitre long", 100, 3));
  return doc;
}

}  // namespace pennox::export_::testing
