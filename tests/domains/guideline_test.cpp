// The writing guideline and assistant guideline as the front end meets them: reads before and
// after a first save, what is stored, rows written by synchronisation, and the error texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domains/guideline/repo.h"
#include "helpers/credentials.h"
#include "helpers/field_cipher.h"
#include "platform/credential_store.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace GR = domains::guideline::GuidelineRepository;
using domains::guideline::GuidelineTexts;

// Each test gets its own fixture object, and with it a fresh store in which user u1 is signed in
// and book b1 exists. The tests send commands through `store` as the front end does, then look at
// the tables directly through the same connection, because what a command answers and what is
// stored often differ: encrypted against clear, NULL against empty.
class Guidelines : public ::testing::Test {
 protected:
  // Runs before each test body. A test that needs a second book adds it itself, as b1 is the only
  // one created here.
  void SetUp() override {
    store.sign_in();
    add_book("b1");
  }
  db::Connection& c() { return store.conn(); }
  // ASSERT_TRUE returns from the function it stands in, so this helper has to return void, and a
  // failure in it ends the helper rather than the test that called it.
  void add_book(const std::string& id) {
    ASSERT_TRUE(db::execute(c(),
                            "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) "
                            "VALUES (?1, 'u1', 't', 'h')",
                            id));
  }
  // Reads the first column of one row as it is stored, without decryption, so a test can tell
  // ciphertext from an empty string. Use opt_text where the column may be NULL.
  std::string text(const std::string& sql) {
    return db::query_one(c(), sql, [](db::Row& r) { return r.text(0); }).value();
  }
  // Keeps NULL (nullopt) apart from "", a difference that the commands hide from the front end but
  // that synchronisation preserves.
  std::optional<std::string> opt_text(const std::string& sql) {
    return db::query_one(c(), sql, [](db::Row& r) { return r.opt_text(0); }).value();
  }
  int64_t count(const std::string& sql) {
    return db::query_one(c(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }
  // Returns the command's answer as raw JSON text. The tests compare it as a string, so the order
  // of the fields counts as well as their values.
  std::string get(const std::string& book) {
    return store.ok("get_guideline", R"({"data":{"id":)" + q(book) + "}}");
  }
  std::string get_ai(const std::string& book) {
    return store.ok("get_ai_guideline", R"({"data":{"id":)" + q(book) + "}}");
  }
  // Takes away only the stored key. The session stays, which is why the later errors can still
  // name user u1.
  void remove_key() {
    ASSERT_TRUE(platform::credential_store().remove(helpers::encryption_key_entry("u1")));
  }

  TestStore store;
};

// The answer for a row whose ten texts are all empty. It is not the answer for a missing row,
// which is "null".
constexpr const char* kEmptyGuideline =
    R"({"tone":"","atmosphere":"","writingStyle":"","themes":"","symbolism":"","motifs":"",)"
    R"("narrativeVoice":"","pacing":"","intendedAudience":"","keyMessages":""})";

// Follows one row through its life: no row, a first save with all ten texts, then a save with one
// text that must update the same row.
TEST_F(Guidelines, NullBeforeTheFirstSaveThenTheWholeGuideline) {
  EXPECT_EQ(get("b1"), "null");
  // A save names the book with `bookId`, whereas a read names it with `id`.
  EXPECT_EQ(store.ok("update_guideline",
                     R"({"data":{"bookId":"b1","tone":"Sombre","atmosphere":"Brume",)"
                     R"("writingStyle":"Sec","themes":"Exil","symbolism":"Le puits",)"
                     R"("motifs":"Portes","narrativeVoice":"Je","pacing":"Lent",)"
                     R"("intendedAudience":"Adultes","keyMessages":"Rien ne dure"}})"),
            "true");
  EXPECT_EQ(get("b1"),
            R"({"tone":"Sombre","atmosphere":"Brume","writingStyle":"Sec","themes":"Exil",)"
            R"("symbolism":"Le puits","motifs":"Portes","narrativeVoice":"Je","pacing":"Lent",)"
            R"("intendedAudience":"Adultes","keyMessages":"Rien ne dure"})");
  // Nothing is stored in the clear.
  EXPECT_EQ(text("SELECT tone || atmosphere || key_messages FROM book_guide_line").find("Sombre"),
            std::string::npos);

  // A second save replaces the whole guideline: what it leaves out becomes empty.
  EXPECT_EQ(store.ok("update_guideline", R"({"data":{"bookId":"b1","tone":"Clair"}})"), "true");
  // Only tone was sent, so the other nine texts of the first save are gone: "Brume", for example,
  // now reads "". A caller has to send the whole guideline each time, not just what changed.
  EXPECT_EQ(get("b1"),
            R"({"tone":"Clair","atmosphere":"","writingStyle":"","themes":"","symbolism":"",)"
            R"("motifs":"","narrativeVoice":"","pacing":"","intendedAudience":"","keyMessages":""})");
  // One row after two saves shows that the second updated the first row instead of adding another.
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_guide_line"), 1);
  // The command takes the time itself, so the test can only ask that one was set.
  EXPECT_GT(count("SELECT last_update FROM book_guide_line"), 0);
}

// Covers the three ways a request can give no text: "", null and a field left out. They differ in
// the table but read back the same.
TEST_F(Guidelines, AnEmptyTextIsEncryptedAndALeftOutOneStoredEmpty) {
  EXPECT_EQ(store.ok("update_guideline", R"({"data":{"bookId":"b1","tone":"","pacing":null}})"),
            "true");
  EXPECT_EQ(text("SELECT tone FROM book_guide_line").size(), 65u);  // "iv:data" of ""
  // A null in the request and a missing field end alike: both columns hold a plain empty string,
  // which has not been through the cipher.
  EXPECT_EQ(text("SELECT pacing FROM book_guide_line"), "");
  EXPECT_EQ(text("SELECT themes FROM book_guide_line"), "");
  // The command writes "" where it has no text, never NULL in this column. NULL texts come from
  // synchronisation.
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_guide_line WHERE motifs IS NULL"), 0);
  EXPECT_EQ(get("b1"), kEmptyGuideline);
}

// A guideline belongs to a user and a book together, so two users may each have a row for b1.
TEST_F(Guidelines, OnlyTheSignedInUsersRowIsSeen) {
  // Inserted by SQL because the command writes for the signed-in user. The tone is deliberately
  // not an encrypted field: if the read picked up this row, it would fail on the format instead of
  // answering null.
  ASSERT_TRUE(db::execute(c(), "INSERT INTO book_guide_line (user_id, book_id, tone) "
                               "VALUES ('u2', 'b1', 'not ours')"));
  EXPECT_EQ(get("b1"), "null");
  EXPECT_EQ(store.ok("update_guideline", R"({"data":{"bookId":"b1"}})"), "true");
  // The save had to add a row for u1. Had it searched by book alone, it would have found and
  // overwritten the row of u2.
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_guide_line"), 2);
  EXPECT_EQ(text("SELECT tone FROM book_guide_line WHERE user_id = 'u2'"), "not ours");
  EXPECT_EQ(get("b1"), kEmptyGuideline);
}

TEST_F(Guidelines, TextsThatSynchronisationStoredAsNullReadEmpty) {
  GuidelineTexts t;
  // Encrypted with the store's own key, since the read command has to be able to decrypt it.
  t.themes = helpers::FieldCipher(store.key()).encrypt("Exil").value();
  // The other nine texts stay unset and are stored as NULL. 77 is the row's last_update, and the
  // closing bool picks the language of the error message: false for French, true for English.
  ASSERT_TRUE(GR::insert_guideline_for_sync(c(), "u1", "b1", t, 77, false));
  EXPECT_EQ(get("b1"),
            R"({"tone":"","atmosphere":"","writingStyle":"","themes":"Exil","symbolism":"",)"
            R"("motifs":"","narrativeVoice":"","pacing":"","intendedAudience":"","keyMessages":""})");
}

// Each kind of failure has its own message: a refused write, a text in the wrong format and a
// column of the wrong type.
TEST_F(Guidelines, ReadAndWriteFailures) {
  // A book that does not exist: the foreign key refuses the row.
  EXPECT_EQ(store.err("update_guideline", R"({"data":{"bookId":"nope","tone":"x"}})"),
            R"("Impossible de mettre à jour la ligne directrice.")");
  store.set_english(true);
  EXPECT_EQ(store.err("update_guideline", R"({"data":{"bookId":"nope"}})"),
            R"("Unable to update guideline.")");
  // Neither refused save left a row behind, so the INSERT below starts from an empty table.
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_guide_line"), 0);

  // A stored text that is not an encrypted field.
  ASSERT_TRUE(db::execute(c(), "INSERT INTO book_guide_line (user_id, book_id, tone) "
                               "VALUES ('u1', 'b1', 'plain')"));
  EXPECT_EQ(store.err("get_guideline", R"({"data":{"id":"b1"}})"),
            R"("Invalid encrypted data format, expected 'iv:data'")");
  // A column that is not text at all fails the read with the repository's message.
  ASSERT_TRUE(db::execute(c(), "UPDATE book_guide_line SET tone = X'05'"));
  // X'05' is a blob, so the read fails while fetching the column, before decryption is reached.
  // That is why the message changes from the format error to the repository's own text.
  EXPECT_EQ(store.err("get_guideline", R"({"data":{"id":"b1"}})"),
            R"("Unable to retrieve guideline.")");
  store.set_english(false);
  EXPECT_EQ(store.err("get_guideline", R"({"data":{"id":"b1"}})"),
            R"("Impossible de récupérer la ligne directrice.")");
}

// Shows when each command needs the key: the read only once it has a row, the save before it
// writes, and the assistant read at once.
TEST_F(Guidelines, WithoutKeyMaterial) {
  remove_key();
  // No row: null, without reading the key.
  EXPECT_EQ(get("b1"), "null");
  EXPECT_EQ(store.err("update_guideline", R"({"data":{"bookId":"b1","tone":"x"}})"),
            R"("No encryption key for user u1")");
  // The save failed before it wrote, so no row with missing texts remains.
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_guide_line"), 0);
  // The assistant guideline reads the key first, with or without a row.
  EXPECT_EQ(store.err("get_ai_guideline", R"({"data":{"id":"b1"}})"),
            R"("No encryption key for user u1")");
}

// A malformed payload must be turned away with an exact message and without touching the tables.
TEST_F(Guidelines, PayloadsAreCheckedBeforeTheBodyRuns) {
  // `error` is the whole JSON answer, including its outer quotes, and is compared character by
  // character.
  struct Case {
    const char* cmd;
    const char* args;
    const char* error;
  };
  // The array lengths come from the fields: a book id and ten texts make 11 for the writing
  // guideline, a book id and seven values make 8 for the assistant one. Too short and too long are
  // reported differently: 7 elements name the expected struct, 9 give "expected fewer elements in
  // array".
  const std::vector<Case> cases = {
      {"get_guideline", R"({})",
       R"("invalid args `data` for command `get_guideline`: command get_guideline missing required key data")"},
      {"get_guideline", R"({"data":{}})",
       R"("invalid args `data` for command `get_guideline`: missing field `id`")"},
      {"get_guideline", R"({"data":{"id":null}})",
       R"("invalid args `data` for command `get_guideline`: invalid type: null, expected a string")"},
      {"get_guideline", R"({"data":{"id":5}})",
       R"("invalid args `data` for command `get_guideline`: invalid type: integer `5`, expected a string")"},
      {"update_guideline", R"({"data":{"tone":"x"}})",
       R"("invalid args `data` for command `update_guideline`: missing field `bookId`")"},
      {"update_guideline", R"({"data":{"bookId":"b1","tone":3}})",
       R"("invalid args `data` for command `update_guideline`: invalid type: integer `3`, expected a string")"},
      {"update_guideline", R"({"data":["b1",null,null,null,null,null,null,null,null,null]})",
       R"("invalid args `data` for command `update_guideline`: invalid length 10, expected struct UpdateGuidelineData with 11 elements")"},
      {"update_ai_guideline",
       R"({"data":{"bookId":"b1","narrativeType":1.5,"dialogueType":1,"plotSummary":"","toneAtmosphere":"","verbTense":1,"language":1,"themes":""}})",
       R"("invalid args `data` for command `update_ai_guideline`: invalid type: floating point `1.5`, expected i64")"},
      {"update_ai_guideline",
       R"({"data":{"bookId":"b1","narrativeType":"1","dialogueType":1,"plotSummary":"","toneAtmosphere":"","verbTense":1,"language":1,"themes":""}})",
       R"("invalid args `data` for command `update_ai_guideline`: invalid type: string \"1\", expected i64")"},
      {"update_ai_guideline",
       R"({"data":{"bookId":"b1","narrativeType":1,"dialogueType":1,"plotSummary":"","toneAtmosphere":"","verbTense":1,"themes":""}})",
       R"("invalid args `data` for command `update_ai_guideline`: missing field `language`")"},
      {"update_ai_guideline", R"({"data":["b1",1,1,"","",1,1]})",
       R"("invalid args `data` for command `update_ai_guideline`: invalid length 7, expected struct UpdateAIGuidelineData with 8 elements")"},
      {"update_ai_guideline", R"({"data":["b1",1,1,"","",1,1,"",""]})",
       R"("invalid args `data` for command `update_ai_guideline`: invalid length 9, expected fewer elements in array")"},
  };
  // The command and its arguments are printed on failure, as the line number alone would not tell
  // which case broke.
  for (const auto& k : cases) EXPECT_EQ(store.err(k.cmd, k.args), k.error) << k.cmd << " " << k.args;
  // Most cases name the existing book b1, so a payload accepted by mistake could really write a
  // row. The two counts would show it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_guide_line"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_ai_guide_line"), 0);

  // The array forms by position.
  EXPECT_EQ(store.ok("update_guideline", R"({"data":["b1","T",null,null,null,null,null,null,null,null,"K"]})"),
            "true");
  // With 11 elements, index 0 is the book, index 1 the tone ("T") and index 10 the key messages
  // ("K"). The eight nulls between them read back as "".
  EXPECT_EQ(store.ok("get_guideline", R"({"data":["b1"]})"),
            R"({"tone":"T","atmosphere":"","writingStyle":"","themes":"","symbolism":"","motifs":"",)"
            R"("narrativeVoice":"","pacing":"","intendedAudience":"","keyMessages":"K"})");
  // The positions follow the key order of the object form: strings at 0, 3, 4 and 7, integers at
  // 1, 2, 5 and 6.
  EXPECT_EQ(store.ok("update_ai_guideline", R"({"data":["b1",1,2,"P","A",3,4,"T"]})"), "true");
}

// Synchronisation calls the repository directly, which stores and returns texts untouched. Values
// such as "enc-a" therefore work here although they could not be decrypted.
TEST_F(Guidelines, WritingGuidelineSynchronisationAccess) {
  EXPECT_FALSE(GR::guideline_exists(c(), "u1", "b1", false).value());
  GuidelineTexts t;
  t.atmosphere = "enc-a";
  ASSERT_TRUE(GR::insert_guideline_for_sync(c(), "u1", "b1", t, 1234, false).value());
  EXPECT_TRUE(GR::guideline_exists(c(), "u1", "b1", false).value());
  // The insert does not overwrite: a second row for the same user and book is refused, even with
  // another time.
  auto dup = GR::insert_guideline_for_sync(c(), "u1", "b1", t, 1, false);
  // A Result tests true on success, so this asks for an error and not for a false answer inside a
  // successful result.
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(), "Impossible d'insérer la ligne directrice.");
  EXPECT_EQ(GR::insert_guideline_for_sync(c(), "u1", "none", t, 1, true).error().message(),
            "Unable to insert guideline.");

  // As stored: a NULL text is null, not decrypted.
  auto rows = GR::get_complete_guideline(c(), "u1", "b1", false).value();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rec::to_json(rows[0]),
            R"({"user_id":"u1","book_id":"b1","tone":null,"atmosphere":"enc-a","writing_style":null,)"
            R"("themes":null,"symbolism":null,"motifs":null,"narrative_voice":null,"pacing":null,)"
            R"("intended_audience":null,"key_messages":null,"last_update":1234})");
  // No row gives an empty list, not an error.
  EXPECT_TRUE(GR::get_complete_guideline(c(), "u2", "b1", false).value().empty());

