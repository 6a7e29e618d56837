// The one error type of the back end, and Result<T>: every fallible function returns its value
// or an AppError. The bare message() is what the front end receives; display() adds the prefix.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace pennox {

enum class ErrorKind {
  Database,
  Encryption,
  Keyring,
  Authentication,
  NotFound,
  Validation,
  Io,
  Json,
  Internal,
};

class AppError {
 public:
  AppError(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  static AppError database(std::string m) { return {ErrorKind::Database, std::move(m)}; }
  static AppError encryption(std::string m) { return {ErrorKind::Encryption, std::move(m)}; }
  static AppError keyring(std::string m) { return {ErrorKind::Keyring, std::move(m)}; }
  static AppError authentication(std::string m) { return {ErrorKind::Authentication, std::move(m)}; }
  static AppError not_found(std::string m) { return {ErrorKind::NotFound, std::move(m)}; }
  static AppError validation(std::string m) { return {ErrorKind::Validation, std::move(m)}; }
  static AppError io(std::string m) { return {ErrorKind::Io, std::move(m)}; }
  static AppError json(std::string m) { return {ErrorKind::Json, std::move(m)}; }
  static AppError internal(std::string m) { return {ErrorKind::Internal, std::move(m)}; }

  ErrorKind kind() const { return kind_; }
  // The bare text: what an IPC call is rejected with.
  const std::string& message() const { return message_; }
  // The kind's prefix followed by the bare text; never sent to the front end.
  std::string display() const;
  // The IPC error payload: a JSON string holding message().
  std::string to_json() const;

  bool operator==(const AppError&) const = default;

 private:
  ErrorKind kind_;
  std::string message_;
};

std::string_view error_prefix(ErrorKind kind);

template <class T>
using Result = std::expected<T, AppError>;
using Status = Result<void>;

inline std::unexpected<AppError> fail(AppError e) { return std::unexpected(std::move(e)); }

namespace detail {
template <class T, class E>
T take_value(std::expected<T, E>&& r) {
  return std::move(*r);
}
template <class E>
void take_value(std::expected<void, E>&&) {}
}  // namespace detail

}  // namespace pennox

// Early return on failure: `auto v = TRY(f());` or `TRY(g());` for Result<void>.
// The error is passed on unchanged; the enclosing function must return a std::expected.
#define TRY(...)                                                        \
  __extension__({                                                       \
    auto pennox_try_r_ = (__VA_ARGS__);                                 \
    if (!pennox_try_r_.has_value())                                     \
      return std::unexpected(std::move(pennox_try_r_).error());         \
    ::pennox::detail::take_value(std::move(pennox_try_r_));             \
  })
