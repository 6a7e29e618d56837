// The operating system's cryptographically secure random source (getrandom(2)): IVs, salts and
// identifiers all come from here. It cannot fail; a kernel that refuses ends the process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pennox::platform {

// Fills `out` with random bytes, retrying interrupted and short reads.
void fill_random(std::span<uint8_t> out);

template <size_t N>
std::array<uint8_t, N> random_bytes() {
  std::array<uint8_t, N> out;
  fill_random(out);
  return out;
}

}  // namespace pennox::platform
