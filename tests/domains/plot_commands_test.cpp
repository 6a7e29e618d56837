// The six plot element commands as the front end meets them: payload reading, the session step,
// answers and deletion records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_store.h"

namespace pennox::testing {
namespace {

// Adds the parent row the element commands need, straight into the table, with the author 'u1'.
// Call it once per id and before any add command for that book, since adding an issue or incident
// to an unknown book fails. The assertion returns from this helper alone: a failed insert marks
// the test as failed, yet the caller runs on.
void add_book(TestStore& store, const std::string& book_id) {
  ASSERT_TRUE(db::execute(store.conn(),
                          "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                          "VALUES (?1, 'u1', 't', 'h')",
                          book_id));
}

// The query must give a row whose first column is an integer. COUNT(*) fits, as it gives one row
// even for an empty table.
int64_t count(TestStore& store, const std::string& sql) {
  return db::query_one(store.conn(), sql, [](db::Row& r) { return r.i64(0); }).value();
}

// The defaulted comparison takes in removal_id too, so a test that can't know the generated ids
// has to blank them before it compares.
struct Removal {
  std::string removal_id, table_name, entity_id;
  std::optional<std::string> book_id;
  int64_t deleted_at;
  bool operator==(const Removal&) const = default;
};

// Sorting by rowid gives the records in the order they were written, as SQLite hands out growing
// rowids while nothing is deleted from the table. Comparisons with an expected list depend on that
// order.
std::vector<Removal> removals(TestStore& store) {
  return db::query_all(
             store.conn(),
             "SELECT removal_id, table_name, entity_id, book_id, deleted_at FROM removed_items "
             "ORDER BY rowid",
             [](db::Row& r) {
               // The indexes follow the column order of the SELECT above, so the two must be
               // changed together.
               return Removal{r.text(0), r.text(1), r.text(2), r.opt_text(3), r.i64(4)};
             })
      .value();
}

// The payloads are complete and sign_in is not called. Book b1 doesn't exist either, so the answer
// also shows that the session is checked before storage gets a chance to fail.
TEST(PlotCommands, EveryCommandNeedsASession) {
  TestStore store;
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"add_issue", R"({"data":{"bookId":"b1","name":"n"}})"},
      {"remove_issue", R"({"data":{"bookId":"b1","issueId":"i","deletedAt":1}})"},
      {"add_incident", R"({"data":{"bookId":"b1","name":"n"}})"},
      {"remove_incident", R"({"data":{"bookId":"b1","incidentId":"i","deletedAt":1}})"},
      {"add_plot_point", R"({"data":{"bookId":"b1","name":"n","incidentId":"i"}})"},
      {"remove_plot_point", R"({"data":{"plotId":"p","bookId":"b1","deletedAt":1}})"},
  };
  // The expected text carries its own double quotes because the error is compared in its JSON
  // form.
  for (const auto& [cmd, args] : calls)
    EXPECT_EQ(store.err(cmd, args), R"("No user session. Please log in first.")") << cmd;
}

