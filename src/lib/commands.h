// Command bodies that live in the dispatcher itself, and the table's listing for tests.
#pragma once

#include <span>
#include <string>

#include "lib/command.h"

namespace pennox::lib {

std::span<const CommandEntry> command_table();

// The platform the program was built for.
inline constexpr const char* kPlatform = "linux";
inline std::string get_platform() { return kPlatform; }

}  // namespace pennox::lib
