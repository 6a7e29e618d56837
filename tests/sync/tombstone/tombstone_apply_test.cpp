// Applying received deletion records through the dispatcher: the two sides' table names, the
// not-found rule, repeated batches, the series-book entity forms, unknown names, and the exchange
// of every recorded kind between two stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_store.h"

namespace pennox::testing {
namespace {

// What an applier answers when it kept no copy.
constexpr std::string_view kNoneKept = R"({"keptCopies":[]})";

// One row of every kind the deletes record, plus rows that must survive.
constexpr const char* kRows[] = {
    "INSERT INTO zorv_users (user_id, username, email, origin_email, origin_username) VALUES "
    "('u1', 'x', 'x', 'x', 'x')",
    "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) VALUES ('b1', 'u1', 't', "
    "'h'), ('b2', 'u1', 't', 'h'), ('b3', 'u1', 't', 'h')",
    "INSERT INTO book_chapters (chapter_id, book_id, author_id, title) VALUES ('ch1', 'b1', 'u1', "
    "'t'), ('ch2', 'b1', 'u1', 't')",
    "INSERT INTO book_chapter_infos (chapter_info_id, chapter_id, book_id, author_id) VALUES "
    "('ci1', 'ch2', 'b1', 'u1'), ('ci2', 'ch2', 'b1', 'u1')",
    "INSERT INTO book_characters (character_id, book_id, user_id, first_name, category) VALUES "
    "('bc1', 'b1', 'u1', 'f', 'c'), ('bc2', 'b1', 'u1', 'f', 'c')",
    "INSERT INTO book_characters_attributes (attr_id, character_id, user_id, attribute_name, "
    "attribute_value) VALUES ('ba1', 'bc2', 'u1', 'n', 'v'), ('ba2', 'bc2', 'u1', 'n', 'v')",
    "INSERT INTO book_location (loc_id, book_id, user_id, loc_name, loc_original_name) VALUES "
    "('l1', 'b1', 'u1', 'n', 'h'), ('l2', 'b1', 'u1', 'n', 'h')",
    "INSERT INTO location_element (element_id, location, user_id, element_name, original_name) "
    "VALUES ('le1', 'l2', 'u1', 'n', 'h'), ('le2', 'l2', 'u1', 'n', 'h')",
    "INSERT INTO location_sub_element (sub_element_id, element_id, user_id, sub_elem_name, "
    "original_name) VALUES ('ls1', 'le2', 'u1', 'n', 'h'), ('ls2', 'le2', 'u1', 'n', 'h')",
    "INSERT INTO book_world (world_id, name, hashed_name, author_id, book_id) VALUES ('w1', 'n', "
    "'h', 'u1', 'b1')",
    "INSERT INTO book_world_elements (element_id, world_id, user_id, element_type, name, "
    "original_name) VALUES ('we1', 'w1', 'u1', 1, 'n', 'h'), ('we2', 'w1', 'u1', 1, 'n', 'h')",
    "INSERT INTO book_spells (spell_id, book_id, user_id, name, name_hash) VALUES ('sp1', 'b1', "
    "'u1', 'n', 'h'), ('sp2', 'b1', 'u1', 'n', 'h')",
    "INSERT INTO book_spell_tags (tag_id, book_id, user_id, name, name_hash) VALUES ('st1', 'b1', "
    "'u1', 'n', 'h'), ('st2', 'b1', 'u1', 'n', 'h')",
    "INSERT INTO book_incidents (incident_id, author_id, book_id, title, hashed_title) VALUES "
    "('inc1', 'u1', 'b1', 't', 'h'), ('inc2', 'u1', 'b1', 't', 'h')",
    "INSERT INTO book_plot_points (plot_point_id, title, hashed_title, author_id, book_id) VALUES "
    "('pp1', 't', 'h', 'u1', 'b1'), ('pp2', 't', 'h', 'u1', 'b1')",
    "INSERT INTO book_issues (issue_id, author_id, book_id, name, hashed_issue_name) VALUES "
    "('is1', 'u1', 'b1', 'n', 'h'), ('is2', 'u1', 'b1', 'n', 'h')",
    "INSERT INTO notes (note_id, owner_type, owner_id, user_id, title, title_hash) VALUES ('n1', "
    "'book', 'b1', 'u1', 't', 'h'), ('n2', 'series', 's1', 'u1', 't', 'h')",
    "INSERT INTO note_tags (tag_id, owner_type, owner_id, user_id, name, name_hash) VALUES "
    "('nt1', 'book', 'b1', 'u1', 'n', 'h'), ('nt2', 'book', 'b1', 'u1', 'n', 'h')",
    "INSERT INTO book_series (series_id, user_id, name, hashed_name) VALUES ('s1', 'u1', 'n', "
    "'h'), ('s2', 'u1', 'n', 'h')",
    "INSERT INTO series_books (series_id, book_id, book_order) VALUES ('s1', 'b1', 1), ('s1', "
    "'b3', 2)",
    "INSERT INTO series_characters (character_id, series_id, user_id, first_name, category) "
    "VALUES ('sc1', 's1', 'u1', 'f', 'c'), ('sc2', 's1', 'u1', 'f', 'c')",
    "INSERT INTO series_characters_attributes (attr_id, character_id, user_id, attribute_name, "
    "attribute_value) VALUES ('sa1', 'sc2', 'u1', 'n', 'v'), ('sa2', 'sc2', 'u1', 'n', 'v')",
    "INSERT INTO series_locations (loc_id, series_id, user_id, loc_name, loc_original_name) "
    "VALUES ('sl1', 's1', 'u1', 'n', 'h'), ('sl2', 's1', 'u1', 'n', 'h')",
    "INSERT INTO series_location_elements (element_id, location_id, user_id, element_name, "
    "original_name) VALUES ('sle1', 'sl2', 'u1', 'n', 'h'), ('sle2', 'sl2', 'u1', 'n', 'h')",
    "INSERT INTO series_location_sub_elements (sub_element_id, element_id, user_id, "
    "sub_elem_name, original_name) VALUES ('slx1', 'sle2', 'u1', 'n', 'h'), ('slx2', 'sle2', "
    "'u1', 'n', 'h')",
    "INSERT INTO series_worlds (world_id, series_id, user_id, name, hashed_name) VALUES ('sw1', "
    "'s1', 'u1', 'n', 'h')",
    "INSERT INTO series_world_elements (element_id, world_id, user_id, element_type, name, "
    "original_name) VALUES ('swe1', 'sw1', 'u1', 1, 'n', 'h'), ('swe2', 'sw1', 'u1', 1, 'n', 'h')",
    "INSERT INTO series_spells (spell_id, series_id, user_id, name, name_hash) VALUES ('ss1', "
    "'s1', 'u1', 'n', 'h'), ('ss2', 's1', 'u1', 'n', 'h')",
    "INSERT INTO series_spell_tags (tag_id, series_id, user_id, name, hashed_name) VALUES "
    "('sst1', 's1', 'u1', 'n', 'h'), ('sst2', 's1', 'u1', 'n', 'h')",
};

// The tables whose row counts the exchange test compares between the stores. removed_items is left
// out because the two sides rightly differ there: the applier records no note deletions.
// zorv_users, book_world and series_worlds are left out too, as no delete below targets them.
constexpr const char* kTables[] = {
    "zorv_books", "book_chapters", "book_chapter_infos", "book_characters",
    "book_characters_attributes", "book_location", "location_element", "location_sub_element",
    "book_world_elements", "book_spells", "book_spell_tags", "book_incidents", "book_plot_points",
    "book_issues", "notes", "note_tags", "book_series", "series_books", "series_characters",
    "series_characters_attributes", "series_locations", "series_location_elements",
    "series_location_sub_elements", "series_world_elements", "series_spells", "series_spell_tags"};

// The local deletes of one row of every recorded kind, leaves before their parents.
struct LocalDelete {
  // Command name passed to the dispatcher.
  const char* cmd;
  // The JSON object for that command; the caller wraps it as {"data":...} before sending.
  const char* data;
};
// Each target is a row without children: ba1 and ba2 hang from bc2, so deleting bc1 takes no
// attribute with it, and ch1 goes while the infos sit under ch2. One command therefore yields one
// deletion record, which the size check in the exchange test relies on. The deletedAt values run
// from 11 to 36 without repeats, so a time identifies its record. A new entry needs a seeded row
// of its own plus a sibling or parent that survives.
constexpr LocalDelete kDeletes[] = {
    {"remove_chapter", R"({"chapterId":"ch1","bookId":"b1","deletedAt":11})"},
    {"remove_chapter_information", R"({"chapterInfoId":"ci1","bookId":"b1","deletedAt":12})"},
    {"delete_character_attribute", R"({"attributeId":"ba1","bookId":"b1","deletedAt":13})"},
    {"delete_character", R"({"characterId":"bc1","bookId":"b1","deletedAt":14})"},
    {"delete_location_sub_element", R"({"subElementId":"ls1","bookId":"b1","deletedAt":15})"},
    {"delete_location_element", R"({"elementId":"le1","bookId":"b1","deletedAt":16})"},
    {"delete_location_section", R"({"locationId":"l1","bookId":"b1","deletedAt":17})"},
    {"remove_world_element", R"({"elementId":"we1","bookId":"b1","deletedAt":18})"},
    {"delete_spell", R"({"spellId":"sp1","bookId":"b1","deletedAt":19})"},
    {"delete_spell_tag", R"({"tagId":"st1","bookId":"b1","deletedAt":20})"},
    {"remove_incident", R"({"bookId":"b1","incidentId":"inc1","deletedAt":21})"},
    {"remove_plot_point", R"({"plotId":"pp1","bookId":"b1","deletedAt":22})"},
    {"remove_issue", R"({"bookId":"b1","issueId":"is1","deletedAt":23})"},
    {"delete_note", R"({"noteId":"n1","bookId":"b1","deletedAt":24})"},
    {"delete_note_tag", R"({"tagId":"nt1","ownerType":"book","ownerId":"b1","deletedAt":25})"},
    {"delete_book", R"({"id":"b2","deletedAt":26})"},
    {"remove_book_from_series", R"({"seriesId":"s1","bookId":"b1","deletedAt":27})"},
    {"delete_series_character_attribute", R"({"attributeId":"sa1","deletedAt":28})"},
    {"delete_series_character", R"({"characterId":"sc1","deletedAt":29})"},
    {"delete_series_location_sub_element", R"({"subElementId":"slx1","deletedAt":30})"},
    {"delete_series_location_element", R"({"elementId":"sle1","deletedAt":31})"},
    {"delete_series_location", R"({"locationId":"sl1","deletedAt":32})"},
    {"delete_series_world_element", R"({"elementId":"swe1","deletedAt":33})"},
    {"delete_series_spell", R"({"spellId":"ss1","deletedAt":34})"},
    {"delete_series_spell_tag", R"({"tagId":"sst1","deletedAt":35})"},
    {"delete_series", R"({"seriesId":"s2","deletedAt":36})"},
};

// The tables the series list carries; the rest go to the book list.
bool series_side(const std::string& table) {
  // Records of deleted series carry the name zorv_series, although the rows live in book_series,
  // so the prefix test alone would miss them. Example: series_spells gives true by prefix,
  // zorv_series by equality, and notes gives false and goes to the book list.
  return table.starts_with("series_") || table == "zorv_series";
}

// Holds two stores with identical content, so a difference between them can come only from what a
// test does. Tests that need just one store work on a.
class TombstoneApply : public ::testing::Test {
 protected:
  // An ASSERT inside seed returns from seed alone, but GoogleTest skips the test body after a
  // fatal failure in SetUp, so no test runs on half-filled stores.
  void SetUp() override { seed(a); seed(b); }
  // Returns void because ASSERT_TRUE expands to a plain return on failure.
  static void seed(TestStore& s) {
    s.sign_in("u1");
    // Runs the statements in array order, which puts owners before the rows that name them, such
    // as the user before the books and the books before the chapters. The failing SQL is printed,
    // since the loop gives no other hint of which insert broke.
    for (const char* sql : kRows) ASSERT_TRUE(db::execute(s.conn(), sql)) << sql;
  }
  // Reads the first column of the first row, so it also serves for a single integer column such as
  // deleted_at. The result is unwrapped without a check: a COUNT query gives a row in any case,
  // while a plain column query needs a matching row to exist.
  static int64_t count(TestStore& s, const std::string& sql) {
    return db::query_one(s.conn(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }
  // Builds one string of "table=n " pieces in kTables order, so a single EXPECT_EQ covers all the
  // tables and a mismatch shows which one differs. After the deletes, for example, it begins with
  // "zorv_books=2 ", since b2 is gone and b1 and b3 remain.
  static std::string counts(TestStore& s) {
    std::string out;
    for (const char* t : kTables)
      out += std::string(t) + "=" + std::to_string(count(s, std::string("SELECT COUNT(*) FROM ") + t)) + " ";
    return out;
  }
  TestStore a, b;
};

// Runs the whole path: local deletes on a, listing of the records, splitting them by side,
// applying both lists on b, then applying them a second time.
TEST_F(TombstoneApply, EveryRecordedKindDeletedOnOneStoreGoesOnTheOther) {
  // ASSERT rather than EXPECT, because one failed delete would make the later size and count
  // checks meaningless.
  for (const auto& d : kDeletes)
    ASSERT_EQ(a.ok(d.cmd, std::string(R"({"data":)") + d.data + "}"), "true") << d.cmd;
  // A since of 0 lies below the smallest deletedAt, 11, so the listing covers every delete made
  // above.
  auto listed = nlohmann::json::parse(a.ok("get_tombstones_since", R"({"since":0})"));
  ASSERT_EQ(listed.size(), std::size(kDeletes));
  // Both start as explicit arrays: a default json value is null and would be dumped as null, not
  // [], if nothing were pushed to it.
  nlohmann::json book_list = nlohmann::json::array(), series_list = nlohmann::json::array();
  for (const auto& t : listed) {
    auto table = t["table_name"].get<std::string>();
    (series_side(table) ? series_list : book_list).push_back(t);
    // Notes go in both lists alike; send the note records on the book side only.
  }
  EXPECT_EQ(b.ok("apply_book_tombstones", R"({"tombstones":)" + book_list.dump() + "}"), kNoneKept);
  EXPECT_EQ(b.ok("apply_series_tombstones", R"({"tombstones":)" + series_list.dump() + "}"),
            kNoneKept);
  // Exactly the same rows are left on both stores.
  EXPECT_EQ(counts(b), counts(a));
  // Only the link s1 to b1 was removed. The surviving b3 link shows that the delete matches the
  // pair and does not clear the series.
  EXPECT_EQ(count(b, "SELECT COUNT(*) FROM series_books WHERE book_id = 'b3'"), 1);
  // B recorded the deletions it applied (notes excepted), under the received times, with fresh ids.
  EXPECT_EQ(count(b, "SELECT COUNT(*) FROM removed_items"), std::ssize(kDeletes) - 2);
  // The entity id must not be reused as the record's own key, because rows of different tables may
  // share an id.
  EXPECT_EQ(count(b, "SELECT COUNT(*) FROM removed_items WHERE removal_id = entity_id"), 0);
  // 36 is the deletedAt that a was given for s2, so b keeps the received time instead of its own
  // clock.
  EXPECT_EQ(count(b, "SELECT deleted_at FROM removed_items WHERE table_name = 'zorv_series'"), 36);
  // A link has no id of its own, so its stored entity id joins series and book as s1_b1, and the
  // book_id column holds the series id.
  EXPECT_EQ(count(b, "SELECT COUNT(*) FROM removed_items WHERE table_name = 'series_books' AND "
                     "entity_id = 's1_b1' AND book_id = 's1'"),
            1);

  // The same batch again: nothing is found, which counts as done, and nothing is recorded twice.
  EXPECT_EQ(b.ok("apply_book_tombstones", R"({"tombstones":)" + book_list.dump() + "}"), kNoneKept);
  EXPECT_EQ(b.ok("apply_series_tombstones", R"({"tombstones":)" + series_list.dump() + "}"),
            kNoneKept);
  // Still 26 - 2 = 24, the two being the note and the note tag. A row that is not found must not
  // write a record, or each repeated exchange would make the table grow.
  EXPECT_EQ(count(b, "SELECT COUNT(*) FROM removed_items"), std::ssize(kDeletes) - 2);
}

// An id is unique only within its table. Here X is both an issue and an incident, and Y both a
// location element and a sub-element, so deletes and records must go by table and id together.
TEST_F(TombstoneApply, RowsSharingOneIdAreEachDeletedLocallyAndWhenReceived) {
  for (TestStore* s : {&a, &b}) {
    ASSERT_TRUE(db::execute(s->conn(), "INSERT INTO book_issues (issue_id, author_id, book_id, name, "
                                       "hashed_issue_name) VALUES ('X', 'u1', 'b1', 'n', 'h')"));
    ASSERT_TRUE(db::execute(s->conn(), "INSERT INTO book_incidents (incident_id, author_id, book_id, "
                                       "title, hashed_title) VALUES ('X', 'u1', 'b1', 't', 'h')"));
    // Element Y sits under l2 while sub-element Y sits under le2, not under element Y. Neither
    // delete can therefore remove the other row as its child, and each one has to find its own.
    ASSERT_TRUE(db::execute(s->conn(), "INSERT INTO location_element (element_id, location, user_id, "
                                       "element_name, original_name) VALUES ('Y', 'l2', 'u1', 'n', 'h')"));
    ASSERT_TRUE(db::execute(s->conn(), "INSERT INTO location_sub_element (sub_element_id, element_id, "
                                       "user_id, sub_elem_name, original_name) VALUES ('Y', 'le2', "
                                       "'u1', 'n', 'h')"));
  }
  EXPECT_EQ(a.ok("remove_issue", R"({"data":{"bookId":"b1","issueId":"X","deletedAt":1}})"), "true");
  EXPECT_EQ(a.ok("remove_incident", R"({"data":{"bookId":"b1","incidentId":"X","deletedAt":2}})"), "true");
  EXPECT_EQ(a.ok("delete_location_sub_element",
                 R"({"data":{"subElementId":"Y","bookId":"b1","deletedAt":3}})"), "true");
  EXPECT_EQ(a.ok("delete_location_element", R"({"data":{"elementId":"Y","bookId":"b1","deletedAt":4}})"),
            "true");
  // Four records for two distinct ids; recording by entity id alone would leave two.
  EXPECT_EQ(count(a, "SELECT COUNT(*) FROM removed_items"), 4);

  // Records may also come as arrays, in the order table name, entity id, book id, deletion time.
  // The adjacent raw strings join into one JSON text, so the comma ending the first piece is part
  // of the data.
  EXPECT_EQ(b.ok("apply_book_tombstones",
                 R"({"tombstones":[["book_issues","X","b1",1],["book_incidents","X","b1",2],)"
                 R"(["location_sub_element","Y","b1",3],["location_element","Y","b1",4]]})"),
            kNoneKept);
  EXPECT_EQ(count(b, "SELECT COUNT(*) FROM removed_items"), 4);
  // Counts cannot be negative, so a sum of 0 means that each of the four rows is gone.
  EXPECT_EQ(count(b, "SELECT COUNT(*) FROM book_issues WHERE issue_id = 'X'") +
                count(b, "SELECT COUNT(*) FROM book_incidents WHERE incident_id = 'X'") +
                count(b, "SELECT COUNT(*) FROM location_element WHERE element_id = 'Y'") +
                count(b, "SELECT COUNT(*) FROM location_sub_element WHERE sub_element_id = 'Y'"),
            0);
}

// Checks that each side accepts only its own record names, then how a missing book id is handled
// for links, issues and incidents.
TEST_F(TombstoneApply, TableNamesPerSideAndTheBookIdRules) {
  struct Case {
    const char* cmd;
    const char* records;
    const char* error;  // nullptr: answers null
  };
  // The cases share store a and run in order, so none may change it; the counts after the loop
  // depend on that. book_series is refused although such a table exists, because records call it
  // zorv_series, and Book_Issues shows that names are matched by exact case.
  const Case cases[] = {
      {"apply_series_tombstones", R"([{"table_name":"book_series","entity_id":"s1","deleted_at":1}])",
       "Unknown tombstone table: book_series"},
      {"apply_series_tombstones", R"([{"table_name":"zorv_books","entity_id":"b1","deleted_at":1}])",
       "Unknown tombstone table: zorv_books"},
      {"apply_book_tombstones", R"([{"table_name":"series_spells","entity_id":"ss1","deleted_at":1}])",
       "Unknown tombstone table: series_spells"},
      {"apply_book_tombstones", R"([{"table_name":"Book_Issues","entity_id":"is1","deleted_at":1}])",
       "Unknown tombstone table: Book_Issues"},
      // Without book_id a series-book record is skipped; the link stays.
      {"apply_series_tombstones", R"([{"table_name":"series_books","entity_id":"b3","deleted_at":1}])",
       nullptr},
      // A series, a series book and a series character not stored here: done.
      {"apply_series_tombstones",
       R"([["zorv_series","nope",null,1],["series_books","b1","nope",1],["series_characters","nope",null,1]])",
       nullptr},
      {"apply_book_tombstones", "[]", nullptr},
  };
  for (const auto& c : cases) {
    std::string args = std::string(R"({"tombstones":)") + c.records + "}";
    if (c.error) EXPECT_EQ(a.err(c.cmd, args), q(c.error)) << c.records;
    else EXPECT_EQ(a.ok(c.cmd, args), kNoneKept) << c.records;
  }
  // Both seeded links, s1 with b1 and s1 with b3, are still there.
  EXPECT_EQ(count(a, "SELECT COUNT(*) FROM series_books"), 2);
  // Refused names, skipped links and rows not found all leave no record behind.
  EXPECT_EQ(count(a, "SELECT COUNT(*) FROM removed_items"), 0);

  // A book-side record without book_id: the applier records the book id "", and the incident
  // delete, which matches the book too, deletes nothing.
  EXPECT_EQ(a.ok("apply_book_tombstones",
                 R"({"tombstones":[{"table_name":"book_issues","entity_id":"is1","deleted_at":5},)"
                 R"({"table_name":"book_incidents","entity_id":"inc1","book_id":null,"deleted_at":5}]})"),
            kNoneKept);
  EXPECT_EQ(count(a, "SELECT COUNT(*) FROM removed_items WHERE book_id = '' AND entity_id = 'is1'"), 1);
  // Unlike the issue, which is found by its id alone, the incident needs its book id to match, and
  // the null given here does not match b1.
  EXPECT_EQ(count(a, "SELECT COUNT(*) FROM book_incidents WHERE incident_id = 'inc1'"), 1);
  // The one record is the issue's; the incident that was not deleted adds none.
  EXPECT_EQ(count(a, "SELECT COUNT(*) FROM removed_items"), 1);

  // The series-book record in the form of the Part (entity = book id) works as well.
  EXPECT_EQ(a.ok("apply_series_tombstones", R"({"tombstones":[["series_books","b3","s1",6]]})"), kNoneKept);
  // Received as entity b3 with book id s1, the link is stored under the joined form s1_b3, the
  // same form as in the exchange test.
  EXPECT_EQ(count(a, "SELECT COUNT(*) FROM removed_items WHERE entity_id = 's1_b3'"), 1);
}

// An unknown name is reported but passed over, so records from a sender that knows more tables do
// not block the known ones. With two unknown names in the batch, the answer names the first.
TEST_F(TombstoneApply, AnUnknownNameDoesNotStopTheRecordsAfterIt) {
  EXPECT_EQ(a.err("apply_book_tombstones",
                  R"({"tombstones":[["from_the_future","z",null,1],["book_issues","is1","b1",1],)"
                  R"(["other_new_table","z",null,1],["book_spells","sp1","b1",1]]})"),
            q("Unknown tombstone table: from_the_future"));
  EXPECT_EQ(count(a, "SELECT COUNT(*) FROM book_issues WHERE issue_id = 'is1'"), 0);
  // This record follows the second unknown name, so it shows that the batch goes on past more than
  // one.
  EXPECT_EQ(count(a, "SELECT COUNT(*) FROM book_spells WHERE spell_id = 'sp1'"), 0);
}

// A failed write, unlike an unknown name, ends the batch at once, and the row whose record could
// not be written stays.
TEST_F(TombstoneApply, AFailingRecordKeepsItsRowAndEndsTheBatch) {
  // The trigger aborts the insert into removed_items for spells only, so the issue records around
  // it could still be written and the stop has to come from the applier.
  ASSERT_TRUE(db::execute(a.conn(), "CREATE TRIGGER full BEFORE INSERT ON removed_items "
                                    "WHEN NEW.table_name = 'book_spells' BEGIN SELECT RAISE(ABORT, 'x'); END"));
  // The expected text below is the English one, so the language is set before the call.
  a.set_english(true);
  EXPECT_EQ(a.err("apply_book_tombstones",
                  R"({"tombstones":[["book_issues","is1","b1",1],["book_spells","sp1","b1",1],)"
                  R"(["book_issues","is2","b1",1]]})"),
            q("Unable to record deletion."));
  // The issue before it is applied; the spell stays with its record unwritten; nothing after.
  EXPECT_EQ(count(a, "SELECT COUNT(*) FROM book_issues"), 1);
  // Deleting the row and writing its record succeed or fail together. If the spell went without a
  // record, this store could never pass the deletion on.
  EXPECT_EQ(count(a, "SELECT COUNT(*) FROM book_spells WHERE spell_id = 'sp1'"), 1);
  // The record lacks its entity id and time, so it is rejected as malformed arguments. Only the
  // first 14 characters are compared, opening quote and trailing space included, which leaves the
  // detail after them free to change.
  EXPECT_EQ(a.err("apply_book_tombstones", R"({"tombstones":[{"table_name":"notes"}]})").substr(0, 14),
            "\"invalid args ");
}

// Uses plain TEST because the fixture signs in during SetUp, and this case needs a store without a
// session.
TEST(TombstoneApplyNoSession, AnEmptyBatchStillNeedsASignedInUser) {
  TestStore s;
  // With no records to process, the error can come only from a session check that does not depend
  // on the batch content.
  EXPECT_EQ(s.err("apply_series_tombstones", R"({"tombstones":[]})"),
            q("No user session. Please log in first."));
}

}  // namespace
}  // namespace pennox::testing