TEST(PlotCommands, PayloadsAreReadByKeyOrPosition) {
  TestStore store;
  store.sign_in();
  struct Case {
    std::string cmd, data, error;  // empty error: the payload reads (and the call succeeds)
  };
  const std::string kI64 = "i64";
  // All cases run against one store, and those expected to succeed really write. That is why the
  // accepted issues have different names (a, b, c, d and the empty one): a repeated name would be
  // refused as a duplicate. The table also fixes that an optional id may be left out of an object
  // but needs a null in an array, that unknown keys are skipped, and that 9223372036854775808, one
  // above the largest int64_t, is refused while -1 is accepted.
  const std::vector<Case> cases = {
      {"add_issue", R"({"bookId":"b1","name":"a"})", ""},
      {"add_issue", R"({"bookId":"b1","name":"b","issueId":null})", ""},
      {"add_issue", R"({"bookId":"b1","name":"c","extra":[1,{"x":2}]})", ""},
      {"add_issue", R"(["b1","d",null])", ""},
      {"add_issue", R"({"bookId":"b1","name":""})", ""},
      {"add_issue", R"(["b1","e"])", "invalid length 2, expected struct AddIssueData with 3 elements"},
      {"add_issue", R"(["b1","e",null,7])", "invalid length 4, expected fewer elements in array"},
      {"add_issue", R"({})", "missing field `bookId`"},
      {"add_issue", R"({"bookId":"b1"})", "missing field `name`"},
      {"add_issue", R"({"bookId":5})", "invalid type: integer `5`, expected a string"},
      {"add_issue", R"({"bookId":"b1","name":null})", "invalid type: null, expected a string"},
      {"add_issue", R"({"BookId":"b1","name":"x"})", "missing field `bookId`"},
      {"add_issue", R"("b1")", "invalid type: string \"b1\", expected struct AddIssueData"},
      {"add_plot_point", R"({"bookId":"b1","name":"p"})", "missing field `incidentId`"},
      {"add_plot_point", R"(["b1","p"])",
       "invalid length 2, expected struct AddPlotPointData with 4 elements"},
      {"remove_issue", R"({"bookId":"b1","issueId":"i","deletedAt":1.5})",
       "invalid type: floating point `1.5`, expected " + kI64},
      {"remove_issue", R"({"bookId":"b1","issueId":"i","deletedAt":1.0})",
       "invalid type: floating point `1.0`, expected " + kI64},
      {"remove_issue", R"({"bookId":"b1","issueId":"i","deletedAt":"17"})",
       "invalid type: string \"17\", expected " + kI64},
      {"remove_issue", R"({"bookId":"b1","issueId":"i","deletedAt":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected " + kI64},
      {"remove_issue", R"({"bookId":"b1","issueId":"i","deletedAt":-1})", ""},
      {"remove_incident", R"(["b1","i"])",
       "invalid length 2, expected struct RemoveIncidentData with 3 elements"},
      {"remove_plot_point", R"({"bookId":"b1","deletedAt":0})", "missing field `plotId`"},
  };
  // The book has to exist before the loop, or the add cases that read correctly would still fail
  // on storage.
  add_book(store, "b1");
  for (const auto& c : cases) {
    // The case data is put in as raw JSON, so ["b1","d",null] is sent as {"data":["b1","d",null]}.
    auto r = store.call(c.cmd, R"({"data":)" + c.data + "}");
    // Success here means that the call did not fail, whatever it answered. The removal with
    // deletedAt -1 names an issue that doesn't exist and still passes, because "nothing deleted"
    // is an answer and not an error.
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok) << c.cmd << " " << c.data << ": " << r.json;
    } else {
      EXPECT_EQ(r.json, q("invalid args `data` for command `" + c.cmd + "`: " + c.error))
          << c.data;
    }
  }
  // Leaving out the whole data key is reported differently from a missing field inside it, so this
  // case doesn't fit the table.
  EXPECT_EQ(store.err("add_issue", "{}"),
            q("invalid args `data` for command `add_issue`: command add_issue missing required "
              "key data"));
}

TEST(PlotCommands, AddAnswersTheGivenIdOrANewUuid) {
  TestStore store;
  store.sign_in();
  add_book(store, "b1");
  EXPECT_EQ(store.ok("add_issue", R"({"data":{"bookId":"b1","name":"n","issueId":"is1"}})"),
            R"("is1")");
  // The array form goes by position: book, name, then the id.
  EXPECT_EQ(store.ok("add_incident", R"({"data":["b1","n","in1"]})"), R"("in1")");
  EXPECT_EQ(store.ok("add_plot_point", R"({"data":{"bookId":"b1","name":"n","incidentId":"in1",)"
                                       R"("plotId":"pp1"}})"),
            R"("pp1")");
  // Three ways of giving no id: the key left out, a null under the key, and a null in the array.
  // The name differs from the "n" used above because issues and plot points may not repeat a name
  // within a book.
  const std::vector<std::pair<std::string, std::string>> without_id = {
      {"add_issue", R"({"data":{"bookId":"b1","name":"other"}})"},
      {"add_incident", R"({"data":{"bookId":"b1","name":"other","incidentId":null}})"},
      {"add_plot_point", R"({"data":["b1","other","in1",null]})"},
  };
  for (const auto& [cmd, args] : without_id) {
    std::string id = store.ok(cmd, args);
    // This must stay a fatal assertion, since the next line indexes into the string.
    ASSERT_EQ(id.size(), 38u) << cmd << " " << id;  // a quoted 36-character UUID
    // The version digit of a UUID stands at index 14, after 8 digits, a hyphen, 4 digits and a
    // hyphen. The opening quote moves it to 15.
    EXPECT_EQ(id[15], '4') << id;
  }
}

