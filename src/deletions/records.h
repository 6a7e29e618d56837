// Deletion records: the stored row, its listing form and the received form.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "helpers/record.h"

namespace pennox::deletions {

struct RemovedItem {
  std::string removal_id, table_name, entity_id;
  std::optional<std::string> book_id;
  std::string user_id;
  int64_t deleted_at = 0;
  // The latest time of the row's texts on the machine that deleted it (chapters and notes).
  std::optional<int64_t> seen_at;
  // What it held of each of those texts (deletions/seen_texts.h); absent from older records.
  std::optional<std::vector<std::string>> seen_texts;
};

struct Tombstone {
  std::string table_name, entity_id;
  std::optional<std::string> book_id;
  int64_t deleted_at = 0;
  std::optional<int64_t> seen_at;
  std::optional<std::vector<std::string>> seen_texts;
  static constexpr std::string_view kRecordName = "Tombstone";
  static constexpr auto fields() {
    return std::tuple{rec::field("table_name", &Tombstone::table_name),
                      rec::field("entity_id", &Tombstone::entity_id),
                      rec::field("book_id", &Tombstone::book_id),
                      rec::field("deleted_at", &Tombstone::deleted_at),
                      rec::field_default("seen_at", &Tombstone::seen_at),
                      rec::field_default("seen_texts", &Tombstone::seen_texts)};
  }
};

struct TombstoneInput {
  std::string table_name, entity_id;
  std::optional<std::string> book_id;
  int64_t deleted_at = 0;
  std::optional<int64_t> seen_at;
  std::optional<std::vector<std::string>> seen_texts;
  static constexpr std::string_view kRecordName = "TombstoneInput";
  static constexpr auto fields() {
    return std::tuple{rec::field("table_name", &TombstoneInput::table_name),
                      rec::field("entity_id", &TombstoneInput::entity_id),
                      rec::field("book_id", &TombstoneInput::book_id),
                      rec::field("deleted_at", &TombstoneInput::deleted_at),
                      rec::field_default("seen_at", &TombstoneInput::seen_at),
                      rec::field_default("seen_texts", &TombstoneInput::seen_texts)};
  }
};

}  // namespace pennox::deletions
