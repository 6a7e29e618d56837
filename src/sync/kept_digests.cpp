/*
 * Reads and writes the sync_text_digests table, which holds text digests by kind and text id. One
 * function loads all digests of a kind into a map, the other stores a single digest, and both pass
 * database errors on.
 */
#include "sync/kept_digests.h"

namespace pennox::sync {

namespace {

constexpr std::string_view kKept = "SELECT text_id, digest FROM sync_text_digests WHERE kind = ?1";
constexpr std::string_view kKeep =
    "INSERT OR REPLACE INTO sync_text_digests (kind, text_id, digest) VALUES (?1, ?2, ?3)";

// These names are stored in the table, so changing one would leave the digests already kept under
// the old name unfound.
std::string_view kind_name(exchange::TextKind kind) {
  return kind == exchange::TextKind::ChapterVersion ? "version" : "note";
}

}  // namespace

Result<std::unordered_map<std::string, std::string>> kept_text_digests(db::Connection& c,
                                                                       exchange::TextKind kind) {
  std::unordered_map<std::string, std::string> out;
  auto rows = db::query_all(
      c, kKept, [](db::Row& r) { return std::pair{r.text(0), r.text(1)}; }, kind_name(kind));
  if (!rows) return fail(rows.error());
  for (auto& [id, digest] : *rows) out.emplace(std::move(id), std::move(digest));
  return out;
}

Status keep_text_digest(db::Connection& c, exchange::TextKind kind, const std::string& id,
                        const std::string& digest) {
  auto n = db::execute(c, kKeep, kind_name(kind), id, digest);
  if (!n) return fail(n.error());
  return {};
}

}  // namespace pennox::sync
