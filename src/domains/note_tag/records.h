// A note tag as the front end sees it, and the payloads of the note tag commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "helpers/record.h"

namespace pennox::domains::note_tag {

// A tag with its clear name; color is written as null when it has none.
struct NoteTagItem {
  std::string id;
  std::string name;
  // Optional because a tag may be stored without a colour; the repository reads that column as
  // nullable.
  std::optional<std::string> color;

  static constexpr std::string_view kRecordName = "NoteTagItem";
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &NoteTagItem::id), rec::field("name", &NoteTagItem::name),
                      rec::field("color", &NoteTagItem::color)};
  }
};

struct CreateNoteTagData {
  std::string owner_type;
  std::string owner_id;
  std::string name;
  std::optional<std::string> color;

  static constexpr std::string_view kRecordName = "CreateNoteTagData";
  static constexpr auto fields() {
    using T = CreateNoteTagData;
    // Pairs each outside key with a member pointer, so the two spellings are independent:
    // owner_type travels as ownerType. Renaming a member is local, while changing a key string
    // changes the payload format.
    return std::tuple{rec::field("ownerType", &T::owner_type), rec::field("ownerId", &T::owner_id),
                      rec::field("name", &T::name), rec::field("color", &T::color)};
  }
};

// Carries no owner: the service's update finds the row by tag id and user, and leaves the owner
// columns as they are.
struct UpdateNoteTagData {
  std::string tag_id;
  std::string name;
  std::optional<std::string> color;

  static constexpr std::string_view kRecordName = "UpdateNoteTagData";
  static constexpr auto fields() {
    using T = UpdateNoteTagData;
    return std::tuple{rec::field("tagId", &T::tag_id), rec::field("name", &T::name),
                      rec::field("color", &T::color)};
  }
};

struct DeleteNoteTagData {
  std::string tag_id;
  // The service uses the owner pair to select the notes whose tag lists must lose this id;
  // owner_id also goes into the deletion record.
  std::string owner_type;
  std::string owner_id;
  int64_t deleted_at = 0;

  static constexpr std::string_view kRecordName = "DeleteNoteTagData";
  static constexpr auto fields() {
    using T = DeleteNoteTagData;
    return std::tuple{rec::field("tagId", &T::tag_id), rec::field("ownerType", &T::owner_type),
                      rec::field("ownerId", &T::owner_id), rec::field("deletedAt", &T::deleted_at)};
  }
};

}  // namespace pennox::domains::note_tag
