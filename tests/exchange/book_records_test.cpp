// The book's table records, the comparison record and their reading and writing rules.
#include <gtest/gtest.h>

#include "exchange/book_sync_compare.h"
#include "exchange/complete_book.h"
#include "exchange/record_table.h"

namespace pennox::exchange {
namespace {

using namespace pennox::exchange::testing;

// The records differ in type, but record_case turns each into the same RecordCase, so one list and
// one loop can serve them. A new table record needs one more entry here and no change to the test
// below. An entry has three parts: the field table as text, a JSON text with the optional fields
// filled in, and a sparse one where they are null or left out.
const std::vector<RecordCase>& book_cases() {
  // In the field tables, s is a text, i64 an integer, bool a boolean, json a free document and [s]
  // a list of texts. A question mark makes a field optional: it stands as null in the sparse text.
  // With ?= it is left out altogether, as earlier_bases and typed_over show: the second content
  // text ends at last_update. The order of the names is the order of the keys in both texts, so
  // moving a field means changing the table and its two texts together. Being static inside the
  // function, the list is built on the first call and not while the program starts.
  static const std::vector<RecordCase> cases =
      {
          record_case<ZorvBooksTable>(
              "book_id:s author_id:s title:s hashed_title:s sub_title:s? hashed_sub_title:s? "
              "summary:s? serie_id:i64? desired_release_date:s? desired_word_count:i64? "
              "words_count:i64? last_update:i64 cover_image:s?",
              R"({"book_id":"b1","author_id":"u1","title":"L'Été des cendres","hashed_title":"h1","sub_title":"Tome \"un\"","hashed_sub_title":"h2","summary":"Ligne 1\nLigne 2","serie_id":-4,"desired_release_date":"2025-06-01","desired_word_count":90000,"words_count":0,"last_update":1700000000,"cover_image":"data:image/png;base64,AAA="})",
              R"({"book_id":"b1","author_id":"u1","title":"","hashed_title":"h1","sub_title":null,"hashed_sub_title":null,"summary":null,"serie_id":null,"desired_release_date":null,"desired_word_count":null,"words_count":null,"last_update":0,"cover_image":null})"),
          record_case<BookToolsTable>(
              "book_id:s user_id:s characters_enabled:i64 worlds_enabled:i64 locations_enabled:i64 "
              "spells_enabled:i64 notes_enabled:i64 last_update:i64",
              R"({"book_id":"b1","user_id":"u1","characters_enabled":1,"worlds_enabled":0,"locations_enabled":2,"spells_enabled":-1,"notes_enabled":1,"last_update":1700000001})",
              R"({"book_id":"b1","user_id":"u1","characters_enabled":0,"worlds_enabled":0,"locations_enabled":0,"spells_enabled":0,"notes_enabled":0,"last_update":5})"),
          record_case<BookActSummariesTable>(
              "act_sum_id:s book_id:s user_id:s act_index:i64 last_update:i64 summary:s?",
              R"({"act_sum_id":"a1","book_id":"b1","user_id":"u1","act_index":3,"last_update":1700000002,"summary":"Le héros doute."})",
              R"({"act_sum_id":"a1","book_id":"b1","user_id":"u1","act_index":9,"last_update":-1,"summary":null})"),
          record_case<BookChaptersTable>(
              "chapter_id:s book_id:s author_id:s title:s hashed_title:s words_count:i64? "
              "chapter_order:i64 last_update:i64",
              R"({"chapter_id":"c1","book_id":"b1","author_id":"u1","title":"Chapitre 1 — L'aube","hashed_title":"h3","words_count":-2,"chapter_order":1,"last_update":1700000003})",
              R"({"chapter_id":"c1","book_id":"b1","author_id":"u1","title":"T","hashed_title":"","words_count":null,"chapter_order":0,"last_update":1})"),
          record_case<BookChapterContentTable>(
              "content_id:s chapter_id:s author_id:s version:i64 content:json? words_count:i64? "
              "time_on_it:i64? last_update:i64 earlier_bases:[s]?= typed_over:[s]?=",
              R"({"content_id":"cc1","chapter_id":"c1","author_id":"u1","version":2,"content":{"content":[{"attrs":{"level":1,"textAlign":null},"content":[{"text":"Il était une fois","type":"text"}],"type":"heading"}],"type":"doc"},"words_count":4,"time_on_it":360,"last_update":1700000004,"earlier_bases":["0a1b2c3d4e5f6071","1a1b2c3d4e5f6071"],"typed_over":["2a1b2c3d4e5f6071"]})",
              R"({"content_id":"cc1","chapter_id":"c1","author_id":"u1","version":-1,"content":null,"words_count":null,"time_on_it":null,"last_update":2})"),
          record_case<BookChapterInfosTable>(
              "chapter_info_id:s chapter_id:s act_id:i64? incident_id:s? plot_point_id:s? "
              "book_id:s "
              "author_id:s summary:s? goal:s? last_update:i64",
              R"({"chapter_info_id":"ci1","chapter_id":"c1","act_id":2,"incident_id":"i1","plot_point_id":"p1","book_id":"b1","author_id":"u1","summary":"Résumé","goal":"But","last_update":1700000005})",
              R"({"chapter_info_id":"ci1","chapter_id":"c1","act_id":null,"incident_id":null,"plot_point_id":null,"book_id":"b1","author_id":"u1","summary":null,"goal":null,"last_update":3})"),
          record_case<BookIncidentsTable>(
              "incident_id:s author_id:s book_id:s title:s hashed_title:s summary:s? "
              "last_update:i64",
              R"({"incident_id":"i1","author_id":"u1","book_id":"b1","title":"L'incendie","hashed_title":"h4","summary":"Tout brûle","last_update":1700000006})",
              R"({"incident_id":"i1","author_id":"u1","book_id":"b1","title":"t","hashed_title":"h","summary":null,"last_update":4})"),
          record_case<BookPlotPointsTable>(
              "plot_point_id:s title:s hashed_title:s summary:s? linked_incident_id:s? author_id:s "
              "book_id:s last_update:i64",
              R"({"plot_point_id":"p1","title":"Révélation","hashed_title":"h5","summary":"Il savait","linked_incident_id":"i1","author_id":"u1","book_id":"b1","last_update":1700000007})",
              R"({"plot_point_id":"p1","title":"t","hashed_title":"h","summary":null,"linked_incident_id":null,"author_id":"u1","book_id":"b1","last_update":5})"),
          record_case<BookIssuesTable>(
              "issue_id:s author_id:s book_id:s name:s hashed_issue_name:s last_update:i64",
              R"({"issue_id":"is1","author_id":"u1","book_id":"b1","name":"Qui a trahi ?","hashed_issue_name":"h6","last_update":1700000008})",
              R"({"issue_id":"is1","author_id":"u1","book_id":"b1","name":"","hashed_issue_name":"","last_update":0})"),
          record_case<BookGuideLineTable>(
              "user_id:s book_id:s tone:s? atmosphere:s? writing_style:s? themes:s? symbolism:s? "
              "motifs:s? narrative_voice:s? pacing:s? intended_audience:s? key_messages:s? "
              "last_update:i64",
              R"({"user_id":"u1","book_id":"b1","tone":"sombre","atmosphere":"brumeuse","writing_style":"sec","themes":"deuil","symbolism":"le feu","motifs":"cendres","narrative_voice":"je","pacing":"lent","intended_audience":"adultes","key_messages":"","last_update":1700000009})", R"({"user_id":"u1","book_id":"b1","tone":null,"atmosphere":null,"writing_style":null,"themes":null,"symbolism":null,"motifs":null,"narrative_voice":null,"pacing":null,"intended_audience":null,"key_messages":null,"last_update":6})"),
          record_case<BookAIGuideLineTable>(
              "user_id:s book_id:s global_resume:s? themes:s? verbe_tense:i64? narrative_type:i64? "
              "langue:i64? dialogue_type:i64? tone:s? atmosphere:s? current_resume:s? "
              "last_update:i64",
              R"({"user_id":"u1","book_id":"b1","global_resume":"Une ville brûle.","themes":"deuil","verbe_tense":1,"narrative_type":2,"langue":-1,"dialogue_type":0,"tone":"sombre","atmosphere":"brume","current_resume":"Acte II","last_update":1700000010})",
              R"({"user_id":"u1","book_id":"b1","global_resume":null,"themes":null,"verbe_tense":null,"narrative_type":null,"langue":null,"dialogue_type":null,"tone":null,"atmosphere":null,"current_resume":null,"last_update":7})"),
          record_case<NoteTable>(
              "note_id:s book_id:s? series_id:s? user_id:s title:s title_hash:s content:s? tags:s? "
              "last_update:i64 earlier_bases:[s]?= typed_over:[s]?=",
              R"({"note_id":"n1","book_id":"b1","series_id":"s1","user_id":"u1","title":"Idée","title_hash":"h7","content":"<p>À creuser</p>","tags":"[\"t1\",\"t2\"]","last_update":1700000011,"earlier_bases":["0a1b2c3d4e5f6071"],"typed_over":["3a1b2c3d4e5f6071"]})",
              R"({"note_id":"n1","book_id":null,"series_id":null,"user_id":"u1","title":"","title_hash":"h","content":null,"tags":null,"last_update":8})"),
          record_case<NoteTagTable>(
              "tag_id:s book_id:s? series_id:s? user_id:s name:s name_hash:s color:s? "
              "last_update:i64",
              R"({"tag_id":"t1","book_id":"b1","series_id":"s1","user_id":"u1","name":"Intrigue","name_hash":"h8","color":"#ff0000","last_update":1700000012})",
              R"({"tag_id":"t1","book_id":null,"series_id":null,"user_id":"u1","name":"n","name_hash":"h","color":null,"last_update":9})"),
          record_case<BookCharactersTable>(
              "character_id:s book_id:s user_id:s first_name:s last_name:s? nickname:s? age:s? "
              "gender:s? species:s? nationality:s? status:s? category:s title:s? image:s? role:s? "
              "biography:s? history:s? speech_pattern:s? catchphrase:s? residence:s? notes:s? "
              "color:s? last_update:i64",
              R"({"character_id":"ch1","book_id":"b1","user_id":"u1","first_name":"Élise","last_name":"Marchand","nickname":"Lise","age":"trente ans","gender":"femme","species":"humaine","nationality":"française","status":"vivante","category":"principal","title":"Capitaine","image":"img","role":"héroïne","biography":"Née à Lyon","history":"Elle a fui","speech_pattern":"brève","catchphrase":"\"Jamais.\"","residence":"Paris","notes":"","color":"#00ff00","last_update":1700000013})", R"({"character_id":"ch1","book_id":"b1","user_id":"u1","first_name":"A","last_name":null,"nickname":null,"age":null,"gender":null,"species":null,"nationality":null,"status":null,"category":"","title":null,"image":null,"role":null,"biography":null,"history":null,"speech_pattern":null,"catchphrase":null,"residence":null,"notes":null,"color":null,"last_update":10})"),
          record_case<BookCharactersAttributesTable>(
              "attr_id:s character_id:s user_id:s attribute_name:s attribute_value:s "
              "last_update:i64",
              R"({"attr_id":"at1","character_id":"ch1","user_id":"u1","attribute_name":"physical","attribute_value":"Cicatrice à l'œil","last_update":1700000014})",
              R"({"attr_id":"at1","character_id":"ch9","user_id":"u1","attribute_name":"","attribute_value":"","last_update":11})"),
          record_case<BookLocationTable>(
              "loc_id:s book_id:s user_id:s loc_name:s loc_original_name:s last_update:i64",
              R"({"loc_id":"l1","book_id":"b1","user_id":"u1","loc_name":"Cité d'Ys","loc_original_name":"h9","last_update":1700000015})",
              R"({"loc_id":"l1","book_id":"b1","user_id":"u1","loc_name":"x","loc_original_name":"h","last_update":12})"),
          record_case<LocationElementTable>(
              "element_id:s location:s user_id:s element_name:s original_name:s "
              "element_description:s? last_update:i64",
              R"({"element_id":"le1","location":"l1","user_id":"u1","element_name":"Le port","original_name":"h10","element_description":"","last_update":1700000016})",
              R"({"element_id":"le1","location":"l1","user_id":"u1","element_name":"x","original_name":"h","element_description":null,"last_update":13})"),
          record_case<LocationSubElementTable>(
              "sub_element_id:s element_id:s user_id:s sub_elem_name:s original_name:s "
              "sub_elem_description:s? last_update:i64",
              R"({"sub_element_id":"ls1","element_id":"le1","user_id":"u1","sub_elem_name":"Quai nord","original_name":"h11","sub_elem_description":"Glissant\tla nuit","last_update":1700000017})",
              R"({"sub_element_id":"ls1","element_id":"le1","user_id":"u1","sub_elem_name":"x","original_name":"h","sub_elem_description":null,"last_update":14})"),
          record_case<BookWorldTable>(
              "world_id:s name:s hashed_name:s author_id:s book_id:s history:s? politics:s? "
              "economy:s? religion:s? languages:s? last_update:i64",
              R"({"world_id":"w1","name":"Aldéran","hashed_name":"h12","author_id":"u1","book_id":"b1","history":"Guerres","politics":"","economy":"Sel","religion":"Aucune","languages":"aldérien","last_update":1700000018})",
              R"({"world_id":"w1","name":"x","hashed_name":"h","author_id":"u1","book_id":"b1","history":null,"politics":null,"economy":null,"religion":null,"languages":null,"last_update":15})"),
          record_case<BookWorldElementsTable>(
              "element_id:s world_id:s user_id:s element_type:i64 name:s original_name:s "
              "description:s? last_update:i64",
              R"({"element_id":"we1","world_id":"w1","user_id":"u1","element_type":13,"name":"Loi du sel","original_name":"h13","description":"Stricte","last_update":1700000019})",
              R"({"element_id":"we1","world_id":"w9","user_id":"u1","element_type":-3,"name":"x","original_name":"h","description":null,"last_update":16})"),
          record_case<BookSpellsTable>(
              "spell_id:s book_id:s user_id:s name:s name_hash:s description:s? appearance:s? "
              "tags:s? power_level:s? components:s? limitations:s? notes:s? last_update:i64",
              R"({"spell_id":"sp1","book_id":"b1","user_id":"u1","name":"Flamme","name_hash":"h14","description":"Brûle","appearance":"Bleue","tags":"[\"st1\"]","power_level":"3","components":"Soufre","limitations":"Une fois","notes":"—","last_update":1700000020})",
              R"({"spell_id":"sp1","book_id":"b1","user_id":"u1","name":"x","name_hash":"h","description":null,"appearance":null,"tags":null,"power_level":null,"components":null,"limitations":null,"notes":null,"last_update":17})"),
          record_case<BookSpellTagsTable>(
              "tag_id:s book_id:s user_id:s name:s name_hash:s color:s? last_update:i64",
              R"({"tag_id":"st1","book_id":"b1","user_id":"u1","name":"Feu","name_hash":"h15","color":"","last_update":1700000021})",
              R"({"tag_id":"st1","book_id":"b1","user_id":"u1","name":"x","name_hash":"h","color":null,"last_update":18})"),
          record_case<BookSyncCompare>(
              "id:s chapters:[s] chapterContents:[s] chapterInfos:[s] characters:[s] "
              "characterAttributes:[s] locations:[s] locationElements:[s] locationSubElements:[s] "
              "worlds:[s] worldElements:[s] incidents:[s] plotPoints:[s] issues:[s] "
              "actSummaries:[s] "
              "guideLine:bool aiGuideLine:bool bookTools:bool spells:[s] spellTags:[s] notes:[s] "
              "noteTags:[s]",
              R"({"id":"b1","chapters":["c1","c1"],"chapterContents":["cc1"],"chapterInfos":[],"characters":["ch1"],"characterAttributes":["at1","at2"],"locations":["l1"],"locationElements":[],"locationSubElements":["ls1"],"worlds":["w1"],"worldElements":["we1"],"incidents":["i1"],"plotPoints":["p1"],"issues":[],"actSummaries":["a1"],"guideLine":true,"aiGuideLine":false,"bookTools":true,"spells":["sp1"],"spellTags":[],"notes":["n1"],"noteTags":["t1"]})",
              R"({"id":"","chapters":[],"chapterContents":[],"chapterInfos":[],"characters":[],"characterAttributes":[],"locations":[],"locationElements":[],"locationSubElements":[],"worlds":[],"worldElements":[],"incidents":[],"plotPoints":[],"issues":[],"actSummaries":[],"guideLine":false,"aiGuideLine":false,"bookTools":false,"spells":[],"spellTags":[],"notes":[],"noteTags":[]})"),
      };
  // The list lives until the program ends, so callers can keep the reference. Many of its values
  // sit at an edge on purpose. words_count 0 next to null and key_messages "" next to null keep
  // "empty" and "absent" apart. Negative numbers, such as serie_id -4 or element_type -3, show
  // that the record layer puts no range on them. The doubled "c1" in the chapters of the
  // comparison record shows that lists are not made unique. The tags of a note are a text that
  // happens to contain a list, with its quotes escaped, and not a JSON array.
  return cases;
}

