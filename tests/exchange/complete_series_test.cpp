// The complete-series container: its field table, a realistic series read and written byte for
// byte, and the container's own failure order.
#include "exchange/complete_series.h"

#include <gtest/gtest.h>

#include "exchange/record_table.h"

namespace pennox::exchange {
namespace {

using namespace pennox::exchange::testing;

// All 13 tables are written even when empty, including notes and noteTags, which a reader accepts
// as missing. Only generation and setSince vanish when they have no value.
constexpr std::string_view kEmpty =
    R"({"series":[],"seriesBooks":[],"seriesCharacters":[],"seriesCharacterAttributes":[],"seriesWorlds":[],"seriesWorldElements":[],"seriesLocations":[],"seriesLocationElements":[],"seriesLocationSubElements":[],"seriesSpells":[],"seriesSpellTags":[],"notes":[],"noteTags":[]})";

// RecordCase keeps only a view of this text, so the string is static and outlives the check.
const std::string& golden() {
  static const std::string text = read_fixture("complete_series_golden.json");
  return text;
}

TEST(CompleteSeries, FieldTableGoldenRoundTripsAndValueKinds) {
  // The first 11 tables are required; the four fields ending in = may be left out. check_record
  // therefore expects an array of 10 to fail, one of 11 to read like an object without those four
  // keys, and one of 16 to be too long.
  check_record(record_case<CompleteSeries>(
      "series:[SeriesTable] seriesBooks:[SeriesBooksTable] "
      "seriesCharacters:[SeriesCharactersTable] "
      "seriesCharacterAttributes:[SeriesCharacterAttributesTable] "
      "seriesWorlds:[SeriesWorldsTable] seriesWorldElements:[SeriesWorldElementsTable] "
      "seriesLocations:[SeriesLocationsTable] "
      "seriesLocationElements:[SeriesLocationElementsTable] "
      "seriesLocationSubElements:[SeriesLocationSubElementsTable] "
      "seriesSpells:[SeriesSpellsTable] seriesSpellTags:[SeriesSpellTagsTable] "
      "notes:[NoteTable]= noteTags:[NoteTagTable]= generation:s?= setSince:json?=",
      golden(), kEmpty));
}

TEST(CompleteSeries, RealisticSeriesIsReadAndWrittenByteForByte) {
  auto series = rec::read<CompleteSeries>(parse(read_fixture("complete_series_in.json")));
  ASSERT_TRUE(series) << series.error();
  EXPECT_EQ(rec::to_json(*series), golden());
  ASSERT_EQ(series->series_characters.size(), 2u);
  // The ages cover a negative number as well as a positive one, so a reader that took only
  // unsigned values would fail here.
  EXPECT_EQ(series->series_characters[0].age, 32);
  EXPECT_EQ(series->series_characters[1].age, -1);
  // The emoji takes four bytes in UTF-8 and the degree sign two; both must survive reading
  // unchanged.
  EXPECT_EQ(series->series_character_attributes[1].attribute_value, "Caserne 🔥 n°9");
  ASSERT_EQ(series->notes.size(), 1u);
  EXPECT_EQ(series->notes[0].series_id, "series-9");
  // A note tag without a book reads as an empty optional, not as an empty string.
  EXPECT_EQ(series->note_tags[0].book_id, std::nullopt);
}

TEST(CompleteSeries, ReadingFailsWholeWithTheFirstFault) {
  const Json full = parse(golden());
  // Applies fn to a fresh copy; full is const, so a case cannot alter the base of the next one.
  auto edit = [&](auto fn) {
    Json o = full;
    fn(o);
    return o;
  };
  struct Case {
    Json value;
    std::string_view error;
  };
  // The array cases sit on both sides of the accepted lengths: 10 is one short of the required 11,
  // and 16 is one more than the 15 declared fields. In the longer one the two nulls fall on
  // generation and setSince, which accept null, so only the length is at fault.
  const std::vector<Case> cases = {
      {edit([](Json& o) { o.erase("seriesSpellTags"); }), "missing field `seriesSpellTags`"},
      {edit([](Json& o) {
         // With two keys gone, only the one declared first is named.
         o.erase("seriesBooks");
         o.erase("seriesSpells");
       }),
       "missing field `seriesBooks`"},
      {edit([](Json& o) { o["seriesBooks"] = nullptr; }),
       "invalid type: null, expected a sequence"},
      {edit([](Json& o) { o["seriesBooks"] = Json::object(); }),
       "invalid type: map, expected a sequence"},
      {edit([](Json& o) { o["seriesBooks"][0].erase("bookOrder"); }), "missing field `bookOrder`"},
      {edit([](Json& o) { o["series"][0] = "x"; }),
       "invalid type: string \"x\", expected struct SeriesTable"},
      {Json(), "invalid type: null, expected struct CompleteSeries"},
      {parse("[[],[],[],[],[],[],[],[],[],[]]"),
       "invalid length 10, expected struct CompleteSeries with 11 elements"},
      {parse("[[],[],[],[],[],[],[],[],[],[],[],[],[],null,null,[]]"),
       "invalid length 16, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    auto r = rec::read<CompleteSeries>(c.value);
    // Every case here must fail, so a value that is read yields "<read>" and never matches.
    EXPECT_EQ(r ? "<read>" : r.error(), c.error) << c.value.dump().substr(0, 200);
  }
}

TEST(CompleteSeries, EmptyContainerWritesEveryKeyAsAnEmptyArray) {
  EXPECT_EQ(rec::to_json(CompleteSeries{}), kEmpty);
  // Reads the written form back, which shows that an empty array satisfies a required table where
  // a missing key or null does not.
  auto r = rec::read<CompleteSeries>(parse(kEmpty));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->series.empty());
}

}  // namespace
}  // namespace pennox::exchange
