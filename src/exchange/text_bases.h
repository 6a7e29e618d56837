// What synchronisation last exchanged of each text a writer types (its base: the digest of the
// text as the service then held it), recorded here by every path that puts a text on the service
// or takes it from there. Below the domains, so that a domain's own save (the online save's
// mirror) records it through the same place as a refresh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite/sqlite.h"

namespace pennox::exchange {

// What marks a base of an earlier data generation (see mark_bases_stale).
inline constexpr std::string_view kStaleMark = "~";

// The one place a text is recorded as exchanged, by every path that puts it on the service or
// takes it from there (the online save's mirror, the upload, the download, the refresh): its base
// becomes `digest`, the digest the service now holds. False when no such text is stored.
enum class TextKind { ChapterVersion, Note };
Result<bool> record_base(db::Connection& c, const std::string& user_id, TextKind kind,
                         const std::string& id, const std::string& digest, bool is_english);
// After an online save: the service holds the stored version (or note) as it is now.
Result<bool> record_saved_version(db::Connection& c, const std::string& user_id,
                                  const std::string& chapter_id, int64_t version, bool is_english);
Result<bool> record_saved_note(db::Connection& c, const std::string& user_id,
                               const std::string& note_id, bool is_english);
// What a text held before its present one, each list at most the 16 latest, the latest last:
// `earlier_bases`, every base it had before its present one (the texts this store exchanged of
// that slot before, each of which the present text was typed over or came after; a service put
// back to an older copy of its data may hold one of them again); `typed_over`, the texts typed
// over here that were not its base, once this store had listed them to send (a back end killed
// after the service took one, before recording it, then typed over it). The text sent with them
// replaces such a text with no copy. None for an empty list.
struct TextLineage {
  std::optional<std::vector<std::string>> earlier_bases, typed_over;
};
Result<TextLineage> lineage(db::Connection& c, const std::string& user_id, TextKind kind,
                            const std::string& id, bool is_english);
// Before a text typed here replaces the stored chapter version (or note).
Status keep_typed_over_version(db::Connection& c, const std::string& user_id,
                               const std::string& chapter_id, int64_t version, bool is_english);
Status keep_typed_over_note(db::Connection& c, const std::string& user_id,
                            const std::string& note_id, bool is_english);
// The service started a new data generation (it was put back to an older copy): every base is
// kept but marked stale, so that it no longer tells a text taken from the service is the newer;
// the rows' bases too (a field that differs from this side's base is still this side's change).
Result<bool> mark_bases_stale(db::Connection& c, const std::string& user_id, bool is_english);

// The digest of the stored text of a chapter version; none when this store does not hold it.
Result<std::optional<std::string>> stored_version_digest(db::Connection& c,
                                                         const std::string& user_id,
                                                         const std::string& chapter_id,
                                                         int64_t version, bool is_english);

}  // namespace pennox::exchange