// This covers what follows from the field tables alone and is the same for every record. What
// depends on a particular record, such as a key that resembles another table's or a value in the
// wrong position, belongs to the test after it.
TEST(BookRecords, FieldTablesGoldenRoundTripsAndValueKinds) {
  // The case carries what is needed to check its record, so the loop does not have to know the
  // type. The texts in the list are raw literals: their backslashes reach the JSON reader
  // unchanged, and a closing parenthesis directly followed by a quote inside a text would end the
  // literal too early.
  for (const auto& c : book_cases()) check_record(c);
}

// The particular cases of each record's definition, beyond what its field table implies.
TEST(BookRecords, EdgeCasesOfTheirDefinitions) {
  // One row is one reading: a record type, the JSON given to it, and the single text expected
  // back. Success and failure share that last column, so a row can move from one to the other by
  // changing its text alone, and the order of the rows has no meaning for the outcome.
  struct Case {
    // The instances of round_trip_text for the different records have the same signature, so a
    // plain function pointer is enough to choose the record and no base class is needed. It has to
    // return a std::string of its own, since the text is made during the call.
    std::string (*read)(std::string_view);
    // A view is enough because the rows point at string literals, which last as long as the
    // program. A row built from a temporary std::string would be left pointing at freed memory.
    std::string_view json;
    std::string_view result;  // written back, or ERR and the message
  };
  // In the array rows a value out of place is judged by the field it lands on. The 1 after five
  // texts in the spell tag meets the colour, a text; with null there instead, the array is one
  // short of 7. Ten values for a world put the 1 on languages, the tenth field. The chapter
  // content is accepted with 8 of its 10 positions because the two left out are the ?= fields at
  // the end. "[5]" fails on its type before its length is looked at.
  const std::vector<Case> cases = {
      // Keys are visited in byte order: of two bad values the first key's is reported, and
      // any bad value comes before a missing field.
      {&round_trip_text<BookActSummariesTable>,
       R"({"act_sum_id":"a","book_id":"b","user_id":1,"act_index":true,"last_update":2})",
       "ERR invalid type: boolean `true`, expected i64"},
      {&round_trip_text<BookActSummariesTable>, R"({"summary":5})",
       "ERR invalid type: integer `5`, expected a string"},
      {&round_trip_text<BookIncidentsTable>,
       R"({"incident_id":"i","author_id":"u","book_id":"b","title":null,"hashed_title":"h","last_update":1.5})",
       "ERR invalid type: floating point `1.5`, expected i64"},
      {&round_trip_text<BookSyncCompare>, R"({"chapters":null,"aiGuideLine":null})",
       "ERR invalid type: null, expected a boolean"},
      {&round_trip_text<BookPlotPointsTable>,
       R"({"plot_point_id":"p","hashed_title":"h","author_id":"u","last_update":1})",
       "ERR missing field `title`"},
      {&round_trip_text<BookGuideLineTable>, R"({"user_id":"u"})", "ERR missing field `book_id`"},
      // The last value of a repeated key is the one read.
      {&round_trip_text<BookActSummariesTable>,
       R"({"act_sum_id":"x","act_sum_id":"a","book_id":"b","user_id":"u","act_index":-9223372036854775808,"last_update":0,"summary":"s","summary":null})",
       R"({"act_sum_id":"a","book_id":"b","user_id":"u","act_index":-9223372036854775808,"last_update":0,"summary":null})"},
      // Only the snake_case keys count; camelCase and other spellings are skipped.
      {&round_trip_text<ZorvBooksTable>,
       R"({"bookId":"b","author_id":"u","title":"t","hashed_title":"h","last_update":1})",
       "ERR missing field `book_id`"},
      {&round_trip_text<BookChaptersTable>,
       R"({"chapterId":"c","book_id":"b","author_id":"u","title":"t","hashed_title":"h","chapter_order":1,"last_update":1})",
       "ERR missing field `chapter_id`"},
      {&round_trip_text<BookIssuesTable>,
       R"({"issue_id":"i","author_id":"u","book_id":"b","title":"t","hashed_title":"h","last_update":1})",
       "ERR missing field `name`"},
      {&round_trip_text<NoteTable>,
       R"({"noteId":"n","user_id":"u","title":"t","title_hash":"h","lastUpdate":1})",
       "ERR missing field `note_id`"},
      {&round_trip_text<BookGuideLineTable>,
       R"({"user_id":"u","book_id":"b","writingStyle":"x","verbTense":1,"last_update":1})",
       R"({"user_id":"u","book_id":"b","tone":null,"atmosphere":null,"writing_style":null,"themes":null,"symbolism":null,"motifs":null,"narrative_voice":null,"pacing":null,"intended_audience":null,"key_messages":null,"last_update":1})"},
      {&round_trip_text<BookAIGuideLineTable>,
       R"({"user_id":"u","book_id":"b","language":2,"last_update":1})",
       R"({"user_id":"u","book_id":"b","global_resume":null,"themes":null,"verbe_tense":null,"narrative_type":null,"langue":null,"dialogue_type":null,"tone":null,"atmosphere":null,"current_resume":null,"last_update":1})"},
      {&round_trip_text<LocationElementTable>,
       R"({"element_id":"e","loc_id":"l","user_id":"u","element_name":"n","original_name":"h","last_update":1})",
       "ERR missing field `location`"},
      {&round_trip_text<LocationSubElementTable>,
       R"({"sub_element_id":"s","element_id":"e","user_id":"u","sub_element_name":"n","original_name":"h","last_update":1})",
       "ERR missing field `sub_elem_name`"},
      {&round_trip_text<BookWorldTable>,
       R"({"world_id":"w","name":"n","hashed_name":"h","user_id":"u","book_id":"b","last_update":1})",
       "ERR missing field `author_id`"},
      {&round_trip_text<BookWorldElementsTable>,
       R"({"element_id":"e","world_id":"w","user_id":"u","element_type":1,"name":"n","hashed_name":"h","last_update":1})",
       "ERR missing field `original_name`"},
      {&round_trip_text<BookSpellsTable>,
       R"({"spell_id":"s","book_id":"b","user_id":"u","name":"n","nameHash":"h","powerLevel":"3","last_update":1})",
       "ERR missing field `name_hash`"},
      // The series links are no fields: accepted, ignored, never written.
      {&round_trip_text<BookCharactersTable>,
       R"({"character_id":"c","book_id":"b","user_id":"u","first_name":"f","category":"k","last_update":1,"series_character_id":{"bad":[1]}})",
       R"({"character_id":"c","book_id":"b","user_id":"u","first_name":"f","last_name":null,"nickname":null,"age":null,"gender":null,"species":null,"nationality":null,"status":null,"category":"k","title":null,"image":null,"role":null,"biography":null,"history":null,"speech_pattern":null,"catchphrase":null,"residence":null,"notes":null,"color":null,"last_update":1})"},
      {&round_trip_text<BookLocationTable>,
       R"({"loc_id":"l","book_id":"b","user_id":"u","loc_name":"n","loc_original_name":"h","series_location_id":5,"last_update":1})",
       R"({"loc_id":"l","book_id":"b","user_id":"u","loc_name":"n","loc_original_name":"h","last_update":1})"},
      {&round_trip_text<BookWorldTable>,
       R"({"world_id":"w","name":"n","hashed_name":"h","author_id":"u","book_id":"b","series_world_id":null,"last_update":1})",
       R"({"world_id":"w","name":"n","hashed_name":"h","author_id":"u","book_id":"b","history":null,"politics":null,"economy":null,"religion":null,"languages":null,"last_update":1})"},
      {&round_trip_text<BookSpellTagsTable>,
       R"({"tag_id":"t","book_id":"b","user_id":"u","name":"n","name_hash":"h","series_spell_id":"x","last_update":1})",
       R"({"tag_id":"t","book_id":"b","user_id":"u","name":"n","name_hash":"h","color":null,"last_update":1})"},
      // Text fields hold texts only: an age or power level as a number, a tag list as an array.
      {&round_trip_text<BookCharactersTable>,
       R"({"character_id":"c","book_id":"b","user_id":"u","first_name":"f","category":"k","age":30,"last_update":1})",
       "ERR invalid type: integer `30`, expected a string"},
      {&round_trip_text<BookSpellsTable>,
       R"({"spell_id":"s","book_id":"b","user_id":"u","name":"n","name_hash":"h","tags":["t1"],"last_update":1})",
       "ERR invalid type: sequence, expected a string"},
      {&round_trip_text<NoteTable>,
       R"({"note_id":"n","user_id":"u","title":"t","title_hash":"h","tags":{},"last_update":1})",
       "ERR invalid type: map, expected a string"},
      // Switches are integers, not booleans.
      {&round_trip_text<BookToolsTable>,
       R"({"book_id":"b","user_id":"u","characters_enabled":1,"worlds_enabled":1,"locations_enabled":1,"spells_enabled":1,"notes_enabled":true,"last_update":1})",
       "ERR invalid type: boolean `true`, expected i64"},
      // Array forms: positions in field order, optional positions present as null.
      {&round_trip_text<ZorvBooksTable>,
       R"(["b","u","t","h",null,null,null,null,null,null,null,"x",null])",
       "ERR invalid type: string \"x\", expected i64"},
      {&round_trip_text<BookActSummariesTable>, R"(["a","b","u",1,2,"s"])",
       R"({"act_sum_id":"a","book_id":"b","user_id":"u","act_index":1,"last_update":2,"summary":"s"})"},
      {&round_trip_text<BookActSummariesTable>, "[5]",
       "ERR invalid type: integer `5`, expected a string"},
      {&round_trip_text<BookActSummariesTable>, "[]",
       "ERR invalid length 0, expected struct BookActSummariesTable with 6 elements"},
      {&round_trip_text<BookChapterContentTable>, R"(["c","ch","u",1,null,null,null,2])",
       R"({"content_id":"c","chapter_id":"ch","author_id":"u","version":1,"content":null,"words_count":null,"time_on_it":null,"last_update":2})"},
      {&round_trip_text<BookSpellTagsTable>, R"(["t","b","u","n","h",1])",
       "ERR invalid type: integer `1`, expected a string"},
      {&round_trip_text<BookSpellTagsTable>, R"(["t","b","u","n","h",null])",
       "ERR invalid length 6, expected struct BookSpellTagsTable with 7 elements"},
      {&round_trip_text<BookCharactersTable>,
       R"(["c","b","u","f",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,1])",
       "ERR invalid type: null, expected a string"},
      {&round_trip_text<BookWorldTable>, R"(["w","n","h","u","b",null,null,null,null,1])",
       "ERR invalid type: integer `1`, expected a string"},
      {&round_trip_text<BookSyncCompare>,
       R"(["b",[],[],[],[],[],[],[],[],[],[],[],[],[],[],[],false,false,[],[],[],[]])",
       "ERR invalid type: sequence, expected a boolean"},
      // A document is held whole, its object members written in byte order at every depth.
      {&round_trip_text<BookChapterContentTable>,
       R"({"content_id":"c","chapter_id":"ch","author_id":"u","version":1,"last_update":2,"content":{"b":{"z":[{"y":1,"x":2.50}],"é":0,"a":1e16},"a":[3,2,1],"B":"\u00e9\u0001"}})",
       R"({"content_id":"c","chapter_id":"ch","author_id":"u","version":1,"content":{"B":"é\u0001","a":[3,2,1],"b":{"a":1e+16,"z":[{"x":2.5,"y":1}],"é":0}},"words_count":null,"time_on_it":null,"last_update":2})"},
      // Escapes in written texts.
      {&round_trip_text<BookIssuesTable>,
       R"({"issue_id":"q\"b\\n\nc\u0001\u001b\u007f\b\f\r\tÉ","author_id":"","book_id":"","name":"","hashed_issue_name":"","last_update":0})",
       "{\"issue_id\":\"q\\\"b\\\\n\\nc\\u0001\\u001b\x7f\\b\\f\\r\\tÉ\",\"author_id\":\"\",\"book_"
       "id\":\"\",\"name\":\"\",\"hashed_issue_name\":\"\",\"last_update\":0}"},
      // A found string in a message shows its quotes, backslashes and controls escaped.
      {&round_trip_text<BookLocationTable>, R"({"last_update":"a\"\\\t\n\r"})",
       "ERR invalid type: string \"a\\\"\\\\\\t\\n\\r\", expected i64"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.json), c.result) << c.json;
}

}  // namespace
}  // namespace pennox::exchange
