// The statements synchronisation runs on the texts a writer types (chapter versions and notes):
// the stored text with the base it was last exchanged on, writes that keep a received row's id and
// times, and the bases themselves. Values are bound as given (callers encrypt).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"

namespace pennox::exchange::TextRepository {

using Opt = std::optional<std::string>;

// Chapter contents: by id first, else by chapter, user and version, so a received version is
// never stored twice: the stored row takes the received id and text when the received row is
// later (the greater id on equal times) and is kept otherwise. Answers whether the chapter holds
// that version.
Result<bool> update_content_by_id(db::Connection& c, const std::string& user_id,
                                  const std::string& content_id, const std::string& chapter_id,
                                  int64_t version, const std::optional<std::string>& content, int64_t words_count,
                                  int64_t time_on_it, int64_t last_update, bool is_english);
Result<bool> update_content_by_version(db::Connection& c, const std::string& user_id,
                                       const std::string& content_id,
                                       const std::string& chapter_id, int64_t version,
                                       const std::optional<std::string>& content, int64_t words_count,
                                       int64_t time_on_it, int64_t last_update, bool is_english);

// A stored note receiving a row: owner, texts and time, unless the stored row is later (then it
// is kept, which is no failure).
Result<bool> update_received_note(db::Connection& c, const std::string& user_id,
                                  const std::string& note_id, const std::string& owner_type,
                                  const std::string& owner_id, const std::string& title,
                                  const std::string& title_hash, const Opt& content,
                                  const Opt& tags, int64_t last_update, bool is_english);

// A stored chapter version: by its id, or (another id) the chapter's row of that version.
struct StoredContent {
  std::string content_id;
  std::optional<std::string> content;  // encrypted
  int64_t words_count = 0;
  int64_t time_on_it = 0;
  int64_t last_update = 0;
  std::optional<std::string> sync_base;
  int64_t version = 0;
};
Result<std::vector<StoredContent>> chapter_contents(db::Connection& c, const std::string& user_id,
                                                    const std::string& chapter_id, bool is_english);
Result<std::optional<StoredContent>> find_content(db::Connection& c, const std::string& user_id,
                                                  const std::string& content_id,
                                                  const std::string& chapter_id, int64_t version,
                                                  bool is_english);
// Replaces the stored version (found as find_content finds it) with the received row, its id
// included, whatever their times.
Result<bool> replace_content(db::Connection& c, const std::string& user_id,
                             const std::string& stored_id, const std::string& content_id,
                             const std::string& chapter_id, int64_t version,
                             const std::optional<std::string>& content, int64_t words_count,
                             int64_t time_on_it, int64_t last_update, bool is_english);
// The digest last exchanged; both false (no row) and true are no failure.
Result<bool> set_content_base(db::Connection& c, const std::string& user_id,
                              const std::string& content_id, const std::string& digest,
                              bool is_english);

struct StoredNote {
  std::string owner_type;
  std::string owner_id;
  std::string title;                   // encrypted
  std::optional<std::string> content;  // encrypted
  std::optional<std::string> tags;     // encrypted
  int64_t last_update = 0;
  std::optional<std::string> sync_base;
};
Result<std::optional<StoredNote>> find_note(db::Connection& c, const std::string& user_id,
                                            const std::string& note_id, bool is_english);
// The received owner, texts and time, whatever the stored row's time.
Result<bool> replace_note(db::Connection& c, const std::string& user_id,
                          const std::string& note_id, const std::string& owner_type,
                          const std::string& owner_id, const std::string& title,
                          const std::string& title_hash, const Opt& content, const Opt& tags,
                          int64_t last_update, bool is_english);
Result<bool> set_note_base(db::Connection& c, const std::string& user_id,
                           const std::string& note_id, const std::string& digest,
                           bool is_english);

// What a chapter version (or, `of_note`, a note) held before its present text, the latest last:
// its earlier bases, and the texts typed over here that were not its base.
struct Lineage {
  std::vector<std::string> bases, typed_over;
};
Result<Lineage> lineage(db::Connection& c, const std::string& user_id, bool of_note,
                        const std::string& id, bool is_english);
// Before a text typed here replaces the stored one (see text_bases.h).
Status keep_typed_over_version(db::Connection& c, const std::string& user_id,
                               const std::string& chapter_id, int64_t version, bool is_english);
Status keep_typed_over_note(db::Connection& c, const std::string& user_id,
                            const std::string& note_id, bool is_english);

// Every base of the user's texts marked as of an earlier data generation (see received_texts.h).
Result<bool> mark_bases_stale(db::Connection& c, const std::string& user_id, bool is_english);

// A chapter's book, title (encrypted) and place, for a copy beside it.
struct ChapterPlace {
  std::string book_id;
  std::string title;
  int64_t last_order = 0;  // the greatest order in its book
};
Result<std::optional<ChapterPlace>> chapter_place(db::Connection& c, const std::string& user_id,
                                                  const std::string& chapter_id, bool is_english);

}  // namespace pennox::exchange::TextRepository
