// Passwords: Argon2id (libargon2) in its encoded form, with the cost from the configuration.
// Verifying against no account runs the same work on a fixed hash, so that "no such account"
// takes as long as a wrong password.
//
// Every Argon2 run, decoys included, takes one slot of a small pool (`hashWorkers`, by default
// half the cores the process may run on), so a burst of sign-ins cannot take every core and its
// memory; a caller waits at most `hashWaitSeconds` for a slot, in arrival order, and otherwise
// gets Failure::Busy (the routes answer 503 with Retry-After).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace pennox::service::passwords {

enum class Failure { Busy, Error };

std::expected<std::string, Failure> hash(std::string_view password);
// False for a wrong password, and for an absent hash (after the same work).
std::expected<bool, Failure> verify(std::string_view password,
                                    const std::optional<std::string>& encoded);

// Sizes the pool: `workers` slots, or half the usable cores (at least one) when 0 or less.
void configure_pool(int workers);

// One slot of the pool, held until the object goes away (what hash() and verify() hold while
// they run; tests hold one to make the pool busy).
class Slot {
 public:
  // Waits at most `wait` for a slot; empty when none came free in time.
  static std::optional<Slot> take(std::chrono::milliseconds wait);
  Slot(Slot&& other) noexcept;
  Slot& operator=(Slot&&) = delete;
  ~Slot();

 private:
  Slot() = default;
  bool held_ = true;
};

// Argon2 runs (hashes and verifications, decoys included) since the process started.
uint64_t runs();

}  // namespace pennox::service::passwords
