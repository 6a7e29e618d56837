// The story tree (get_book_story) as the front end reads it: five acts built from the chapter
// links, act summaries, incidents and plot points, with the issues and the chapter list.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/sqlite/sqlite.h"
#include "helpers/field_cipher.h"
#include "platform/credential_store.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

// Checks the story as exact JSON text where the whole answer matters, and as parsed fields where a
// single value does. Each test fills a fresh StoryBook through store commands, turns to direct SQL
// for rows it sets up by hand, then reads the result with get_book_story. The text here is five
// acts with nothing in them: acts 1, 4 and 5 carry a chapters list, act 2 carries incidents and
// act 3 plot points. A list that an act does not carry is null, not [], and the tests rely on that
// difference.
const std::string kEmptyActs =
    R"({"chapters":[],"id":1,"incidents":null,"plotPoints":null,"summary":""},)"
    R"({"chapters":null,"id":2,"incidents":[],"plotPoints":null,"summary":""},)"
    R"({"chapters":null,"id":3,"incidents":null,"plotPoints":[],"summary":""},)"
    R"({"chapters":[],"id":4,"incidents":null,"plotPoints":null,"summary":""},)"
    R"({"chapters":[],"id":5,"incidents":null,"plotPoints":null,"summary":""})";
// Compared as text, so key order counts as much as values: acts, issues, mainChapter outside, and
// alphabetical order inside each act.
const std::string kEmptyStory = R"({"acts":[)" + kEmptyActs + R"(],"issues":[],"mainChapter":[]})";

// A signed-in store holding one book. The helpers splice their arguments into request text: book
// already has its JSON quotes and goes in as it is, while bare ids and titles pass through q()
// first.
struct StoryBook {
  TestStore store;
  std::string book;  // JSON string of the book id

  StoryBook() {
    store.sign_in();
    book = store.ok("create_book", R"({"data":{"title":"Le Livre"}})");
  }
  std::string story() { return store.ok("get_book_story", R"({"data":{"bookId":)" + book + "}}"); }
  void chapter(std::string_view id, std::string_view title, int order) {
    store.ok("add_chapter", R"({"data":{"bookId":)" + book + R"(,"title":)" + q(title) +
                                R"(,"chapterOrder":)" + std::to_string(order) + R"(,"chapterId":)" +
                                q(id) + "}}");
  }
  // incident and plot go into the request as raw JSON, so the default stays a literal null and a
  // real id must arrive already quoted, as in q("i1"). id and chapter_id are quoted here and must
  // arrive bare.
  void link(std::string_view id, std::string_view chapter_id, int act,
            std::string_view incident = "null", std::string_view plot = "null") {
    store.ok("add_chapter_information",
             R"({"data":{"bookId":)" + book + R"(,"chapterId":)" + q(chapter_id) + R"(,"actId":)" +
                 std::to_string(act) + R"(,"incidentId":)" + std::string(incident) +
                 R"(,"plotId":)" + std::string(plot) + R"(,"chapterInfoId":)" + q(id) + "}}");
  }
  void incident(std::string_view id, std::string_view name) {
    store.ok("add_incident", R"({"data":{"bookId":)" + book + R"(,"name":)" + q(name) +
                                 R"(,"incidentId":)" + q(id) + "}}");
  }
  void plot_point(std::string_view id, std::string_view name, std::string_view incident) {
    store.ok("add_plot_point", R"({"data":{"bookId":)" + book + R"(,"name":)" + q(name) +
                                   R"(,"incidentId":)" + q(incident) + R"(,"plotId":)" + q(id) +
                                   "}}");
  }
  void issue(std::string_view id, std::string_view name) {
    store.ok("add_issue", R"({"data":{"bookId":)" + book + R"(,"name":)" + q(name) +
                              R"(,"issueId":)" + q(id) + "}}");
  }
  // An encrypted text under the user's key, as the services store it.
  std::string encrypted(std::string_view clear) {
    return helpers::FieldCipher(store.key()).encrypt(clear).value();
  }
  // ASSERT_TRUE leaves this helper, not the calling test, so a test goes on after a failed
  // statement; the printed SQL tells which one it was.
  void sql(std::string_view statement) {
    ASSERT_TRUE(store.conn().execute_batch(statement)) << statement;
  }
  // Parsing removes the JSON quotes that book carries, because a bound SQL value or a hand-written
  // statement needs the bare id.
  std::string book_id() { return nlohmann::json::parse(book).get<std::string>(); }
};

