// What one author may keep on the service: the byte quota of the author's store and the size of
// one chapter version. The quota counts the pages the store uses (space freed by a deletion is
// used again, so deleting makes room); a write is refused when what it brings would pass it, so
// the store passes the quota by at most one request's worth.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "frame/app_state.h"
#include "helpers/error.h"
#include "helpers/messages.h"
#include "service/core/context.h"

namespace pennox::service {

inline constexpr Msg kStoreFull{
    "L'espace de stockage de votre compte est plein. Supprimez des éléments pour en libérer.",
    "Your account's storage space is full. Delete some items to free space."};
inline constexpr Msg kChapterTooLarge{
    "Cette version du chapitre est plus longue que ce que l'éditeur peut contenir.",
    "This chapter version is longer than the editor can hold."};

// The bytes of the pages the store of the state's author uses.
Result<int64_t> store_bytes_used(frame::AppState& state);
// Whether `incoming` more bytes keep the store of the state's author within storeQuotaBytes
// (true when the store cannot be measured: the write then meets its own error).
bool within_store_quota(frame::AppState& state, uint64_t incoming);
// The same for the author, under the author's lock, counting the author's assistant store too.
bool within_store_quota(const Author& author, bool is_english, uint64_t incoming);

// Whether an editor document's JSON text is at most chapterMaxBytes (counted without writing
// it, and only as far as the limit).
bool chapter_version_fits(const nlohmann::json& content);
// Whether every chapter version of a complete book (its "chapterContents" rows) fits.
bool chapter_versions_fit(const nlohmann::json& complete_book);

}  // namespace pennox::service
