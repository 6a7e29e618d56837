/*
 * Loads small text files and turns them into checked values. The migration file is handled
 * strictly: bounded reading, UTF-8 validation, strict parsing and then the record reader, with
 * content cut from the parser's and reader's messages. The settings file goes through the same
 * bounded reading but is handled leniently, so a failure yields an empty map instead of an error.
 */
#include "migration/migration_file.h"

#include <fstream>
#include <sstream>

#include "helpers/json_read.h"

namespace pennox::migration {

namespace {

// Refuses stray or missing continuation bytes, sequences cut off by the end, overlong forms,
// surrogates and values above 0x10FFFF. Empty text is valid.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. E2 82 AC thus gives 0x20AC.
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Each length has a smallest value it may encode: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// The parser's messages end with the text it last read; that may be key material.
std::string without_content(std::string message) {
  auto cut = message.find("; last read:");
  if (cut != std::string::npos) message.erase(cut);
  return message;
}

// The record reader names a wrongly typed string by its value; keep only its kind.
std::string redact_strings(std::string message) {
  const std::string marker = "string \"";
  auto start = message.find(marker);
  if (start == std::string::npos) return message;
  // Searched from the end, so a value that itself contains this text is still removed whole:
  // string "abc", expected X becomes string, expected X. Without the closing part, everything
  // after the kind is dropped.
  auto end = message.rfind("\", expected ");
  if (end == std::string::npos || end < start) return message.substr(0, start) + "string";
  return message.substr(0, start) + "string" + message.substr(end + 1);
}

}  // namespace

Result<std::string> read_text_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return fail(AppError::io("Is a directory (os error 21)"));
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(AppError::io(std::string("cannot open the file: ") + std::strerror(errno)));
  // Read within the bound, whatever the path names (a device or a pipe never ends).
  std::string text;
  char buf[16384];
  // The last block is usually short, which fails the read but still leaves bytes to append; gcount
  // catches them.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<size_t>(in.gcount()));
    // Tested after each block, so at most one buffer beyond the limit is ever held.
    if (text.size() > kMaxTextFileBytes) return fail(AppError::io("the file is too large"));
  }
  if (in.bad()) return fail(AppError::io("cannot read the file"));
  if (!valid_utf8(text)) return fail(AppError::io("stream did not contain valid UTF-8"));
  return text;
}

Result<ElectronMigrationFile> parse_migration_file(std::string_view text) {
  auto value = json::parse_strict(text);
  if (!value) return fail(AppError::json(without_content(value.error().message())));
  auto file = rec::read<ElectronMigrationFile>(std::move(*value));
  if (!file) return fail(AppError::json(redact_strings(file.error())));
  return std::move(*file);
}

bool is_safe_user_id(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  // The explicit length 4 keeps the NUL in the set; a plain literal would end before it.
  return id.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// The id goes in unchecked, so one taken from a file has to pass is_safe_user_id first.
std::string database_file_name(std::string_view user_id) {
  return "ostrane-local-" + std::string(user_id) + ".db";
}

std::map<std::string, std::string> read_secure_config(const std::filesystem::path& path) {
  std::map<std::string, std::string> out;
  auto text = read_text_file(path);
  if (!text) return out;
  auto value = json::parse(*text);
  if (!value || !value->is_object()) return out;
  for (auto& [key, v] : value->get_ref<nlohmann::json::object_t&>()) {
    if (!v.is_string()) continue;
    const auto& s = v.get_ref<const std::string&>();
    if (s.starts_with("encrypted:")) continue;
    out.emplace(key, s);
  }
  return out;
}

}  // namespace pennox::migration
