/*
 * Builds a zip archive in a memory buffer through libzip and hands back its bytes. create opens
 * the archive on that buffer, add registers entries whose data stays in buffers_, and finish
 * closes the archive, which writes it out, then reads the result from source_. archive_ doubles as
 * the open flag: once finish has cleared it, add and finish return an error.
 */
#include "export/zip_writer.h"

#include <fmt/format.h>
#include <zip.h>

#include <cstdio>
#include <utility>

namespace pennox::export_ {
namespace {

AppError zip_failure(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return AppError::internal(std::move(text));
}

}  // namespace

Result<ZipWriter> ZipWriter::create() {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!source) return fail(zip_failure(&error));
  // Keep the source past zip_close, which is when the archive's bytes land in it.
  zip_source_keep(source);
  zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  if (!archive) {
    // Two references to drop, one from creating the source and one from zip_source_keep: a failed
    // open takes over neither.
    zip_source_free(source);
    zip_source_free(source);
    return fail(zip_failure(&error));
  }
  zip_error_fini(&error);
  return ZipWriter(source, archive);
}

ZipWriter::ZipWriter(ZipWriter&& other) noexcept
    : source_(std::exchange(other.source_, nullptr)),
      archive_(std::exchange(other.archive_, nullptr)),
      buffers_(std::move(other.buffers_)) {}

// The swap leaves this writer's former handles in other, whose destructor releases them.
ZipWriter& ZipWriter::operator=(ZipWriter&& other) noexcept {
  std::swap(source_, other.source_);
  std::swap(archive_, other.archive_);
  std::swap(buffers_, other.buffers_);
  return *this;
}

ZipWriter::~ZipWriter() {
  // Discarding drops the archive's own reference to the source; the kept one goes next. After
  // finish only the kept one is left.
  if (archive_) zip_discard(archive_);
  if (source_) zip_source_free(source_);
}

Status ZipWriter::add(std::string_view name, std::string data, bool compress) {
  if (!archive_) return fail(AppError::internal("the archive is already closed"));
  // A deque leaves earlier strings in place as it grows. A vector could move them, and libzip's
  // pointers into short strings would dangle.
  const std::string& kept = buffers_.emplace_back(std::move(data));
  zip_source_t* entry = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
  if (!entry) return fail(AppError::internal(zip_strerror(archive_)));
  const std::string entry_name(name);
  const zip_int64_t index = zip_file_add(archive_, entry_name.c_str(), entry, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // The archive owns the entry only once zip_file_add succeeds.
    zip_source_free(entry);
    return fail(AppError::internal(zip_strerror(archive_)));
  }
  if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index),
                               compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0) {
    return fail(AppError::internal(zip_strerror(archive_)));
  }
  return {};
}

Result<std::vector<uint8_t>> ZipWriter::finish() {
  if (!archive_) return fail(AppError::internal("the archive is already closed"));
  if (zip_close(archive_) != 0) {
    // Copied before the discard, which frees the archive the text belongs to. A failed zip_close
    // leaves the archive open, hence the discard.
    std::string text = zip_strerror(archive_);
    zip_discard(archive_);
    archive_ = nullptr;
    return fail(AppError::internal(std::move(text)));
  }
  archive_ = nullptr;
  buffers_.clear();

  const auto source_failure = [&] {
    return fail(AppError::internal(zip_error_strerror(zip_source_error(source_))));
  };
  if (zip_source_open(source_) != 0) return source_failure();
  std::vector<uint8_t> bytes;
  if (zip_source_seek(source_, 0, SEEK_END) != 0) {
    zip_source_close(source_);
    return source_failure();
  }
  const zip_int64_t size = zip_source_tell(source_);
  if (size < 0 || zip_source_seek(source_, 0, SEEK_SET) != 0) {
    zip_source_close(source_);
    return source_failure();
  }
  bytes.resize(static_cast<size_t>(size));
  const zip_int64_t read = zip_source_read(source_, bytes.data(), bytes.size());
  zip_source_close(source_);
  if (read != size) return source_failure();
  return bytes;
}

}  // namespace pennox::export_
