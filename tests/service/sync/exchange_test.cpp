// The exchange rules on their own: deletion records per side and in the applier's form, the
// margin, the not-older guard and the listed-rows-only series answer.
#include "service/sync/exchange.h"

#include <gtest/gtest.h>

namespace pennox::service::sync_exchange {
namespace {

using nlohmann::json;

// In seconds, 86400: far past the 60-second margin used in the test of future times.
constexpr int64_t kDayAhead = 24 * 3600;

// The book and the time are taken as json rather than as typed values, so that a case can pass
// null for the book or text for the time. A case that does not care about the time gets
// 1800000000.
json rec(std::string table, std::string entity, json book, json at = 1800000000) {
  return {{"table_name", table}, {"entity_id", entity}, {"book_id", book}, {"deleted_at", at}};
}

// Each case sends one record through applier_records for one side, and the record is kept as it
// came, rewritten or dropped. The table name decides first: it must match exactly and belong to
// the side, while "notes" is accepted on both.
TEST(SyncExchange, RecordsKeepOnlyTheSidesNamesInTheAppliersForm) {
  struct Case {
    const char* what;
    Side side;
    json in;
    json out;  // null: dropped
  };
  // The rewritten cases show the applier's form. A local link joins its two ids, so entity "s1_b1"
  // becomes entity "b1" with "s1" as its book_id, whether or not the series was given beside it.
  // Entity "b1" with a null book_id names no series anywhere and is dropped. The time loses its
  // fraction, 1800000000.75 becoming 1800000000, but a time given as text drops the record.
  const std::vector<Case> cases = {
      {"book name on the book side", Side::Book, rec("book_incidents", "i1", "b1"),
       rec("book_incidents", "i1", "b1")},
      {"series name on the book side", Side::Book, rec("series_spells", "sp1", nullptr), nullptr},
      {"book name on the series side", Side::Series, rec("book_chapters", "c1", "b1"), nullptr},
      {"unknown name", Side::Book, rec("book_worlds", "w1", "b1"), nullptr},
      {"letter case counts", Side::Series, rec("Series_Spells", "sp1", nullptr), nullptr},
      {"notes on the book side", Side::Book, rec("notes", "n1", "b1"), rec("notes", "n1", "b1")},
      {"notes on the series side", Side::Series, rec("notes", "n1", "s1"), rec("notes", "n1", "s1")},
      {"a book's own record names its book", Side::Book, rec("zorv_books", "b1", nullptr),
       rec("zorv_books", "b1", "b1")},
      {"the local series name", Side::Series, rec("book_series", "s1", nullptr),
       rec("zorv_series", "s1", nullptr)},
      {"a local series-book link", Side::Series, rec("series_books", "s1_b1", nullptr),
       rec("series_books", "b1", "s1")},
      {"a local link with its series", Side::Series, rec("series_books", "s1_b1", "s1"),
       rec("series_books", "b1", "s1")},
      {"a link already in the applier's form", Side::Series, rec("series_books", "b1", "s1"),
       rec("series_books", "b1", "s1")},
      {"a link naming no series", Side::Series, rec("series_books", "b1", nullptr), nullptr},
      {"a fraction of a second", Side::Book, rec("book_issues", "is1", "b1", 1800000000.75),
       rec("book_issues", "is1", "b1", 1800000000)},
      {"no entity", Side::Book, rec("book_issues", "", "b1"), nullptr},
      {"a time that is text", Side::Book, rec("book_issues", "is1", "b1", "soon"), nullptr},
      {"not an object", Side::Book, json("book_issues"), nullptr},
  };
  for (const auto& c : cases) {
    json got = applier_records(c.side, json::array({c.in}));
    // A dropped record leaves nothing in its place, so the answer to a one-record list is then an
    // empty list.
    if (c.out.is_null())
      EXPECT_TRUE(got.empty()) << c.what << ": " << got.dump();
    else
      EXPECT_EQ(got, json::array({c.out})) << c.what;
  }
  // An object where the list should be yields no records instead of an exception.
  EXPECT_TRUE(applier_records(Side::Book, json::object()).empty());
}

// A record's book is found by looking for its entity id in the summaries, at whatever depth it
// lies. The sub-element "s1" sits under e1 and l1 in the second book, so its record gets "b2".
TEST(SyncExchange, RecordsWithoutTheirBookGetItFromTheServicesSummaries) {
  json books = json::parse(R"([
    {"id":"b1","chapters":[{"id":"ch1","contents":[{"id":"v1"}],"info":{"id":"ci1"}}],
     "characters":[{"id":"c1","attributes":[{"id":"a1"}]}],"incidents":[{"id":"i1"}],
     "guideLine":null},
    {"id":"b2","locations":[{"id":"l1","elements":[{"id":"e1","subElements":[{"id":"s1"}]}]}]}])");
  // The last two records are the limits: "gone" is in no summary and keeps its null, and "ch1"
  // already names "b9" and keeps it, although the summaries hold that chapter under "b1".
  json records = json::array({rec("book_incidents", "i1", nullptr), rec("book_chapter_infos", "ci1", ""),
                              rec("book_characters_attributes", "a1", nullptr),
                              rec("location_sub_element", "s1", nullptr),
                              rec("book_issues", "gone", nullptr), rec("book_chapters", "ch1", "b9")});
  json out = with_book_ids(records, books);
  // The books are collected in the order the records were sent, so each expected value stands at
  // its record's position.
  std::vector<json> got;
  for (const auto& r : out) got.push_back(r["book_id"]);
  EXPECT_EQ(got, (std::vector<json>{"b1", "b1", "b1", "b2", nullptr, "b9"}));
  EXPECT_TRUE(lacks_book_id(rec("book_issues", "x", "")));
  EXPECT_FALSE(lacks_book_id(rec("book_issues", "x", "b1")));
}

// The client's time is moved back by 86400 seconds and never below zero: 3600 would give a
// negative time and yields 0, while 1800000000 yields 1799913600. Records from that last day are
// therefore answered again even if the client already has them.
TEST(SyncExchange, RecordsAreAnsweredFromADayBeforeTheClientsTime) {
  EXPECT_EQ(records_since(0), 0);
  EXPECT_EQ(records_since(-5), 0);
  EXPECT_EQ(records_since(3600), 0);
  EXPECT_EQ(records_since(1800000000), 1800000000 - 86400);
}

// The characters flag differs between the stored and the received row, which makes the two
// distinguishable beyond their times.
json tools(int64_t at, int characters) {
  return {{"book_id", "b1"}, {"user_id", "u1"}, {"characters_enabled", characters},
          {"last_update", at}};
}

// Rows are matched by id within their list, and a received row stays when its time is equal to the
// stored one's or later. A row with no stored counterpart stays whatever its time.
TEST(SyncExchange, ReceivedRowsOlderThanTheStoredOnesAreLeftOut) {
  json stored = {{"zorvBooks", {{{"book_id", "b1"}, {"title", "Serveur"}, {"last_update", 500}}}},
                 {"bookTools", {tools(500, 1)}},
                 {"chapters",
                  {{{"chapter_id", "c1"}, {"title", "old"}, {"last_update", 100}},
                   {{"chapter_id", "c2"}, {"title", "server"}, {"last_update", 300}},
                   {{"chapter_id", "c3"}, {"title", "same"}, {"last_update", 200}}}}};
  // Traced by chapter: c1 at 200 beats the stored 100, c2 at 200 loses to 300, and c3 ties at 200
  // and stays. c4 and c5 are not stored, so neither the tiny time of one nor the missing time of
  // the other matters.
  json in = {{"zorvBooks", {{{"book_id", "b1"}, {"title", "Client"}, {"last_update", 400}}}},
             {"bookTools", {tools(400, 0)}},
             {"chapters",
              {{{"chapter_id", "c1"}, {"title", "newer"}, {"last_update", 200}},
               {{"chapter_id", "c2"}, {"title", "older"}, {"last_update", 200}},
               {{"chapter_id", "c3"}, {"title", "equal"}, {"last_update", 200}},
               {{"chapter_id", "c4"}, {"title", "new"}, {"last_update", 1}},
               {{"chapter_id", "c5"}, {"title", "no time"}}}},
             {"notes", json::array()}};
  json out = not_older_rows(Side::Book, in, stored);
  // The book's own row stays for the write, as stored.
  EXPECT_EQ(out["zorvBooks"], stored["zorvBooks"]);
  // Unlike the book's own row, an older tools row is left out and not replaced by the stored one:
  // 400 is below 500.
  EXPECT_TRUE(out["bookTools"].empty());
  std::vector<std::string> titles;
  for (const auto& c : out["chapters"]) titles.push_back(c["title"]);
  EXPECT_EQ(titles, (std::vector<std::string>{"newer", "equal", "new", "no time"}));
  // A list received empty stays in the answer as an empty list.
  EXPECT_EQ(out["notes"], json::array());

  // Series rows are camelCase; the series' notes keep the snake_case keys of the stored form.
  json series_stored = {{"seriesCharacters", {{{"characterId", "c1"}, {"lastUpdate", 50}}}},
                        {"notes",
                         {{{"note_id", "n1"}, {"last_update", 50}},
                          {{"note_id", "n2"}, {"last_update", 50}}}},
                        {"noteTags", {{{"tag_id", "t1"}, {"last_update", 50}}}}};
  // The character at 40 is older than the stored 50 and goes. Of the notes, n1 at 40 goes and n2
  // at 60 stays.
  json series_in = {{"seriesCharacters", {{{"characterId", "c1"}, {"lastUpdate", 40}}}},
                    {"notes",
                     {{{"note_id", "n1"}, {"last_update", 40}},
                      {{"note_id", "n2"}, {"last_update", 60}}}},
                    {"noteTags", {{{"tag_id", "t1"}, {"lastUpdate", 90}}}}};
  json series_out = not_older_rows(Side::Series, series_in, series_stored);
  EXPECT_TRUE(series_out["seriesCharacters"].empty());
  EXPECT_EQ(series_out["notes"], json::parse(R"([{"note_id":"n2","last_update":60}])"));
  // Without a readable time a row that is already stored loses to the stored one, even though 90
  // is above 50. Chapter c5 above had no time either, but stayed because nothing was stored under
  // its id.
  EXPECT_TRUE(series_out["noteTags"].empty());  // its time is not where a note tag keeps it
}

// The received rows are turned into a comparison record that names the stored rows they have to be
// compared with. Lists become lists of ids, and the tables with one row per book become true or
// false.
TEST(SyncExchange, TheRowsToMeetAreTheReceivedOnesByTheirIds) {
  // The third chapter has no id to look up, so it is missing from the ids expected below. The id
  // key differs by list, such as attr_id for character attributes and sub_element_id for location
  // sub-elements.
  json in = {{"zorvBooks", {{{"book_id", "b1"}, {"last_update", 400}}}},
             {"chapters", {{{"chapter_id", "c1"}}, {{"chapter_id", "c2"}}, {{"title", "no id"}}}},
             {"chapterContents", {{{"content_id", "v1"}}}},
             {"characterAttributes", {{{"attr_id", "a1"}}}},
             {"locationSubElements", {{{"sub_element_id", "s1"}}}},
             {"spellTags", {{{"tag_id", "t1"}}}},
             {"notes", {{{"note_id", "n1"}}}},
             {"guideLine", {{{"book_id", "b1"}}}},
             {"aiGuideLine", json::array()}};
  json by_time = book_rows_to_meet(in, false);
  EXPECT_EQ(by_time["id"], "b1");
  EXPECT_EQ(by_time["chapters"], json({"c1", "c2"}));
  EXPECT_EQ(by_time["chapterContents"], json({"v1"}));
  EXPECT_EQ(by_time["characterAttributes"], json({"a1"}));
  EXPECT_EQ(by_time["locationSubElements"], json({"s1"}));
  EXPECT_EQ(by_time["spellTags"], json({"t1"}));
  EXPECT_EQ(by_time["notes"], json({"n1"}));
  // One received row gives true. An empty list, as for aiGuideLine, and an absent one, as for
  // bookTools, both give false.
  EXPECT_EQ(by_time["guideLine"], true);
  EXPECT_EQ(by_time["aiGuideLine"], false);
  EXPECT_EQ(by_time["bookTools"], false);
  // Every list of the record is there, empty where nothing was received.
  for (const char* k : {"chapterInfos", "characters", "locations", "locationElements", "worlds", "worldElements",
                        "incidents", "plotPoints", "issues", "actSummaries", "spells", "noteTags"})
    EXPECT_EQ(by_time[k], json::array()) << k;
  // Texts that meet the stored ones by their bases are not read for it.
  json by_base = book_rows_to_meet(in, true);
  EXPECT_EQ(by_base["chapterContents"], json::array());
  EXPECT_EQ(by_base["notes"], json::array());
  // The flag leaves other rows alone: chapters are still compared by time, so both ids remain.
  EXPECT_EQ(by_base["chapters"], json({"c1", "c2"}));
}

// The full series is cut down to the ids in the comparison record. The record's lists have names
// without the prefix, so "characters" filters "seriesCharacters", while "notes" is called the same
// on both sides.
TEST(SyncExchange, TheSeriesAnswerHoldsOnlyTheListedRows) {
  json complete = {{"series", {{{"seriesId", "s1"}}}},
                   {"seriesBooks", {{{"bookId", "b1"}}, {{"bookId", "b2"}}}},
                   {"seriesCharacters", {{{"characterId", "c1"}}, {{"characterId", "c2"}}}},
                   {"seriesCharacterAttributes", {{{"attrId", "a1"}}}},
                   {"seriesWorlds", {{{"worldId", "w1"}}}},
                   {"seriesWorldElements", {{{"elementId", "we1"}}}},
                   {"seriesLocations", {{{"locId", "l1"}}}},
                   {"seriesLocationElements", {{{"elementId", "le1"}}}},
                   {"seriesLocationSubElements", {{{"subElementId", "ls1"}}}},
                   {"seriesSpells", {{{"spellId", "sp1"}}}},
                   {"seriesSpellTags", {{{"tagId", "t1"}}}},
                   {"notes", {{{"note_id", "n1"}}, {{"note_id", "n2"}}}},
                   {"noteTags", {{{"tag_id", "nt1"}}}}};
  // Each list is applied by itself: the world element we1 is asked for although no world is, and
  // has to come without its parent. The id "unknown" matches no row and adds nothing, so one spell
  // tag is expected.
  json listed = {{"id", "s1"},           {"books", {"b2"}},          {"characters", {"c2"}},
                 {"characterAttributes", json::array()}, {"worlds", json::array()},
                 {"worldElements", {"we1"}}, {"locations", json::array()},
                 {"locationElements", json::array()}, {"locationSubElements", {"ls1"}},
                 {"spells", json::array()}, {"spellTags", {"t1", "unknown"}},
                 {"notes", {"n2"}}};
  json out = listed_series_rows(complete, listed);
  // The series' own row is sent whole, since it is not picked through a list.
  EXPECT_EQ(out["series"], complete["series"]);
  EXPECT_EQ(out["seriesBooks"], json::parse(R"([{"bookId":"b2"}])"));
  EXPECT_EQ(out["seriesCharacters"], json::parse(R"([{"characterId":"c2"}])"));
  EXPECT_TRUE(out["seriesCharacterAttributes"].empty());
  EXPECT_TRUE(out["seriesWorlds"].empty());
  EXPECT_EQ(out["seriesWorldElements"].size(), 1u);
  EXPECT_TRUE(out["seriesLocations"].empty());
  EXPECT_EQ(out["seriesLocationSubElements"].size(), 1u);
  EXPECT_TRUE(out["seriesSpells"].empty());
  EXPECT_EQ(out["seriesSpellTags"].size(), 1u);
  EXPECT_EQ(out["notes"], json::parse(R"([{"note_id":"n2"}])"));
  // A comparison record from before notes travelled lists none: none are sent.
  EXPECT_TRUE(out["noteTags"].empty());
}

// A time from a clock running ahead of the service's is stored as the service's time of receipt;
// anything within the margin, earlier or without a time stays as it came.
TEST(SyncExchange, TimesAheadOfTheServiceClockAreTakenAsItsOwn) {
  // The limit lies 60 seconds past the service's time. It only decides which times count as ahead;
  // the value put in their place is now, not the limit.
  constexpr int64_t now = 1800000000, limit = now + 60;
  // Chapters c1 and c2 test the edge: a time equal to the limit stays, and one second more turns
  // 1800000061 into 1800000000.
  json book = {{"zorvBooks", {{{"book_id", "b1"}, {"last_update", now + 25 * 3600}}}},
               {"chapters", {{{"chapter_id", "c1"}, {"last_update", limit}},
                             {{"chapter_id", "c2"}, {"last_update", limit + 1}},
                             {{"chapter_id", "c3"}, {"last_update", 1700000000.5}},
                             {{"chapter_id", "c4"}}}},
               {"notes", {{{"note_id", "n1"}, {"last_update", now + 600}}}}};
  json out = without_future_times(Side::Book, book, limit, now);
  EXPECT_EQ(out["zorvBooks"][0]["last_update"], now);
  EXPECT_EQ(out["chapters"][0]["last_update"], limit);
  EXPECT_EQ(out["chapters"][1]["last_update"], now);
  // An accepted time keeps its fraction here, whereas applier_records cuts it off. A row without a
  // time is not given one.
  EXPECT_EQ(out["chapters"][2]["last_update"], 1700000000.5);
  EXPECT_FALSE(out["chapters"][3].contains("last_update"));
  EXPECT_EQ(out["notes"][0]["last_update"], now);

  // Series rows keep their time under lastUpdate, so the side decides which key is checked.
  json series = {{"series", {{{"seriesId", "s1"}, {"lastUpdate", now + 7200}}}},
                 {"seriesCharacters", {{{"characterId", "c1"}, {"lastUpdate", now - 10}}}}};
  json s = without_future_times(Side::Series, series, limit, now);
  EXPECT_EQ(s["series"][0]["lastUpdate"], now);
  EXPECT_EQ(s["seriesCharacters"][0]["lastUpdate"], now - 10);

  // Deletion records keep their time in deleted_at and go through a function of their own under
  // the same limit. The first is a day ahead and is brought back to now; the second is already at
  // now and does not change.
  json records = records_without_future_times(
      json::array({rec("book_incidents", "i1", "b1", now + kDayAhead), rec("book_issues", "i2", "b1", now)}),
      limit, now);
  EXPECT_EQ(records[0]["deleted_at"], now);
  EXPECT_EQ(records[1]["deleted_at"], now);
}

}  // namespace
}  // namespace pennox::service::sync_exchange
