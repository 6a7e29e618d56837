#include "service/core/quota.h"

#include <filesystem>

#include "db/sqlite/sqlite.h"
#include "frame/user_db.h"
#include "service/core/config.h"

namespace pennox::service {

namespace {

// The JSON text's length of `j`, counted until it passes `left` (then anything above it).
size_t json_size(const nlohmann::json& j, size_t left) {
  using T = nlohmann::json::value_t;
  auto text = [](const std::string& s) {
    size_t n = s.size() + 2;
    for (unsigned char c : s) n += c == '"' || c == '\\' ? 1 : c < 0x20 ? 5 : 0;
    return n;
  };
  switch (j.type()) {
    case T::string:
      return text(j.get_ref<const std::string&>());
    case T::array: {
      size_t n = 2;
      for (const auto& v : j) {
        n += json_size(v, left - std::min(left, n)) + 1;
        if (n > left) return n;
      }
      return n;
    }
    case T::object: {
      size_t n = 2;
      for (const auto& [k, v] : j.items()) {
        n += text(k) + 1 + json_size(v, left - std::min(left, n)) + 1;
        if (n > left) return n;
      }
      return n;
    }
    case T::null:
    case T::boolean:
      return 5;
    default:
      return 24;  // a number's longest form
  }
}

// The author's assistant store (conversations, stories, prompts) beside the author's store.
uint64_t assistant_bytes(const std::string& author_id) {
  uint64_t n = 0;
  for (const char* suffix : {".db", ".db-wal"}) {
    std::error_code ec;
    auto size = std::filesystem::file_size(data_dir() / "assistant" / (author_id + suffix), ec);
    if (!ec) n += size;
  }
  return n;
}

}  // namespace

Result<int64_t> store_bytes_used(frame::AppState& state) {
  return with_user_db(state.session, state.db, [](UserDb& u) -> Result<int64_t> {
    return db::query_one(
        u.conn,
        "SELECT (p.page_count - f.freelist_count) * s.page_size FROM pragma_page_count() AS p, "
        "pragma_freelist_count() AS f, pragma_page_size() AS s",
        [](db::Row& r) { return r.i64(0); });
  });
}

bool within_store_quota(frame::AppState& state, uint64_t incoming) {
  auto used = store_bytes_used(state);
  if (!used) return true;
  const auto quota = static_cast<uint64_t>(std::max<int64_t>(0, config().store_quota_bytes));
  return static_cast<uint64_t>(*used) + incoming <= quota;
}

bool within_store_quota(const Author& author, bool is_english, uint64_t incoming) {
  bool within = true;
  (void)with_author_state(author, is_english,
                          [&](frame::AppState& st) {
                            within = within_store_quota(st, incoming + assistant_bytes(author.id));
                          });
  return within;
}

bool chapter_version_fits(const nlohmann::json& content) {
  return json_size(content, config().chapter_max_bytes) <= config().chapter_max_bytes;
}

bool chapter_versions_fit(const nlohmann::json& complete_book) {
  if (!complete_book.is_object()) return true;
  auto rows = complete_book.find("chapterContents");
  if (rows == complete_book.end() || !rows->is_array()) return true;
  for (const auto& row : *rows) {
    if (!row.is_object()) continue;
    auto content = row.find("content");
    if (content != row.end() && !chapter_version_fits(*content)) return false;
  }
  return true;
}

}  // namespace pennox::service