// Builds one link as the story returns it, with keys in the order of the answer. incident and plot
// are raw JSON, as in StoryBook::link, so a null link is passed as "null" and an id with its
// quotes. The add request calls the plot key plotId; the answer calls it plotPointId.
std::string link_json(std::string_view info, std::string_view chapter, std::string_view title,
                      int order, int act, std::string_view incident, std::string_view plot,
                      std::string_view summary = "", std::string_view goal = "") {
  return R"({"actId":)" + std::to_string(act) + R"(,"chapterId":)" + q(chapter) +
         R"(,"chapterInfoId":)" + q(info) + R"(,"chapterOrder":)" + std::to_string(order) +
         R"(,"goal":)" + q(goal) + R"(,"incidentId":)" + std::string(incident) +
         R"(,"plotPointId":)" + std::string(plot) + R"(,"summary":)" + q(summary) + R"(,"title":)" +
         q(title) + "}";
}

TEST(StoryTree, ABookWithoutStoryAnswersFiveEmptyActs) {
  StoryBook s;
  EXPECT_EQ(s.story(), kEmptyStory);
  // An unknown book, or another user's, reads the same empty story.
  EXPECT_EQ(s.store.ok("get_book_story", R"({"data":{"bookId":"nope"}})"), kEmptyStory);
  // The stored summary is no valid encrypted text, so reading this row for the signed-in user
  // would end in an error instead of the empty story.
  s.sql(
      "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) VALUES ('theirs', 'u2', "
      "'t', 'h');"
      "INSERT INTO book_act_summaries (act_sum_id, book_id, user_id, act_index, summary) "
      "VALUES ('x', 'theirs', 'u2', 1, 'not:decryptable')");
  EXPECT_EQ(s.store.ok("get_book_story", R"({"data":["theirs"]})"), kEmptyStory);
}

TEST(StoryTree, ChaptersLinkedToSeveralActsIncidentsAndPlotPoints) {
  StoryBook s;
  // Added as 2, 1, 3 so that the ascending lists expected below must come from chapterOrder and
  // not from the order of insertion.
  s.chapter("c2", "Deux", 2);
  s.chapter("c1", "Un", 1);
  s.chapter("c3", "Trois", 3);
  s.incident("i1", "Incident");
  s.plot_point("p1", "Point", "i1");
  s.issue("s1", "Question");
  s.link("l1", "c1", 1);
  s.link("l2", "c1", 4);           // the same chapter under another act
  s.link("l3", "c2", 2, q("i1"));  // act 2: only under its incident
  // A link to a plot point is listed under that plot point in act 3, not in a chapters list of the
  // act, which stays null.
  s.link("l4", "c3", 3, "null", q("p1"));
  // Appears twice in the answer: in act 1's chapters because of its act, and under i1 in act 2
  // because of its incident. Both copies keep actId 1, so an incident gathers its links by
  // incident id whatever act they name.
  s.link("l5", "c2", 1, q("i1"));  // act 1 and its incident
  s.link("l6", "c3", 5);
  // Summaries and goals through the story update: act 1's and link l1's.
  ASSERT_EQ(
      s.store.ok(
          "update_book_story",
          R"({"data":{"bookId":)" + s.book +
              R"(,"acts":[{"id":1,"summary":"Début","chapters":[)"
              R"({"chapterInfoId":"l1","chapterId":"c1","title":"Un","chapterOrder":1,"actId":1,)"
              R"("summary":"Résumé \"un\"","goal":"But"}]}],"mainChapters":[]}})"),
      "true");
  // Under i1, l3 comes before l5 though both point to c2, and each keeps its own actId, 2 and 1.
  // Chapter c1 shows up in act 1 through l1 and in act 4 through l2; the summary and goal set on
  // l1 do not spread to l2, since they belong to the link and not to the chapter.
  const std::string expected =
      R"({"acts":[{"chapters":[)" +
      link_json("l1", "c1", "Un", 1, 1, "null", "null", "Résumé \"un\"", "But") + "," +
      link_json("l5", "c2", "Deux", 2, 1, R"("i1")", "null") +
      R"(],"id":1,"incidents":null,"plotPoints":null,"summary":"Début"},)"
      R"({"chapters":null,"id":2,"incidents":[{"chapters":[)" +
      link_json("l3", "c2", "Deux", 2, 2, R"("i1")", "null") + "," +
      link_json("l5", "c2", "Deux", 2, 1, R"("i1")", "null") +
      R"(],"incidentId":"i1","summary":"","title":"Incident"}],"plotPoints":null,"summary":""},)"
      R"({"chapters":null,"id":3,"incidents":null,"plotPoints":[{"chapters":[)" +
      link_json("l4", "c3", "Trois", 3, 3, "null", R"("p1")") +
      R"(],"linkedIncidentId":"i1","plotPointId":"p1","summary":"","title":"Point"}],"summary":""},)"
      R"({"chapters":[)" +
      link_json("l2", "c1", "Un", 1, 4, "null", "null") +
      R"(],"id":4,"incidents":null,"plotPoints":null,"summary":""},)"
      R"({"chapters":[)" +
      link_json("l6", "c3", "Trois", 3, 5, "null", "null") +
      R"(],"id":5,"incidents":null,"plotPoints":null,"summary":""}],)"
      R"("issues":[{"id":"s1","name":"Question"}],)"
      R"("mainChapter":[{"chapterContent":null,"chapterId":"c1","chapterOrder":1,"title":"Un"},)"
      R"({"chapterContent":null,"chapterId":"c2","chapterOrder":2,"title":"Deux"},)"
      R"({"chapterContent":null,"chapterId":"c3","chapterOrder":3,"title":"Trois"}]})";
  EXPECT_EQ(s.story(), expected);
  // The array form of the argument reads the same.
  EXPECT_EQ(s.store.ok("get_book_story", R"({"data":[)" + s.book + "]}"), expected);
}

