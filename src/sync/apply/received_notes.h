// Received notes and note tags, written for the book and the series exchanges alike: a book's and a
// series' notes live in the same two tables, told apart by their stored owner.
#pragma once

#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "sync/apply/received_texts.h"
#include "helpers/field_cipher.h"
#include "exchange/note_records.h"

namespace pennox::sync::apply {

// The owner a received row is inserted under: its series id wins, then its book id, then this.
struct NoteOwner {
  std::string type;  // "book" or "series"
  std::string id;
};

enum class NoteWrite {
  Replace,       // every row by its insert, which replaces a stored row of the same id
  UpdateStored,  // a stored note takes the received owner and texts unless it is the later one,
                 // a stored tag is updated (its owner kept), another row inserted
};

// Tags first, then notes, encrypted; a stored note meets a received one as `bases` says (by time
// alone without them). False at the first write that changed no row (the caller's
// savepoint then leaves nothing).
Result<bool> write_received_notes(db::Connection& c, const helpers::FieldCipher& k,
                                  const std::string& user_id,
                                  const std::vector<exchange::NoteTagTable>& tags,
                                  const std::vector<exchange::NoteTable>& notes,
                                  const NoteOwner& fallback, NoteWrite mode, bool is_english,
                                  const TextBases& bases = {});

}  // namespace pennox::sync::apply
