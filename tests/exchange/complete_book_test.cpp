// The complete-book container: its field table, a realistic book read and written byte for
// byte, and the container's own failure order.
#include "exchange/complete_book.h"

#include <gtest/gtest.h>

#include "exchange/record_table.h"

namespace pennox::exchange {
namespace {

using namespace pennox::exchange::testing;

// The exact text a default CompleteBook must write: the 22 tables in declaration order, each as an
// empty array. The optional generation and setSince do not appear, because an empty one is left
// out rather than written as null. check_record also uses this as the minimal example, so a new
// required table has to be added here at its declared position.
constexpr std::string_view kEmpty =
    R"({"zorvBooks":[],"actSummaries":[],"aiGuideLine":[],"chapters":[],"chapterContents":[],"chapterInfos":[],"characters":[],"characterAttributes":[],"guideLine":[],"incidents":[],"issues":[],"locations":[],"plotPoints":[],"worlds":[],"worldElements":[],"locationElements":[],"locationSubElements":[],"bookTools":[],"spells":[],"spellTags":[],"notes":[],"noteTags":[]})";

// Loaded on the first call, so a missing fixture throws inside the running test and not during
// static initialisation.
const std::string& golden() {
  static const std::string text = read_fixture("complete_book_golden.json");
  return text;
}

TEST(CompleteBook, FieldTableGoldenRoundTripsAndValueKinds) {
  // parse_rows splits on single spaces, so each literal fragment except the last must end in one,
  // or two rows would run together. The 22 kinds without a trailing = are required, which makes 22
  // the shortest array form and 24 the longest.
  check_record(record_case<CompleteBook>(
      "zorvBooks:[ZorvBooksTable] actSummaries:[BookActSummariesTable] "
      "aiGuideLine:[BookAIGuideLineTable] chapters:[BookChaptersTable] "
      "chapterContents:[BookChapterContentTable] chapterInfos:[BookChapterInfosTable] "
      "characters:[BookCharactersTable] characterAttributes:[BookCharactersAttributesTable] "
      "guideLine:[BookGuideLineTable] incidents:[BookIncidentsTable] issues:[BookIssuesTable] "
      "locations:[BookLocationTable] plotPoints:[BookPlotPointsTable] worlds:[BookWorldTable] "
      "worldElements:[BookWorldElementsTable] locationElements:[LocationElementTable] "
      "locationSubElements:[LocationSubElementTable] bookTools:[BookToolsTable] "
      "spells:[BookSpellsTable] spellTags:[BookSpellTagsTable] notes:[NoteTable] "
      "noteTags:[NoteTagTable] generation:s?= setSince:json?=",
      golden(), kEmpty));
}

// Every table filled; the input has its keys in another order, whitespace, records in both
// forms, escaped non-ASCII text, unknown keys, and documents whose members must be sorted.
TEST(CompleteBook, RealisticBookIsReadAndWrittenByteForByte) {
  const std::string input = read_fixture("complete_book_in.json");
  auto book = rec::read<CompleteBook>(parse(input));
  ASSERT_TRUE(book) << book.error();
  EXPECT_EQ(rec::to_json(*book), golden());

  // Asserted rather than expected, because the next line indexes the third row.
  ASSERT_EQ(book->chapter_contents.size(), 3u);
  EXPECT_FALSE(book->chapter_contents[2].content.has_value());
  ASSERT_EQ(book->characters.size(), 2u);
  EXPECT_EQ(book->characters[0].first_name, "Élise");
  EXPECT_EQ(book->characters[1].last_name, std::nullopt);
  // The tags are compared as compact JSON text, not as an array, so their order and spacing count.
  EXPECT_EQ(book->spells[0].tags, R"(["st-1","st-2"])");
}

TEST(CompleteBook, ReadingFailsWholeWithTheFirstFault) {
  Json full = parse(golden());
  // Copies the full book before erasing, so no case sees the changes of another.
  auto without = [&](std::initializer_list<const char*> keys) {
    Json o = full;
    for (const char* k : keys) o.erase(k);
    return o;
  };
  // The values are JSON text: "null" sets a null and "[]" an empty array. A key the book lacks is
  // added, which is how the unknown-key cases are built.
  auto with = [&](std::initializer_list<std::pair<const char*, const char*>> values) {
    Json o = full;
    for (const auto& [k, v] : values) o[k] = parse(v);
    return o;
  };
  // The reader matches array elements to fields by position, so they are taken in declaration
  // order, 24 in all.
  Json array_form = Json::array();
  for (const auto& row : declared_fields<CompleteBook>()) array_form.push_back(full[row.key]);
  // The first n elements of the array form, padded with empty arrays past its end: 21 stops just
  // before noteTags, and 25 is all 24 fields plus one too many.
  auto array_of = [&](size_t n) {
    Json a = Json::array();
    for (size_t i = 0; i < n; ++i) a.push_back(i < array_form.size() ? array_form[i] : Json::array());
    return a;
  };
  // An empty error means the value must be read and written back as the golden text.
  struct Case {
    Json value;
    std::string_view error;
  };
  // Missing fields are reported in declaration order: without zorvBooks and noteTags the message
  // names zorvBooks, although noteTags sorts first.
  const std::vector<Case> cases = {
      {without({"noteTags"}), "missing field `noteTags`"},
      {without({"zorvBooks", "noteTags"}), "missing field `zorvBooks`"},
      {with({{"chapters", "null"}}), "invalid type: null, expected a sequence"},
      {with({{"Chapters", "[]"}, {"chapter_contents", "[]"}}), ""},
      {[&] {
         // Keys are case-sensitive, so "Chapters" is skipped as unknown and does not stand in for
         // the missing key.
         Json o = without({"chapters"});
         o["Chapters"] = Json::array();
         return o;
       }(),
       "missing field `chapters`"},
      // A bad array in byte order of keys comes first, and before a missing field.
      {[&] {
         // Three arrays are bad at once. Declaration order would report the 7 in zorvBooks, but
         // actSummaries sorts before chapters and zorvBooks, so its `true` is the fault named.
         Json o = with({{"zorvBooks", "[7]"}, {"chapters", "[{}]"}, {"actSummaries", "[true]"}});
         o.erase("noteTags");
         return o;
       }(),
       "invalid type: boolean `true`, expected struct BookActSummariesTable"},
      // One bad row fails the container with that row's own message.
      {[&] {
         Json o = full;
         o["chapters"][1].erase("chapter_id");
         return o;
       }(),
       "missing field `chapter_id`"},
      {with({{"extra", R"([{"not":"a record"}])"}}), ""},
      {array_of(21), "invalid length 21, expected struct CompleteBook with 22 elements"},
      {Json::array(), "invalid length 0, expected struct CompleteBook with 22 elements"},
      {array_of(25), "invalid length 25, expected fewer elements in array"},
      {[&] {
         // Index 20 is notes. Its one-element row fails before the reader finds that the 22nd
         // element is absent, so the message gives the row's length 1 and not the container's 21.
         Json a = array_of(21);
         a[20] = Json::array({Json::array({"n"})});
         return a;
       }(),
       "invalid length 1, expected struct NoteTable with 9 elements"},
      {Json("book"), "invalid type: string \"book\", expected struct CompleteBook"},
      {Json(true), "invalid type: boolean `true`, expected struct CompleteBook"},
  };
  for (const auto& c : cases) {
    auto r = rec::read<CompleteBook>(c.value);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(rec::to_json(*r), golden());
    } else {
      // An unexpected success shows up as "<read>" against the wanted message. The dump is cut to
      // 200 characters because a case can hold the whole book.
      EXPECT_EQ(r ? "<read>" : r.error(), c.error) << c.value.dump().substr(0, 200);
    }
  }
}

// Empty tables have to be written, since the reader treats each of these keys as required and
// would reject the output without them.
TEST(CompleteBook, EmptyContainerWritesEveryKeyAsAnEmptyArray) {
  EXPECT_EQ(rec::to_json(CompleteBook{}), kEmpty);
}

}  // namespace
}  // namespace pennox::exchange
