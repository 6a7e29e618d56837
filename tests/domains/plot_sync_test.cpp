// The plot element repositories as book synchronisation uses them: rows stored and read back
// exactly as given, existence checks, updates, and the failure messages of each operation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "domains/incident/repo.h"
#include "domains/issue/repo.h"
#include "domains/plotpoint/repo.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace IssueRepository = domains::issue::IssueRepository;
namespace IncidentRepository = domains::incident::IncidentRepository;
namespace PlotPointRepository = domains::plotpoint::PlotPointRepository;

// Two books let a test ask for a row under the right user but the wrong book. The repositories are
// called directly on the store's connection, so ids, texts and times are chosen by the tests
// rather than by a command.
class PlotSync : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so no test runs on half-prepared
  // books.
  void SetUp() override {
    store.sign_in();
    for (const char* b : {"b1", "b2"})
      ASSERT_TRUE(db::execute(c(), "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                                   "VALUES (?1, 'u1', 't', 'h')",
                              std::string(b)));
  }
  db::Connection& c() { return store.conn(); }
  TestStore store;
};

// The existence check has to match user, book and id together, and the two rows differ in user and
// book so that each part can be tried alone.
TEST_F(PlotSync, IssuesRoundTripAsStored) {
  ASSERT_TRUE(IssueRepository::insert_synced_issue(c(), "is1", "u1", "b1", "enc", "dig", 42, false).value());
  ASSERT_TRUE(IssueRepository::insert_synced_issue(c(), "is2", "other", "b2", "enc2", "dig2", 43, false).value());
  EXPECT_TRUE(IssueRepository::issue_exists(c(), "u1", "b1", "is1", false).value());
  // Right user and id, but is1 was stored under b1, so the book alone makes this false.
  EXPECT_FALSE(IssueRepository::issue_exists(c(), "u1", "b2", "is1", false).value());
  // Right book and id, but the row belongs to "other", so the user alone makes this false.
  EXPECT_FALSE(IssueRepository::issue_exists(c(), "u1", "b2", "is2", false).value());

  auto book = IssueRepository::get_book_issues(c(), "u1", "b1", false).value();
  ASSERT_EQ(book.size(), 1u);
  // Comparing the serialised text checks the key names, their order and the value forms in one go:
  // last_update has to come out as the number 42, not as a string.
  EXPECT_EQ(rec::to_json(book[0]),
            R"({"issue_id":"is1","author_id":"u1","book_id":"b1","name":"enc",)"
            R"("hashed_issue_name":"dig","last_update":42})");
  // The complete read finds a row whatever its owner.
  EXPECT_EQ(IssueRepository::get_complete_issue(c(), "is2", false).value().size(), 1u);
  EXPECT_TRUE(IssueRepository::get_complete_issue(c(), "nope", false).value().empty());

  // The result says whether a row matched. The second call names b2 for a row of b1, so it gives
  // false and must write nothing; the checks below would otherwise find "x" and 51 instead of
  // "enc3" and 50.
  EXPECT_TRUE(IssueRepository::update_issue(c(), "u1", "b1", "is1", "enc3", "dig3", 50, false).value());
  EXPECT_FALSE(IssueRepository::update_issue(c(), "u1", "b2", "is1", "x", "y", 51, false).value());
  // This read takes a user but no book. One row comes back because is2, though stored, belongs to
  // "other".
  auto synced = IssueRepository::get_synced_issues(c(), "u1", false).value();
  ASSERT_EQ(synced.size(), 1u);
  EXPECT_EQ(synced[0].name, "enc3");
  EXPECT_EQ(synced[0].last_update, 50);
  // A received row with an id already stored is refused.
  EXPECT_EQ(IssueRepository::insert_synced_issue(c(), "is1", "u1", "b1", "e", "d", 1, true).error().message(),
            "Unable to insert issue.");
}

