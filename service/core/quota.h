// What one author may keep on the service: the byte quota of the author's store and the size of
// one chapter version. The quota counts the pages the store uses (space freed by a deletion is
// used again, so deleting makes room); a write is refused when what it will store would pass it,
// counting the writes of the author still in flight: each holds a reservation of what it will
// store from its admission until it is answered, so that parts of a book sent at once cannot
// each take the same room.
#pragma once

#include <cstdint>
#include <memory>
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

// What `bytes` received take once stored: texts are sealed (encrypted, in hexadecimal) at about
// twice their size, and a row brings its page's share and its indexes.
uint64_t stored_size_of(uint64_t bytes);

// The bytes of the pages the store of the state's author uses.
Result<int64_t> store_bytes_used(frame::AppState& state);
// Whether `incoming` more bytes received (counted as stored_size_of them) keep the store of the
// state's author within storeQuotaBytes with the author's writes in flight (true when the store
// cannot be measured: the write then meets its own error).
bool within_store_quota(frame::AppState& state, uint64_t incoming);

struct WritesInFlight;

// A write in flight: what it will store, held against the author's quota until it goes.
class QuotaReservation {
 public:
  QuotaReservation(const Author& author, bool is_english);
  ~QuotaReservation();
  QuotaReservation(const QuotaReservation&) = delete;
  QuotaReservation& operator=(const QuotaReservation&) = delete;
  // Reserves what `received` bytes of body will store, beyond what is reserved already, when the
  // author's store (its assistant store too) stays within the quota with every write in flight;
  // false (nothing more reserved) when it would not.
  bool cover(uint64_t received);
  // A body that has sent nothing for a while gives its room back (its network may have gone
  // silent for good, and the same write sent again must find the room), and takes it again when
  // its bytes come back: false (nothing reserved) when the quota no longer holds it.
  void set_aside();
  bool take_back();

 private:
  bool reserve(uint64_t stored);

  Author author_;
  bool is_english_;
  std::shared_ptr<WritesInFlight> held_;
  uint64_t mine_ = 0;
  uint64_t aside_ = 0;
};

// Whether an editor document's JSON text is at most chapterMaxBytes (counted without writing
// it, and only as far as the limit).
bool chapter_version_fits(const nlohmann::json& content);
// Whether every chapter version of a complete book (its "chapterContents" rows) fits.
bool chapter_versions_fit(const nlohmann::json& complete_book);

}  // namespace pennox::service
