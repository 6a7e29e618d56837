// Reading the series character commands' payloads and the series character form. The argument
// error comes before the session is looked at, so a payload that reads answers the missing-session
// error (no one is signed in here).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "domains/character/kinds.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

using Json = nlohmann::json;

constexpr const char* kReads = "";  // the payload reads: the answer is the session error

// The 29 required keys, each list empty.
Json form() {
  // These are 11 text keys. With the 29 required keys in all, 18 are left for the attribute kinds
  // that the loop adds as lists.
  Json f = {{"name", ""},    {"lastName", ""},    {"nickname", ""}, {"gender", ""},
            {"species", ""}, {"nationality", ""}, {"status", ""},   {"category", ""},
            {"title", ""},   {"image", ""},       {"role", ""}};
  // The keys come from the same list of kinds as in the character domain, so a kind added there
  // also appears in this form; the count of 29 and the lengths 37, 38 and 39 would then need
  // changing.
  for (auto kind : domains::character::kAttributeKinds) f[std::string(kind)] = Json::array();
  return f;
}
// Takes the form by value, so calls can be nested and no case changes the payload of another. An
// existing key is overwritten and a new one added.
Json with(Json f, const std::string& key, Json v) {
  f[key] = std::move(v);
  return f;
}
// Erasing a key is not the same as setting it to null: a required key that is gone gives "missing
// field", while one set to null gives "invalid type: null".
Json without(Json f, const std::string& key) {
  f.erase(key);
  return f;
}
// The form by position: 38 values, null in the optional places.
Json form_array() {
  // The length adds up as 12 values here, 18 lists, the role and 7 nulls, which makes 38.
  // Positions count, so each value must stay in its place.
  Json a = Json::array({nullptr, "", "", "", nullptr, "", "", "", "", "", "", ""});
  for (size_t i = 0; i < domains::character::kAttributeKinds.size(); ++i)
    a.push_back(Json::array());
  a.push_back("");  // role
  for (int i = 0; i < 7; ++i) a.push_back(nullptr);
  return a;
}
Json add_with(Json character) {
  return {{"seriesId", "s1"}, {"character", std::move(character)}};
}

