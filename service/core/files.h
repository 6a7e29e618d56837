// Small file helpers of the service: whole-file reads, and writes through a temporary name then
// a rename (a crash never leaves half a file), optionally readable by the owner only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "helpers/error.h"

namespace pennox::service {

Result<std::string> read_file(const std::filesystem::path& file);
// Mode 0600.
Status write_private_file(const std::filesystem::path& file, std::string_view content);
Status write_file(const std::filesystem::path& file, std::string_view content);

}  // namespace pennox::service
