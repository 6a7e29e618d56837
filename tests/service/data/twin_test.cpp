// One fixture played twice: through the back end's commands on a local store, and through the
// service's endpoints on the store of an author. Every read endpoint answers what its twin
// answers, once the ids each run made are put side by side, in French and in English.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "data_support.h"
#include "service/support/author_store.h"
#include "service/support/service_process.h"

namespace pennox::service::data {
namespace {

using nlohmann::json;
using pennox::testing::TestStore;
using testing::DataHarness;

// One row drives both runs. play_local sends command with args, and play_service sends method and
// path with body. Both texts may hold placeholders such as $book, which substitute swaps for the
// id that the same run kept under that name. The two halves must describe the same write or read,
// though their keys and nesting often differ.
struct Step {
  std::string save;     // the name the new id is kept under ("" for none)
  std::string command;  // the twin, with its arguments
  std::string args;
  std::string method, path;  // the endpoint, with its body (or query for GET)
  std::string body;
  bool read = false;
};

// Saved as version 2 of $ch1, while kDoc3 is saved as version 3. The texts differ so that a side
// answering with the wrong version shows up in the comparison. The totalWordCount sent with each
// is the length of its text in characters: 15 for "La mer montait." and 20 for the one with
// "vite".
const std::string kDoc =
    R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"La mer montait."}]}]})";
const std::string kDoc3 =
    R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"La mer montait vite."}]}]})";
// Built once at start-up and kept as JSON text, so that it can be spliced as it stands into both
// the command's arguments and the endpoint's body. Each attribute list is present but empty.
const std::string kSeriesCharacter = [] {
  json f = {{"name", "Yann"}, {"lastName", "Le Goff"}, {"nickname", ""}, {"gender", "m"},
            {"species", "humain"}, {"nationality", "breton"}, {"status", "alive"},
            {"category", "main"}, {"title", ""}, {"image", ""}, {"role", "gardien"}};
  // These keys are sent as empty arrays rather than left out. For the book's character, attributes
  // are then added by steps of their own, which need the id that the creation returns.
  for (auto k : {"physical", "psychological", "relations", "skills", "weaknesses", "strengths", "goals",
                 "motivations", "items", "affiliations", "distinguishingMarks", "arc", "secrets",
                 "fears", "flaws", "beliefs", "conflicts", "quotes"})
    f[k] = json::array();
  return f.dump();
}();
// Starts from the series character and changes only what differs, so a field added there reaches
// both. It parses kSeriesCharacter while globals are being initialised, which works because
// globals of one source file are initialised in the order they are written: this definition has to
// stay below the other.
const std::string kCharacter = [] {
  json f = json::parse(kSeriesCharacter);
  f["name"] = "Maëlle";
  f["lastName"] = "Kervran";
  f["age"] = 31;
  f["biography"] = "Gardienne du phare";
  return f.dump();
}();
// Members without their enclosing braces, because the two sides nest them differently: the command
// wants them inside a "spell" object, the endpoint wants them next to bookId. The $stag inside is
// still a placeholder here and is resolved when the step is played, so the tag's step has to come
// before the spell's.
const std::string kSpellFields =
    R"("name":"Appel des vagues","description":"Fait monter la mer","appearance":"Écume","tags":["$stag"],"powerLevel":"novice","components":"Sel","limitations":"Marée haute","notes":"")";

