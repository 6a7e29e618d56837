// Reading the character commands' payloads and the character form: the argument error comes
// before the session is looked at, so a payload that reads answers the missing-session error.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "domains/character/kinds.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

using Json = nlohmann::json;

// Sends the character commands payloads, good and faulty, to a store where nobody is signed in,
// and compares the error text of the answer. Since the arguments are read before the session is
// looked at, a payload that reads well is known by the session error, and no character is created
// or changed here. form gives a complete object form, with and without derive variants from it,
// form_array builds the same form by position, and create_with wraps either one for
// create_character. The test holds a table of such payloads and runs them in one loop.
constexpr const char* kReads = "";  // the payload reads: the answer is the session error

// Leaves out id and age, which may be absent. The table removes other keys, such as physical or
// lastName, to get a missing field error.
Json form() {
  Json f = {{"name", ""},     {"lastName", ""}, {"nickname", ""},    {"gender", ""},
            {"species", ""},  {"nationality", ""}, {"status", ""},   {"category", ""},
            {"title", ""},    {"image", ""},    {"role", ""}};
  // One empty list for each attribute kind, so the form follows kAttributeKinds when a kind is
  // added.
  for (auto kind : domains::character::kAttributeKinds) f[std::string(kind)] = Json::array();
  return f;
}

// f is taken by value, so the caller's form stays as it was and calls can be nested. An existing
// key is replaced and a new one added, which serves for wrong types and unknown keys alike.
Json with(Json f, const std::string& key, Json v) {
  f[key] = std::move(v);
  return f;
}
// Erasing a key that is absent does nothing, so a misspelt key here would leave the payload
// complete.
Json without(Json f, const std::string& key) {
  f.erase(key);
  return f;
}
// The form in its array form, fields in declaration order.
Json form_array() {
  Json a = Json::array();
  // f is const, and the library does not allow reading a missing key from a const object with [],
  // so contains has to be asked first; id and age become null that way.
  const Json f = form();
  // The order matters, since the array form is read by position: a swapped pair would put a value
  // into another field.
  for (const char* k : {"id", "name", "lastName", "nickname", "age", "gender", "species",
                        "nationality", "status", "category", "title", "image"})
    a.push_back(f.contains(k) ? f[k] : Json());
  for (size_t i = 0; i < domains::character::kAttributeKinds.size(); ++i) a.push_back(Json::array());
  a.push_back("");  // role
  // The places add up to 39: 12 named ones, 18 attribute lists, the role and these 8 nulls. A new
  // field or attribute kind changes that total and with it the lengths 38, 39 and 40 in the
  // expected texts.
  for (int i = 0; i < 8; ++i) a.push_back(nullptr);
  return a;
}

Json create_with(Json character) { return {{"character", std::move(character)}, {"bookId", "b1"}}; }

