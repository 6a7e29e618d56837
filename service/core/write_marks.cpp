#include "service/core/write_marks.h"

#include <algorithm>
#include <cstdio>

#include "domains/sync_state/repo.h"
#include "service/core/context.h"
#include "service/core/files.h"

namespace pennox::service::write_marks {

namespace {

namespace State = domains::sync_state::SyncStateRepository;

constexpr std::string_view kMarkKey = "service_write_mark";

// An author id names a file here only when it is plain (ids are UUIDs).
bool plain(const std::string& id) {
  return !id.empty() && id.size() <= 128 &&
         std::all_of(id.begin(), id.end(), [](char ch) {
           return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-';
         });
}

std::filesystem::path count_file(const std::string& id) { return data_dir() / "write-marks" / id; }

// The count kept beside the data; none when absent or unreadable (nothing can be told).
std::optional<int64_t> kept_count(const std::string& id) {
  std::error_code ec;
  if (!std::filesystem::exists(count_file(id), ec)) return std::nullopt;
  auto text = read_file(count_file(id));
  if (!text || text->empty() || text->size() > 20) return std::nullopt;
  int64_t n = 0;
  for (char ch : *text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + (ch - '0');
  }
  return n;
}

Status keep_count(const std::string& id, int64_t n) {
  TRY(make_folder(count_file(id).parent_path()));
  return write_private_file(count_file(id), std::to_string(n));
}

}  // namespace

Result<bool> behind(db::Connection& c, const std::string& id, bool en) {
  if (!plain(id)) return false;
  const int64_t mark = TRY(State::get_int(c, id, kMarkKey, 0, en));
  const auto kept = kept_count(id);
  if (!kept || *kept == mark) return false;
  // Ahead: the service stopped between the store's write and the count's.
  const bool put_back = mark < *kept;
  if (put_back) {
    std::fprintf(stderr,
                 "service: the store of author %s holds older contents than this service left in it "
                 "(a copy put back in place): a new data generation begins\n",
                 id.c_str());
    TRY(State::set(c, id, kPutBackKey, "1", en));
  }
  TRY(keep_count(id, mark));
  return put_back;
}

Status count_writes(db::Connection& c, const std::string& id, bool en) {
  if (!plain(id)) return {};
  const int64_t mark = TRY(State::get_int(c, id, kMarkKey, 0, en)) + 1;
  // The store first: a stop between the two leaves the store ahead, never behind.
  TRY(State::set(c, id, kMarkKey, std::to_string(mark), en));
  return keep_count(id, mark);
}

}  // namespace pennox::service::write_marks
