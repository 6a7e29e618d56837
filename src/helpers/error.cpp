/*
 * Renders an AppError as text: a kind maps to a fixed prefix, display() joins that prefix to the
 * bare message, and to_json() leaves it out.
 */
#include "helpers/error.h"

#include "helpers/json_writer.h"

namespace pennox {

std::string_view error_prefix(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Database: return "Database error: ";
    case ErrorKind::Encryption: return "Encryption error: ";
    case ErrorKind::Keyring: return "Keyring error: ";
    case ErrorKind::Authentication: return "Authentication error: ";
    case ErrorKind::NotFound: return "Not found: ";
    case ErrorKind::Validation: return "Validation error: ";
    case ErrorKind::Io: return "IO error: ";
    case ErrorKind::Json: return "JSON error: ";
    case ErrorKind::Internal: return "Internal error: ";
  }
  // Reached only by a value outside the named kinds; display() then gives the bare message.
  return "";
}

std::string AppError::display() const {
  std::string out(error_prefix(kind_));
  out += message_;
  return out;
}

std::string AppError::to_json() const {
  std::string out;
  json::write_string(out, message_);
  return out;
}

}  // namespace pennox