TEST(CharacterPayloads, AreReadByKeyOrPositionWithTheReaderTexts) {
  struct Case {
    const char* cmd;
    Json payload;
    std::string reason;  // kReads when the payload must read
  };
  // Attribute entries in both forms: an object with an extra id that is ignored, and an array of
  // one name.
  const Json two_names = Json::array({{{"name", "a"}, {"id", 3}}, Json::array({"b"})});
  // One place short, 38 instead of 39: even a trailing place that could be null has to be there.
  Json too_short = form_array();
  too_short.erase(too_short.end() - 1);
  Json too_long = form_array();
  too_long.push_back(1);
  // When several things are wrong, the order of reading decides. A wrong type in a present key
  // wins over a missing field: without role and with age "x", the age is reported. Missing fields
  // are named in declaration order, so without role and name it is name. Of two wrong types the
  // first in the text wins, and the library writes object keys sorted, so characterId 1 with
  // bookId 2 complains about 2. A whole number written as 42.0 is refused too, while an unknown
  // attribute type such as not-a-kind still reads.
  const std::vector<Case> cases = {
      // GetCharacterListData
      {"get_character_list", {{"bookId", "b1"}, {"x", {{"y", nullptr}}}}, kReads},
      {"get_character_list", Json::array({"b1"}), kReads},
      {"get_character_list", Json::object(), "missing field `bookId`"},
      {"get_character_list", {{"BookId", "b1"}}, "missing field `bookId`"},
      {"get_character_list", {{"bookId", nullptr}}, "invalid type: null, expected a string"},
      {"get_character_list", {{"bookId", 7}}, "invalid type: integer `7`, expected a string"},
      {"get_character_list", Json::array(),
       "invalid length 0, expected struct GetCharacterListData with 1 element"},
      {"get_character_list", Json::array({"a", "b"}), "invalid length 2, expected fewer elements in array"},
      {"get_character_list", 3, "invalid type: integer `3`, expected struct GetCharacterListData"},
      {"get_character_list", "b1",
       "invalid type: string \"b1\", expected struct GetCharacterListData"},
      // CreateCharacterData
      {"create_character", create_with(form()), kReads},
      {"create_character", with(create_with(form()), "id", nullptr), kReads},
      {"create_character", with(create_with(form()), "id", 5),
       "invalid type: integer `5`, expected a string"},
      {"create_character", Json::array({form(), "b1"}),
       "invalid length 2, expected struct CreateCharacterData with 3 elements"},
      {"create_character", Json::array({form(), "b1", nullptr}), kReads},
      {"create_character", Json::object(), "missing field `character`"},
      {"create_character", create_with(nullptr),
       "invalid type: null, expected struct CharacterPropsPost"},
      {"create_character", create_with(true),
       "invalid type: boolean `true`, expected struct CharacterPropsPost"},
      {"create_character", create_with("x"),
       "invalid type: string \"x\", expected struct CharacterPropsPost"},
      // CharacterPropsPost
      {"create_character", create_with(with(with(with(form(), "id", nullptr), "age", nullptr), "color", "")), kReads},
      {"create_character", create_with(with(form(), "age", -3)), kReads},
      {"create_character", create_with(with(form(), "age", "42")),
       "invalid type: string \"42\", expected i64"},
      {"create_character", create_with(with(form(), "age", 42.0)),
       "invalid type: floating point `42.0`, expected i64"},
      {"create_character", create_with(with(form(), "age", 9223372036854775808ULL)),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"create_character", create_with(with(form(), "name", nullptr)),
       "invalid type: null, expected a string"},
      {"create_character", create_with(with(form(), "name", 5)),
       "invalid type: integer `5`, expected a string"},
      {"create_character", create_with(without(form(), "physical")), "missing field `physical`"},
      {"create_character", create_with(with(form(), "physical", nullptr)),
       "invalid type: null, expected a sequence"},
      {"create_character", create_with(with(form(), "physical", two_names)), kReads},
      {"create_character", create_with(with(form(), "physical", Json::array({"a"}))),
       "invalid type: string \"a\", expected struct AttributeName"},
      {"create_character", create_with(with(form(), "physical", Json::array({{{"id", "a"}}}))),
       "missing field `name`"},
      {"create_character", create_with(with(form(), "physical", Json::array({{{"name", nullptr}}}))),
       "invalid type: null, expected a string"},
      {"create_character", create_with(with(form(), "physical", Json::array({Json::array()}))),
       "invalid length 0, expected struct AttributeName with 1 element"},
      {"create_character", create_with(with(form(), "physical", Json::array({Json::array({"a", "b"})}))),
       "invalid length 2, expected fewer elements in array"},
      {"create_character", create_with(with(without(form(), "lastName"), "last_name", "x")),
       "missing field `lastName`"},
      {"create_character", create_with(with(with(form(), "zz", true), "extra", Json::object())), kReads},
      {"create_character", create_with(without(without(form(), "role"), "name")), "missing field `name`"},
      {"create_character", create_with(without(without(form(), "role"), "affiliations")),
       "missing field `affiliations`"},
      {"create_character", create_with(with(without(form(), "role"), "age", "x")),
       "invalid type: string \"x\", expected i64"},
      {"create_character", create_with(form_array()), kReads},
      {"create_character", create_with(too_short),
       "invalid length 38, expected struct CharacterPropsPost with 39 elements"},
      {"create_character", create_with(Json::array()),
       "invalid length 0, expected struct CharacterPropsPost with 39 elements"},
      {"create_character", create_with(too_long), "invalid length 40, expected fewer elements in array"},
      // UpdateCharacterData
      {"update_character", {{"character", form()}}, kReads},
      {"update_character", Json::object(), "missing field `character`"},
      // AddCharacterAttributeData
      {"add_character_attribute", {{"characterId", "c"}, {"name", "n"}}, "missing field `type`"},
      {"add_character_attribute", {{"characterId", "c"}, {"type", "not-a-kind"}, {"name", "n"}}, kReads},
      {"add_character_attribute", Json::array({"c", "t", "n"}),
       "invalid length 3, expected struct AddCharacterAttributeData with 4 elements"},
      // DeleteCharacterData
      {"delete_character", {{"characterId", "c"}, {"bookId", "b"}, {"deletedAt", -5}}, kReads},
      {"delete_character", {{"characterId", "c"}, {"bookId", "b"}, {"deletedAt", 1.5}},
       "invalid type: floating point `1.5`, expected i64"},
      {"delete_character", {{"characterId", "c"}, {"bookId", "b"}, {"deletedAt", 9223372036854775808ULL}},
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"delete_character", {{"characterId", "c"}, {"bookId", "b"}, {"deletedAt", "1"}},
       "invalid type: string \"1\", expected i64"},
      {"delete_character", {{"characterId", 1}, {"bookId", 2}, {"deletedAt", 0}},
       "invalid type: integer `2`, expected a string"},
      {"delete_character", {{"deletedAt", 0}}, "missing field `characterId`"},
      {"delete_character", {{"bookId", "b"}, {"deletedAt", nullptr}}, "invalid type: null, expected i64"},
      // DeleteCharacterAttributeData
      {"delete_character_attribute", Json::array({"a", "b", 0, {{"x", 1}}}),
       "invalid length 4, expected fewer elements in array"},
      {"delete_character_attribute", Json::array({"a", "b", 0}), kReads},
      // GetCharacterAttributesData
      {"get_character_attributes", {{"characterId", "c"}}, kReads},
      {"get_character_attributes", Json::array(),
       "invalid length 0, expected struct GetCharacterAttributesData with 1 element"},
  };
  // Nobody signs in, so each case ends in an error and one store can serve the whole table.
  TestStore store;
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // The rows of the table have no names, so a failure is located by its index, command and
    // payload.
    SCOPED_TRACE(std::to_string(i) + " " + c.cmd + " " + c.payload.dump());
    // An empty reason selects the session error; otherwise the reason is appended to the prefix
    // that names data and the command.
    std::string want = c.reason.empty()
                           ? q("No user session. Please log in first.")
                           : q("invalid args `data` for command `" + std::string(c.cmd) + "`: " + c.reason);
    EXPECT_EQ(store.err(c.cmd, Json{{"data", c.payload}}.dump()), want);
  }
}

}  // namespace
}  // namespace pennox::testing
