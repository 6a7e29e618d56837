// The note and note tag repositories as synchronisation and the deletion records use them: rows
// stored and read back exactly as given, owners matched exactly, and each operation's messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "domains/note/repo.h"
#include "domains/note_tag/repo.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

namespace NoteRepository = domains::note::NoteRepository;
namespace NoteTagRepository = domains::note_tag::NoteTagRepository;

// gtest builds a new fixture object for each test, so each one starts from a newly constructed
// TestStore. The first four tests call the repositories directly through c(); the last also sends
// commands through the store, to see which repository message reaches the caller.
class NoteSync : public ::testing::Test {
 protected:
  // The repository calls below name their user in an argument, so they don't depend on who is
  // signed in. The commands at the end of the last test do: without a session they would stop at
  // the session error before touching a table.
  void SetUp() override { store.sign_in(); }
  db::Connection& c() { return store.conn(); }
  TestStore store;
};

// Three rows are enough to tell the filters apart: n1 and n3 share a book but belong to different
// users, while n1 and n2 share a user but have different owners. A query that forgot the user
// would count two notes for book b1 instead of one.
TEST_F(NoteSync, NotesAreStoredAndReadAsGiven) {
  // The arguments run id, owner type, owner id, user, title, title hash, content, tags, last
  // update, language. Plain strings serve as texts because the repository stores what it is
  // handed; encryption belongs to the layer above it.
  ASSERT_TRUE(NoteRepository::insert_note_for_sync(c(), "n1", "book", "b1", "u1", "T", "H", "C", "G", 10, false).value());
  ASSERT_TRUE(NoteRepository::insert_note_for_sync(c(), "n2", "series", "s1", "u1", "T2", "H2", std::nullopt,
                                                   std::nullopt, 11, false).value());
  ASSERT_TRUE(NoteRepository::insert_note_for_sync(c(), "n3", "book", "b1", "u2", "T3", "H3", "C", "G", 12, false).value());

  EXPECT_TRUE(NoteRepository::note_exists(c(), "u1", "n1", false).value());
  // Another user's note counts as absent: the call succeeds and its value is false, so a caller
  // can't tell it from an id that was never stored.
  EXPECT_FALSE(NoteRepository::note_exists(c(), "u1", "n3", false).value());
  // Two layers are unwrapped here. value() asserts that the query itself worked, and what it
  // yields is an optional that is empty when no row matches.
  EXPECT_FALSE(NoteRepository::get_complete_note(c(), "u1", "n3", false).value());
  auto n2 = NoteRepository::get_complete_note(c(), "u1", "n2", false).value();
  ASSERT_TRUE(n2);
  EXPECT_EQ(n2->owner_type, "series");
  // A NULL content comes back as an empty optional and not as an empty string, so synchronisation
  // can keep the two apart.
  EXPECT_FALSE(n2->content);
  EXPECT_EQ(n2->last_update, 11);

  EXPECT_EQ(NoteRepository::get_notes_by_owner(c(), "u1", "book", "b1", false).value().size(), 1u);
  // Owner types are compared with their case, so "Book" finds nothing stored under "book". An
  // owner without notes gives an empty list, not a failure.
  EXPECT_TRUE(NoteRepository::get_notes_by_owner(c(), "u1", "Book", "b1", false).value().empty());
  auto synced = NoteRepository::get_synced_notes(c(), "u1", false).value();
  ASSERT_EQ(synced.size(), 2u);  // books and series together, the user's only
  // The index depends on n1 being listed before n2.
  EXPECT_EQ(synced[1].owner_id, "s1");

  // An update never moves the note, and an absent content is stored as NULL.
  EXPECT_TRUE(NoteRepository::update_note_for_sync(c(), "u1", "n1", "T4", "H4", std::nullopt, "G4", 20, false).value());
  // The value says whether a row was changed. n3 exists but is u2's, so u1's update matches
  // nothing and returns false without an error.
  EXPECT_FALSE(NoteRepository::update_note_for_sync(c(), "u1", "n3", "x", "y", "z", "w", 1, false).value());
  // Reading back through the book's listing proves two things at once: the new texts were stored,
  // and the note still hangs on b1, since the update takes no owner arguments.
  auto book = NoteRepository::get_complete_notes_by_owner(c(), "u1", "book", "b1", false).value();
  ASSERT_EQ(book.size(), 1u);
  EXPECT_EQ(book[0].title, "T4");
  EXPECT_FALSE(book[0].content);
  EXPECT_EQ(book[0].tags, "G4");
  // Inserting a stored id again replaces the whole row, its owner too.
  EXPECT_TRUE(NoteRepository::insert_note_for_sync(c(), "n1", "series", "s1", "u1", "T5", "H5", "C", "G", 30, false).value());
  EXPECT_TRUE(NoteRepository::get_notes_by_owner(c(), "u1", "book", "b1", false).value().empty());

  // The order of these three calls matters. u1's attempt must come while n3 still exists, so that
  // its false is due to the user; after u2's delete, the last false is due to the missing row.
  EXPECT_FALSE(NoteRepository::delete_note(c(), "u1", "n3", false).value());
  EXPECT_TRUE(NoteRepository::delete_note(c(), "u2", "n3", false).value());
  EXPECT_FALSE(NoteRepository::delete_note(c(), "u2", "n3", false).value());
}