// Eight removals are sent, four of which delete something. Nearly every call has its own
// deletedAt, so a record shows which call wrote it.
TEST(PlotCommands, RemovalsRecordTheirDeletionUnderTheElementId) {
  TestStore store;
  store.sign_in();
  add_book(store, "b1");
  add_book(store, "b2");
  store.ok("add_issue", R"({"data":{"bookId":"b1","name":"i1","issueId":"is1"}})");
  store.ok("add_issue", R"({"data":{"bookId":"b1","name":"i2","issueId":"is2"}})");
  store.ok("add_incident", R"({"data":{"bookId":"b1","name":"x","incidentId":"in1"}})");
  store.ok("add_plot_point",
           R"({"data":{"bookId":"b1","name":"x","incidentId":"in1","plotId":"pp1"}})");

  // The time is taken from the payload and is expected unchanged in the record. The next removal
  // uses 1700000000123, which doesn't fit in 32 bits, to show that the full width is kept.
  EXPECT_EQ(store.ok("remove_issue", R"({"data":{"bookId":"b1","issueId":"is1","deletedAt":100}})"),
            "true");
  // Issues and plot points are deleted by id alone: a wrong book still deletes and is recorded.
  EXPECT_EQ(store.ok("remove_issue",
                     R"({"data":{"bookId":"b2","issueId":"is2","deletedAt":1700000000123}})"),
            "true");
  // Incidents are deleted only within their own book.
  EXPECT_EQ(store.ok("remove_incident", R"({"data":["b2","in1",5]})"), "false");
  // The refused call before this one must have left both the row and the record table alone: the
  // incident can still be deleted, and its record holds 6, not 5.
  EXPECT_EQ(store.ok("remove_incident", R"({"data":["b1","in1",6]})"), "true");
  // The plot point was linked to in1, which is gone by now. The answer true shows that removing an
  // incident leaves its plot points in place.
  EXPECT_EQ(store.ok("remove_plot_point", R"({"data":{"plotId":"pp1","bookId":"b2","deletedAt":7}})"),
            "true");
  // Nothing left to delete: false, and no further record.
  EXPECT_EQ(store.ok("remove_issue", R"({"data":{"bookId":"b1","issueId":"is1","deletedAt":8}})"),
            "false");
  // In the array form this command takes the plot point id first and the book second, the reverse
  // of the other two removals.
  EXPECT_EQ(store.ok("remove_plot_point", R"({"data":["pp1","b1",9]})"), "false");
  EXPECT_EQ(store.ok("remove_incident", R"({"data":["b1","nope",9]})"), "false");

  // Each record has a fresh id of its own, not the element's.
  const std::vector<Removal> expected = {
      {"", "book_issues", "is1", "b1", 100},
      {"", "book_issues", "is2", "b2", 1700000000123},
      {"", "book_incidents", "in1", "b1", 6},
      {"", "book_plot_points", "pp1", "b2", 7},
  };
  auto got = removals(store);
  // The ids are generated, so they can't be listed in the expected values. Each is checked against
  // the element id and then blanked to match the empty ones above.
  for (auto& r : got) {
    EXPECT_NE(r.removal_id, r.entity_id);
    r.removal_id.clear();
  }
  // Comparing whole vectors also checks the number and order of records, so an extra one from a
  // removal that answered false would fail here.
  EXPECT_EQ(got, expected);
  // No count can be negative, so a sum of zero means that all three tables are empty.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_issues") +
                count(store, "SELECT COUNT(*) FROM book_incidents") +
                count(store, "SELECT COUNT(*) FROM book_plot_points"),
            0);
}

TEST(PlotCommands, ARemovalThatCannotBeRecordedDeletesNothing) {
  TestStore store;
  store.sign_in();
  add_book(store, "b1");
  store.ok("add_issue", R"({"data":{"bookId":"b1","name":"i","issueId":"is1"}})");
  store.ok("add_incident", R"({"data":{"bookId":"b1","name":"x","incidentId":"in1"}})");
  store.ok("add_plot_point",
           R"({"data":{"bookId":"b1","name":"x","incidentId":"in1","plotId":"pp1"}})");
  // The trigger makes each insert into removed_items fail. ABORT takes back the failing statement
  // alone, not earlier ones in the same transaction, so an element survives only if the command
  // undoes its own deletion or writes the record first.
  ASSERT_TRUE(db::execute(store.conn(), "CREATE TRIGGER no_record BEFORE INSERT ON removed_items "
                                        "BEGIN SELECT RAISE(ABORT, 'full'); END"));
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"remove_issue", R"({"data":["b1","is1",1]})"},
      {"remove_incident", R"({"data":["b1","in1",1]})"},
      {"remove_plot_point", R"({"data":["pp1","b1",1]})"},
  };
  for (const auto& [cmd, args] : calls)
    EXPECT_EQ(store.err(cmd, args), R"("Impossible d'enregistrer la suppression.")") << cmd;
  // The same removal fails again in English. This works because is1 is still there: with the row
  // gone there would be nothing to record, and the call would answer false instead of an error.
  store.set_english(true);
  EXPECT_EQ(store.err("remove_issue", R"({"data":["b1","is1",1]})"),
            R"("Unable to record deletion.")");
  // One row per table is what was added above, so none of the failed removals took effect.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_issues"), 1);
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_incidents"), 1);
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_plot_points"), 1);
}