// Follows a summary through its three states, absent, empty and filled, which the stored row has
// to keep apart.
TEST_F(PlotSync, IncidentsRoundTripAsStored) {
  // No summary is given, so the complete read below has to show null and not an empty string.
  ASSERT_TRUE(IncidentRepository::insert_synced_incident(c(), "in1", "u1", "b1", "t", "h", std::nullopt, 7, false).value());
  ASSERT_TRUE(IncidentRepository::insert_synced_incident(c(), "in2", "u1", "b2", "t2", "h2", "s2", 8, false).value());
  EXPECT_TRUE(IncidentRepository::incident_exists(c(), "u1", "b1", "in1", false).value());
  EXPECT_FALSE(IncidentRepository::incident_exists(c(), "u1", "b2", "in1", false).value());
  auto complete = IncidentRepository::get_complete_incident(c(), "in1", false).value();
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(rec::to_json(complete[0]),
            R"({"incident_id":"in1","author_id":"u1","book_id":"b1","title":"t","hashed_title":"h",)"
            R"("summary":null,"last_update":7})");
  EXPECT_EQ(IncidentRepository::get_book_incidents(c(), "u1", "b2", false).value()[0].summary, "s2");
  // An empty summary replaces the absent one. The complete read after it then finds "" where it
  // found null before, so an update with "" is a stored value and not a way of saying "leave it".
  EXPECT_TRUE(IncidentRepository::update_incident(c(), "u1", "b1", "in1", "t3", "h3", "", 9, false).value());
  EXPECT_FALSE(IncidentRepository::update_incident(c(), "u1", "b2", "in1", "t3", "h3", "", 9, false).value());
  EXPECT_EQ(IncidentRepository::get_complete_incident(c(), "in1", false).value()[0].summary, "");
  // Both incidents count although they sit in b1 and b2, since the synced read spans all books of
  // the user.
  EXPECT_EQ(IncidentRepository::get_synced_incidents(c(), "u1", false).value().size(), 2u);
}

// The insert takes its arguments in another order than the issue and incident inserts: id, title,
// hash, summary and linked incident come first, then user and book. Most of them are plain
// strings, so a swap would compile.
TEST_F(PlotSync, PlotPointsRoundTripAsStored) {
  ASSERT_TRUE(PlotPointRepository::insert_synced_plot_point(c(), "pp1", "t", "h", std::nullopt,
                                                            std::nullopt, "u1", "b1", 3, false).value());
  // No incident in9 is ever stored, and still this insert must succeed: the link is kept as given
  // and not checked against the incidents. A received plot point can therefore name an incident
  // that is not there.
  ASSERT_TRUE(PlotPointRepository::insert_synced_plot_point(c(), "pp2", "t", "h", "s", "in9", "other",
                                                            "b1", 4, false).value());
  EXPECT_TRUE(PlotPointRepository::plot_point_exists(c(), "u1", "b1", "pp1", false).value());
  // pp2 lies in the same book b1 as pp1, so only its owner can make this false.
  EXPECT_FALSE(PlotPointRepository::plot_point_exists(c(), "u1", "b1", "pp2", false).value());
  auto other = PlotPointRepository::get_complete_plot_point(c(), "pp2", false).value();
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(rec::to_json(other[0]),
            R"({"plot_point_id":"pp2","title":"t","hashed_title":"h","summary":"s",)"
            R"("linked_incident_id":"in9","author_id":"other","book_id":"b1","last_update":4})");
  // The argument list has no linked incident, so an update cannot set or clear one.
  EXPECT_TRUE(PlotPointRepository::update_plot_point(c(), "u1", "b1", "pp1", "t2", "h2", "s2", 5, false).value());
  EXPECT_FALSE(PlotPointRepository::update_plot_point(c(), "u1", "b1", "missing", "t", "h", "s", 5, false).value());
  auto mine = PlotPointRepository::get_book_plot_points(c(), "u1", "b1", false).value();
  // Book b1 holds two plot points, but pp2 belongs to "other" and has to stay out of the list.
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].summary, "s2");
  EXPECT_FALSE(mine[0].linked_incident_id);  // an update never touches the link
  auto synced = PlotPointRepository::get_synced_plot_points(c(), "u1", false).value();
  ASSERT_EQ(synced.size(), 1u);
  EXPECT_EQ(synced[0].last_update, 5);
  // Another user's row is not deleted and leaves no record.
  EXPECT_FALSE(PlotPointRepository::delete_plot_point(c(), "u1", "b1", "pp2", 9, false).value());
}

