// The series character domain's records: the character form the front end sends
// (SeriesCharacterPropsPost), the seven command payloads and the records the commands answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "helpers/record.h"

namespace pennox::domains::series_character {

// ---- the character form ----------------------------------------------------------------------

// One entry of an attribute list; its kind is the key of the list that holds it.
struct NameItem {
  // The only member. An entry has no id of its own, so the form cannot point to an attribute that
  // is already stored.
  std::string name;

  static constexpr std::string_view kRecordName = "NameItem";
  // Ties the key "name" to the member. The record helper works from this tuple, so a member
  // without an entry here is unknown to it.
  static constexpr auto fields() { return std::tuple{rec::field("name", &NameItem::name)}; }
};

// The whole form of one series character. Unlike the book form it has no series link; "id" names
// the character an update changes and is ignored by an add.
struct SeriesCharacterPropsPost {
  // Optional because one form serves both commands: a character being added has no id yet.
  std::optional<std::string> id;
  std::string name;
  std::string last_name;
  std::string nickname;
  // Optional, so that an unknown age differs from an age of 0.
  std::optional<int64_t> age;
  std::string gender;
  std::string species;
  std::string nationality;
  std::string status;
  std::string category;
  std::string title;
  std::string image;
  // From here to affiliations there is one list per attribute kind. The entries hold only a name,
  // so moving one to another list changes its kind.
  std::vector<NameItem> physical;
  std::vector<NameItem> psychological;
  std::vector<NameItem> relations;
  std::vector<NameItem> skills;
  std::vector<NameItem> weaknesses;
  std::vector<NameItem> strengths;
  std::vector<NameItem> goals;
  std::vector<NameItem> motivations;
  std::vector<NameItem> arc;
  std::vector<NameItem> secrets;
  std::vector<NameItem> fears;
  std::vector<NameItem> flaws;
  std::vector<NameItem> beliefs;
  std::vector<NameItem> conflicts;
  std::vector<NameItem> quotes;
  std::vector<NameItem> distinguishing_marks;
  std::vector<NameItem> items;
  std::vector<NameItem> affiliations;
  // A plain string again, standing after the lists; the texts that follow it are optional, unlike
  // those before the lists.
  std::string role;
  // From here to color an absent value can be told apart from an empty text.
  std::optional<std::string> biography;
  std::optional<std::string> history;
  std::optional<std::string> speech_pattern;
  std::optional<std::string> catchphrase;
  std::optional<std::string> residence;
  std::optional<std::string> notes;
  std::optional<std::string> color;

  static constexpr std::string_view kRecordName = "SeriesCharacterPropsPost";
  // Pairs the form's keys with its members. Built at compile time from member pointers, it needs
  // no instance, and the same tuple describes the type whatever object it is applied to.
  static constexpr auto fields() {
    using T = SeriesCharacterPropsPost;
    // Keys of several words are in camel case while the members use underscores: last_name is
    // "lastName", distinguishing_marks is "distinguishingMarks". The keys are the contract with
    // the front end, so a member can be renamed freely but a key cannot.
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
                      rec::field("color", &T::color)};
  }
};

// ---- command payloads ------------------------------------------------------------------------

struct GetSeriesCharacterListData {
  // The series whose characters are listed; the user is not part of the payload.
  std::string series_id;
  static constexpr std::string_view kRecordName = "GetSeriesCharacterListData";
  static constexpr auto fields() {
    return std::tuple{rec::field("seriesId", &GetSeriesCharacterListData::series_id)};
  }
};

// Keeps the series id outside the form, because the form is shared with the update, which does not
// name a series.
struct AddSeriesCharacterData {
  std::string series_id;
  // A record inside a record: the key "character" holds a whole object, described by the form's
  // own fields().
  SeriesCharacterPropsPost character;
  static constexpr std::string_view kRecordName = "AddSeriesCharacterData";
  static constexpr auto fields() {
    using T = AddSeriesCharacterData;
    return std::tuple{rec::field("seriesId", &T::series_id),
                      rec::field("character", &T::character)};
  }
};

// Wraps the form under the key "character", as the add payload does, so the front end sends the
// same object in both cases.
struct UpdateSeriesCharacterData {
  SeriesCharacterPropsPost character;
  static constexpr std::string_view kRecordName = "UpdateSeriesCharacterData";
  static constexpr auto fields() {
    return std::tuple{rec::field("character", &UpdateSeriesCharacterData::character)};
  }
};