// Tags have two ways in, and they treat a stored id differently: insert_tag refuses it, while
// insert_tag_for_sync replaces the row. Both are tried on t1, so the later checks depend on the
// sync insert having run.
TEST_F(NoteSync, NoteTagsAreStoredAndReadAsGiven) {
  // On success insert_tag hands back the id it was given, unlike the sync insert, whose value is a
  // bool.
  EXPECT_EQ(NoteTagRepository::insert_tag(c(), "t1", "book", "b1", "u1", "N", "H", "#fff", 5, false).value(), "t1");
  auto dup = NoteTagRepository::insert_tag(c(), "t1", "book", "b1", "u1", "N2", "H2", std::nullopt, 6, false);
  ASSERT_FALSE(dup);
  // The last argument of each repository call picks the language of its error: false gives French,
  // true English.
  EXPECT_EQ(dup.error().message(), "Impossible d'ajouter le tag de note.");
  EXPECT_EQ(NoteTagRepository::insert_tag(c(), "t1", "book", "b1", "u1", "N2", "H2", std::nullopt, 6, true).error().message(),
            "Unable to add note tag.");
  // Still "N" after two refused inserts with "N2", so a duplicate leaves the stored row as it was.
  EXPECT_EQ(NoteTagRepository::get_complete_tag(c(), "u1", "t1", false).value()->name, "N");

  ASSERT_TRUE(NoteTagRepository::insert_tag_for_sync(c(), "t1", "series", "s1", "u1", "N3", "H3", std::nullopt, 7, false).value());
  ASSERT_TRUE(NoteTagRepository::insert_tag_for_sync(c(), "t2", "book", "b1", "u1", "M", "H", "red", 8, false).value());
  auto t1 = NoteTagRepository::get_complete_tag(c(), "u1", "t1", false).value();
  ASSERT_TRUE(t1);
  EXPECT_EQ(t1->owner_type, "series");
  EXPECT_FALSE(t1->color);
  // t1 was replaced and not added a second time, so the user has two tags after three successful
  // inserts.
  EXPECT_EQ(NoteTagRepository::get_synced_tags(c(), "u1", false).value().size(), 2u);
  EXPECT_TRUE(NoteTagRepository::tag_exists(c(), "u1", "t2", false).value());
  EXPECT_FALSE(NoteTagRepository::tag_exists(c(), "u2", "t2", false).value());

  // An absent colour overwrites the stored one: t2 had "red" and reads back without a colour
  // below.
  EXPECT_TRUE(NoteTagRepository::update_tag(c(), "u1", "t2", "M2", "H2", std::nullopt, 9, false).value());
  EXPECT_FALSE(NoteTagRepository::update_tag(c(), "u2", "t2", "M3", "H3", "x", 9, false).value());
  auto book = NoteTagRepository::get_tags_by_owner(c(), "u1", "book", "b1", false).value();
  ASSERT_EQ(book.size(), 1u);
  // "M2" also shows that u2's attempt with "M3" changed nothing.
  EXPECT_EQ(book[0].name, "M2");
  EXPECT_FALSE(book[0].color);
  EXPECT_TRUE(NoteTagRepository::get_tags_by_owner(c(), "u1", "BOOK", "b1", false).value().empty());
  // The sync insert moved t1 from b1 to s1 along with its other values, so it is found under the
  // series and is missing from the book's single-entry list above.
  EXPECT_EQ(NoteTagRepository::get_complete_tags_by_owner(c(), "u1", "series", "s1", false).value().size(), 1u);
  EXPECT_FALSE(NoteTagRepository::delete_tag(c(), "u1", "missing", false).value());
  EXPECT_TRUE(NoteTagRepository::delete_tag(c(), "u1", "t2", false).value());
}

