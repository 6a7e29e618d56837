// The character domain's records: the form the front end sends (CharacterPropsPost), the seven
// command payloads, and the records the commands answer with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "helpers/record.h"

namespace pennox::domains::character {

// ---- the character form ----------------------------------------------------------------------

// One entry of an attribute list.
struct AttributeName {
  // An entry of the form is its text alone, with no id, so this record cannot say whether an entry
  // is already stored. Entries read back carry an id in CharacterAttributeEntry.
  std::string name;

  // kRecordName and fields() recur in each record below. Both are static, so they add nothing to
  // an object's size and can be used without an instance.
  static constexpr std::string_view kRecordName = "AttributeName";
  // Ties the outside key to a member pointer. A member missing from this tuple still compiles but
  // stays out of reach for code that walks fields(), so a new member needs its entry here as well.
  static constexpr auto fields() { return std::tuple{rec::field("name", &AttributeName::name)}; }
};

// The whole form of one book character; "id" names the character an update changes.
struct CharacterPropsPost {
  // Optional because one form serves both creation and update: a new character may have no id yet.
  std::optional<std::string> id;
  std::string name;
  std::string last_name;
  std::string nickname;
  // A number here, but EncryptedCharacterFields holds the age as optional text, so it has to be
  // converted before it reaches the repository and back when it is read.
  std::optional<int64_t> age;
  std::string gender;
  std::string species;
  std::string nationality;
  std::string status;
  std::string category;
  std::string title;
  std::string image;
  // The eighteen lists from here to affiliations have no column in book_characters.
  // insert_character and update_character do not touch them; an entry is stored as its own row
  // through insert_attribute.
  std::vector<AttributeName> physical;
  std::vector<AttributeName> psychological;
  std::vector<AttributeName> relations;
  std::vector<AttributeName> skills;
  std::vector<AttributeName> weaknesses;
  std::vector<AttributeName> strengths;
  std::vector<AttributeName> goals;
  std::vector<AttributeName> motivations;
  std::vector<AttributeName> arc;
  std::vector<AttributeName> secrets;
  std::vector<AttributeName> fears;
  std::vector<AttributeName> flaws;
  std::vector<AttributeName> beliefs;
  std::vector<AttributeName> conflicts;
  std::vector<AttributeName> quotes;
  std::vector<AttributeName> distinguishing_marks;
  std::vector<AttributeName> items;
  std::vector<AttributeName> affiliations;
  std::string role;
  // From here on absent and empty differ: nullopt can become NULL in the row, whereas an empty
  // string is still a value.
  std::optional<std::string> biography;
  std::optional<std::string> history;
  std::optional<std::string> speech_pattern;
  std::optional<std::string> catchphrase;
  std::optional<std::string> residence;
  std::optional<std::string> notes;
  std::optional<std::string> color;
  // Its presence selects the SQL in the repository: with a value the link column is written,
  // without one an update leaves the stored link as it was.
  std::optional<std::string> series_character_id;