// One bad row must fail a whole read instead of being skipped, or a synchronisation could take a
// shortened list for the full one. One such row is planted in each of the three tables.
TEST_F(PlotSync, UnreadableRowsFailTheWholeReadWithItsMessage) {
  // A NULL where a value is required: last_update has no NOT NULL in the schema.
  ASSERT_TRUE(db::execute(c(), "INSERT INTO book_issues VALUES ('is1','u1','b1','n','h',NULL)"));
  // The values go by column position. The first NULL is the summary, which may be absent; the
  // second is last_update, and that one makes the row unreadable.
  ASSERT_TRUE(db::execute(c(), "INSERT INTO book_incidents VALUES ('in1','u1','b1','t','h',NULL,NULL)"));
  ASSERT_TRUE(db::execute(c(), "INSERT INTO book_plot_points VALUES ('pp1','t','h',NULL,NULL,'u1','b1',NULL)"));
  // The flag given to `read` is the language switch of the repository calls: true asks for the
  // English text.
  struct Case {
    std::function<Status(bool)> read;
    std::string fr, en;
  };
  // The reads return lists of different row types. Keeping only the error turns them all into a
  // Status, so one table can hold them.
  auto status = [](auto r) -> Status {
    if (!r) return fail(r.error());
    return {};
  };
  // The lambdas capture the fixture and `status` by reference and run nothing until the loop below
  // calls them, so the bad rows must already be stored by then and the table must not outlive the
  // test.
  const std::vector<Case> cases = {
      {[&](bool en) { return status(IssueRepository::get_book_issues(c(), "u1", "b1", en)); },
       "Impossible de récupérer les problématiques.", "Unable to retrieve issues."},
      {[&](bool en) { return status(IssueRepository::get_synced_issues(c(), "u1", en)); },
       "Impossible de récupérer les problématiques synchronisées.", "Unable to retrieve synced issues."},
      {[&](bool en) { return status(IssueRepository::get_complete_issue(c(), "is1", en)); },
       "Impossible de récupérer le problème complet.", "Unable to retrieve complete issue."},
      {[&](bool en) { return status(IncidentRepository::get_book_incidents(c(), "u1", "b1", en)); },
       "Impossible de récupérer les incidents.", "Unable to retrieve incidents."},
      {[&](bool en) { return status(IncidentRepository::get_synced_incidents(c(), "u1", en)); },
       "Impossible de récupérer les incidents synchronisés.", "Unable to retrieve synced incidents."},
      {[&](bool en) { return status(IncidentRepository::get_complete_incident(c(), "in1", en)); },
       "Impossible de récupérer l'incident complet.", "Unable to retrieve complete incident."},
      {[&](bool en) { return status(PlotPointRepository::get_book_plot_points(c(), "u1", "b1", en)); },
       "Impossible de récupérer les points d'intrigue.", "Unable to retrieve plot points."},
      {[&](bool en) { return status(PlotPointRepository::get_synced_plot_points(c(), "u1", en)); },
       "Impossible de récupérer les points d'intrigue synchronisés.",
       "Unable to retrieve synced plot points."},
      {[&](bool en) { return status(PlotPointRepository::get_complete_plot_point(c(), "pp1", en)); },
       "Impossible de récupérer le point d'intrigue complet.", "Unable to retrieve complete plot point."},
  };
  for (const auto& k : cases) {
    auto fr = k.read(false);
    // A result that succeeded has no error to look at, so the test must stop here before the next
    // lines ask for it. The French text names the case that went wrong.
    ASSERT_FALSE(fr) << k.fr;
    EXPECT_EQ(fr.error().message(), k.fr);
    EXPECT_EQ(fr.error().kind(), ErrorKind::Internal);
    EXPECT_EQ(k.read(true).error().message(), k.en);
  }
  // The story reads take no last_update, so they still work.
  EXPECT_EQ(IssueRepository::get_issues(c(), "u1", "b1", false).value().size(), 1u);
  // The planted incident has a NULL summary, and this read gives it as an empty string. The
  // complete read keeps the difference and shows null, so the two are not interchangeable for
  // synchronisation.
  EXPECT_EQ(IncidentRepository::get_incidents(c(), "u1", "b1", false).value()[0].summary, "");
}