// Names the character and the time of its deletion. The time is part of the payload because the
// deletion may be dated by the sender and not by the moment the command runs.
struct DeleteSeriesCharacterData {
  std::string character_id;
  // Starts at 0, so a payload built in code without a time has a defined value. The command hands
  // it to helpers::ordered_time before use.
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteSeriesCharacterData";
  static constexpr auto fields() {
    using T = DeleteSeriesCharacterData;
    return std::tuple{rec::field("characterId", &T::character_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

// Asks for the attributes of one character, which the listing record does not contain.
struct GetSeriesCharacterAttributesData {
  std::string character_id;
  static constexpr std::string_view kRecordName = "GetSeriesCharacterAttributesData";
  static constexpr auto fields() {
    return std::tuple{rec::field("characterId", &GetSeriesCharacterAttributesData::character_id)};
  }
};

// Adds one attribute by itself. Inside the form the kind follows from the list an entry stands in;
// here there is no list, so it has to be named.
struct AddSeriesCharacterAttributeData {
  std::string character_id;
  // The kind of the attribute, as free text at this level: the record accepts any string and
  // leaves the judgement to the service.
  std::string type;
  // The attribute's value, under the same key "name" that the entries of the form use.
  std::string name;
  static constexpr std::string_view kRecordName = "AddSeriesCharacterAttributeData";
  static constexpr auto fields() {
    using T = AddSeriesCharacterAttributeData;
    return std::tuple{rec::field("characterId", &T::character_id), rec::field("type", &T::type),
                      rec::field("name", &T::name)};
  }
};

// Identifies the attribute by its own id, the one given as "id" in SeriesCharacterAttributeEntry,
// so neither character nor kind is needed.
struct DeleteSeriesCharacterAttributeData {
  std::string attribute_id;
  // Follows the same rule as the time of a character deletion: 0 until set, and passed through
  // helpers::ordered_time by the command.
  int64_t deleted_at = 0;
  static constexpr std::string_view kRecordName = "DeleteSeriesCharacterAttributeData";
  static constexpr auto fields() {
    using T = DeleteSeriesCharacterAttributeData;
    return std::tuple{rec::field("attributeId", &T::attribute_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

// ---- answers ---------------------------------------------------------------------------------

// One listed series character, its texts decrypted. "title" stands before "category" here.
struct SeriesCharacterProps {
  // Not optional, unlike in the form: a listed character is already stored and so has an id.
  std::string id;
  std::string name;
  std::string last_name;
  std::string nickname;
  // The one member that can be absent in this record; the texts are plain strings.
  std::optional<int64_t> age;
  std::string gender;
  std::string species;
  std::string nationality;
  std::string status;
  std::string title;
  std::string category;
  std::string image;
  std::string role;
  // Biography and the texts after it are optional in the form but plain here, so a listed
  // character cannot show whether such a text was absent or empty.
  std::string biography;
  std::string history;
  std::string speech_pattern;
  std::string catchphrase;
  std::string residence;
  std::string notes;
  std::string color;

  static constexpr std::string_view kRecordName = "SeriesCharacterProps";
  // Names twenty members and none of the attribute lists, which are fetched per character through
  // SeriesCharacterAttributeList. The keys match those of the form, so a listed value goes back
  // under the same key when the character is edited.
  static constexpr auto fields() {
    using T = SeriesCharacterProps;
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
                      rec::field("color", &T::color)};
  }
};

// One attribute of a character: its id and decrypted value (the kind is not given).
struct SeriesCharacterAttributeEntry {
  // The id that DeleteSeriesCharacterAttributeData expects back as "attributeId".
  std::string id;
  std::string name;
  static constexpr std::string_view kRecordName = "SeriesCharacterAttributeEntry";
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &SeriesCharacterAttributeEntry::id),
                      rec::field("name", &SeriesCharacterAttributeEntry::name)};
  }
};

// Puts the entries under the key "attributes", so the answer is an object and not a bare array.
// Entries of different kinds stand in one flat list here, whereas the form splits them by kind.
struct SeriesCharacterAttributeList {
  // Empty when there are no attributes to give; the key is still part of the record.
  std::vector<SeriesCharacterAttributeEntry> attributes;
  static constexpr std::string_view kRecordName = "SeriesCharacterAttributeList";
  static constexpr auto fields() {
    return std::tuple{rec::field("attributes", &SeriesCharacterAttributeList::attributes)};
  }
};

}  // namespace pennox::domains::series_character
