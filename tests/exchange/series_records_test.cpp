// The series exchange records and the field-upload payload.
#include <gtest/gtest.h>

#include "exchange/complete_series.h"
#include "exchange/record_table.h"
#include "exchange/series_sync_upload_payload.h"

namespace pennox::exchange {
namespace {

using namespace pennox::exchange::testing;

// Pairs each record table with its field list and two JSON samples. In the list `s` is a text,
// `i64` an integer, and a trailing `?` marks a field that may be null. The first sample gives
// every key a value; the second puts null into every `?` field and also tries odd but accepted
// values, such as bookOrder -1 and elementType 99. Both samples keep their keys in the order of
// the list, so a field that is added or moved has to change in three places. The upload payload
// sits here because it is checked by the same rules.
const std::vector<RecordCase>& series_cases() {
  // Built on the first call and kept for the rest of the run, which is what makes returning a
  // reference sound. Long field lists are split into adjacent literals that the compiler joins
  // without a separator, so each piece but the last must end in a space: without it
  // `coverImage:s?` and `lastUpdate:i64` would fuse into one word.
  static const std::vector<RecordCase>
      cases =
          {
              record_case<SeriesTable>(
                  "seriesId:s userId:s name:s hashedName:s description:s? coverImage:s? "
                  "lastUpdate:i64",
                  R"({"seriesId":"s1","userId":"u1","name":"Les Chroniques d'Ys","hashedName":"h1","description":"","coverImage":"data:image/png;base64,AA==","lastUpdate":1700000100})",
                  R"({"seriesId":"s1","userId":"u1","name":"","hashedName":"h","description":null,"coverImage":null,"lastUpdate":0})"),
              record_case<SeriesBooksTable>(
                  "seriesId:s bookId:s bookOrder:i64 lastUpdate:i64",
                  R"({"seriesId":"s1","bookId":"b1","bookOrder":2,"lastUpdate":1700000101})",
                  R"({"seriesId":"s1","bookId":"b1","bookOrder":-1,"lastUpdate":-5})"),
              record_case<SeriesCharactersTable>(
                  "characterId:s seriesId:s userId:s firstName:s lastName:s? nickname:s? age:i64? "
                  "gender:s? species:s? nationality:s? status:s? title:s? category:s image:s? "
                  "role:s? "
                  "biography:s? history:s? speechPattern:s? catchphrase:s? residence:s? notes:s? "
                  "color:s? lastUpdate:i64",
                  R"({"characterId":"sc1","seriesId":"s1","userId":"u1","firstName":"Élise","lastName":"Marchand","nickname":"Lise","age":-3,"gender":"femme","species":"humaine","nationality":"française","status":"vivante","title":"Capitaine","category":"principal","image":"img","role":"héroïne","biography":"Née à Lyon","history":"Elle a fui","speechPattern":"brève","catchphrase":"\"Jamais.\"","residence":"Paris","notes":"","color":"#00ff00","lastUpdate":1700000102})",
                  R"({"characterId":"sc1","seriesId":"s1","userId":"u1","firstName":"A","lastName":null,"nickname":null,"age":null,"gender":null,"species":null,"nationality":null,"status":null,"title":null,"category":"c","image":null,"role":null,"biography":null,"history":null,"speechPattern":null,"catchphrase":null,"residence":null,"notes":null,"color":null,"lastUpdate":1})"),
              record_case<SeriesCharacterAttributesTable>(
                  "attrId:s characterId:s userId:s attributeName:s attributeValue:s lastUpdate:i64",
                  R"({"attrId":"sa1","characterId":"sc1","userId":"u1","attributeName":"physical","attributeValue":"Cicatrice à l'œil","lastUpdate":1700000103})",
                  R"({"attrId":"sa1","characterId":"sc9","userId":"u1","attributeName":"","attributeValue":"","lastUpdate":2})"),
              record_case<SeriesLocationsTable>(
                  "locId:s seriesId:s userId:s locName:s locOriginalName:s lastUpdate:i64",
                  R"({"locId":"sl1","seriesId":"s1","userId":"u1","locName":"Cité d'Ys","locOriginalName":"h2","lastUpdate":1700000104})",
                  R"({"locId":"sl1","seriesId":"s1","userId":"u1","locName":"x","locOriginalName":"h","lastUpdate":3})"),
              record_case<SeriesLocationElementsTable>(
                  "elementId:s locationId:s userId:s elementName:s originalName:s "
                  "elementDescription:s? lastUpdate:i64",
                  R"({"elementId":"se1","locationId":"sl1","userId":"u1","elementName":"Le port","originalName":"h3","elementDescription":"Brumeux","lastUpdate":1700000105})",
                  R"({"elementId":"se1","locationId":"sl1","userId":"u1","elementName":"x","originalName":"h","elementDescription":null,"lastUpdate":4})"),
              record_case<SeriesLocationSubElementsTable>(
                  "subElementId:s elementId:s userId:s subElemName:s originalName:s "
                  "subElemDescription:s? lastUpdate:i64",
                  R"({"subElementId":"ss1","elementId":"se1","userId":"u1","subElemName":"Quai nord","originalName":"h4","subElemDescription":"","lastUpdate":1700000106})",
                  R"({"subElementId":"ss1","elementId":"se9","userId":"u1","subElemName":"x","originalName":"h","subElemDescription":null,"lastUpdate":5})"),
              record_case<SeriesWorldsTable>(
                  "worldId:s seriesId:s userId:s name:s hashedName:s history:s? politics:s? "
                  "economy:s? "
                  "religion:s? languages:s? lastUpdate:i64",
                  R"({"worldId":"sw1","seriesId":"s1","userId":"u1","name":"Aldéran","hashedName":"h5","history":"Guerres","politics":"Royaume","economy":"Sel","religion":"","languages":"aldérien","lastUpdate":1700000107})",
                  R"({"worldId":"sw1","seriesId":"s1","userId":"u1","name":"x","hashedName":"h","history":null,"politics":null,"economy":null,"religion":null,"languages":null,"lastUpdate":6})"),
              record_case<SeriesWorldElementsTable>(
                  "elementId:s worldId:s userId:s elementType:i64 name:s originalName:s "
                  "description:s? "
                  "lastUpdate:i64",
                  R"({"elementId":"swe1","worldId":"sw1","userId":"u1","elementType":11,"name":"Loi du sel","originalName":"h6","description":"Stricte","lastUpdate":1700000108})",
                  R"({"elementId":"swe1","worldId":"sw1","userId":"u1","elementType":99,"name":"x","originalName":"h","description":null,"lastUpdate":7})"),
              record_case<SeriesSpellsTable>(
                  "spellId:s seriesId:s userId:s name:s nameHash:s description:s appearance:s "
                  "tags:s "
                  "powerLevel:s? components:s? limitations:s? notes:s? lastUpdate:i64",
                  R"({"spellId":"ssp1","seriesId":"s1","userId":"u1","name":"Flamme","nameHash":"h7","description":"Brûle","appearance":"Bleue","tags":"[\"sst1\"]","powerLevel":"3","components":"Soufre","limitations":"Une fois","notes":"—","lastUpdate":1700000109})", R"({"spellId":"ssp1","seriesId":"s1","userId":"u1","name":"x","nameHash":"h","description":"","appearance":"","tags":"[]","powerLevel":null,"components":null,"limitations":null,"notes":null,"lastUpdate":8})"),
              record_case<SeriesSpellTagsTable>(
                  "tagId:s seriesId:s userId:s name:s hashedName:s color:s? lastUpdate:i64",
                  R"({"tagId":"sst1","seriesId":"s1","userId":"u1","name":"Feu","hashedName":"h8","color":"#f00","lastUpdate":1700000110})",
                  R"({"tagId":"sst1","seriesId":"s1","userId":"u1","name":"x","hashedName":"h","color":null,"lastUpdate":9})"),
              record_case<SeriesSyncUploadPayload>(
                  "syncType:s bookElementId:s field:s value:s",
                  R"({"syncType":"character","bookElementId":"ch1","field":"firstName","value":"Élise \"Lise\""})",
                  R"({"syncType":"spell","bookElementId":"sp1","field":"power_level","value":""})"),
          };
  return cases;
}

