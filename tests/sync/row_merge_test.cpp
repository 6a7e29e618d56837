// Rows meeting their stored copy field by field against the row both sides last exchanged.
#include "sync/row_merge.h"

#include <gtest/gtest.h>

namespace pennox::sync {
namespace {

using nlohmann::json;

json character(const std::string& name, const std::string& nickname, const std::string& role,
               int64_t at, const std::string& user = "u1") {
  return {{"character_id", "c1"}, {"book_id", "b1"}, {"user_id", user}, {"first_name", name},
          {"nickname", nickname}, {"role", role},    {"last_update", at}};
}
json book_of(json row) { return {{"characters", json::array({std::move(row)})}}; }

TEST(RowMerge, FieldsMeetTheirBase) {
  // Exchanged with no nickname at all (NULL in the store).
  json base = character("Alma", "", "guide", 100);
  base["nickname"] = nullptr;
  struct Case {
    const char* name;
    json received, stored;
    json expected;             // the row written
    std::vector<std::string> conflicts;  // the fields reported
    bool onward;  // the row written is not the received one: the sender lacks fields of it
  };
  const std::vector<Case> cases{
      {"one field changed on each side: both kept, dated past both to travel on",
       character("Alma", "", "traîtresse", 150), character("Alma", "la Rousse", "guide", 160),
       character("Alma", "la Rousse", "traîtresse", 161), {}, true},
      {"only the sender changed: its row as sent",
       character("Alma Vérane", "", "guide", 150), character("Alma", "", "guide", 100),
       character("Alma Vérane", "", "guide", 150), {}, false},
      {"only this side changed: the stored row, its own time",
       character("Alma", "", "guide", 100), character("Alma", "Lili", "guide", 140),
       character("Alma", "Lili", "guide", 140), {}, true},
      {"the same field on both sides, the received one later: received, reported",
       character("Alma", "Rousse", "guide", 170), character("Alma", "Lili", "guide", 160),
       character("Alma", "Rousse", "guide", 170), {"nickname"}, false},
      {"the same field on both sides, the stored one later: stored, reported",
       character("Alma", "Rousse", "guide", 150), character("Alma", "Lili", "guide", 160),
       character("Alma", "Lili", "guide", 160), {"nickname"}, true},
      {"the same change on both sides: nothing to report",
       character("Alma", "Lili", "guide", 150), character("Alma", "Lili", "guide", 160),
       character("Alma", "Lili", "guide", 160), {}, false},
      {"a form saving \"\" where the store held nothing: not a change, the other side's value stands",
       character("Alma", "Rousse", "guide", 150), {{"character_id", "c1"}, {"book_id", "b1"}, {"user_id", "u1"},
       {"first_name", "Alma"}, {"nickname", ""}, {"role", "reine"}, {"last_update", 160}},
       character("Alma", "Rousse", "reine", 161), {}, true},
      {"owners differ between stores: not a change",
       character("Alma", "", "guide", 100, "service-author"), character("Alma", "Lili", "guide", 140),
       character("Alma", "Lili", "guide", 140, "service-author"), {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto merged = merge_rows(RowSide::Book, book_of(c.received), book_of(c.stored), {{"c1", base}}, BasesOf::Incoming);
    EXPECT_EQ(merged.rows["characters"][0], c.expected);
    std::vector<std::string> fields;
    for (const auto& f : merged.conflicts) {
      fields.push_back(f.field);
      EXPECT_EQ(f.kind, "characters");
      EXPECT_EQ(f.id, "c1");
      EXPECT_EQ(f.name, "Alma");
    }
    EXPECT_EQ(fields, c.conflicts);
    EXPECT_EQ(merged.onward.contains("characters"), c.onward);
  }
}

// The sender's base is of a store since put back to an older copy: its own changes still count,
// and a stored value it did not change stands only where it is newer than the base: a machine set
// it since the restore, or the stored row is as new as the base (by the copy's time where the
// service kept one, by the row's own where it was written since without naming its fields).
TEST(RowMerge, AStaleBaseOfTheSenderKeepsWhatMachinesSetSinceTheRestore) {
  json base = character("Alma", "", "guide", 100);
  base[std::string(kStaleBaseKey)] = true;
  struct Case {
    const char* name;
    json received, stored;
    json set_since;  // what the service kept of the row since the restore
    json expected;
    std::vector<std::string> conflicts;
    json now_set;    // the fields the sender's values now hold
  };
  const std::vector<Case> cases{
      {"the stored row is the older copy's: the sender's row",
       character("Alma", "", "guide", 150), character("Ana", "", "reine", 90), json::array(),
       character("Alma", "", "guide", 150), {}, {"first_name", "role"}},
      {"a field another machine set since: kept beside the sender's change",
       character("Alma", "Lili", "guide", 150), character("Alma", "", "reine", 160), {"role"},
       character("Alma", "Lili", "reine", 161), {}, {"nickname"}},
      {"the same field set since on both: the later, reported",
       character("Alma", "Lili", "guide", 170), character("Alma", "Rousse", "guide", 160), {"nickname"},
       character("Alma", "Lili", "guide", 170), {"nickname"}, {"nickname"}},
      {"a value the copy holds, newer than the base: kept beside the sender's change",
       character("Alma", "", "héritière", 150), character("Alma", "Lison", "guide", 120), json(),
       character("Alma", "Lison", "héritière", 151), {}, {"role"}},
      {"a row written since its entry (an online save): its values stand",
       character("Alma", "", "guide", 150), character("Alma", "", "reine", 160),
       {{"fields", json::array()}, {"copyTime", 90}, {"lastTime", 120}},
       character("Alma", "", "reine", 160), {}, json::array()},
      {"the copy's time before the base: only the fields set since stand",
       character("Alma", "", "guide", 150), character("Alma", "Lili", "reine", 160),
       {{"fields", {"nickname"}}, {"copyTime", 90}, {"lastTime", 160}},
       character("Alma", "Lili", "guide", 161), {}, {"role"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto merged = merge_rows(RowSide::Book, book_of(c.received), book_of(c.stored), {{"c1", base}},
                             BasesOf::Incoming, {{"c1", c.set_since}});
    EXPECT_EQ(merged.rows["characters"][0], c.expected);
    std::vector<std::string> fields;
    for (const auto& f : merged.conflicts) fields.push_back(f.field);
    EXPECT_EQ(fields, c.conflicts);
    EXPECT_EQ(merged.set_since["c1"]["fields"], c.now_set);
    EXPECT_EQ(merged.set_since["c1"]["copyTime"], book_of(c.stored)["characters"][0]["last_update"]);
  }
}

// This side's own base is of an earlier generation (rows read back after an online change, before
// the refresh that sends this side's rows): where the service said what was set in its row since
// its restore, the row is met as the service will meet this side's, so that a value the service
// holds from the older copy does not replace the one held here.
TEST(RowMerge, ThisSidesStaleBaseMeetsTheServicesRowByWhatWasSetSince) {
  json base = character("Alma", "Lili", "guide", 100);
  base[std::string(kStaleBaseKey)] = true;
  const json here = book_of(character("Alma", "Lili", "guide", 100));
  struct Case {
    const char* name;
    json received;   // the service's row
    json set_since;  // what the service said of it (null: nothing)
    json expected;
    bool onward;
  };
  const std::vector<Case> cases{
      {"a field set there since, the copy's older one beside it: each side's newer value",
       character("Alma", "", "reine", 160), {{"fields", {"role"}}, {"copyTime", 90}, {"lastTime", 160}},
       character("Alma", "Lili", "reine", 160), true},
      {"the copy's row newer than this side's base: the service's row",
       character("Alma", "", "reine", 160), {{"fields", {"role"}}, {"copyTime", 120}, {"lastTime", 160}},
       character("Alma", "", "reine", 160), false},
      {"nothing said: the service's row, as ever", character("Alma", "", "reine", 160), json(),
       character("Alma", "", "reine", 160), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json said = c.set_since.is_null() ? json::object() : json{{"c1", c.set_since}};
    auto merged = merge_rows(RowSide::Book, book_of(c.received), here, {{"c1", base}}, BasesOf::Stored, said);
    EXPECT_EQ(merged.rows["characters"][0], c.expected);
    EXPECT_EQ(merged.onward.contains("characters"), c.onward);
    EXPECT_TRUE(merged.conflicts.empty());
  }
}

// Received from the service: the same row under another time takes the service's time; a row
// this side changed keeps its own, so that it still goes to a service that compares times.
TEST(RowMerge, ThisSideTakesTheServicesTimeOfTheSameRowOnly) {
  const json base = character("Alma", "", "guide", 100);
  auto same = merge_rows(RowSide::Book, book_of(character("Alma", "Lili", "guide", 170)),
                         book_of(character("Alma", "Lili", "guide", 160)), {{"c1", base}}, BasesOf::Stored);
  EXPECT_EQ(same.rows["characters"][0]["last_update"], 170);
  EXPECT_TRUE(same.onward.empty());
  auto changed = merge_rows(RowSide::Book, book_of(character("Alma", "", "guide", 150)),
                            book_of(character("Alma", "Lili", "guide", 160)), {{"c1", base}}, BasesOf::Stored);
  EXPECT_EQ(changed.rows["characters"][0], character("Alma", "Lili", "guide", 160));
}

TEST(RowMerge, RowsWithoutBaseOrStoredCopyGoAsReceived) {
  const json received = book_of(character("Alma", "Rousse", "guide", 150));
  const json stored = book_of(character("Alma", "Lili", "reine", 160));
  // No base (a row not exchanged since, an older client): whole, by time, as before.
  EXPECT_EQ(merge_rows(RowSide::Book, received, stored, json::object(), BasesOf::Incoming).rows, received);
  // No stored copy: a new row.
  EXPECT_EQ(merge_rows(RowSide::Book, received, json::object(), {{"c1", character("A", "", "", 1)}}, BasesOf::Incoming).rows,
            received);
}

TEST(RowMerge, SeriesRowsNameTheirFieldsInTheirOwnKeys) {
  auto hero = [](const std::string& role, const std::string& nickname, int64_t at) {
    return json{{"characterId", "h1"}, {"seriesId", "s1"}, {"userId", "u1"}, {"firstName", "Ilse"},
                {"nickname", nickname}, {"role", role}, {"lastUpdate", at}};
  };
  auto series = [](json row) { return json{{"seriesCharacters", json::array({std::move(row)})}}; };
  auto merged = merge_rows(RowSide::Series, series(hero("reine", "Rousse", 300)), series(hero("guide", "Lili", 200)),
                           {{"h1", hero("guide", "", 100)}}, BasesOf::Incoming);
  EXPECT_EQ(merged.rows["seriesCharacters"][0], hero("reine", "Rousse", 300));
  ASSERT_EQ(merged.conflicts.size(), 1u);
  EXPECT_EQ(merged.conflicts[0].field, "nickname");
  EXPECT_EQ(merged.conflicts[0].name, "Ilse");
}

TEST(RowMerge, ADigestTellsRowsApartByTheirFieldsAlone) {
  const json row = character("Alma", "Lili", "guide", 100);
  auto with = [&](const char* key, json value) {
    json r = row;
    r[key] = std::move(value);
    return r;
  };
  json without_nickname = row;
  without_nickname.erase("nickname");
  struct Case {
    const char* name;
    json other;
    bool same;
  };
  const std::vector<Case> cases{
      {"another time", with("last_update", 250), true},
      {"another store's owner", with("user_id", "service-author"), true},
      {"the name's digest (derived, follows the name)", with("first_name_hash", "h2"), true},
      {"a field cleared to NULL", with("role", nullptr), false},
      {"another field's value", with("nickname", "Rousse"), false},
      {"a field emptied", with("nickname", ""), false},
      {"the series form's time key", with("lastUpdate", 9), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(row_digest(row) == row_digest(c.other), c.same);
  }
  // Blank and absent alike, in whichever form a store holds them.
  EXPECT_EQ(row_digest(with("nickname", "")), row_digest(with("nickname", nullptr)));
  EXPECT_EQ(row_digest(with("nickname", nullptr)), row_digest(without_nickname));
  // The digests of a complete book, by row id, for the rows that merge field by field only.
  const auto digests = row_digests(RowSide::Book, {{"characters", json::array({row})},
                                                   {"issues", json::array({{{"issue_id", "i1"}}})}});
  ASSERT_EQ(digests.size(), 1u);
  EXPECT_EQ(digests.at("c1"), row_digest(row));
}

}  // namespace
}  // namespace pennox::sync