  // A row written by the command has empty texts where the request gave none.
  add_book("b2");
  store.ok("update_guideline", R"({"data":{"bookId":"b2"}})");
  // The same missing text is "" in b2, written by the command, and null in b1, written by
  // synchronisation.
  EXPECT_EQ(GR::get_complete_guideline(c(), "u1", "b2", false).value().at(0).tone, "");
  auto synced = GR::get_synced_guidelines(c(), "u1", false).value();
  ASSERT_EQ(synced.size(), 2u);
  // The order of the two rows is not fixed, so the test looks for b1 in either place. Each pair
  // holds a book id and its last_update.
  EXPECT_EQ(synced[0].first == "b1" ? synced[0].second : synced[1].second, 1234);

  // The book synchronisation's save of an existing row keeps its NULLs.
  t.tone = std::nullopt;
  t.atmosphere = "enc-b";
  // Unlike update_guideline, this save takes the time from its caller (99) and writes an unset
  // text as NULL instead of "".
  EXPECT_TRUE(GR::save_guideline(c(), "u1", "b1", t, 99, false).value());
  EXPECT_EQ(opt_text("SELECT tone FROM book_guide_line WHERE book_id='b1'"), std::nullopt);
  EXPECT_EQ(count("SELECT last_update FROM book_guide_line WHERE book_id='b1'"), 99);
}

