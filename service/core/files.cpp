#include "service/core/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/random.h"
#include "helpers/encoding.h"

namespace pennox::service {

namespace fs = std::filesystem;

Result<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(AppError::io("Cannot read " + file.string()));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

Status write_with_mode(const fs::path& file, std::string_view content, mode_t mode) {
  auto suffix = platform::random_bytes<6>();
  fs::path tmp = file;
  tmp += ".tmp-" + helpers::hex_encode(suffix);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail(AppError::io("Cannot write " + file.string() + ": " + std::strerror(errno)));
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail(AppError::io("Cannot write " + file.string()));
    }
    done += static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return fail(AppError::io("Cannot write " + file.string() + ": " + std::strerror(errno)));
  }
  return {};
}

}  // namespace

Status write_private_file(const fs::path& file, std::string_view content) {
  return write_with_mode(file, content, 0600);
}

Status write_file(const fs::path& file, std::string_view content) {
  return write_with_mode(file, content, 0644);
}

}  // namespace pennox::service
