// The note tag commands: creating, renaming and recolouring tags, and deleting one, which takes
// its id out of the tag lists of its owner's notes in the same step as the deletion record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domains/note_tag/service.h"
#include "helpers/field_cipher.h"
#include "helpers/json_read.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

// The tests act through the commands and look at the result both through them and with SQL on c().
// The helpers return ids, or the answer's text, so that a test can build its next payload from
// them.
class NoteTags : public ::testing::Test {
 protected:
  void SetUp() override { store.sign_in(); }
  db::Connection& c() { return store.conn(); }

  // Title and content are fixed, as only the owner and the tags matter here. The tag ids are sent
  // as given and needn't belong to an existing tag, which the "ghost" case below uses.
  std::string create_note(const std::string& owner_type, const std::string& owner_id,
                          const std::vector<std::string>& tags) {
    std::string list = "[";
    // A size above 1 means that something already follows the opening bracket, so a comma is due.
    // For {a, b} the text grows from [ to ["a" and then to ["a","b"; an empty list becomes [].
    for (const auto& t : tags) list += (list.size() > 1 ? "," : "") + q(t);
    list += "]";
    std::string r = store.ok("create_note", "{\"data\":[" + q(owner_type) + "," + q(owner_id) +
                                                ",\"t\",\"c\"," + list + "]}");
    // The answer is a JSON string, so parsing it takes the quotes off the id.
    return json::parse(r).value().get<std::string>();
  }
  std::string create_tag(const std::string& owner_type, const std::string& owner_id,
                         const std::string& name) {
    std::string r = store.ok("create_note_tag", "{\"data\":[" + q(owner_type) + "," + q(owner_id) +
                                                    "," + q(name) + ",null]}");
    // Unlike create_note, this command answers with an object, so the id is one of its fields.
    return json::parse(r).value()["id"].get<std::string>();
  }
  // The detail gives the stored ids without looking up their tags, so a deleted tag's id would
  // still show here if it had been left behind. An empty list reads as [].
  std::string tags_of(const std::string& note_id) {
    auto d = json::parse(store.ok("get_note_detail", R"({"data":[)" + q(note_id) + "]}")).value();
    return d["tags"].dump();
  }
  // Returns the answer's text, "true" or "false". The default time is a recognisable value that
  // the deletion record is checked against.
  std::string delete_tag(const std::string& tag_id, const std::string& owner_type,
                         const std::string& owner_id, int64_t at = 77) {
    return store.ok("delete_note_tag", "{\"data\":[" + q(tag_id) + "," + q(owner_type) + "," +
                                           q(owner_id) + "," + std::to_string(at) + "]}");
  }
  int64_t count(const std::string& sql) {
    return db::query_one(c(), sql, [](db::Row& r) { return r.i64(0); }).value();
  }

  TestStore store;
};