// Two failures that look alike are kept apart: a statement that was prepared earlier and now fails
// to run answers false, while one that cannot be prepared gives an error.
TEST_F(Guidelines, ExistenceChecksFailOnlyWhenTheStatementCannotBePrepared) {
  // Cached statements that no longer run answer false.
  ASSERT_FALSE(GR::guideline_exists(c(), "u1", "b1", false).value());
  // These first calls are needed for more than their answer: they leave both statements cached on
  // the connection, so that the calls after the renames reuse them.
  ASSERT_FALSE(GR::ai_guideline_exists(c(), "u1", "b1", false).value());
  ASSERT_TRUE(db::execute(c(), "ALTER TABLE book_guide_line RENAME TO gone"));
  ASSERT_TRUE(db::execute(c(), "ALTER TABLE book_ai_guide_line RENAME TO gone_ai"));
  // Comparing whole Results checks that the call succeeded and answered false; an error would not
  // be equal.
  EXPECT_EQ(GR::guideline_exists(c(), "u1", "b1", false), Result<bool>(false));
  EXPECT_EQ(GR::ai_guideline_exists(c(), "u1", "b1", false), Result<bool>(false));

  // A store without the tables cannot prepare them.
  auto bare = db::Connection::open_memory().value();
  // A new connection has no cached statements, so the check has to prepare its own and fails on
  // the missing table.
  EXPECT_EQ(GR::guideline_exists(bare, "u1", "b1", false).error().message(),
            "Impossible de vérifier l'existence de la ligne directrice.");
  EXPECT_EQ(GR::ai_guideline_exists(bare, "u1", "b1", true).error().message(),
            "Unable to check AI guideline existence.");
  EXPECT_EQ(GR::get_synced_guidelines(bare, "u1", true).error().message(),
            "Unable to retrieve synced guidelines.");
  EXPECT_EQ(GR::get_synced_ai_guidelines(bare, "u1", false).error().message(),
            "Impossible de récupérer les lignes directrices IA synchronisées.");
}