// Ids agree between the first samples, sc1 for instance being both the series character and the
// owner of attribute sa1, but some second samples point to parents such as sc9 and se9 that no
// sample defines. Each record is checked on its own, so such a reference needs no matching row.
TEST(SeriesRecords, FieldTablesGoldenRoundTripsAndValueKinds) {
  // The record type was already bound by record_case<T>, so one loop serves all twelve types and a
  // new record needs only a new entry in series_cases.
  for (const auto& c : series_cases()) check_record(c);
}

// Pins down how the reader treats input that differs from the golden samples. An unknown key is
// skipped whatever its value, as with `seriesCharacterId` holding [1], and a key in another
// spelling such as `series_id` counts as unknown. An absent `?` field is read as null, while an
// absent required field is an error. When several are absent, the first in field order is named:
// the first case lacks both seriesId and name and reports seriesId.
TEST(SeriesRecords, EdgeCasesOfTheirDefinitions) {
  // Lets one table mix record types: the type lives only in the function pointer, while input and
  // outcome are plain text for all of them.
  struct Case {
    // Each instantiation of round_trip_text has this same signature, which is why they fit in one
    // vector. An error comes back as text too, so a rejected input is compared exactly like an
    // accepted one and no case needs a branch of its own.
    std::string (*read)(std::string_view);
    // Views into string literals, which live as long as the program. A case built from a temporary
    // std::string would leave the view dangling by the time the loop reads it.
    std::string_view json;
    std::string_view result;  // written back, or ERR and the message
  };
  // A repeated key keeps its last value: seriesId "a" then "s" gives "s", and lastUpdate 1 then 42
  // gives 42. In the array form values go by position and the length has to match: a spell tag has
  // seven fields, so eight values fail, and the payload has four, so three fail with a different
  // message. Nothing is converted to fit, so an age of "42" or 30.5 is refused. Texts are not
  // looked into: tags may be "not json" and syncType may be "other".
  const std::vector<Case> cases = {
      {&round_trip_text<SeriesTable>,
       R"({"userId":"u","hashedName":"h","lastUpdate":1,"series_id":"s","name_":"n"})",
       "ERR missing field `seriesId`"},
      {&round_trip_text<SeriesTable>,
       R"({"seriesId":"a","seriesId":"s","userId":"u","name":"n","hashedName":"h","lastUpdate":1,"lastUpdate":42})",
       R"({"seriesId":"s","userId":"u","name":"n","hashedName":"h","description":null,"coverImage":null,"lastUpdate":42})"},
      {&round_trip_text<SeriesTable>, R"(["s","u","n","h",null,null,1])",
       R"({"seriesId":"s","userId":"u","name":"n","hashedName":"h","description":null,"coverImage":null,"lastUpdate":1})"},
      // title before category in the array form; age is an integer, never a text.
      {&round_trip_text<SeriesCharactersTable>,
       R"(["c","s","u","f",null,null,42,null,null,null,null,"T","K",null,null,null,null,null,null,null,null,null,1])",
       R"({"characterId":"c","seriesId":"s","userId":"u","firstName":"f","lastName":null,"nickname":null,"age":42,"gender":null,"species":null,"nationality":null,"status":null,"title":"T","category":"K","image":null,"role":null,"biography":null,"history":null,"speechPattern":null,"catchphrase":null,"residence":null,"notes":null,"color":null,"lastUpdate":1})"},
      {&round_trip_text<SeriesCharactersTable>,
       R"({"characterId":"c","seriesId":"s","userId":"u","firstName":"f","category":"k","age":"42","lastUpdate":1})",
       "ERR invalid type: string \"42\", expected i64"},
      {&round_trip_text<SeriesCharactersTable>,
       R"({"characterId":"c","seriesId":"s","userId":"u","firstName":"f","category":"k","age":30.5,"lastUpdate":1})",
       "ERR invalid type: floating point `30.5`, expected i64"},
      {&round_trip_text<SeriesCharactersTable>,
       R"({"character_id":"c","first_name":"f","speech_pattern":"x","seriesCharacterId":[1]})",
       "ERR missing field `characterId`"},
      {&round_trip_text<SeriesCharactersTable>,
       R"({"characterId":"c","seriesId":"s","userId":"u","lastUpdate":1})",
       "ERR missing field `firstName`"},
      // A sibling record's key inside a location changes nothing.
      {&round_trip_text<SeriesLocationsTable>,
       R"({"locId":"l","seriesId":"s","userId":"u","locName":"n","elementName":5,"lastUpdate":1})",
       "ERR missing field `locOriginalName`"},
      {&round_trip_text<SeriesWorldElementsTable>,
       R"({"elementId":"e","worldId":"w","userId":"u","element_type":1,"name":"n","originalName":"h","lastUpdate":1})",
       "ERR missing field `elementType`"},
      {&round_trip_text<SeriesWorldsTable>,
       R"({"worldId":"w","userId":"u","hashedName":"h","lastUpdate":1})",
       "ERR missing field `seriesId`"},
      // The spell's three required texts, in their order; tags is a text, never an array.
      {&round_trip_text<SeriesSpellsTable>,
       R"({"spellId":"s","seriesId":"x","userId":"u","name":"n","nameHash":"h","tags":"[]","lastUpdate":1})",
       "ERR missing field `description`"},
      {&round_trip_text<SeriesSpellsTable>,
       R"({"spellId":"s","seriesId":"x","userId":"u","name":"n","nameHash":"h","description":"","appearance":"","tags":["t"],"lastUpdate":1})",
       "ERR invalid type: sequence, expected a string"},
      {&round_trip_text<SeriesSpellsTable>,
       R"({"spellId":"s","seriesId":"x","userId":"u","name":"n","hashedName":"h","description":"","appearance":"","tags":"not json","lastUpdate":1})",
       "ERR missing field `nameHash`"},
      {&round_trip_text<SeriesSpellsTable>,
       R"({"spellId":"s","seriesId":"x","userId":"u","name":"n","nameHash":"h","description":"","appearance":"","tags":"not json","lastUpdate":1})",
       R"({"spellId":"s","seriesId":"x","userId":"u","name":"n","nameHash":"h","description":"","appearance":"","tags":"not json","powerLevel":null,"components":null,"limitations":null,"notes":null,"lastUpdate":1})"},
      {&round_trip_text<SeriesSpellTagsTable>, R"(["t","s","u","n","h",null,1,null])",
       "ERR invalid length 8, expected fewer elements in array"},
      // The payload takes its kind under syncType only.
      {&round_trip_text<SeriesSyncUploadPayload>,
       R"({"type":"spell","bookElementId":"b","field":"name","value":"v"})",
       "ERR missing field `syncType`"},
      {&round_trip_text<SeriesSyncUploadPayload>, "{}", "ERR missing field `syncType`"},
      {&round_trip_text<SeriesSyncUploadPayload>,
       R"({"syncType":"spell","field":"name","value":"v"})", "ERR missing field `bookElementId`"},
      {&round_trip_text<SeriesSyncUploadPayload>, R"(["spell","b","name"])",
       "ERR invalid length 3, expected struct SeriesSyncUploadPayload with 4 elements"},
      {&round_trip_text<SeriesSyncUploadPayload>,
       R"({"syncType":"other","bookElementId":"b","field":"x","value":"v","extra":true})",
       R"({"syncType":"other","bookElementId":"b","field":"x","value":"v"})"},
  };
  // Exact equality makes the wording of each message part of the contract, including the
  // backquotes round a field name, and also the key order of the written record. EXPECT rather
  // than ASSERT lets the remaining cases run after a mismatch, and the streamed JSON tells which
  // input failed, since many cases share one reader.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.json), c.result) << c.json;
}

}  // namespace
}  // namespace pennox::exchange