  static constexpr std::string_view kRecordName = "CharacterPropsPost";
  static constexpr auto fields() {
    using T = CharacterPropsPost;
    // Keys are camelCase and members snake_case, so last_name travels as "lastName". The pairing
    // goes by member pointer, not position; renaming a member is harmless to the outside, changing
    // a key is not.
    return std::tuple{rec::field("id", &T::id),
                      rec::field("name", &T::name),
                      rec::field("lastName", &T::last_name),
                      rec::field("nickname", &T::nickname),
                      rec::field("age", &T::age),
                      rec::field("gender", &T::gender),
                      rec::field("species", &T::species),
                      rec::field("nationality", &T::nationality),
                      rec::field("status", &T::status),
                      rec::field("category", &T::category),
                      rec::field("title", &T::title),
                      rec::field("image", &T::image),
                      rec::field("physical", &T::physical),
                      rec::field("psychological", &T::psychological),
                      rec::field("relations", &T::relations),
                      rec::field("skills", &T::skills),
                      rec::field("weaknesses", &T::weaknesses),
                      rec::field("strengths", &T::strengths),
                      rec::field("goals", &T::goals),
                      rec::field("motivations", &T::motivations),
                      rec::field("arc", &T::arc),
                      rec::field("secrets", &T::secrets),
                      rec::field("fears", &T::fears),
                      rec::field("flaws", &T::flaws),
                      rec::field("beliefs", &T::beliefs),
                      rec::field("conflicts", &T::conflicts),
                      rec::field("quotes", &T::quotes),
                      rec::field("distinguishingMarks", &T::distinguishing_marks),
                      rec::field("items", &T::items),
                      rec::field("affiliations", &T::affiliations),
                      rec::field("role", &T::role),
                      rec::field("biography", &T::biography),
                      rec::field("history", &T::history),
                      rec::field("speechPattern", &T::speech_pattern),
                      rec::field("catchphrase", &T::catchphrase),
                      rec::field("residence", &T::residence),
                      rec::field("notes", &T::notes),
                      rec::field("color", &T::color),
                      rec::field("seriesCharacterId", &T::series_character_id)};
  }
};

// ---- command payloads ------------------------------------------------------------------------

struct GetCharacterListData {
  // None of the payloads carries a user id. The repository takes it as a separate argument, so a
  // payload alone does not decide whose rows are meant.
  std::string book_id;
  static constexpr std::string_view kRecordName = "GetCharacterListData";
  static constexpr auto fields() { return std::tuple{rec::field("bookId", &GetCharacterListData::book_id)}; }
};

// No book is needed: get_attributes selects by character and user, and the character already
// belongs to one book.
struct GetCharacterAttributesData {
  std::string character_id;
  static constexpr std::string_view kRecordName = "GetCharacterAttributesData";
  static constexpr auto fields() {
    return std::tuple{rec::field("characterId", &GetCharacterAttributesData::character_id)};
  }
};

// Two optional ids can arrive, this record's own and the one inside the form. They are independent
// members, and filling one leaves the other empty.
struct CreateCharacterData {
  CharacterPropsPost character;
  std::string book_id;
  std::optional<std::string> id;
  static constexpr std::string_view kRecordName = "CreateCharacterData";
  static constexpr auto fields() {
    using T = CreateCharacterData;
    return std::tuple{rec::field("character", &T::character), rec::field("bookId", &T::book_id),
                      rec::field("id", &T::id)};
  }
};

// The target's id sits inside the form, where its type is optional, so its presence has to be
// checked before it is used. The update statements filter by character and user, hence no book id.
struct UpdateCharacterData {
  CharacterPropsPost character;
  static constexpr std::string_view kRecordName = "UpdateCharacterData";
  static constexpr auto fields() { return std::tuple{rec::field("character", &UpdateCharacterData::character)}; }
};

// One entry added to an existing character, outside the full form.
struct AddCharacterAttributeData {
  std::string character_id;
  std::string type;
  // The entry's text. The table names things differently: its attribute_name column holds the
  // kind, which is type here, and attribute_value holds the text.
  std::string name;
  std::optional<std::string> id;
  static constexpr std::string_view kRecordName = "AddCharacterAttributeData";
  static constexpr auto fields() {
    using T = AddCharacterAttributeData;
    return std::tuple{rec::field("characterId", &T::character_id), rec::field("type", &T::type),
                      rec::field("name", &T::name), rec::field("id", &T::id)};
  }
};

// Carries what a recorded deletion needs besides the user: the row's id, its book and the time.
struct DeleteCharacterData {
  std::string character_id;
  // A plain string, so a payload without a book can only show up as empty. The repository takes an
  // optional, and there an empty string would count as a given book.
  std::string book_id;
  // Starts at 0 so that the member has a defined value even when nothing sets it.
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteCharacterData";
  static constexpr auto fields() {
    using T = DeleteCharacterData;
    return std::tuple{rec::field("characterId", &T::character_id), rec::field("bookId", &T::book_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

// Same shape as DeleteCharacterData but for a single entry; the character is not named, because
// the entry's id is enough to find its row.
struct DeleteCharacterAttributeData {
  std::string attribute_id;
  std::string book_id;
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteCharacterAttributeData";
  static constexpr auto fields() {
    using T = DeleteCharacterAttributeData;
    return std::tuple{rec::field("attributeId", &T::attribute_id), rec::field("bookId", &T::book_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

// ---- answers ---------------------------------------------------------------------------------

// One character of the list, its texts decrypted.
struct CharacterProps {
  // Required here, unlike in the form, since a listed character comes from a stored row.
  std::string id;
  std::string name;
  std::string last_name;
  std::string nickname;
  // Besides the series link, the one optional member: a character without an age stays distinct
  // from one aged 0.
  std::optional<int64_t> age;
  std::string gender;
  std::string species;
  std::string nationality;
  std::string status;
  // title precedes category here and in the list's SELECT, while the form has them the other way
  // round. Both are strings, so a positional initialiser with the two swapped would still compile.
  std::string title;
  std::string category;
  std::string image;
  std::string role;
  // The form's optional texts, from here to color, are plain strings in the answer, so a NULL
  // column and an empty text can no longer be told apart.
  std::string biography;
  std::string history;
  std::string speech_pattern;
  std::string catchphrase;
  std::string residence;
  std::string notes;
  std::string color;
  std::optional<std::string> series_character_id;

  static constexpr std::string_view kRecordName = "CharacterProps";
  static constexpr auto fields() {
    using T = CharacterProps;
    // The form's keys minus the eighteen lists: 39 - 18 = 21 fields, as many as the columns the
    // list's SELECT reads. Attribute entries are answered separately, in groups.
    return std::tuple{rec::field("id", &T::id),
                      rec::field("name", &T::name),
                      rec::field("lastName", &T::last_name),
                      rec::field("nickname", &T::nickname),
                      rec::field("age", &T::age),
                      rec::field("gender", &T::gender),
                      rec::field("species", &T::species),
                      rec::field("nationality", &T::nationality),
                      rec::field("status", &T::status),
                      rec::field("title", &T::title),
                      rec::field("category", &T::category),
                      rec::field("image", &T::image),
                      rec::field("role", &T::role),
                      rec::field("biography", &T::biography),
                      rec::field("history", &T::history),
                      rec::field("speechPattern", &T::speech_pattern),
                      rec::field("catchphrase", &T::catchphrase),
                      rec::field("residence", &T::residence),
                      rec::field("notes", &T::notes),
                      rec::field("color", &T::color),
                      rec::field("seriesCharacterId", &T::series_character_id)};
  }
};

// Holds the complete list in memory, in contrast to CharacterListAnswer below.
struct CharacterListResponse {
  std::vector<CharacterProps> characters;
  bool enabled = false;  // the book's characters switch
  static constexpr std::string_view kRecordName = "CharacterListResponse";
  static constexpr auto fields() {
    return std::tuple{rec::field("characters", &CharacterListResponse::characters),
                      rec::field("enabled", &CharacterListResponse::enabled)};
  }
};

// CharacterListResponse as the command writes it, its characters streamed.
struct CharacterListAnswer {
  // Takes the place of the vector, so the characters need not all exist as CharacterProps at once.
  rec::StreamedList<CharacterProps> characters;
  bool enabled = false;
  // Deliberately the other struct's name: both stand for one record. A key added to or renamed in
  // one must change in the other too, or the two forms drift apart.
  static constexpr std::string_view kRecordName = "CharacterListResponse";
  static constexpr auto fields() {
    return std::tuple{rec::field("characters", &CharacterListAnswer::characters),
                      rec::field("enabled", &CharacterListAnswer::enabled)};
  }
};

// Pairs the text with its id, so that a single entry can be addressed later, for instance to
// delete it.
struct CharacterAttributeEntry {
  std::string id;
  std::string name;
  static constexpr std::string_view kRecordName = "CharacterAttributeEntry";
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &CharacterAttributeEntry::id),
                      rec::field("name", &CharacterAttributeEntry::name)};
  }
};

// The entries of one kind of one character.
struct CharacterAttributeGroup {
  // The kind is stated once per group rather than on each entry. Two skills and one fear, for
  // example, make two groups, with two values and one value.
  std::string type;
  std::vector<CharacterAttributeEntry> values;
  static constexpr std::string_view kRecordName = "CharacterAttributeGroup";
  static constexpr auto fields() {
    return std::tuple{rec::field("type", &CharacterAttributeGroup::type),
                      rec::field("values", &CharacterAttributeGroup::values)};
  }
};

}  // namespace pennox::domains::character