// ---- assistant guideline ----------------------------------------------------------------------

constexpr const char* kDefaultAI =
    R"({"narrativeType":0,"dialogueType":0,"globalResume":"","atmosphere":"","verbeTense":0,)"
    R"("langue":0,"currentResume":"","themes":""})";

// Builds the named-field payload for update_ai_guideline. `ints` must hold four numbers separated
// by commas, because n[0] to n[3] are read without a check.
std::string ai_update(const std::string& book, const std::string& plot, const std::string& tone,
                      const std::string& themes, const std::string& ints = "1,2,3,4") {
  // ints: narrativeType, dialogueType, verbTense, language
  std::vector<std::string> n;
  size_t start = 0;
  // Runs one step past the end so that the last number is taken without a comma after it; the
  // length is tested first, before ints[i] is read. For "1,2,3,4" the pieces are cut at i = 1, 3,
  // 5 and 7, the last being substr(6, 1) = "4".
  for (size_t i = 0; i <= ints.size(); ++i)
    if (i == ints.size() || ints[i] == ',') {
      n.push_back(ints.substr(start, i - start));
      start = i + 1;
    }
  // The numbers are pasted in as text, so the limits of a 64-bit integer reach the parser digit
  // for digit. The strings go through q to be quoted.
  return R"({"data":{"bookId":)" + q(book) + R"(,"narrativeType":)" + n[0] +
         R"(,"dialogueType":)" + n[1] + R"(,"plotSummary":)" + q(plot) + R"(,"toneAtmosphere":)" +
         q(tone) + R"(,"verbTense":)" + n[2] + R"(,"language":)" + n[3] + R"(,"themes":)" +
         q(themes) + "}}";
}

