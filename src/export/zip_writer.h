// A zip archive built in memory (libzip), for the DOCX and EPUB containers. Entries are written
// in the order they are added.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/error.h"

struct zip;
struct zip_source;

namespace pennox::export_ {

class ZipWriter {
 public:
  // Fails with libzip's error text.
  static Result<ZipWriter> create();

  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  ~ZipWriter();

  // Adds an entry, compressed or stored as is (an EPUB's "mimetype" must be stored).
  Status add(std::string_view name, std::string data, bool compress = true);

  // Closes the archive and gives its bytes; the writer is spent afterwards.
  Result<std::vector<uint8_t>> finish();

 private:
  ZipWriter(zip_source* source, zip* archive) : source_(source), archive_(archive) {}

  zip_source* source_ = nullptr;
  zip* archive_ = nullptr;
  std::deque<std::string> buffers_;  // libzip reads them only when the archive is closed
};

}  // namespace pennox::export_