TEST(StoryTree, StoredSummariesOutsideTheFiveActsAreIgnoredAndTheLastRowWins) {
  StoryBook s;
  std::string id = s.book_id();
  // Writes a row straight into the table, so stored goes in exactly as given: encrypted by the
  // caller, empty, or unreadable on purpose.
  auto row = [&](std::string_view sum_id, int act, std::string_view stored) {
    ASSERT_TRUE(db::execute(
        s.store.conn(),
        "INSERT INTO book_act_summaries (act_sum_id, book_id, user_id, act_index, summary) "
        "VALUES (?1, ?2, 'u1', ?3, ?4)",
        sum_id, id, act, stored));
  };
  // Acts 0 and 6 lie just outside the range 1 to 5. Their texts cannot be decrypted, so the story
  // succeeds only if these rows are skipped before decryption.
  row("a0", 0, "not:decryptable");
  row("a6", 6, "garbage");
  // Two rows for the same act: "Second" is inserted last and has to replace "Premier", not join it
  // or be ignored.
  row("a3a", 3, s.encrypted("Premier"));
  row("a3b", 3, s.encrypted("Second"));
  // An empty text has no iv:data form, yet it must read as an empty summary and not as a format
  // error.
  row("a4", 4, "");
  s.sql(
      "INSERT INTO book_act_summaries (act_sum_id, book_id, user_id, act_index, summary) VALUES "
      "('a5', '" +
      id + "', 'u1', 5, NULL)");  // received so: reads as the empty text
  // The array counts from 0 and the acts from 1, so acts[2] is act 3.
  auto acts = nlohmann::json::parse(s.story())["acts"];
  EXPECT_EQ(acts[0]["summary"], "");
  EXPECT_EQ(acts[2]["summary"], "Second");
  EXPECT_EQ(acts[3]["summary"], "");
  EXPECT_EQ(acts[4]["summary"], "");
  // An act summary that cannot be decrypted fails the whole story.
  row("a1", 1, "plain");
  // "plain" has no colon, so it fails the format check. The answer is the error alone, although
  // acts 3, 4 and 5 were readable a moment ago.
  EXPECT_EQ(s.store.err("get_book_story", R"({"data":[)" + s.book + "]}"),
            R"("Invalid encrypted data format, expected 'iv:data'")");
}