TEST(PlotCommands, DuplicateNamesAndTheirMessages) {
  TestStore store;
  store.sign_in();
  add_book(store, "b1");
  add_book(store, "b2");
  store.ok("add_issue", R"({"data":{"bookId":"b1","name":"Lost Key","issueId":"is1"}})");
  store.ok("add_plot_point",
           R"({"data":{"bookId":"b1","name":"Twist","incidentId":"","plotId":"pp1"}})");
  struct Case {
    std::string cmd, data;
    bool english;
    std::string error;
  };
  const std::vector<Case> cases = {
      // The digest is taken of the lower-cased, trimmed name.
      {"add_issue", R"({"bookId":"b1","name":"  lost KEY "})", false, "La problématique existe déjà."},
      {"add_issue", R"({"bookId":"b1","name":"lost key"})", true, "This issue already exists."},
      // The duplicate is found before the clash of ids.
      {"add_issue", R"({"bookId":"b1","name":"Lost Key","issueId":"is1"})", false,
       "La problématique existe déjà."},
      {"add_issue", R"({"bookId":"b1","name":"Other","issueId":"is1"})", false,
       "Impossible d'ajouter la problématique."},
      {"add_issue", R"({"bookId":"b1","name":"Other","issueId":"is1"})", true, "Unable to add issue."},
      {"add_issue", R"({"bookId":"nobook","name":"Other"})", false,
       "Impossible d'ajouter la problématique."},
      {"add_plot_point", R"({"bookId":"b1","name":"TWIST ","incidentId":"x"})", false,
       "Ce point de l'intrigue existe déjà."},
      {"add_plot_point", R"({"bookId":"b1","name":"twist","incidentId":"x"})", true,
       "This plot point already exists."},
      {"add_plot_point", R"({"bookId":"b1","name":"New","incidentId":"x","plotId":"pp1"})", false,
       "Impossible d'ajouter le point d'intrigue."},
      {"add_plot_point", R"({"bookId":"b1","name":"New","incidentId":"x","plotId":"pp1"})", true,
       "Unable to add plot point."},
      {"add_incident", R"({"bookId":"nobook","name":"x"})", false,
       "Impossible d'ajouter l'élément déclencheur."},
      {"add_incident", R"({"bookId":"nobook","name":"x"})", true, "Unable to add incident."},
  };
  // Every case is expected to fail and store nothing, so the cases don't affect each other. The
  // language is set for each one, as it stays in force between calls.
  for (const auto& c : cases) {
    store.set_english(c.english);
    EXPECT_EQ(store.err(c.cmd, R"({"data":)" + c.data + "}"), q(c.error)) << c.data;
  }
  // The last expectation of this test is in French, so the language must be set back after the
  // loop.
  store.set_english(false);
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_issues"), 1);
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_plot_points"), 1);
  // The same names are welcome in another book; incidents may repeat a title anywhere.
  store.ok("add_issue", R"({"data":{"bookId":"b2","name":"Lost Key"}})");
  store.ok("add_plot_point", R"({"data":{"bookId":"b2","name":"Twist","incidentId":""}})");
  store.ok("add_incident", R"({"data":{"bookId":"b1","name":"Same"}})");
  store.ok("add_incident", R"({"data":{"bookId":"b1","name":"Same"}})");
  // The incidents tried for "nobook" left no rows, so the two titled "Same" are all there is.
  EXPECT_EQ(count(store, "SELECT COUNT(*) FROM book_incidents"), 2);
  // Adding the same incident id again fails and leaves the first row.
  store.ok("add_incident", R"({"data":{"bookId":"b1","name":"First","incidentId":"in1"}})");
  EXPECT_EQ(store.err("add_incident", R"({"data":{"bookId":"b1","name":"Second","incidentId":"in1"}})"),
            R"("Impossible d'ajouter l'élément déclencheur.")");
}

}  // namespace
}  // namespace pennox::testing
