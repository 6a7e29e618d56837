// The note list and note detail as the front end sees them, and the payloads of the note commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "domains/note_tag/records.h"
#include "helpers/record.h"

namespace pennox::domains::note {

using note_tag::NoteTagItem;

// One note of the list: content is a preview, tags the ids resolved against the listed tags.
struct NoteListItem {
  std::string id;
  std::string title;
  std::string content;
  std::vector<NoteTagItem> tags;
  // Both owner ids are optional, so a reader must not assume that a note in the list has a book.
  std::optional<std::string> book_id;
  std::optional<std::string> series_id;

  static constexpr std::string_view kRecordName = "NoteListItem";
  // Pairs each member with its outside name, such as book_id with bookId. A member added to a
  // record needs an entry here too, and renaming a string changes what the front end must send or
  // read.
  static constexpr auto fields() {
    using T = NoteListItem;
    return std::tuple{rec::field("id", &T::id),           rec::field("title", &T::title),
                      rec::field("content", &T::content), rec::field("tags", &T::tags),
                      rec::field("bookId", &T::book_id),  rec::field("seriesId", &T::series_id)};
  }
};

// Carries the tags next to the notes, so the whole tag choice is available even when no note uses
// a given tag.
struct NoteListResult {
  // Starts as false, so a result that is never filled in reads as disabled with empty lists.
  bool enabled = false;
  std::vector<NoteListItem> notes;
  std::vector<NoteTagItem> tags;

  static constexpr std::string_view kRecordName = "NoteListResult";
  static constexpr auto fields() {
    using T = NoteListResult;
    return std::tuple{rec::field("enabled", &T::enabled), rec::field("notes", &T::notes),
                      rec::field("tags", &T::tags)};
  }
};

// A whole note: the content in full, the tag ids as stored.
struct NoteDetail {
  std::string id;
  std::string title;
  std::string content;
  std::vector<std::string> tags;

  static constexpr std::string_view kRecordName = "NoteDetail";
  static constexpr auto fields() {
    using T = NoteDetail;
    return std::tuple{rec::field("id", &T::id), rec::field("title", &T::title),
                      rec::field("content", &T::content), rec::field("tags", &T::tags)};
  }
};

// Has no note id: the command returns a string result and the payload offers no way to choose an
// id. The owner is given as a type and an id, which belong together.
struct CreateNoteData {
  std::string owner_type;
  std::string owner_id;
  std::string title;
  std::string content;
  std::vector<std::string> tags;

  static constexpr std::string_view kRecordName = "CreateNoteData";
  static constexpr auto fields() {
    using T = CreateNoteData;
    return std::tuple{rec::field("ownerType", &T::owner_type), rec::field("ownerId", &T::owner_id),
                      rec::field("title", &T::title), rec::field("content", &T::content),
                      rec::field("tags", &T::tags)};
  }
};

// Title, content and tags are plain members, not optional ones, so an update carries all three and
// cannot leave one out to mean unchanged. It names no owner; changing that is the work of
// MoveNoteData.
struct UpdateNoteData {
  std::string note_id;
  std::string title;
  std::string content;
  std::vector<std::string> tags;
  // The change that the service already holds (an online change's mirror): the note is recorded
  // as exchanged.
  std::optional<bool> synced;

  static constexpr std::string_view kRecordName = "UpdateNoteData";
  static constexpr auto fields() {
    using T = UpdateNoteData;
    // The synced entry uses field_default where the others use field. An empty value is read as
    // false by update_note_on, so the note is then not recorded as exchanged.
    return std::tuple{rec::field("noteId", &T::note_id), rec::field("title", &T::title),
                      rec::field("content", &T::content), rec::field("tags", &T::tags),
                      rec::field_default("synced", &T::synced)};
  }
};

// The two owner members name the new owner; the former one is not part of the payload.
struct MoveNoteData {
  std::string note_id;
  std::string owner_type;
  std::string owner_id;

  static constexpr std::string_view kRecordName = "MoveNoteData";
  static constexpr auto fields() {
    using T = MoveNoteData;
    return std::tuple{rec::field("noteId", &T::note_id), rec::field("ownerType", &T::owner_type),
                      rec::field("ownerId", &T::owner_id)};
  }
};

struct DeleteNoteData {
  std::string note_id;
  std::string book_id;
  // Set to 0 so that a payload built in code without a time holds a defined value.
  int64_t deleted_at = 0;

  static constexpr std::string_view kRecordName = "DeleteNoteData";
  static constexpr auto fields() {
    using T = DeleteNoteData;
    return std::tuple{rec::field("noteId", &T::note_id), rec::field("bookId", &T::book_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

// The book id is a plain member and the series id an optional one, so a request may name a book
// alone but not leave out the book member.
struct GetNoteListData {
  std::string book_id;
  std::optional<std::string> series_id;

  static constexpr std::string_view kRecordName = "GetNoteListData";
  static constexpr auto fields() {
    return std::tuple{rec::field("bookId", &GetNoteListData::book_id),
                      rec::field("seriesId", &GetNoteListData::series_id)};
  }
};

// The note id is enough here, since the user comes from the session and not from the payload.
struct GetNoteDetailData {
  std::string note_id;

  static constexpr std::string_view kRecordName = "GetNoteDetailData";
  static constexpr auto fields() {
    return std::tuple{rec::field("noteId", &GetNoteDetailData::note_id)};
  }
};

}  // namespace pennox::domains::note
