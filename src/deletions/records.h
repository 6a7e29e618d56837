// Deletion records: the stored row, its listing form and the received form.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "helpers/record.h"

namespace pennox::deletions {

// What the deleting machine last exchanged of each text of the row (its base), with the service's
// data generation it exchanged them in: "{slot}={digest}" per text, the slot as seen_texts.h
// names it. Only bases of that generation: a stale one is left out. Absent from older records.
struct SeenBases {
  std::string generation;
  std::vector<std::string> texts;
  static constexpr std::string_view kRecordName = "SeenBases";
  static constexpr auto fields() {
    return std::tuple{rec::field("generation", &SeenBases::generation),
                      rec::field("texts", &SeenBases::texts)};
  }
};

struct RemovedItem {
  std::string removal_id, table_name, entity_id;
  std::optional<std::string> book_id;
  std::string user_id;
  int64_t deleted_at = 0;
  // The latest time of the row's texts on the machine that deleted it (chapters and notes).
  std::optional<int64_t> seen_at;
  // What it held of each of those texts (deletions/seen_texts.h); absent from older records.
  std::optional<std::vector<std::string>> seen_texts;
  std::optional<SeenBases> seen_bases;
};

struct Tombstone {
  std::string table_name, entity_id;
  std::optional<std::string> book_id;
  int64_t deleted_at = 0;
  std::optional<int64_t> seen_at;
  std::optional<std::vector<std::string>> seen_texts;
  std::optional<SeenBases> seen_bases;
  static constexpr std::string_view kRecordName = "Tombstone";
  static constexpr auto fields() {
    return std::tuple{rec::field("table_name", &Tombstone::table_name),
                      rec::field("entity_id", &Tombstone::entity_id),
                      rec::field("book_id", &Tombstone::book_id),
                      rec::field("deleted_at", &Tombstone::deleted_at),
                      rec::field_default("seen_at", &Tombstone::seen_at),
                      rec::field_default("seen_texts", &Tombstone::seen_texts),
                      rec::field_default("seen_bases", &Tombstone::seen_bases)};
  }
};

struct TombstoneInput {
  std::string table_name, entity_id;
  std::optional<std::string> book_id;
  int64_t deleted_at = 0;
  std::optional<int64_t> seen_at;
  std::optional<std::vector<std::string>> seen_texts;
  std::optional<SeenBases> seen_bases;
  // Given by a service put back to an older copy of its data, to its own applier: texts of its
  // store the deleting machine's bases came after (sync/apply/received_texts.h), seen as those of
  // seen_texts are, and not written into the record it keeps.
  std::optional<std::vector<std::string>> seen_before;
  static constexpr std::string_view kRecordName = "TombstoneInput";
  static constexpr auto fields() {
    return std::tuple{rec::field("table_name", &TombstoneInput::table_name),
                      rec::field("entity_id", &TombstoneInput::entity_id),
                      rec::field("book_id", &TombstoneInput::book_id),
                      rec::field("deleted_at", &TombstoneInput::deleted_at),
                      rec::field_default("seen_at", &TombstoneInput::seen_at),
                      rec::field_default("seen_texts", &TombstoneInput::seen_texts),
                      rec::field_default("seen_bases", &TombstoneInput::seen_bases),
                      rec::field_default("seen_before", &TombstoneInput::seen_before)};
  }
};

}  // namespace pennox::deletions