// Without a row this read answers a default record, where the writing guideline answers null.
TEST_F(Guidelines, AssistantGuidelineDefaultsThenFirstAndLaterSaves) {
  EXPECT_EQ(get_ai("b1"), kDefaultAI);
  // Answering the defaults must not create a row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_ai_guide_line"), 0);

  // The request and the answer use different names: plotSummary comes back as globalResume and,
  // after a first save, also as currentResume, toneAtmosphere as atmosphere, and language as
  // langue.
  EXPECT_EQ(store.ok("update_ai_guideline", ai_update("b1", "Début", "Calme", "Mer")), "true");
  EXPECT_EQ(get_ai("b1"),
            R"({"narrativeType":1,"dialogueType":2,"globalResume":"Début","atmosphere":"Calme",)"
            R"("verbeTense":3,"langue":4,"currentResume":"Début","themes":"Mer"})");
  // The insert copies the stored atmosphere and summary into tone and current_resume.
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_ai_guide_line WHERE tone = atmosphere AND "
                  "current_resume = global_resume"),
            1);

  // Sends the smallest and largest 64-bit integers, plus zero and a negative number, to show that
  // the codes are neither limited nor rounded on the way.
  EXPECT_EQ(store.ok("update_ai_guideline",
                     ai_update("b1", "Suite", "Orage", "Terre",
                               "-9223372036854775808,9223372036854775807,0,-1")),
            "true");
  // Only the insert fills current_resume, so currentResume still reads "Début" after globalResume
  // has become "Suite".
  EXPECT_EQ(get_ai("b1"),
            R"({"narrativeType":-9223372036854775808,"dialogueType":9223372036854775807,)"
            R"("globalResume":"Suite","atmosphere":"Orage","verbeTense":0,"langue":-1,)"
            R"("currentResume":"Début","themes":"Terre"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM book_ai_guide_line"), 1);
}

