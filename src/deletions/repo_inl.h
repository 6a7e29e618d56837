// Template part of domains/tombstone/repo.h.
#pragma once

#include <type_traits>

#include "exchange/gone_row_bases.h"

namespace pennox::deletions {

template <class Fn>
auto delete_recorded(db::Connection& c, const std::string& user_id, const Deletion& d,
                     bool is_english, Fn&& remove) -> decltype(remove()) {
  return db::in_savepoint(c, [&]() -> decltype(remove()) {
    auto r = remove();
    if (!r) return r;
    if constexpr (std::is_same_v<typename decltype(r)::value_type, bool>) {
      if (!*r) return r;
    }
    TRY(TombstoneRepository::record_deletion(c, new_removal_id(),
                                             d.table_name, d.entity_id, d.book_id, user_id,
                                             d.deleted_at, is_english, d.seen_at, d.seen_texts,
                                             d.seen_bases));
    // What was last exchanged of the rows that went (the parent's children with it).
    TRY(exchange::forget_gone_row_bases(c, user_id, is_english));
    return r;
  });
}

}  // namespace pennox::deletions