// Each row pairs a payload with the reader's exact complaint, or with kReads when it has to get
// through. Payloads come as objects read by key and as arrays read by position, and the two fail
// differently: a gap is a missing field in the first and a wrong length in the second.
TEST(SeriesCharacterPayloads, AreReadByKeyOrPositionWithTheReaderTexts) {
  struct Case {
    const char* cmd;
    Json payload;
    std::string reason;  // kReads when the payload must read
  };
  // One item is an object with an extra id and the other a one-element array. Both spellings of an
  // item have to read within the same list, and the extra key is passed over.
  const Json two_names = Json::array({{{"name", "a"}, {"id", 3}}, Json::array({"b"})});
  // Dropping the last null leaves 37 values. Even an optional place must be filled in the array
  // form, while the object form may simply leave its key out.
  Json too_short = form_array();
  too_short.erase(too_short.end() - 1);
  Json too_long = form_array();
  too_long.push_back(nullptr);
  // Several rows fix which error wins. With role and name both gone, name is reported, as it comes
  // first in the record. With role gone and age "x", age is reported, since a bad value stops the
  // reading before missing keys are looked for. Numbers are strict: 42.0 is a floating point and
  // refused, -1 reads, and 9223372036854775808, one above the largest i64, is an "invalid value"
  // and not an "invalid type". Unknown keys are passed over, but key names must match in letter
  // case.
  const std::vector<Case> cases = {
      // GetSeriesCharacterListData
      {"get_series_character_list", {{"seriesId", "s1"}, {"x", {{"y", nullptr}}}}, kReads},
      {"get_series_character_list", Json::array({"s1"}), kReads},
      {"get_series_character_list", Json::array(),
       "invalid length 0, expected struct GetSeriesCharacterListData with 1 element"},
      {"get_series_character_list", Json::array({"a", "b"}),
       "invalid length 2, expected fewer elements in array"},
      {"get_series_character_list", nullptr,
       "invalid type: null, expected struct GetSeriesCharacterListData"},
      {"get_series_character_list", {{"SeriesId", "s1"}}, "missing field `seriesId`"},
      // AddSeriesCharacterData
      {"add_series_character", add_with(form()), kReads},
      {"add_series_character", Json::array({"s1", form()}), kReads},
      {"add_series_character", {{"character", form()}}, "missing field `seriesId`"},
      {"add_series_character", Json::array({"s1"}),
       "invalid length 1, expected struct AddSeriesCharacterData with 2 elements"},
      {"add_series_character", add_with(nullptr),
       "invalid type: null, expected struct SeriesCharacterPropsPost"},
      {"add_series_character", add_with("x"),
       "invalid type: string \"x\", expected struct SeriesCharacterPropsPost"},
      // SeriesCharacterPropsPost
      {"add_series_character", add_with(with(with(form(), "id", ""), "age", nullptr)), kReads},
      {"add_series_character", add_with(with(form(), "age", -1)), kReads},
      {"add_series_character", add_with(with(form(), "age", "42")),
       "invalid type: string \"42\", expected i64"},
      {"add_series_character", add_with(with(form(), "age", 42.5)),
       "invalid type: floating point `42.5`, expected i64"},
      {"add_series_character", add_with(with(form(), "age", 42.0)),
       "invalid type: floating point `42.0`, expected i64"},
      {"add_series_character", add_with(with(form(), "age", 9223372036854775808ULL)),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"add_series_character", add_with(with(form(), "id", 5)),
       "invalid type: integer `5`, expected a string"},
      {"add_series_character", add_with(with(form(), "name", nullptr)),
       "invalid type: null, expected a string"},
      {"add_series_character", add_with(with(form(), "biography", 1)),
       "invalid type: integer `1`, expected a string"},
      {"add_series_character", add_with(without(form(), "physical")), "missing field `physical`"},
      {"add_series_character", add_with(with(form(), "physical", nullptr)),
       "invalid type: null, expected a sequence"},
      {"add_series_character", add_with(with(form(), "physical", Json::object())),
       "invalid type: map, expected a sequence"},
      {"add_series_character", add_with(with(form(), "physical", two_names)), kReads},
      {"add_series_character", add_with(with(form(), "physical", Json::array({"a"}))),
       "invalid type: string \"a\", expected struct NameItem"},
      {"add_series_character", add_with(with(form(), "physical", Json::array({Json::object()}))),
       "missing field `name`"},
      {"add_series_character",
       add_with(with(form(), "physical", Json::array({{{"name", nullptr}}}))),
       "invalid type: null, expected a string"},
      {"add_series_character", add_with(with(form(), "physical", Json::array({Json::array()}))),
       "invalid length 0, expected struct NameItem with 1 element"},
      {"add_series_character",
       add_with(with(form(), "physical", Json::array({Json::array({"a", "b"})}))),
       "invalid length 2, expected fewer elements in array"},
      // The book form's series link and letter-case variants are outside the record.
      {"add_series_character", add_with(with(form(), "seriesCharacterId", 7)), kReads},
      {"add_series_character", add_with(with(without(form(), "lastName"), "lastname", "x")),
       "missing field `lastName`"},
      {"add_series_character", add_with(without(without(form(), "role"), "name")),
       "missing field `name`"},
      {"add_series_character", add_with(with(without(form(), "role"), "age", "x")),
       "invalid type: string \"x\", expected i64"},
      {"add_series_character", add_with(form_array()), kReads},
      {"add_series_character", add_with(too_short),
       "invalid length 37, expected struct SeriesCharacterPropsPost with 38 elements"},
      {"add_series_character", add_with(too_long),
       "invalid length 39, expected fewer elements in array"},
      // UpdateSeriesCharacterData
      {"update_series_character", {{"character", form()}}, kReads},
      {"update_series_character", Json::array({form_array()}), kReads},
      {"update_series_character", Json::object(), "missing field `character`"},
      // DeleteSeriesCharacterData
      {"delete_series_character", {{"characterId", "c"}, {"deletedAt", -5}}, kReads},
      {"delete_series_character", Json::array({"c", 1}), kReads},
      {"delete_series_character",
       {{"characterId", "c"}, {"deletedAt", 1.0}},
       "invalid type: floating point `1.0`, expected i64"},
      {"delete_series_character",
       {{"characterId", "c"}, {"deletedAt", "1"}},
       "invalid type: string \"1\", expected i64"},
      {"delete_series_character", {{"characterId", "c"}}, "missing field `deletedAt`"},
      // GetSeriesCharacterAttributesData
      {"get_series_character_attributes", {{"characterId", "c"}}, kReads},
      {"get_series_character_attributes",
       {{"characterId", nullptr}},
       "invalid type: null, expected a string"},
      // AddSeriesCharacterAttributeData
      {"add_series_character_attribute",
       {{"characterId", "c"}, {"type", "any"}, {"name", ""}},
       kReads},
      {"add_series_character_attribute", Json::array({"c", "t"}),
       "invalid length 2, expected struct AddSeriesCharacterAttributeData with 3 elements"},
      {"add_series_character_attribute",
       {{"characterId", "c"}, {"name", "n"}},
       "missing field `type`"},
      // DeleteSeriesCharacterAttributeData
      {"delete_series_character_attribute", Json::array({"a", 0}), kReads},
      {"delete_series_character_attribute",
       {{"attributeId", "a"}, {"deletedAt", 1.5}},
       "invalid type: floating point `1.5`, expected i64"},
      {"delete_series_character_attribute", Json::array({"a", 0, 1}),
       "invalid length 3, expected fewer elements in array"},
  };
  // One store serves all rows: with nobody signed in, each call ends in an error, so no row leaves
  // data behind for the next.
  TestStore store;
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // The payload is part of the trace because many rows share a command name and would look alike
    // in a failure report.
    SCOPED_TRACE(std::to_string(i) + " " + c.cmd + " " + c.payload.dump());
    // Only the part after the colon differs between rows. An empty array sent to
    // get_series_character_list, for instance, has to end in "invalid length 0, expected struct
    // GetSeriesCharacterListData with 1 element".
    std::string want =
        c.reason.empty()
            ? q("No user session. Please log in first.")
            : q("invalid args `data` for command `" + std::string(c.cmd) + "`: " + c.reason);
    // The payload always sits under "data", even when it is null. That keeps a null payload
    // ("invalid type: null") apart from a missing key, which is tried after the loop.
    EXPECT_EQ(store.err(c.cmd, Json{{"data", c.payload}}.dump()), want);
  }
  // A missing "data" is the argument error too.
  EXPECT_EQ(store.err("get_series_character_list", "{}"),
            q("invalid args `data` for command `get_series_character_list`: command "
              "get_series_character_list missing required key data"));
}

}  // namespace
}  // namespace pennox::testing