TEST(StoryTree, LinksReceivedWithNullsStillRead) {
  StoryBook s;
  s.chapter("c1", "Un", 1);
  s.incident("i1", "Incident");
  s.link("l1", "c1", 1);
  s.link("l2", "c1", 2, q("i1"));
  // What synchronisation may store: NULL summary, goal and act id.
  s.sql(
      "UPDATE book_chapter_infos SET summary = NULL, goal = NULL WHERE chapter_info_id = 'l1';"
      "UPDATE book_chapter_infos SET act_id = NULL WHERE chapter_info_id = 'l2'");
  auto acts = nlohmann::json::parse(s.story())["acts"];
  // The defaults of link_json are empty strings, so this shows that NULL summary and goal come
  // back as "" and not as null.
  EXPECT_EQ(acts[0]["chapters"].dump(),
            "[" + link_json("l1", "c1", "Un", 1, 1, "null", "null") + "]");
  // Without an act the link is in no act's list, but still under its incident.
  EXPECT_EQ(acts[1]["incidents"][0]["chapters"][0]["chapterInfoId"], "l2");
  // A NULL act id reads as 0, which matches none of the five acts.
  EXPECT_EQ(acts[1]["incidents"][0]["chapters"][0]["actId"], 0);
  // A link whose chapter is gone is not listed.
  s.sql("PRAGMA foreign_keys=OFF; DELETE FROM book_chapters; PRAGMA foreign_keys=ON");
  // The expected text is the empty story cut at act 2 and at act 3, with an act 2 that still has
  // its incident put between. The incident stays with chapters [], and mainChapter is empty too
  // because every chapter is gone.
  EXPECT_EQ(
      s.story(),
      kEmptyStory.substr(0, kEmptyStory.find(R"({"chapters":null,"id":2)")) +
          R"({"chapters":null,"id":2,"incidents":[{"chapters":[],"incidentId":"i1","summary":"","title":"Incident"}],"plotPoints":null,"summary":""},)" +
          kEmptyStory.substr(kEmptyStory.find(R"({"chapters":null,"id":3)")));
}

TEST(StoryTree, UndecryptableLinkTextsFailTheStory) {
  StoryBook s;
  s.chapter("c1", "Un", 1);
  s.link("l1", "c1", 1);
  // The colon gets this text past the format check that stops "plain", so the failure comes from
  // the hex digits after it: position 0 is the first z of the second part.
  s.sql("UPDATE book_chapter_infos SET goal = 'aa:zz'");
  EXPECT_EQ(s.store.err("get_book_story", R"({"data":[)" + s.book + "]}"),
            R"("Invalid encrypted hex: Invalid character 'z' at position 0")");
}

TEST(StoryTree, ArgumentKeyErrorsAndSession) {
  StoryBook s;
  // args is the whole request, while error is just the end of the message; the loop adds the part
  // that the cases share.
  struct Case {
    std::string_view args, error;
  };
  // The argument may be an object or a one-element array. Two elements, none, a bare number, a
  // wrong key and a wrong element type each have their own message.
  const std::vector<Case> cases = {
      {R"({"data":["a","b"]})", "invalid length 2, expected fewer elements in array"},
      {R"({"data":[]})", "invalid length 0, expected struct GetStoryData with 1 element"},
      {R"({"data":5})", "invalid type: integer `5`, expected struct GetStoryData"},
      {R"({"data":{"book":"a"}})", "missing field `bookId`"},
      {R"({"data":[7]})", "invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(s.store.err("get_book_story", c.args),
              q("invalid args `data` for command `get_book_story`: " + std::string(c.error)))
        << c.args;
  // ASSERT and not EXPECT, because the next check means nothing while the key is still there.
  ASSERT_TRUE(platform::credential_store().remove("encryption_key:u1"));
  // The book id "nope" gave an empty story while the key existed, so the key is required even when
  // there is nothing to decrypt.
  EXPECT_EQ(s.store.err("get_book_story", R"({"data":["nope"]})"),
            R"("No encryption key for user u1")");
  // No sign_in() here: the arguments are well formed, which leaves the absent session as the error
  // to report.
  TestStore fresh;
  EXPECT_EQ(fresh.err("get_book_story", R"({"data":["b"]})"),
            R"("No user session. Please log in first.")");
}

}  // namespace
}  // namespace pennox::testing