// The writes, in an order that matters: a placeholder resolves only if an earlier step saved its
// name, so a book comes before its chapters and $inc before the plot point that points to it.
// Steps with an empty save name keep no id, since their answer is not needed later. Both players
// walk this same list, which is why the two runs end up with the same set of names.
std::vector<Step> fixture() {
  return {
      {"book", "create_book", R"({"data":{"title":"Le Phare","subTitle":"Tome un"}})", "POST", "book/add",
       R"({"title":"Le Phare","subTitle":"Tome un","serie":0})"},
      {"ch1", "add_chapter", R"({"data":{"bookId":"$book","title":"L'arrivée","chapterOrder":1}})", "POST",
       "chapter/add", R"({"bookId":"$book","chapterOrder":1,"title":"L'arrivée"})"},
      {"ch2", "add_chapter", R"({"data":{"bookId":"$book","title":"La nuit","chapterOrder":2}})", "POST",
       "chapter/add", R"({"bookId":"$book","wordsCount":0,"chapterOrder":2,"title":"La nuit"})"},
      {"", "save_chapter_content",
       R"({"data":{"chapterId":"$ch1","version":2,"content":)" + kDoc + R"(,"totalWordCount":15}})", "POST",
       "chapter/content", R"({"chapterId":"$ch1","version":2,"content":)" + kDoc + R"(,"totalWordCount":15,"currentTime":40})"},
      {"", "save_chapter_content",
       R"({"data":{"chapterId":"$ch1","version":3,"content":)" + kDoc3 + R"(,"totalWordCount":20}})", "POST",
       "chapter/content", R"({"chapterId":"$ch1","version":3,"content":)" + kDoc3 + R"(,"totalWordCount":20,"currentTime":5})"},
      {"inc", "add_incident", R"({"data":{"bookId":"$book","name":"La tempête"}})", "POST", "book/incident/new",
       R"({"bookId":"$book","name":"La tempête"})"},
      {"plot", "add_plot_point", R"({"data":{"bookId":"$book","name":"Le naufrage","incidentId":"$inc"}})", "POST",
       "book/plot/new", R"({"bookId":"$book","name":"Le naufrage","incidentId":"$inc"})"},
      {"issue", "add_issue", R"({"data":{"bookId":"$book","name":"Pourquoi le phare ?"}})", "POST", "book/issue/add",
       R"({"bookId":"$book","name":"Pourquoi le phare ?"})"},
      {"info", "add_chapter_information",
       R"({"data":{"chapterId":"$ch1","actId":2,"bookId":"$book","incidentId":"$inc","plotId":null}})", "POST",
       "chapter/resume/add", R"({"bookId":"$book","chapterId":"$ch1","actId":2,"plotId":null,"incidentId":"$inc"})"},
      {"char", "create_character", R"({"data":{"character":)" + kCharacter + R"(,"bookId":"$book"}})", "POST",
       "character/add", R"({"bookId":"$book","character":)" + kCharacter + "}"},
      {"attr", "add_character_attribute", R"({"data":{"characterId":"$char","type":"physical","name":"Grande"}})",
       "POST", "character/attribute/add", R"({"characterId":"$char","type":"physical","name":"Grande"})"},
      {"attr2", "add_character_attribute", R"({"data":{"characterId":"$char","type":"fears","name":"Le noir"}})",
       "POST", "character/attribute/add", R"({"characterId":"$char","type":"fears","name":"Le noir"})"},
      {"loc", "add_location_section", R"({"data":{"locationName":"Le port","bookId":"$book"}})", "POST",
       "location/section/add", R"({"bookId":"$book","locationName":"Le port"})"},
      {"el", "add_location_element", R"({"data":{"locationId":"$loc","elementName":"Quai"}})", "POST",
       "location/element/add", R"({"bookId":"$book","locationId":"$loc","elementName":"Quai"})"},
      {"sub", "add_location_sub_element", R"({"data":{"elementId":"$el","subElementName":"Bitte"}})", "POST",
       "location/sub-element/add", R"({"elementId":"$el","subElementName":"Bitte"})"},
      {"world", "add_world", R"({"data":{"bookId":"$book","worldName":"Thalassa"}})", "POST", "book/world/add",
       R"({"worldName":"Thalassa","bookId":"$book"})"},
      {"wel", "add_world_element", R"({"data":{"worldId":"$world","elementName":"Marée","elementType":"laws"}})",
       "POST", "book/world/element/add", R"({"elementType":"laws","worldId":"$world","elementName":"Marée"})"},
      {"stag", "create_spell_tag", R"({"data":{"bookId":"$book","name":"Eau","color":"#2196F3"}})", "POST",
       "spell/tag/add", R"({"bookId":"$book","name":"Eau","color":"#2196F3"})"},
      {"spell", "create_spell", R"({"data":{"bookId":"$book","spell":{)" + kSpellFields + "}}}", "POST", "spell/add",
       R"({"bookId":"$book",)" + kSpellFields + "}"},
      {"ntag", "create_note_tag", R"({"data":{"ownerType":"book","ownerId":"$book","name":"Idée","color":"#51AE84"}})",
       "POST", "note/tag/add", R"({"ownerType":"book","ownerId":"$book","name":"Idée","color":"#51AE84"})"},
      {"note", "create_note",
       R"({"data":{"ownerType":"book","ownerId":"$book","title":"Rappel","content":"Revoir la fin","tags":["$ntag"]}})",
       "POST", "note/add", R"({"ownerType":"book","ownerId":"$book","title":"Rappel","content":"Revoir la fin","tags":["$ntag"]})"},
      {"series", "create_series", R"({"data":{"name":"Les Phares","description":"Saga","bookIds":["$book"]}})", "POST",
       "series/add", R"({"name":"Les Phares","description":"Saga","bookIds":["$book"]})"},
      {"sworld", "add_series_world", R"({"data":{"seriesId":"$series","name":"Océan"}})", "POST", "series/world/add",
       R"({"seriesId":"$series","name":"Océan"})"},
      {"swel", "add_series_world_element",
       R"({"data":{"worldId":"$sworld","elementType":0,"name":"Loi du sel","description":""}})", "POST",
       "series/world/element/add", R"({"worldId":"$sworld","elementType":0,"name":"Loi du sel","description":""})"},
      {"sloc", "add_series_location_section", R"({"data":{"seriesId":"$series","name":"Archipel"}})", "POST",
       "series/location/section/add", R"({"seriesId":"$series","name":"Archipel"})"},
      {"sel", "add_series_location_element", R"({"data":{"locationId":"$sloc","name":"Île","description":""}})",
       "POST", "series/location/element/add", R"({"locationId":"$sloc","name":"Île","description":""})"},
      {"sstag", "add_series_spell_tag", R"({"data":{"seriesId":"$series","name":"Feu","color":"#EF5350"}})", "POST",
       "series/spell/tag/add", R"({"seriesId":"$series","name":"Feu","color":"#EF5350"})"},
      {"schar", "add_series_character", R"({"data":{"seriesId":"$series","character":)" + kSeriesCharacter + "}}",
       "POST", "series/character/add", R"({"seriesId":"$series","character":)" + kSeriesCharacter + "}"},
      // Writes whose keys the screens send differently.
      {"", "update_series", R"({"data":{"seriesId":"$series","name":"Les Phares","description":"Saga marine"}})",
       "PUT", "series/update", R"({"seriesId":"$series","name":"Les Phares","description":"Saga marine"})"},
      {"", "update_spell",
       R"({"data":{"spellId":"$spell","spell":{"name":"Appel","description":"Fait monter la mer","appearance":"","tags":[],"powerLevel":"expert","components":"","limitations":"","notes":"revu"}}})",
       "PUT", "spell/update",
       R"({"id":"$spell","name":"Appel","description":"Fait monter la mer","appearance":"","tags":[],"powerLevel":"expert","components":"","limitations":"","notes":"revu"})"},
      {"", "update_note", R"({"data":{"noteId":"$note","title":"Rappel","content":"Revoir le début","tags":[]}})",
       "PUT", "note/update", R"({"id":"$note","title":"Rappel","content":"Revoir le début","tags":[]})"},
      {"", "update_series_world",
       R"({"data":{"worldId":"$sworld","world":{"name":"Océan","history":"Ancien","politics":"","economy":"","religion":"","languages":""}}})",
       "PATCH", "series/world/update",
       R"({"worldId":"$sworld","name":"Océan","history":"Ancien","politics":"","economy":"","religion":"","languages":""})"},
      {"", "reorder_series_books", R"({"data":{"seriesId":"$series","bookIds":["$book"]}})", "PUT",
       "series/book/reorder", R"({"seriesId":"$series","booksOrder":[{"bookId":"$book","order":1}]})"},
      {"", "series_sync_upload",
       R"({"data":{"syncType":"spell","bookElementId":"$spell","field":"notes","value":"revu"}})", "POST",
       "series/propagate", R"({"type":"spell","bookElementId":"$spell","field":"notes","value":"revu"})"},
      // A delete whose call site sends no book id: the service finds the owning book.
      {"", "delete_character_attribute", R"({"data":{"attributeId":"$attr2","bookId":"$book","deletedAt":1700000000}})",
       "DELETE", "character/attribute/delete", R"({"attributeId":"$attr2","deletedAt":1700000000})"},
      {"", "remove_world_element", R"({"data":{"elementId":"$wel","bookId":"$book","deletedAt":1700000000}})",
       "DELETE", "book/world/element/delete", R"({"elementId":"$wel","deletedAt":1700000000})"},
  };
}

// The reads to compare, played after the whole fixture. A run keeps its answers in this order and
// expect_twins pairs them by index, so the position in the list is what ties an answer to its
// twin. The note list is read twice, without and with a series.
std::vector<Step> reads() {
  // For a read, the body slot holds the query parameters as a JSON object. Their values must be
  // strings, because play_service takes each with get<std::string>(), which throws on a number:
  // the version is 2 for the command but "2" for the endpoint. Key spelling follows each endpoint,
  // as in id, bookid and bookId.
  auto r = [](std::string command, std::string args, std::string path, std::string query) {
    return Step{"", std::move(command), std::move(args), "GET", std::move(path), std::move(query), true};
  };
  return {
      r("get_books", "{}", "books", "{}"),
      r("get_book_basic_information", R"({"bookId":"$book"})", "book/basic-information", R"({"id":"$book"})"),
      r("get_chapters", R"({"bookId":"$book"})", "book/chapters", R"({"id":"$book"})"),
      r("get_last_chapter", R"({"bookId":"$book"})", "chapter/last-chapter", R"({"bookid":"$book"})"),
      r("get_whole_chapter", R"({"data":{"id":"$ch1","version":2,"bookId":"$book"}})", "chapter/whole",
        R"({"bookid":"$book","id":"$ch1","version":"2"})"),
      r("get_chapter_content", R"({"data":{"chapterId":"$ch1","version":3}})", "chapter/content",
        R"({"chapterid":"$ch1","version":"3"})"),
      r("get_companion_content", R"({"data":{"chapterId":"$ch1","version":3}})", "chapter/content/companion",
        R"({"bookid":"$book","chapterid":"$ch1","version":"3"})"),
      r("get_book_story", R"({"data":{"bookId":"$book"}})", "book/story", R"({"bookid":"$book"})"),
      r("get_book_tags", R"({"bookId":"$book"})", "book/tags", R"({"bookId":"$book"})"),
      r("get_guideline", R"({"data":{"id":"$book"}})", "book/guide-line", R"({"id":"$book"})"),
      r("get_book_export_info", R"({"data":{"bookId":"$book"}})", "book/chapters/export-info", R"({"id":"$book"})"),
      r("get_character_list", R"({"data":{"bookId":"$book"}})", "character/list", R"({"bookid":"$book"})"),
      r("get_character_attributes", R"({"data":{"characterId":"$char"}})", "character/attribute",
        R"({"characterId":"$char"})"),
      r("get_all_locations", R"({"data":{"bookId":"$book"}})", "location/all", R"({"bookid":"$book"})"),
      r("get_worlds", R"({"data":{"bookId":"$book"}})", "book/worlds", R"({"bookid":"$book"})"),
      r("get_spell_list", R"({"data":{"bookId":"$book"}})", "spell/list", R"({"bookid":"$book"})"),
      r("get_spell_detail", R"({"data":{"spellId":"$spell"}})", "spell/detail", R"({"spellid":"$spell"})"),
      r("get_note_list", R"({"data":{"bookId":"$book","seriesId":null}})", "note/list", R"({"bookid":"$book"})"),
      r("get_note_list", R"({"data":{"bookId":"$book","seriesId":"$series"}})", "note/list",
        R"({"bookid":"$book","seriesid":"$series"})"),
      r("get_note_detail", R"({"data":{"noteId":"$note"}})", "note/detail", R"({"noteid":"$note"})"),
      r("get_series_list", "{}", "series/list", "{}"),
      r("get_series_detail", R"({"data":{"seriesId":"$series"}})", "series/detail", R"({"seriesid":"$series"})"),
      r("get_series_books", R"({"data":{"seriesId":"$series"}})", "series/book/list", R"({"seriesid":"$series"})"),
      r("get_series_character_list", R"({"data":{"seriesId":"$series"}})", "series/character/list",
        R"({"seriesid":"$series"})"),
      r("get_series_location_list", R"({"data":{"seriesId":"$series"}})", "series/location/list",
        R"({"seriesid":"$series"})"),
      r("get_series_world_list", R"({"data":{"seriesId":"$series"}})", "series/world/list",
        R"({"seriesid":"$series"})"),
      r("get_series_spell_list", R"({"data":{"seriesId":"$series"}})", "series/spell/list",
        R"({"seriesid":"$series"})"),
  };
}

// Replaces every $name with the id kept for it. A name not in the map is left in the text as it
// is, so a step placed too early sends the literal placeholder. The text is taken by value and
// changed in place.
std::string substitute(std::string text, const std::map<std::string, std::string>& ids) {
  std::vector<std::pair<std::string, std::string>> by_length(ids.begin(), ids.end());
  // Longest names first, because one name can begin another. With attr replaced before attr2, the
  // text $attr2 would become the id of attr followed by a stray 2, and the delete step would name
  // an attribute that does not exist. Names of equal length cannot be prefixes of each other, so
  // their relative order does not matter.
  std::sort(by_length.begin(), by_length.end(),
            [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [name, id] : by_length) {
    const std::string token = "$" + name;
    // The search restarts from the beginning after each replacement, so it ends only because an id
    // does not contain its own placeholder.
    for (size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, token.size(), id);
  }
  return text;
}

// A creation answers either with the bare id as a JSON string or with an object holding it under
// "id"; both forms are accepted. Any other shape throws, which fails the test at the step that
// caused it rather than at a later one using a bad id.
std::string new_id(const std::string& answer) {
  auto j = json::parse(answer);
  return j.is_object() ? j.at("id").get<std::string>() : j.get<std::string>();
}

// Times of writing differ between the two runs by the clock alone.
std::string without_times(std::string s) {
  // Matches bare numbers only: "lastUpdate":1712.5 becomes "lastUpdate":0, while a null or quoted
  // value is kept and still compared. The key is captured and written back, so a side that spells
  // it differently is still caught. Being static, the expression is compiled once.
  static const std::regex kTimes(R"re("(lastUpdate|last_update)":[0-9.]+)re");
  return std::regex_replace(s, kTimes, "\"$1\":0");
}

// What one run leaves behind: the ids by fixture name, which let two runs be matched, and one
// answer for each entry of reads(), in that order and with its times already zeroed.
struct Played {
  std::map<std::string, std::string> ids;
  std::vector<std::string> answers;
};

// Plays the reference side on a fresh store. The language is set before the first write, so that
// writes and reads alike run in it. Failures are reported with EXPECT because the fatal ASSERT
// forms cannot be used in a function that returns a value; the run goes on, and an id that was not
// obtained is simply absent from the map.
Played play_local(bool english) {
  TestStore store;
  test::sign_in_author(store);
  store.set_english(english);
  Played run;
  for (auto& s : fixture()) {
    auto a = store.call(s.command, substitute(s.args, run.ids));
    EXPECT_TRUE(a.ok) << s.command << ": " << a.json;
    if (!s.save.empty() && a.ok) run.ids[s.save] = new_id(a.json);
  }
  for (auto& s : reads()) {
    auto a = store.call(s.command, substitute(s.args, run.ids));
    EXPECT_TRUE(a.ok) << s.command << ": " << a.json;
    // Pushed even when the call failed, so that later answers keep the index of their step.
    run.answers.push_back(without_times(a.json));
  }
  return run;
}

// One request of the service: status and body.
using Transport = std::function<std::pair<int, std::string>(const std::string& method, const std::string& path,
                                                            const std::string& body,
                                                            const std::map<std::string, std::string>& query)>;

// Plays the endpoint side over whatever transport it is given, so the direct and the HTTP runs
// share the same steps and checks. Writes carry a body and no query, reads the reverse.
Played play_service(const Transport& send) {
  Played run;
  for (auto& s : fixture()) {
    auto [status, body] = send(s.method, s.path, substitute(s.body, run.ids), {});
    EXPECT_EQ(status, 200) << s.method << " " << s.path << ": " << body;
    if (!s.save.empty() && status == 200) run.ids[s.save] = new_id(body);
    // Answers to writes are otherwise checked for status alone and never compared with the twin's,
    // so the exact body of this one is pinned here.
    if (s.path == "series/update") EXPECT_EQ(body, R"({"success":true})");
  }
  for (auto& s : reads()) {
    std::map<std::string, std::string> query;
    // Kept in a named variable on purpose: items() only refers to the object it is called on, and
    // a temporary parsed inside the loop header could be destroyed before the first turn.
    const json params = json::parse(substitute(s.body, run.ids));
    for (auto& [k, v] : params.items()) query[k] = v.get<std::string>();
    auto [status, body] = send("GET", s.path, "", query);
    EXPECT_EQ(status, 200) << s.path << ": " << body;
    // The book read adds the service's own assistant switch (never set here: on) to its twin's.
    if (s.path == "book/basic-information") {
      // The member has to come last in the object. It is cut off and the closing brace put back,
      // so {"a":1,"lumoraEnabled":true} becomes {"a":1}. If it is absent the body is left alone,
      // and the failure message shows it whole.
      const std::string added = R"(,"lumoraEnabled":true})";
      EXPECT_TRUE(body.ends_with(added)) << body;
      if (body.ends_with(added)) body.replace(body.size() - added.size(), added.size(), "}");
    }
    run.answers.push_back(without_times(body));
  }
  return run;
}

// Calls the endpoints through the harness, with no service process started. The store is this
// run's own, separate from play_local's, so neither run sees the other's rows. The lambda holds
// the harness by reference, which is fine because play_service finishes using it before this
// function returns.
Played play_service_direct(bool english) {
  TestStore store;
  test::sign_in_author(store);
  store.set_english(english);
  DataHarness h{store, english};
  return play_service([&](const std::string& method, const std::string& path, const std::string& body,
                          const std::map<std::string, std::string>& query) {
    auto r = h.call(method, path, body, query);
    return std::pair{r.status, r.body};
  });
}

// Through real HTTP on loopback, as a signed-in author of the running service.
Played play_service_http(bool english, std::string& author_id) {
  test::ServiceProcess service;
  EXPECT_TRUE(service.running());
  const std::string token = service.sign_up("maelle@example.org");
  author_id = service.get("user/infos", token).json().value("id", "");
  return play_service([&](const std::string& method, const std::string& path, const std::string& body,
                          const std::map<std::string, std::string>& query) {
    // Gives for instance book/story?lang=fr&plateforme=linux&bookid= followed by the id. Query
    // values are appended without escaping, which suits the ids and version numbers that the reads
    // send; a read with free text would have to encode it first.
    std::string url = path + "?lang=" + (english ? "en" : "fr") + "&plateforme=linux";
    for (const auto& [k, v] : query) url += "&" + k + "=" + v;
    auto a = service.request(method, url, body, token, "application/json");
    return std::pair{a.status, a.body};
  });
}

// Compares two runs answer by answer. The caller passes in rename any further ids to translate,
// from the service's to the local one; the map is taken by value because the fixture's ids are
// added to it here.
void expect_twins(const Played& local, const Played& service, std::map<std::string, std::string> rename) {
  ASSERT_EQ(local.ids.size(), service.ids.size());
  // The service's ids, written as the local run's, so that the answers compare byte for byte.
  for (const auto& [name, id] : service.ids) rename[id] = local.ids.at(name);
  auto steps = reads();
  ASSERT_EQ(service.answers.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    std::string answer = service.answers[i];
    // Each key must be non-empty and must not occur in its replacement, or the inner loop would go
    // on finding it for ever. Ids made separately by the two runs meet this.
    for (const auto& [from, to] : rename)
      for (size_t at; (at = answer.find(from)) != std::string::npos;) answer.replace(at, from.size(), to);
    // A plain text comparison, so the order of members, the order of lists and the way numbers are
    // written must match too, not only the values.
    EXPECT_EQ(answer, local.answers[i]) << steps[i].path;
  }
}

// The parameter is the language: true for English, false for French.
class TwinTest : public ::testing::TestWithParam<bool> {};

TEST_P(TwinTest, EveryReadEndpointAnswersAsItsTwin) {
  expect_twins(play_local(GetParam()), play_service_direct(GetParam()), {});
}

TEST_P(TwinTest, OverHttpEveryReadEndpointAnswersAsItsTwin) {
  std::string author;
  // Run as a statement of its own, since it fills author, which the call below reads. Written as
  // arguments of one call, the two could be evaluated in either order.
  Played service = play_service_http(GetParam(), author);
  // Also protects the comparison from hanging: an empty id as a key in rename would be found at
  // position 0 each time and replaced without end.
  ASSERT_FALSE(author.empty());
  // The local run's author appears in answers as u1, so the id given by the running service is
  // translated to that as well.
  expect_twins(play_local(GetParam()), service, {{author, "u1"}});
}

// The last argument names each case by its language instead of its index, so a failing run reads
// as French or English. Such names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Languages, TwinTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "French"; });

// Every endpoint of the table names a command the dispatcher knows.
TEST(EndpointTable, EveryTwinIsACommand) {
  // No author is signed in and the arguments are empty, so a command may well refuse the call.
  // Only known is checked, which tells a refusal apart from a name the dispatcher does not have.
  TestStore store;
  for (const auto& e : endpoint_table()) {
    auto r = store.call(e.command, "{}");
    EXPECT_TRUE(r.known) << e.method << " " << e.path << " -> " << e.command;
  }
}

}  // namespace
}  // namespace pennox::service::data