// The rows are written with raw SQL to hold values that the reads reject: a NULL last_update in
// the note, and blobs where t1 should have text. The statements still run, so the failures come
// from reading columns and must carry the same kind of message as a failed query.
TEST_F(NoteSync, UnreadableRowsFailWithTheOperationsMessage) {
  ASSERT_TRUE(db::execute(c(), "INSERT INTO notes (note_id, owner_type, owner_id, user_id, title, title_hash, "
                               "content, tags, last_update) VALUES ('n1','book','b1','u1','T','H',NULL,NULL,NULL)"));
  // t2 has an owner pair of its own, which keeps it out of the b1 listings; those fail through t1
  // alone.
  ASSERT_TRUE(db::execute(c(), "INSERT INTO note_tags VALUES ('t1','book','b1','u1',X'00',X'00',NULL,1),"
                               "('t2','other','o','u1','N','H',NULL,NULL)"));
  // Generic because the operations return different result types. An unexpected success becomes
  // the text "no failure", so it shows up as a plain mismatch and error() is never called on a
  // result that holds a value.
  auto msg = [](auto r) { return r ? std::string("no failure") : r.error().message(); };
  struct Case {
    std::string got, want;
  };
  const std::vector<Case> cases = {
      {msg(NoteRepository::get_synced_notes(c(), "u1", false)), "Impossible de récupérer les notes synchronisées."},
      {msg(NoteRepository::get_synced_notes(c(), "u1", true)), "Unable to retrieve synced notes."},
      {msg(NoteRepository::get_complete_note(c(), "u1", "n1", true)), "Unable to retrieve note."},
      {msg(NoteRepository::get_complete_notes_by_owner(c(), "u1", "book", "b1", true)), "Unable to retrieve notes."},
      {msg(NoteRepository::get_complete_notes_by_owner(c(), "u1", "book", "b1", false)),
       "Impossible de récupérer les notes."},
      {msg(NoteTagRepository::get_tags_by_owner(c(), "u1", "book", "b1", true)), "Unable to retrieve note tags."},
      {msg(NoteTagRepository::get_complete_tags_by_owner(c(), "u1", "book", "b1", true)),
       "Unable to retrieve note tags."},
      {msg(NoteTagRepository::get_complete_tag(c(), "u1", "t1", false)), "Impossible de récupérer le tag de note."},
      {msg(NoteTagRepository::get_synced_tags(c(), "u1", true)), "Unable to retrieve synced note tags."},
  };
  for (const auto& k : cases) EXPECT_EQ(k.got, k.want);
  // The owner listing reads no last_update.
  EXPECT_EQ(NoteRepository::get_notes_by_owner(c(), "u1", "book", "b1", false).value().size(), 1u);
}

// Each title is given as hex and cast to TEXT. SQLite keeps the bytes of such a cast without
// checking them, so a malformed title can be stored and the fault is met only when the column is
// read.
TEST_F(NoteSync, StoredTextMustBeUtf8WhereverTheFaultLies) {
  // Column reads are strict: one bad sequence fails the listing, whatever ASCII surrounds it.
  struct Case {
    std::string title_hex;  // bytes of the stored title
    bool readable;
  };
  // The faults sit inside the first eight bytes, after them and at the very end, so a check that
  // looks only at the start of the text, or skips its tail, fails at least one case.
  const std::vector<Case> cases = {
      {"6162636465666768696a6b6c6d6e6f70", true},              // sixteen ASCII bytes
      {"6162636465666768c3a9", true},                          // é after eight ASCII bytes
      {"616263646566676869f09f9880", true},                    // a four-byte sequence
      {"6162636465666768ff", false},                           // a stray byte after a word
      {"616263ff6465666768696a6b", false},                     // inside the first word
      {"6162636465666768696a6b6c6d6e6fc3", false},             // cut at the very end
      {"6162636465666768eda080", false},                       // a surrogate
      {"6162636465666768c0af", false},                         // an overlong form
  };
  for (const auto& k : cases) {
    // The table must be emptied for each case. A bad title left behind would fail the next listing
    // by itself, and the later false cases would pass without their own title being tested.
    ASSERT_TRUE(db::execute(c(), "DELETE FROM notes"));
    ASSERT_TRUE(db::execute(c(), "INSERT INTO notes (note_id, owner_type, owner_id, user_id, title, "
                                 "title_hash) VALUES ('n', 'book', 'b1', 'u1', CAST(X'" + k.title_hex +
                                     "' AS TEXT), 'h')"));
    auto rows = NoteRepository::get_notes_by_owner(c(), "u1", "book", "b1", false);
    // The hex is printed on a mismatch because the title itself may not be printable.
    EXPECT_EQ(rows.has_value(), k.readable) << k.title_hex;
    if (!rows) {
      EXPECT_EQ(rows.error().message(), "Impossible de récupérer les notes.");
    }
  }
}

