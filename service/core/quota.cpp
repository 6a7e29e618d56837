/*
 * Decides whether a write fits an author's quota and whether chapter versions are short enough.
 * fits adds up the author's store, the assistant files and the bytes held by writes in flight. A
 * QuotaReservation adds its share to that common count in reserve and takes it off when set aside
 * or destroyed. The test and the addition share one with_author_state call, so that two writes do
 * not claim the same room.
 */
#include "service/core/quota.h"

#include <atomic>
#include <filesystem>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "db/sqlite/sqlite.h"
#include "frame/user_db.h"
#include "service/core/config.h"

namespace pennox::service {

struct WritesInFlight {
  std::atomic<uint64_t> bytes{0};
};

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
        // The cap matters because the subtraction is unsigned and would wrap. A child that passes
        // what remains pushes n past left, so the early stop carries up through the levels.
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
    // A missing file counts as 0; on an error file_size returns a huge value that must not be
    // added.
    if (!ec) n += size;
  }
  return n;
}

// What the author's writes in flight will store. One entry per author who wrote since the start,
// found under a shared lock; the count itself changes under the author's lock (reserving) or
// alone (released).
std::shared_mutex g_in_flight_mutex;
std::unordered_map<std::string, std::shared_ptr<WritesInFlight>> g_in_flight;

std::shared_ptr<WritesInFlight> in_flight_of(const std::string& author_id) {
  {
    std::shared_lock lock(g_in_flight_mutex);
    auto it = g_in_flight.find(author_id);
    if (it != g_in_flight.end()) return it->second;
  }
  std::unique_lock lock(g_in_flight_mutex);
  auto& slot = g_in_flight[author_id];
  // Another thread may have added the entry between the two locks; replacing it would split the
  // author's count in two.
  if (!slot) slot = std::make_shared<WritesInFlight>();
  return slot;
}

// Whether `more` stored bytes keep the author's stores within the quota beside the writes in flight.
bool fits(frame::AppState& state, const std::string& author_id, uint64_t more) {
  auto used = store_bytes_used(state);
  if (!used) return true;
  const auto quota = static_cast<uint64_t>(std::max<int64_t>(0, config().store_quota_bytes));
  const uint64_t held = in_flight_of(author_id)->bytes.load();
  return static_cast<uint64_t>(*used) + assistant_bytes(author_id) + held + more <= quota;
}

}  // namespace

uint64_t stored_size_of(uint64_t bytes) {
  constexpr uint64_t kRowRoom = 4096;
  return 2 * bytes + kRowRoom;
}

QuotaReservation::QuotaReservation(const Author& author, bool is_english)
    : author_(author), is_english_(is_english), held_(in_flight_of(author.id)) {}

QuotaReservation::~QuotaReservation() { held_->bytes -= mine_; }

bool QuotaReservation::cover(uint64_t received) {
  // 1000 bytes received want 2 * 1000 + 4096 = 6096; a later total of 3000 wants 10096, so reserve
  // adds the missing 4000. A length passed as 0 still holds 4096.
  const uint64_t want = std::max(stored_size_of(received), std::exchange(aside_, 0));
  return want <= mine_ || reserve(want);
}

bool QuotaReservation::reserve(uint64_t want) {
  bool within = true;
  (void)with_author_state(author_, is_english_, [&](frame::AppState& st) {
    // fits already counts mine_ among the writes in flight, so only the difference is passed. want
    // must not be below mine_, or the subtraction wraps.
    within = fits(st, author_.id, want - mine_);
    if (within) {
      held_->bytes += want - mine_;
      mine_ = want;
    }
  });
  return within;
}

void QuotaReservation::set_aside() {
  held_->bytes -= mine_;
  // A second call in a row finds mine_ at 0, and the maximum keeps the amount set aside first.
  aside_ = std::max(aside_, std::exchange(mine_, 0));
}

bool QuotaReservation::take_back() {
  const uint64_t want = std::exchange(aside_, 0);
  return want == 0 || reserve(want);
}

Result<int64_t> store_bytes_used(frame::AppState& state) {
  return with_user_db(state.session, state.db, [](UserDb& u) -> Result<int64_t> {
    // Free pages are left out: 100 pages of 4096 bytes with 20 free count as 80 * 4096 = 327680.
    return db::query_one(
        u.conn,
        "SELECT (p.page_count - f.freelist_count) * s.page_size FROM pragma_page_count() AS p, "
        "pragma_freelist_count() AS f, pragma_page_size() AS s",
        [](db::Row& r) { return r.i64(0); });
  });
}

bool within_store_quota(frame::AppState& state, uint64_t incoming) {
  const auto user = state.session.lock()->user_id;
  if (!user) return true;
  return fits(state, *user, stored_size_of(incoming));
}

bool chapter_version_fits(const nlohmann::json& content) {
  return json_size(content, config().chapter_max_bytes) <= config().chapter_max_bytes;
}

// Only size is judged: a book, row list or row of another shape is passed over, not refused.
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