// Payloads are sent as objects and as arrays in turn; the commands take both.
TEST_F(NoteTags, CreateAndUpdate) {
  std::string created = store.ok("create_note_tag", R"({"data":{"ownerType":"book","ownerId":"b1","name":"Red","color":"#ff0000"}})");
  auto item = json::parse(created).value();
  std::string id = item["id"];
  // This compares the raw answer, so the key order id, name, color is part of what is tested.
  EXPECT_EQ(created, R"({"id":")" + id + R"(","name":"Red","color":"#ff0000"})");
  EXPECT_EQ(id.size(), 36u);
  // The same name again is a second tag; no colour is null.
  std::string again = store.ok("create_note_tag", R"({"data":{"ownerType":"book","ownerId":"b1","name":"Red"}})");
  EXPECT_NE(json::parse(again).value()["id"], id);
  EXPECT_EQ(json::parse(again).value()["color"], nullptr);
  EXPECT_EQ(count("SELECT COUNT(*) FROM note_tags WHERE color IS NULL"), 1);
  // The name is stored encrypted, so searching the column for its text finds nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM note_tags WHERE name LIKE '%Red%'"), 0);

  EXPECT_EQ(store.ok("update_note_tag", R"({"data":{"tagId":)" + q(id) + R"(,"name":"Crimson","color":"#c00"}})"), "true");
  auto tags = json::parse(store.ok("get_note_list", R"({"data":["b1",null]})")).value()["tags"];
  // Here the tag has been parsed and written out again, which puts the keys in alphabetical order,
  // unlike the raw answer above. tags[0] relies on the older tag being listed first.
  EXPECT_EQ(tags[0].dump(), R"({"color":"#c00","id":")" + id + R"(","name":"Crimson"})");
  // Updating without a colour clears it.
  EXPECT_EQ(store.ok("update_note_tag", R"({"data":[)" + q(id) + R"(,"Crimson",null]})"), "true");
  // The second tag had no colour from the start; clearing the first one's brings the count from 1
  // to 2.
  EXPECT_EQ(count("SELECT COUNT(*) FROM note_tags WHERE color IS NULL"), 2);
  EXPECT_EQ(store.ok("update_note_tag", R"({"data":["missing","x",null]})"), "false");
  // Another user's tag is not theirs to change.
  store.sign_in("u2");
  // The answer is the same as for an unknown id, so u2 can't learn that the tag exists.
  EXPECT_EQ(store.ok("update_note_tag", R"({"data":[)" + q(id) + R"(,"Mine",null]})"), "false");
}

// The note list asks for the owner type "book" in lower case, so a tag stored under "Book" is
// accepted but doesn't appear there. Calling the service with the exact pair shows that it was
// stored.
TEST_F(NoteTags, AnyOwnerTypeIsStoredAndListedOnlyForThatPair) {
  create_tag("Book", "b1", "odd");
  EXPECT_EQ(json::parse(store.ok("get_note_list", R"({"data":["b1",null]})")).value()["tags"].size(), 0u);
  // Names written by the command can be read here because the cipher uses the store's own key.
  helpers::FieldCipher cipher(store.key());
  auto odd = domains::note_tag::NoteTagService::get_owner_tags(c(), "u1", cipher, "Book", "b1", false);
  ASSERT_TRUE(odd);
  ASSERT_EQ(odd->size(), 1u);
  EXPECT_EQ((*odd)[0].name, "odd");
  // One name that does not decrypt fails the listing.
  ASSERT_TRUE(db::execute(c(), "UPDATE note_tags SET name='plain'"));
  // The raw text isn't in the encrypted form, so the listing fails as a whole instead of skipping
  // the tag.
  EXPECT_FALSE(domains::note_tag::NoteTagService::get_owner_tags(c(), "u1", cipher, "Book", "b1", false));
}

// Each note covers one rule: n1 holds the deleted id twice around another, n2 doesn't hold it, n3
// holds it in upper case, and the last has it under another book.
TEST_F(NoteTags, DeleteStripsTheOwnersNotesAndRecordsTheDeletion) {
  std::string red = create_tag("book", "b1", "Red");
  std::string blue = create_tag("book", "b1", "Blue");
  std::string n1 = create_note("book", "b1", {red, blue, red});
  std::string n2 = create_note("book", "b1", {blue});
  std::string upper = red;
  // toupper is undefined for negative values, so the character goes through unsigned char first.
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string n3 = create_note("book", "b1", {upper});
  std::string other_owner = create_note("book", "b2", {red});
  // With each time set to 1, any note the delete rewrites stands out by its newer last_update.
  ASSERT_TRUE(db::execute(c(), "UPDATE notes SET last_update=1"));

  // For n1 the list [red, blue, red] becomes [blue].
  EXPECT_EQ(delete_tag(red, "book", "b1"), "true");
  EXPECT_EQ(tags_of(n1), "[" + q(blue) + "]");                // every occurrence goes
  EXPECT_EQ(tags_of(n2), "[" + q(blue) + "]");
  EXPECT_EQ(tags_of(n3), "[" + q(upper) + "]");               // matching is exact
  EXPECT_EQ(tags_of(other_owner), "[" + q(red) + "]");        // other owners are not touched
  // n2 and n3 have the same owner as n1, but their lists didn't change, so they aren't written and
  // keep their time. Otherwise they would look freshly edited to anything that compares
  // last_update.
  EXPECT_EQ(count("SELECT COUNT(*) FROM notes WHERE last_update > 1"), 1);  // only the rewritten one
  EXPECT_EQ(count("SELECT COUNT(*) FROM note_tags"), 1);
  auto record = db::query_one(c(), "SELECT removal_id, entity_id, book_id, deleted_at FROM removed_items "
                                   "WHERE table_name='note_tags'",
                              [](db::Row& r) { return std::tuple{r.text(0), r.text(1), r.text(2), r.i64(3)}; });
  ASSERT_TRUE(record);
  // The record has an id of its own; the deleted tag's id is kept in entity_id.
  EXPECT_NE(std::get<0>(*record), red);
  EXPECT_EQ(std::get<0>(*record).size(), 36u);
  EXPECT_EQ(std::get<1>(*record), red);
  EXPECT_EQ(std::get<2>(*record), "b1");
  EXPECT_EQ(std::get<3>(*record), 77);

  // A tag id with no row still leaves the notes; false and no record.
  EXPECT_EQ(delete_tag(blue + "-gone", "book", "b1"), "false");
  // No tag "ghost" was ever created, so the delete finds no row and answers false, yet the id
  // still leaves the note. The record count stays at 1, from the deletion of red.
  std::string n4 = create_note("book", "b1", {"ghost", blue});
  EXPECT_EQ(delete_tag("ghost", "book", "b1"), "false");
  EXPECT_EQ(tags_of(n4), "[" + q(blue) + "]");
  EXPECT_EQ(count("SELECT COUNT(*) FROM removed_items"), 1);
}

// The same id sits in a series note and a book note. Only the notes of the owner pair named in the
// command are stripped, so the book's note keeps an id whose tag is gone.
TEST_F(NoteTags, ASeriesTagLeavesTheBooksNotes) {
  std::string saga = create_tag("series", "s1", "Saga");
  std::string series_note = create_note("series", "s1", {saga});
  std::string book_note = create_note("book", "b1", {saga});
  EXPECT_EQ(delete_tag(saga, "series", "s1", 5), "true");
  EXPECT_EQ(tags_of(series_note), "[]");
  EXPECT_EQ(tags_of(book_note), "[" + q(saga) + "]");
  // The book_id column holds the owner's id whatever its type, here that of a series.
  EXPECT_EQ(db::query_one(c(), "SELECT book_id FROM removed_items", [](db::Row& r) { return r.text(0); }).value(),
            "s1");
}

// Four notes share the book: one list decrypts to something other than a list, one is normal, one
// is NULL and one is empty. None of the odd ones may stop the delete or be rewritten.
TEST_F(NoteTags, TagListsThatDoNotReadAreLeftAlone) {
  std::string red = create_tag("book", "b1", "Red");
  std::string n1 = create_note("book", "b1", {red});
  std::string n2 = create_note("book", "b1", {red});
  helpers::FieldCipher cipher(store.key());
  // Properly encrypted, so decryption succeeds and only the reading as a list fails. The tag's id
  // is inside, so a plain text search would have found it.
  std::string not_a_list = cipher.encrypt(R"({"ids":[")" + red + R"("]})").value();
  ASSERT_TRUE(db::execute(c(), "UPDATE notes SET tags=?1 WHERE note_id=?2", not_a_list, n1));
  ASSERT_TRUE(db::execute(c(), "INSERT INTO notes (note_id, owner_type, owner_id, user_id, title, "
                               "title_hash, content, tags) VALUES ('n-null','book','b1','u1',?1,'h',NULL,NULL),"
                               "('n-empty','book','b1','u1',?1,'h',NULL,'')",
                          cipher.encrypt("t").value()));
  EXPECT_EQ(delete_tag(red, "book", "b1"), "true");
  // Comparing the stored column itself shows that the value was left as it was, not decrypted and
  // written back.
  EXPECT_EQ(db::query_one(c(), "SELECT tags FROM notes WHERE note_id=?1", [](db::Row& r) { return r.text(0); }, n1)
                .value(),
            not_a_list);
  EXPECT_EQ(tags_of(n2), "[]");
}

// The delete is all or nothing. Each half makes a different step fail and then checks that n1's
// list and the tag row are both still there.
TEST_F(NoteTags, AFailedDeleteChangesNothing) {
  std::string red = create_tag("book", "b1", "Red");
  std::string n1 = create_note("book", "b1", {red});
  std::string n2 = create_note("book", "b1", {red});
  // A stored tag list that cannot be decrypted fails the delete with the decryption error.
  ASSERT_TRUE(db::execute(c(), "UPDATE notes SET tags='plain' WHERE note_id=?1", n2));
  // Compare the previous test: text that decrypts but isn't a list is skipped, while text that
  // can't be decrypted stops the whole delete.
  EXPECT_EQ(store.err("delete_note_tag", "{\"data\":[" + q(red) + ",\"book\",\"b1\",1]}"),
            R"("Invalid encrypted data format, expected 'iv:data'")");
  EXPECT_EQ(tags_of(n1), "[" + q(red) + "]");
  EXPECT_EQ(count("SELECT COUNT(*) FROM note_tags"), 1);

  // A deletion that cannot be recorded strips nothing and deletes nothing.
  ASSERT_TRUE(db::execute(c(), "DELETE FROM notes WHERE note_id=?1", n2));
  // n2 has just been removed, so decryption no longer fails and the delete gets as far as its
  // record. RAISE(ABORT) in the trigger then makes that insert fail.
  ASSERT_TRUE(db::execute(c(), "CREATE TRIGGER no_record BEFORE INSERT ON removed_items "
                               "BEGIN SELECT RAISE(ABORT, 'full'); END"));
  store.set_english(true);
  EXPECT_EQ(store.err("delete_note_tag", "{\"data\":[" + q(red) + ",\"book\",\"b1\",1]}"),
            R"("Unable to record deletion.")");
  // n1 still has the id, so a failed record also undoes, or prevents, the stripping of the notes.
  EXPECT_EQ(tags_of(n1), "[" + q(red) + "]");
  EXPECT_EQ(count("SELECT COUNT(*) FROM note_tags"), 1);
  // Once the record can be written, the delete goes through.
  ASSERT_TRUE(db::execute(c(), "DROP TRIGGER no_record"));
  EXPECT_EQ(delete_tag(red, "book", "b1"), "true");
  EXPECT_EQ(tags_of(n1), "[]");
}

}  // namespace
}  // namespace pennox::testing