// With both tables gone, each statement on them fails, so what is left to compare is the text that
// each operation attaches. An operation that borrowed another's message would show up here.
TEST_F(NoteSync, EveryOperationNamesItsOwnFailure) {
  ASSERT_TRUE(c().execute_batch("DROP TABLE notes; DROP TABLE note_tags;"));
  auto msg = [](const auto& r) { return r ? std::string("no failure") : r.error().message(); };
  struct Case {
    // The language is a parameter, so one entry produces both texts. The lambdas capture by
    // reference and fetch the connection when they run.
    std::function<std::string(bool)> run;
    std::string fr, en;
  };
  const std::vector<Case> cases = {
      {[&](bool en) { return msg(NoteRepository::delete_note(c(), "u1", "n", en)); },
       "Impossible de supprimer la note.", "Unable to delete note."},
      {[&](bool en) { return msg(NoteRepository::get_notes_by_owner(c(), "u1", "book", "b", en)); },
       "Impossible de récupérer les notes.", "Unable to retrieve notes."},
      {[&](bool en) { return msg(NoteRepository::note_exists(c(), "u1", "n", en)); },
       "Impossible de vérifier l'existence de la note.", "Unable to check note existence."},
      {[&](bool en) {
         return msg(NoteRepository::insert_note_for_sync(c(), "n", "book", "b", "u1", "t", "h", std::nullopt,
                                                         std::nullopt, 1, en));
       },
       "Impossible d'insérer la note.", "Unable to insert note."},
      {[&](bool en) {
         return msg(NoteRepository::update_note_for_sync(c(), "u1", "n", "t", "h", std::nullopt, std::nullopt, 1, en));
       },
       "Impossible de mettre à jour la note.", "Unable to update note."},
      {[&](bool en) { return msg(NoteRepository::move_note(c(), "u1", "n", "book", "b", 1, en)); },
       "Impossible de déplacer la note.", "Unable to move note."},
      {[&](bool en) { return msg(NoteRepository::get_note(c(), "u1", "n", en)); },
       "Impossible de récupérer la note.", "Unable to retrieve note."},
      {[&](bool en) { return msg(NoteRepository::update_note_tags(c(), "u1", "n", "x", 1, en)); },
       "Impossible de mettre à jour les tags de la note.", "Unable to update note tags."},
      {[&](bool en) { return msg(NoteTagRepository::delete_tag(c(), "u1", "t", en)); },
       "Impossible de supprimer le tag de note.", "Unable to delete note tag."},
      {[&](bool en) { return msg(NoteTagRepository::update_tag(c(), "u1", "t", "n", "h", std::nullopt, 1, en)); },
       "Impossible de mettre à jour le tag de note.", "Unable to update note tag."},
      {[&](bool en) { return msg(NoteTagRepository::tag_exists(c(), "u1", "t", en)); },
       "Impossible de vérifier l'existence du tag.", "Unable to check tag existence."},
      {[&](bool en) {
         return msg(NoteTagRepository::insert_tag_for_sync(c(), "t", "book", "b", "u1", "n", "h", std::nullopt, 1, en));
       },
       "Impossible d'insérer le tag de note.", "Unable to insert note tag."},
  };
  // Running a case twice is harmless: the tables stay dropped, so the first call can't change the
  // outcome of the second.
  for (const auto& k : cases) {
    EXPECT_EQ(k.run(false), k.fr);
    EXPECT_EQ(k.run(true), k.en);
  }
  // Through the commands.
  EXPECT_EQ(store.err("update_note", R"({"data":["n","t","c",[]]})"), R"("Impossible de mettre à jour la note.")");
  // A database failure reads differently from a note that isn't there, which gives "Note non
  // trouvée." The inner quotes belong to the expected value, as err returns the error as JSON
  // text.
  EXPECT_EQ(store.err("get_note_detail", R"({"data":["n"]})"), R"("Impossible de récupérer la note.")");
  EXPECT_EQ(store.err("create_note_tag", R"({"data":["book","b","n",null]})"),
            R"("Impossible d'ajouter le tag de note.")");
  // The message is about notes because the command reads the owner's notes before it deletes the
  // tag. With both tables missing, the text reveals which step came first.
  EXPECT_EQ(store.err("delete_note_tag", R"({"data":["t","book","b",1]})"), R"("Impossible de récupérer les notes.")");
  // The setting holds for the commands that follow, so these expect English without passing a
  // flag.
  store.set_english(true);
  EXPECT_EQ(store.err("move_note", R"({"data":["n","book","b"]})"), R"("Unable to move note.")");
  EXPECT_EQ(store.err("delete_note", R"({"data":["n","b",1]})"), R"("Unable to delete note.")");
  // Both tables are needed for this list, and the tag message shows that the tags are read before
  // the notes.
  EXPECT_EQ(store.err("get_note_list", R"({"data":["b",null]})"), R"("Unable to retrieve note tags.")");
  EXPECT_EQ(store.err("update_note_tag", R"({"data":["t","n",null]})"), R"("Unable to update note tag.")");
}

}  // namespace
}  // namespace pennox::testing