// With foreign keys on, SQLite deletes a table's rows before dropping it and applies the key rules
// while doing so. They are switched off first, so that the drops cannot fail over rows that refer
// to each other.
TEST_F(PlotSync, EveryOperationNamesItsOwnFailure) {
  // Without their tables every statement fails: each operation answers its own message.
  ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys=OFF; DROP TABLE book_chapter_infos; "
                                "DROP TABLE book_issues; DROP TABLE book_incidents; "
                                "DROP TABLE book_plot_points;"));
  // A call that unexpectedly succeeds becomes the text "no failure" and shows up as an ordinary
  // mismatch, where asking a successful result for its error would not be valid.
  auto msg = [](const auto& r) { return r ? std::string("no failure") : r.error().message(); };
  struct Case {
    std::function<std::string(bool)> run;
    std::string fr, en;
  };
  // The expected text also shows which statement runs first. insert_issue answers that existence
  // could not be verified, so its lookup fails before the insert is reached. That text differs
  // from the one of issue_exists ("verify" against "check"), so the two must not be merged.
  const std::vector<Case> cases = {
      {[&](bool en) { return msg(IssueRepository::issue_exists(c(), "u1", "b1", "i", en)); },
       "Impossible de vérifier l'existence du problème.", "Unable to check issue existence."},
      {[&](bool en) { return msg(IssueRepository::delete_issue(c(), "u1", "i", en)); },
       "Impossible de supprimer la problématique.", "Unable to delete issue."},
      {[&](bool en) { return msg(IssueRepository::update_issue(c(), "u1", "b1", "i", "n", "h", 1, en)); },
       "Impossible de mettre à jour la problématique.", "Unable to update issue."},
      {[&](bool en) { return msg(IssueRepository::insert_issue(c(), "i", "u1", "b1", "n", "h", 1, en)); },
       "Impossible de vérifier l'existence de la problématique.", "Unable to verify issue existence."},
      {[&](bool en) { return msg(IssueRepository::get_issues(c(), "u1", "b1", en)); },
       "Impossible de récupérer les problématiques.", "Unable to retrieve issues."},
      {[&](bool en) { return msg(IncidentRepository::incident_exists(c(), "u1", "b1", "i", en)); },
       "Impossible de vérifier l'existence de l'incident.", "Unable to check incident existence."},
      {[&](bool en) { return msg(IncidentRepository::delete_incident(c(), "u1", "b1", "i", en)); },
       "Impossible de supprimer l'élément déclencheur.", "Unable to delete incident."},
      {[&](bool en) { return msg(IncidentRepository::update_incident(c(), "u1", "b1", "i", "t", "h", "", 1, en)); },
       "Impossible de mettre à jour l'incident.", "Unable to update incident."},
      {[&](bool en) { return msg(IncidentRepository::get_incidents(c(), "u1", "b1", en)); },
       "Impossible de récupérer les incidents.", "Unable to retrieve incidents."},
      {[&](bool en) {
         // Unlike insert_issue, the synced insert answers with the text of the insert itself and
         // not with that of a lookup.
         return msg(IncidentRepository::insert_synced_incident(c(), "i", "u1", "b1", "t", "h", std::nullopt, 1, en));
       },
       "Impossible d'insérer l'incident.", "Unable to insert incident."},
      {[&](bool en) { return msg(PlotPointRepository::plot_point_exists(c(), "u1", "b1", "p", en)); },
       "Impossible de vérifier l'existence du point de intrigue.", "Unable to check plot point existence."},
      {[&](bool en) { return msg(PlotPointRepository::update_plot_point(c(), "u1", "b1", "p", "t", "h", "", 1, en)); },
       "Impossible de mettre à jour le point d'intrigue.", "Unable to update plot point."},
      {[&](bool en) { return msg(PlotPointRepository::delete_plot_point(c(), "u1", "b1", "p", 1, en)); },
       "Impossible de supprimer le point d'intrigue.", "Unable to delete plot point."},
      {[&](bool en) {
         return msg(PlotPointRepository::insert_synced_plot_point(c(), "p", "t", "h", std::nullopt, std::nullopt,
                                                                  "u1", "b1", 1, en));
       },
       "Impossible d'insérer le point d'intrigue.", "Unable to insert plot point."},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every wrong
  // message.
  for (const auto& k : cases) {
    EXPECT_EQ(k.run(false), k.fr);
    EXPECT_EQ(k.run(true), k.en);
  }
  // Through the commands, in both languages.
  store.set_english(false);
  // The repositories get the language as an argument, but a command takes it from the store, hence
  // the switch before each group. Payloads here are arrays read by position, and the answer is a
  // JSON string, quotes included.
  EXPECT_EQ(store.err("add_plot_point", R"({"data":["b1","x","i",null]})"),
            R"("Impossible de vérifier l'existence du point d'intrigue.")");
  EXPECT_EQ(store.err("remove_issue", R"({"data":["b1","i",1]})"), R"("Impossible de supprimer la problématique.")");
  store.set_english(true);
  // Like insert_issue, this command looks for an existing element first and fails there, so the
  // answer speaks of verifying existence and not of adding.
  EXPECT_EQ(store.err("add_plot_point", R"({"data":["b1","x","i",null]})"),
            R"("Unable to verify plot point existence.")");
  // The command's text says "add" where the synced insert above says "insert": each way of storing
  // an incident has its own message.
  EXPECT_EQ(store.err("add_incident", R"({"data":["b1","x",null]})"), R"("Unable to add incident.")");
  EXPECT_EQ(store.err("remove_incident", R"({"data":["b1","i",1]})"), R"("Unable to delete incident.")");
}

}  // namespace
}  // namespace pennox::testing
