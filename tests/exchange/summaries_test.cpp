// The sync-state summaries: written only, every key present, absent values as null.
#include "exchange/summaries.h"

#include <gtest/gtest.h>

#include "exchange/record_table.h"

namespace pennox::exchange {
namespace {

using namespace pennox::exchange::testing;

// Compares the fields each summary type declares with a list written out by hand. `[T]` stands for
// a list of T and a trailing `?` for a value that may be null. Both sides are vectors, so order
// counts as well as name and type: SyncedNote has lastUpdate before name, whereas SyncedItem has
// name first, and swapping either fails here.
TEST(SyncSummaries, FieldTablesMatchTheirDefinitions) {
  struct Case {
    std::vector<FieldRow> declared;
    std::string_view fields;
  };
  // A row names nested types without opening them, `chapters:[SyncedChapter]` for one, so each
  // nested type needs its own row for its fields to be covered. A new summary type has to be added
  // by hand, as nothing here finds the types by itself.
  const std::vector<Case> cases = {
      {declared_fields<SyncedBook>(),
       "id:s title:s subTitle:s? lastUpdate:i64 chapters:[SyncedChapter] "
       "characters:[SyncedCharacter] locations:[SyncedLocation] worlds:[SyncedWorld] "
       "incidents:[SyncedItem] plotPoints:[SyncedItem] issues:[SyncedItem] "
       "actSummaries:[SyncedRef] guideLine:SyncedGuideline? aiGuideLine:SyncedGuideline? "
       "bookTools:SyncedBookTools? spells:[SyncedItem] spellTags:[SyncedItem] notes:[SyncedNote] "
       "noteTags:[SyncedRef]"},
      {declared_fields<SyncedSeries>(),
       "id:s name:s description:s? lastUpdate:i64 books:[SyncedSeriesBook] "
       "characters:[SyncedCharacter] worlds:[SyncedWorld] locations:[SyncedLocation] "
       "spells:[SyncedItem] spellTags:[SyncedItem] notes:[SyncedNote]= noteTags:[SyncedRef]="},
      {declared_fields<SyncedChapter>(),
       "id:s name:s lastUpdate:i64 contents:[SyncedContent] info:SyncedRef?"},
      {declared_fields<SyncedContent>(), "id:s lastUpdate:i64 version:i64 digest:s base:s?"},
      {declared_fields<SyncedNote>(), "id:s lastUpdate:i64 name:s digest:s base:s?"},
      {declared_fields<SyncedCharacter>(), "id:s name:s lastUpdate:i64 attributes:[SyncedItem] changed:bool? digest:s? base:s?"},
      {declared_fields<SyncedWorld>(), "id:s name:s lastUpdate:i64 elements:[SyncedItem] changed:bool? digest:s? base:s?"},
      {declared_fields<SyncedLocation>(),
       "id:s name:s lastUpdate:i64 elements:[SyncedLocationElement] changed:bool? digest:s? base:s?"},
      {declared_fields<SyncedLocationElement>(),
       "id:s name:s lastUpdate:i64 subElements:[SyncedItem] changed:bool? digest:s? base:s?"},
      {declared_fields<SyncedItem>(), "id:s name:s lastUpdate:i64 changed:bool? digest:s? base:s?"},
      {declared_fields<SyncedRef>(), "id:s lastUpdate:i64"},
      {declared_fields<SyncedGuideline>(), "lastUpdate:i64"},
      {declared_fields<SyncedBookTools>(),
       "lastUpdate:i64 charactersEnabled:bool worldsEnabled:bool locationsEnabled:bool "
       "spellsEnabled:bool notesEnabled:bool"},
      {declared_fields<SyncedSeriesBook>(), "bookId:s order:i64 lastUpdate:i64"},
  };
  // parse_rows brings the text into the FieldRow form of the declared side, so where a literal is
  // split doesn't matter as long as the space between two fields stays. The text is printed on
  // failure to show which type is meant.
  for (const auto& c : cases) EXPECT_EQ(c.declared, parse_rows(c.fields)) << c.fields;
}

// Shows the difference between empty and absent. The title is set to an empty text and is written
// as "", while subTitle, never set, is written as null. Untouched lists become [] and the
// untouched guidelines and book tools null, so all nineteen keys are there even for a bare book.
TEST(SyncSummaries, BookWithoutRowsWritesEveryKey) {
  SyncedBook b;
  b.id = "b1";
  b.title = "";
  b.last_update = 7;
  EXPECT_EQ(
      rec::to_json(b),
      R"({"id":"b1","title":"","subTitle":null,"lastUpdate":7,"chapters":[],"characters":[],"locations":[],"worlds":[],"incidents":[],"plotPoints":[],"issues":[],"actSummaries":[],"guideLine":null,"aiGuideLine":null,"bookTools":null,"spells":[],"spellTags":[],"notes":[],"noteTags":[]})");
}

TEST(SyncSummaries, FilledBookAndSeriesAreWrittenInFieldOrder) {
  // Designated initialisers must follow the order of declaration, and the inner braces go by
  // position, so reordering members of a nested type could move values without a compile error.
  // The timestamps within the book all differ, so a value that lands in the wrong place shows in
  // the output. Entries such as {"i1", "Incendie", 50} stop after lastUpdate and leave changed,
  // digest and base to be written as null.
  SyncedBook b{
      .id = "b1",
      .title = "L'Été \"brûlant\"",
      .sub_title = "Tome 1",
      .last_update = 1718000000,
      .chapters = {{.id = "c1",
                    .name = "L'aube",
                    .last_update = 10,
                    .contents = {{"cc1", 11, 2, "a1b2", "a1b2"}, {"cc2", 12, 3, "c3d4", {}}},
                    .info = SyncedRef{"ci1", 13}},
                   {.id = "c2", .name = "", .last_update = 14, .contents = {}, .info = {}}},
      .characters = {{"ch1", "Élise", 20, {{"at1", "physical", 21}}}},
      .locations = {{"l1", "Lyon", 30, {{"le1", "Port", 31, {{"ls1", "Quai", 32}}}}}},
      .worlds = {{"w1", "Aldéran", 40, {{"we1", "Loi", 41}}}},
      .incidents = {{"i1", "Incendie", 50}},
      .plot_points = {{"p1", "Révélation", 51}},
      .issues = {{"is1", "Qui ?", 52}},
      .act_summaries = {{"as1", 53}},
      .guide_line = SyncedGuideline{54},
      .ai_guide_line = {},
      .book_tools = SyncedBookTools{55, true, false, true, false, true},
      .spells = {{"sp1", "Souffle", 56}},
      .spell_tags = {{"st1", "Eau", 57}},
      .notes = {{"n1", 58, "Idées", "e5f6", {}}},
      .note_tags = {{"nt1", 59}},
  };
  // The quotes in the title come out escaped while accented letters stay as they are. Content cc1
  // has a base equal to its digest; cc2 has none, which is written as null.
  EXPECT_EQ(
      rec::to_json(b),
      R"({"id":"b1","title":"L'Été \"brûlant\"","subTitle":"Tome 1","lastUpdate":1718000000,"chapters":[{"id":"c1","name":"L'aube","lastUpdate":10,"contents":[{"id":"cc1","lastUpdate":11,"version":2,"digest":"a1b2","base":"a1b2"},{"id":"cc2","lastUpdate":12,"version":3,"digest":"c3d4","base":null}],"info":{"id":"ci1","lastUpdate":13}},{"id":"c2","name":"","lastUpdate":14,"contents":[],"info":null}],"characters":[{"id":"ch1","name":"Élise","lastUpdate":20,"attributes":[{"id":"at1","name":"physical","lastUpdate":21,"changed":null,"digest":null,"base":null}],"changed":null,"digest":null,"base":null}],"locations":[{"id":"l1","name":"Lyon","lastUpdate":30,"elements":[{"id":"le1","name":"Port","lastUpdate":31,"subElements":[{"id":"ls1","name":"Quai","lastUpdate":32,"changed":null,"digest":null,"base":null}],"changed":null,"digest":null,"base":null}],"changed":null,"digest":null,"base":null}],"worlds":[{"id":"w1","name":"Aldéran","lastUpdate":40,"elements":[{"id":"we1","name":"Loi","lastUpdate":41,"changed":null,"digest":null,"base":null}],"changed":null,"digest":null,"base":null}],"incidents":[{"id":"i1","name":"Incendie","lastUpdate":50,"changed":null,"digest":null,"base":null}],"plotPoints":[{"id":"p1","name":"Révélation","lastUpdate":51,"changed":null,"digest":null,"base":null}],"issues":[{"id":"is1","name":"Qui ?","lastUpdate":52,"changed":null,"digest":null,"base":null}],"actSummaries":[{"id":"as1","lastUpdate":53}],"guideLine":{"lastUpdate":54},"aiGuideLine":null,"bookTools":{"lastUpdate":55,"charactersEnabled":true,"worldsEnabled":false,"locationsEnabled":true,"spellsEnabled":false,"notesEnabled":true},"spells":[{"id":"sp1","name":"Souffle","lastUpdate":56,"changed":null,"digest":null,"base":null}],"spellTags":[{"id":"st1","name":"Eau","lastUpdate":57,"changed":null,"digest":null,"base":null}],"notes":[{"id":"n1","lastUpdate":58,"name":"Idées","digest":"e5f6","base":null}],"noteTags":[{"id":"nt1","lastUpdate":59}]})");

  // The series orders its lists differently from the book: worlds come before locations here,
  // after them there. A book entry is bookId, order, lastUpdate, so {"b1", 1, 101} must give order
  // 1 and lastUpdate 101.
  SyncedSeries s{
      .id = "s1",
      .name = "Chroniques",
      .description = {},
      .last_update = 100,
      .books = {{"b1", 1, 101}, {"b2", 2, 102}},
      .characters = {{"sc1", "Théo", 103, {}}},
      .worlds = {{"sw1", "Monde", 104, {}}},
      .locations = {{"sl1", "Lieu", 105, {{"sle1", "Élément", 106, {}}}}},
      .spells = {{"ss1", "Sort", 107}},
      .spell_tags = {},
      .notes = {{"n2", 108, "Carnet", "a9b8", "a9b8"}},
      .note_tags = {},
  };
  EXPECT_EQ(
      rec::to_json(s),
      R"({"id":"s1","name":"Chroniques","description":null,"lastUpdate":100,"books":[{"bookId":"b1","order":1,"lastUpdate":101},{"bookId":"b2","order":2,"lastUpdate":102}],"characters":[{"id":"sc1","name":"Théo","lastUpdate":103,"attributes":[],"changed":null,"digest":null,"base":null}],"worlds":[{"id":"sw1","name":"Monde","lastUpdate":104,"elements":[],"changed":null,"digest":null,"base":null}],"locations":[{"id":"sl1","name":"Lieu","lastUpdate":105,"elements":[{"id":"sle1","name":"Élément","lastUpdate":106,"subElements":[],"changed":null,"digest":null,"base":null}],"changed":null,"digest":null,"base":null}],"spells":[{"id":"ss1","name":"Sort","lastUpdate":107,"changed":null,"digest":null,"base":null}],"spellTags":[],"notes":[{"id":"n2","lastUpdate":108,"name":"Carnet","digest":"a9b8","base":"a9b8"}],"noteTags":[]})");
  // A list without any series is still written as an array, not as null.
  EXPECT_EQ(rec::to_json(std::vector<SyncedSeries>{}), "[]");
}

}  // namespace
}  // namespace pennox::exchange
