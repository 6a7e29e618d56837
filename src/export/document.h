// The gathered, decrypted book that the export writers print. It lives only for the export call
// that gathered it and has no JSON form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pennox::export_ {

struct ExportChapter {
  std::string chapter_id;     // empty for chapters gathered by the default path
  std::string title;          // decrypted; empty when stored empty
  std::string content;        // the editor's rich-text JSON, decrypted; empty when there is none
  int64_t chapter_order = 0;  // as stored
};

struct ExportDocument {
  std::string book_id;
  std::string title;
  std::string sub_title;    // empty when NULL or empty
  std::string summary;      // empty when NULL or empty
  std::string cover_image;  // exactly as stored; empty when NULL
  std::string username;
  std::string author_name;              // empty when NULL or empty
  std::vector<ExportChapter> chapters;  // ascending chapter_order, as the store answered
};

}  // namespace pennox::export_