TEST_F(Guidelines, AssistantGuidelineEmptyTextsStayEmpty) {
  // Unlike tone in the writing guideline, an empty text is not encrypted here; it is stored as "".
  EXPECT_EQ(store.ok("update_ai_guideline", ai_update("b1", "", "", "")), "true");
  // Joining the five columns checks them together: one ciphertext would make the result longer,
  // and one NULL would make it NULL.
  EXPECT_EQ(text("SELECT global_resume || atmosphere || themes || tone || current_resume "
                 "FROM book_ai_guide_line"),
            "");
  EXPECT_EQ(get_ai("b1"),
            R"({"narrativeType":1,"dialogueType":2,"globalResume":"","atmosphere":"",)"
            R"("verbeTense":3,"langue":4,"currentResume":"","themes":""})");
}

// Covers a write for an unknown book, then two reads of a damaged row, one with a bad code and one
// with a bad text.
TEST_F(Guidelines, AssistantGuidelineFailures) {
  EXPECT_EQ(store.err("update_ai_guideline", ai_update("nope", "a", "b", "c")),
            R"("Impossible d'insérer la ligne directrice IA.")");
  store.set_english(true);
  EXPECT_EQ(store.err("update_ai_guideline", ai_update("nope", "a", "b", "c")),
            R"("Unable to insert AI guideline.")");
  // Back to French, so that the next failure is seen in both languages.
  store.set_english(false);

  // A code of another type: the unknown-error message, not the default record.
  ASSERT_TRUE(db::execute(c(), "INSERT INTO book_ai_guide_line (user_id, book_id, narrative_type) "
                               "VALUES ('u1', 'b1', 'x')"));
  EXPECT_EQ(store.err("get_ai_guideline", R"({"data":{"id":"b1"}})"),
            R"("Erreur inconnue lors de la recuperation de la ligne directrice de l'IA.")");
  store.set_english(true);
  EXPECT_EQ(store.err("get_ai_guideline", R"({"data":{"id":"b1"}})"),
            R"("Unknown error while fetching AI guideline.")");

  // A text that cannot be decrypted: the decryption error.
  ASSERT_TRUE(db::execute(c(), "UPDATE book_ai_guide_line SET narrative_type = 1, themes = 'plain'"));
  EXPECT_EQ(store.err("get_ai_guideline", R"({"data":{"id":"b1"}})"),
            R"("Invalid encrypted data format, expected 'iv:data'")");
}

TEST_F(Guidelines, AssistantGuidelineSynchronisationAccess) {
  EXPECT_FALSE(GR::ai_guideline_exists(c(), "u1", "b1", false).value());
  // The values go in the order of the record checked below: global_resume, themes, verbe_tense,
  // narrative_type, langue, dialogue_type, tone, atmosphere, current_resume, last_update. Several
  // neighbours share a type, so the compiler would not notice two of them swapped.
  ASSERT_TRUE(GR::insert_ai_guideline_for_sync(c(), "u1", "b1", std::nullopt, "enc-t", std::nullopt,
                                               7, std::nullopt, std::nullopt, "enc-tone",
                                               std::nullopt, "enc-cur", 555, false)
                  .value());
  EXPECT_TRUE(GR::ai_guideline_exists(c(), "u1", "b1", false).value());
  // Refused because of the user and book alone; the values play no part, as they are all unset
  // here.
  auto dup = GR::insert_ai_guideline_for_sync(c(), "u1", "b1", std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, 1, true);
  EXPECT_EQ(dup.error().message(), "Unable to insert AI guideline.");

  auto rows = GR::get_complete_ai_guideline(c(), "u1", "b1", false).value();
  ASSERT_EQ(rows.size(), 1u);
  // The complete record keeps the column names and the stored texts, with null for NULL. The
  // front-end command renames the fields and decrypts.
  EXPECT_EQ(rec::to_json(rows[0]),
            R"({"user_id":"u1","book_id":"b1","global_resume":null,"themes":"enc-t",)"
            R"("verbe_tense":null,"narrative_type":7,"langue":null,"dialogue_type":null,)"
            R"("tone":"enc-tone","atmosphere":null,"current_resume":"enc-cur","last_update":555})");
  auto synced = GR::get_synced_ai_guidelines(c(), "u1", false).value();
  ASSERT_EQ(synced.size(), 1u);
  EXPECT_EQ(synced[0], (domains::guideline::SyncedGuidelineRow{"b1", 555}));

  // NULL codes answer null and NULL texts "" (themes here is not a valid field: replace it).
  helpers::FieldCipher cipher(store.key());
  // current_resume is cleared because "enc-cur" cannot be decrypted either. tone keeps "enc-tone"
  // and the read below still succeeds, so that column is not decrypted for the answer.
  ASSERT_TRUE(db::execute(c(), "UPDATE book_ai_guide_line SET themes = ?1, current_resume = NULL",
                          cipher.encrypt("Mer").value()));
  // A NULL code in an existing row answers null. The 0 of the default record appears only when
  // there is no row.
  EXPECT_EQ(get_ai("b1"),
            R"({"narrativeType":7,"dialogueType":null,"globalResume":"","atmosphere":"",)"
            R"("verbeTense":null,"langue":null,"currentResume":"","themes":"Mer"})");

  // A later save through the command leaves tone and current_resume alone.
  store.ok("update_ai_guideline", ai_update("b1", "P", "A", "T"));
  // The row already existed, so the save was an update. The copying of atmosphere into tone and of
  // the summary into current_resume belongs to the insert.
  EXPECT_EQ(text("SELECT tone FROM book_ai_guide_line"), "enc-tone");
  EXPECT_EQ(opt_text("SELECT current_resume FROM book_ai_guide_line"), std::nullopt);

  // A NULL user id or time fails the complete row with the retrieval message.
  ASSERT_TRUE(db::execute(c(), "UPDATE book_ai_guide_line SET last_update = NULL"));
  EXPECT_EQ(GR::get_complete_ai_guideline(c(), "u1", "b1", false).error().message(),
            "Impossible de récupérer la ligne directrice IA.");
}

}  // namespace
}  // namespace pennox::testing
