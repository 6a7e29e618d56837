// An EPUB 3 package written into a zip archive: the container files, the package document with
// its metadata, one XHTML content document per part in reading order, and the navigation
// document listing them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/zip_writer.h"
#include "helpers/error.h"

namespace pennox::export_ {

class EpubBuilder {
 public:
  // Places "mimetype" (first, stored) and "META-INF/container.xml" in the archive.
  static Result<EpubBuilder> create(ZipWriter zip);

  // Keys "title", "lang", "identifier" and "author". An unknown key, or a title, language or
  // identifier left blank, is refused.
  Status set_metadata(std::string_view key, std::string value);

  // A content document in reading order, listed in the table of contents under its label (which
  // must not be blank). `body` is the XHTML inside the document's body element.
  void add_content(std::string label, std::string title, std::string body);

  // The package's bytes. Fails when the title, language or identifier was never set.
  Result<std::vector<uint8_t>> generate();

 private:
  explicit EpubBuilder(ZipWriter zip) : zip_(std::move(zip)) {}

  struct Content {
    std::string label;
    std::string title;
    std::string body;
  };

  std::string document(std::string_view title, std::string_view body) const;
  std::string package_document() const;
  std::string navigation_document() const;

  ZipWriter zip_;
  std::optional<std::string> title_;
  std::optional<std::string> lang_;
  std::optional<std::string> identifier_;
  std::optional<std::string> author_;
  std::vector<Content> contents_;
};

}  // namespace pennox::export_
