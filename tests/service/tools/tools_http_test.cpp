// The corrector, the reference tools and the assistant through real HTTP on loopback: the
// service runs in-process on a free port, the assistant talks to a fake upstream.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "service/support/fake_chat_upstream.h"
#include "service/support/tools_service.h"
#include "service/support/tools_fixture.h"
#include "service/tools/assistant.h"

namespace pennox::service::tools {
namespace {

using nlohmann::json;
using testing::FakeChatUpstream;

constexpr std::string_view kModelKey = kToolsServiceModelKey;

// The HTTP tests share one service and one fake upstream. Replies are pushed before the call that
// uses them, in the order the service will ask for them, and recorded requests add up from test to
// test, so a test finds its own at the end of the list.
Running& running() { return tools_service(); }

// Takes the payload of the lines that start with "data: " and skips the blank lines between
// events; a last line without a newline is ignored. Parsing throws on broken UTF-8 as well as on
// text that is not JSON, so a character split between two events fails the test by itself.
std::vector<json> events_of(const std::string& body) {
  std::vector<json> out;
  size_t start = 0;
  for (size_t nl; (nl = body.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string_view line(body.data() + start, nl - start);
    if (line.starts_with("data: ")) out.push_back(json::parse(line.substr(6)));
  }
  return out;
}

TEST(ToolsHttpTest, RequestTable) {
  // The expected piece is looked for in the raw body, so key order and spacing count: a row fails
  // when the service writes the same fields in another order.
  struct Case {
    std::string method, path, body;
    long status;
    std::string expected;  // a piece of the answer
  };
  std::vector<Case> cases = {
      {"POST", "corrector/check?lang=fr", R"({"text":"Une phrase.\nLes enfant mangent."})", 200,
       R"({"paragraphIndex":2,"startIndex":4,"endIndex":10,"code":"G","message":)"},
      {"POST", "corrector/check?lang=fr", R"({"text":"Il a mangé une pomme rouje."})", 200,
       R"("spellingErrors":[{"paragraphIndex":1,"startIndex":21,"endIndex":26,"code":"O")"},
      // "👩" is one code point and two UTF-16 units; "é" written as e + U+0301 is two: the
      // error after them starts at code point 13, unit 14 of the line.
      {"POST", "corrector/check?lang=fr", "{\"text\":\"\xF0\x9F\x91\xA9 Cafe\xCC\x81. Les enfant mangent.\"}", 200,
       R"({"paragraphIndex":1,"startIndex":14,"endIndex":20,"code":"G")"},
      {"POST", "corrector/check?lang=en", R"({"text":"The hause is red."})", 200,
       R"({"grammarErrors":[],"spellingErrors":[{"paragraphIndex":1,"startIndex":4,"endIndex":9,"code":"O","message":"Unknown word: “hause”.","word":"hause"}]})"},
      {"POST", "corrector/check", R"({"txt":1})", 400, R"({"message":"Requête invalide."})"},
      {"GET", "conjugation?verb=aller", "", 200, R"("premiereSingulier":"je vais")"},
      {"GET", "conjugation?verb=finir&lang=en", "", 200, R"("premierePluriel":"nous finissons")"},
      {"GET", "conjugation?verb=zorglouber", "", 404, R"({"message":"Verbe inconnu : « zorglouber »."})"},
      {"GET", "conjugation?verb=zorglouber&lang=en", "", 404, R"({"message":"Unknown verb: “zorglouber”."})"},
      {"GET", "dictionary/synonyms?word=maison", "", 200, R"("demeure")"},
      {"GET", "dictionary/synonyms?word=happy&lang=en", "", 200, R"("glad")"},
      {"GET", "dictionary/word?word=house&lang=en", "", 200, R"({"definition":"a dwelling that serves as living quarters for one or more families","definitionId":1,"pos":"noun"})"},
      {"GET", "dictionary/word?word=maison", "", 200, R"("definitions":[],"gender":"féminin")"},
      {"GET", "encyclopedia/search?query=capitale", "", 200, R"("title":"Paris")"},
      {"GET", "encyclopedia/article?title=Paris", "", 200,
       R"({"extract":"Paris est la capitale de la France.\n== Histoire ==\nLutèce fut fondée par les Parisii.\n","title":"Paris","url":"https://fr.wikipedia.org/wiki/Paris"})"},
      {"GET", "encyclopedia/article?title=Londres", "", 404, R"({"message":"Article introuvable."})"},
      {"POST", "lumora/verb-conjugation", R"({"verb":"finir"})", 200, R"("futurSimple":{"firstPersonPlural":"finirons")"},
  };
  for (auto& c : cases) {
    Http a = call(c.method, c.path, c.body);
    EXPECT_EQ(a.status, c.status) << c.path << " " << a.body;
    EXPECT_NE(a.body.find(c.expected), std::string::npos) << c.path << " -> " << a.body;
  }
  // The same path answered 200 in the table; with the last argument false the service must refuse
  // it with 401.
  EXPECT_EQ(call("GET", "conjugation?verb=aller", "", false).status, 401);
}

TEST(ToolsHttpTest, EncyclopediaWithoutArchiveFindsNothing) {
  // The shared tools have no archive configured.
  EXPECT_EQ(*shared_tools().encyclopedia_search("Paris", false), "[]");
}

TEST(AssistantHttpTest, ChatStreamsWholeCharactersAndStoresBothMessages) {
  auto& up = running().upstream;
  auto chunks = FakeChatUpstream::stream_of({"Bonjour, ", "café ☕"});
  // Cut the second event inside "é" (two bytes) and inside "☕" (three bytes).
  std::string second = chunks[1];
  size_t e = second.find("\xC3\xA9"), cup = second.find("\xE2\x98\x95");
  // The first cut leaves only the byte C3 of "é" at the end of a chunk. The next chunk is cup + 2
  // - e - 1 bytes long: the cup stands three bytes after the start of "é", so that makes 4 bytes,
  // A9, a space, E2 and 98. The cup's last byte opens the chunk after it.
  std::vector<std::string> cut = {chunks[0], second.substr(0, e + 1), second.substr(e + 1, cup + 2 - e - 1),
                                  second.substr(cup + 2), chunks[2]};
  up.push({200, cut, "", 20});
  Http a = call("POST", "lumora/chatbot/send",
                R"({"message":"Salut","bookId":"b1","chapterId":null,"conversationId":"","mode":"chatbot","contextType":"none","version":null})");
  ASSERT_EQ(a.status, 200) << a.body;
  // The five events are not the five upstream chunks: they are the ids, two pieces of text, the
  // ids again, and done. The service has to join the cut chunks before it forwards their text.
  auto events = events_of(a.body);
  ASSERT_EQ(events.size(), 5u) << a.body;
  // The conversation and the writer's message are named before any of the answer.
  json named = events[0];
  EXPECT_EQ(events[1]["content"], "Bonjour, ");
  EXPECT_EQ(events[2]["content"], "café ☕");
  json end = events[3];
  ASSERT_TRUE(end.contains("conversationId"));
  // Compared whole, so the first event holds just these three fields; the id and date of the
  // model's message come only with the event after the answer.
  EXPECT_EQ(named, (json{{"conversationId", end["conversationId"]},
                         {"userMessageId", end["userMessageId"]},
                         {"userMessageDate", end["userMessageDate"]}}));
  EXPECT_EQ(events[4], (json{{"done", true}}));

  // Reads the conversation back from the store: the ids and dates streamed to the client must be
  // the ones kept, and the two pieces of text must be stored as one message.
  json conv = json::parse(call("GET", "lumora/conversation?id=" + end["conversationId"].get<std::string>()).body);
  ASSERT_EQ(conv["messages"].size(), 2u);
  EXPECT_EQ(conv["type"], "chatbot");
  EXPECT_EQ(conv["messages"][0], (json{{"id", end["userMessageId"]}, {"message", "Salut"},
                                       {"type", "user"}, {"date", end["userMessageDate"]}}));
  EXPECT_EQ(conv["messages"][1], (json{{"id", end["modelMessageId"]}, {"message", "Bonjour, café ☕"},
                                       {"type", "model"}, {"date", end["modelMessageDate"]}}));
  // The conversation stands first in its book's list, and as the request gave no title, its first
  // message serves as one.
  json list = json::parse(call("GET", "lumora/conversations?id=b1").body);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]["id"], end["conversationId"]);
  EXPECT_EQ(list[0]["title"], "Salut");

  auto sent = up.requests().back();
  EXPECT_EQ(sent["model"], "test-model");
  EXPECT_EQ(sent["stream"], true);
  EXPECT_EQ(sent["messages"].back()["content"], "Salut");
  // The key goes to the upstream in the Authorization header and must not appear in the body the
  // client receives.
  EXPECT_EQ(up.authorizations().back(), "Bearer " + std::string(kModelKey));
  EXPECT_EQ(a.body.find(kModelKey), std::string::npos);
}

// When the upstream fails partway, the client gets the text so far, a fixed message in its own
// language and then the conversation's ids, with no done event. The upstream's own wording is kept
// out. The partial answer is stored, so the next message can build on it.
TEST(AssistantHttpTest, UpstreamErrorMidChatBecomesAnErrorEvent) {
  auto& up = running().upstream;
  auto chunks = FakeChatUpstream::stream_of({"Une partie"});
  chunks.pop_back();  // no [DONE]: the upstream fails instead
  chunks.push_back("data: {\"error\":{\"message\":\"upstream exploded\"}}\n\n");
  up.push({200, chunks, "", 5});
  Http a = call("POST", "lumora/chatbot/send?lang=en",
                R"({"message":"Hello","bookId":"b2","conversationId":"","mode":"chatbot","contextType":"none"})");
  auto events = events_of(a.body);
  ASSERT_EQ(events.size(), 4u) << a.body;
  std::string id = events[0]["conversationId"];
  EXPECT_EQ(events[1]["content"], "Une partie");
  EXPECT_EQ(events[2], (json{{"error", "The assistant's answer was interrupted."}}));
  EXPECT_EQ(a.body.find("exploded"), std::string::npos);
  EXPECT_EQ(events[3]["conversationId"], id);

  // The conversation goes on with its history.
  up.push({200, FakeChatUpstream::stream_of({"Suite"}), "", 5});
  // Gives only the conversation id, no book or mode: the earlier messages the model receives come
  // from the store, not from the client.
  Http b = call("POST", "lumora/chatbot/send",
                json{{"message", "Encore"}, {"conversationId", id}, {"contextType", "none"}}.dump());
  auto next = events_of(b.body);
  ASSERT_GE(next.size(), 2u) << b.body;
  EXPECT_EQ(next[next.size() - 2]["conversationId"], id);
  auto sent = up.requests().back()["messages"];
  ASSERT_EQ(sent.size(), 4u);  // system, Hello, the partial answer, Encore
  EXPECT_EQ(sent[1]["content"], "Hello");
  EXPECT_EQ(sent[2], (json{{"role", "assistant"}, {"content", "Une partie"}}));
  // No reply is pushed for this call: an unknown conversation id is answered with 404, not turned
  // into a new conversation.
  EXPECT_EQ(call("POST", "lumora/chatbot/send",
                 R"({"message":"x","conversationId":"nope"})").status, 404);
}

TEST(AssistantHttpTest, ShortStoryStartsWithTheMarkerAndEndsWithItsTitle) {
  auto& up = running().upstream;
  // A story takes two upstream requests: the first streams the text, the second asks for a title
  // and is answered in one piece. The replies must be pushed in that order. The quotation marks
  // around the title do not reach the client.
  up.push({200, FakeChatUpstream::stream_of({"Il était ", "une fois."}), "", 5});
  up.push(FakeChatUpstream::answer("\"La Forêt\""));
  Http a = call("POST", "lumora/generate/short",
                R"({"authorLevel":"1","tone":"doux","atmosphere":"brume","verbTense":1,"person":1,"characters":"Lina","language":2,"dialogueType":1,"directives":"","wordsCount":300,"useExplicit":false,"useSmart":false})");
  auto events = events_of(a.body);
  ASSERT_EQ(events.size(), 5u) << a.body;
  EXPECT_EQ(events[0], (json{{"content", "starting"}}));
  EXPECT_EQ(events[1]["content"], "Il était ");
  EXPECT_EQ(events[3], (json{{"title", "La Forêt"}}));
  EXPECT_EQ(events[4], (json{{"done", true}}));
  EXPECT_EQ(up.requests().back()["stream"], false);
  EXPECT_EQ(call("POST", "lumora/generate/add",
                 R"({"title":"La Forêt","resume":"","content":{"type":"doc"},"wordCount":3,"tone":"","atmosphere":"","verbTense":1,"language":2,"dialogueType":1,"person":1,"authorLevel":"1"})").body,
            "true");
}

// A book with one chapter whose draft (version 2) is saved through the service.
struct SavedChapter {
  std::string book, chapter;
};
// Makes the book, then a chapter in it, then the chapter's content, using the ids the earlier
// calls returned. The doc argument is pasted into the body as it is, so it must already be valid
// JSON.
SavedChapter saved_draft(const std::string& doc) {
  SavedChapter s;
  s.book = json::parse(call("POST", "book/add", R"({"title":"Le Phare","subTitle":"","serie":0})").body);
  s.chapter = json::parse(call("POST", "chapter/add",
                               json{{"bookId", s.book}, {"chapterOrder", 1}, {"title", "Aube"}}.dump())
                              .body);
  Http saved = call("POST", "chapter/content",
                    R"({"chapterId":")" + s.chapter + R"(","version":2,"content":)" + doc +
                        R"(,"totalWordCount":9})");
  // EXPECT, because gtest's ASSERT macros return without a value and do not compile in a function
  // that returns one.
  EXPECT_EQ(saved.status, 200) << saved.body;
  return s;
}

// The requests name the chapter only by its id, so the text the model receives must come from the
// saved draft. Blocks become lines, the bold mark disappears without splitting "La mer montait
// vite.", and "&" stays as it is.
TEST(AssistantHttpTest, RefineAndAChapterChatSendTheSavedChapterWhole) {
  auto& up = running().upstream;
  const SavedChapter s = saved_draft(
      R"({"type":"doc","content":[{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Le départ"}]},)"
      R"({"type":"paragraph","content":[{"type":"text","text":"La mer "},{"type":"text","marks":[{"type":"bold"}],"text":"montait"},{"type":"text","text":" vite."}]},)"
      R"({"type":"paragraph","content":[{"type":"text","text":"Élise attendait & veillait."}]}]})");
  const std::string text = "Le départ\nLa mer montait vite.\nÉlise attendait & veillait.";

  up.push({200, FakeChatUpstream::stream_of({"Affiné."}), "", 5});
  Http refined = call("POST", "lumora/refine",
                      json{{"chapterId", s.chapter}, {"bookId", s.book}, {"toneAndAtmosphere", ""},
                           {"advancedPrompt", ""}, {"tags", json::object()}}.dump());
  ASSERT_EQ(refined.status, 200) << refined.body;
  std::string input = up.requests().back()["messages"][1]["content"];
  EXPECT_TRUE(input.ends_with("\nChapitre :\n" + text)) << input;

  up.push({200, FakeChatUpstream::stream_of({"Oui."}), "", 5});
  Http chat = call("POST", "lumora/chatbot/send",
                   json{{"message", "Que penses-tu du chapitre ?"}, {"bookId", s.book},
                        {"chapterId", s.chapter}, {"conversationId", ""}, {"mode", "chatbot"},
                        {"contextType", "chapter"}, {"version", 2}}.dump());
  ASSERT_EQ(chat.status, 200) << chat.body;
  // In a chat the chapter closes the system message, messages[0], while refine puts it at the end
  // of messages[1].
  std::string system = up.requests().back()["messages"][0]["content"];
  EXPECT_TRUE(system.ends_with("\n\nLe chapitre que l'auteur écrit :\n" + text)) << system;
}

TEST(AssistantHttpTest, ShortStoryChoicesReachTheModelAsTheirLabels) {
  // The choices are the request fields that vary. The table mixes numbers and numeric strings, as
  // in verbTense 3 and "20", and both must find their label.
  struct Case {
    std::string lang;
    json choices;
    std::vector<std::string> lines;   // each a whole line of the model's input
    std::vector<std::string> absent;  // pieces that must not be there
  };
  const std::vector<Case> cases = {
      {"fr",
       {{"authorLevel", "2"}, {"verbTense", 3}, {"person", 4}, {"dialogueType", 2}, {"language", 3}},
       {"Niveau de l'auteur : Je suis intermédiaire",
        "Temps verbal : Passé Profond → Flashbacks littéraires, tragédies",
        "Type de narration : Troisième limitée - Focus sur 1 personnage",
        "Type de dialogue : Dialogue indirect - Paroles résumées par le narrateur",
        "Langue : Français Québécois"},
       {"(choix)"}},
      {"fr",
       {{"authorLevel", "1"}, {"verbTense", "20"}, {"person", 6}, {"dialogueType", 4}, {"language", 2}},
       {"Niveau de l'auteur : Je suis débutant",
        "Temps verbal : Second Person Narrative → Immersion totale",
        "Type de narration : Nous collectif - Voix chorale, destin partagé",
        "Type de dialogue : Monologue intérieur - Interaction avec soi-même",
        "Langue : Français France"},
       {}},
      {"en",
       {{"authorLevel", "3"}, {"verbTense", 1}, {"person", 1}, {"dialogueType", 1}, {"language", 4}},
       {"Author level: I am advanced", "Verb tense: Simple Past",
        "Narrative type: First person (I as actor) - Emotional involvement",
        "Dialogue type: Direct dialogue - The characters' exact words",
        "Language: Canadian English"},
       {"Je suis", "Passé", "Français"}},
      // Placeholders and values no list has are not sent at all, never as bare numbers.
      {"fr",
       {{"authorLevel", "0"}, {"verbTense", 0}, {"person", 7}, {"dialogueType", 99}, {"language", -1}},
       {"Ton : doux"},
       {"Niveau", "Temps verbal", "Type de narration", "Type de dialogue", "Langue"}},
  };
  auto& up = running().upstream;
  for (const auto& c : cases) {
    // Tone and length are the same in each case; the tone gives the last case, where none of the
    // choices is sent, a line to look for.
    json body = c.choices;
    body["tone"] = "doux";
    body["wordsCount"] = 300;
    up.push({200, FakeChatUpstream::stream_of({"Il était une fois."}), "", 5});
    up.push(FakeChatUpstream::answer("Titre"));
    Http a = call("POST", "lumora/generate/short?lang=" + c.lang, body.dump());
    ASSERT_EQ(a.status, 200) << a.body;
    // Requests pile up over the cases and the last one is for the title, so the story's request is
    // the latest one that was streamed.
    json story;
    for (auto& r : up.requests())
      if (r["stream"] == true) story = r;
    // The added newline lets the first line of the input match too. Each line is looked for with a
    // newline on both sides, so "Verb tense: Simple Past" does not pass on a longer label that
    // begins the same way.
    std::string input = "\n" + story["messages"][1]["content"].get<std::string>();
    for (const auto& line : c.lines)
      EXPECT_NE(input.find("\n" + line + "\n"), std::string::npos) << line << " in " << input;
    for (const auto& piece : c.absent)
      EXPECT_EQ(input.find(piece), std::string::npos) << piece << " in " << input;
  }
}

TEST(AssistantHttpTest, AnAnswerCutOffUpstreamEndsWithAnErrorAndNeverWithDone) {
  // Builds a reply that stops before [DONE], either after an error event or without any
  // explanation. Both must count as a cut, since a stream that merely ends does not show that the
  // answer is complete.
  auto broken = [](bool with_error_event) {
    auto chunks = FakeChatUpstream::stream_of({"La mer ", "montait"});
    chunks.pop_back();  // no [DONE]
    if (with_error_event) chunks.push_back("data: {\"error\":{\"message\":\"overloaded\"}}\n\n");
    return FakeChatUpstream::Reply{200, chunks, "", 5};
  };
  struct Case {
    std::string path, body;
    bool error_event;
  };
  const std::vector<Case> cases = {
      {"lumora/refine", R"({"chapterId":"none","bookId":"b1","tags":{}})", true},
      {"lumora/refine", R"({"chapterId":"none","bookId":"b1","tags":{}})", false},
      {"lumora/vizezuvadad/generate", R"({"bookId":"b1","minWords":10,"maxWords":20,"content":"x"})", true},
      {"lumora/vizezuvadad/generate", R"({"bookId":"b1","minWords":10,"maxWords":20,"content":"x"})", false},
      {"lumora/generate/short", R"({"wordsCount":100})", true},
  };
  auto& up = running().upstream;
  for (const auto& c : cases) {
    up.push(broken(c.error_event));
    size_t asked = up.requests().size();
    Http a = call("POST", c.path + "?lang=en", c.body);
    auto events = events_of(a.body);
    ASSERT_FALSE(events.empty()) << c.path;
    // Nothing may follow the error here, unlike in the chat, where the conversation's ids come
    // after it.
    EXPECT_EQ(events.back(), (json{{"error", "The assistant's answer was interrupted."}})) << c.path << " " << a.body;
    EXPECT_EQ(a.body.find("\"done\""), std::string::npos) << c.path;
    EXPECT_EQ(a.body.find("overloaded"), std::string::npos) << c.path;
    // A story cut off is not sent on to be named.
    EXPECT_EQ(up.requests().size(), asked + 1) << c.path;

    // The same request with a whole reply ends in done, so it was the cut that kept done away, and
    // the failure does not spoil the next call.
    up.push({200, FakeChatUpstream::stream_of({"La mer montait."}), "", 5});
    // Only the story asks the upstream twice. A title reply pushed for the other paths would be
    // left over for a later request.
    if (c.path == "lumora/generate/short") up.push(FakeChatUpstream::answer("Titre"));
    auto whole = events_of(call("POST", c.path, c.body).body);
    ASSERT_FALSE(whole.empty()) << c.path;
    EXPECT_EQ(whole.back(), (json{{"done", true}})) << c.path;
  }
}

TEST(AssistantHttpTest, ClientGoingAwayCancelsTheUpstream) {
  auto& up = running().upstream;
  // Enough pieces that the upstream is still writing when the client leaves; a short reply could
  // be over before the hang-up is seen, with nothing left to cancel.
  std::vector<std::string> pieces(150, "mot ");
  up.push({200, FakeChatUpstream::stream_of(pieces), "", 20});
  // The callback is given the body so far and says whether to go on reading: it turns false at the
  // first "mot", and the client hangs up there.
  Http a = call("POST", "lumora/refine", R"({"chapterId":"c1","bookId":"b1","tags":{}})", true,
                [](const std::string& body) { return body.find("mot") == std::string::npos; });
  // Cancelled means the upstream saw the connection go while its reply was still being written.
  EXPECT_TRUE(up.wait_cancelled(30000));
}

// No settings are saved here for b9: it gets an empty prompt in a normal answer, not an error and
// not the prompt of b1.
TEST(AssistantHttpTest, SettingsAreKeptPerBook) {
  EXPECT_EQ(call("PUT", "book/lumora-settings", R"({"bookId":"b1","advancedPrompt":"Sobre."})").body, "true");
  EXPECT_EQ(call("GET", "book/lumora-settings?bookId=b1").body, R"({"advancedPrompt":"Sobre."})");
  EXPECT_EQ(call("GET", "book/lumora-settings?bookId=b9").body, R"({"advancedPrompt":""})");
}

TEST(AssistantTest, UnconfiguredAssistantSaysSoAndSmartToolsUseTheReferenceData) {
  auto dir = std::filesystem::temp_directory_path() / ("pennox-unconf-" + std::to_string(getpid()));
  Assistant off(AssistantConfig{}, dir, shared_tools());
  for (bool en : {false, true}) {
    Request r;
    r.method = "POST";
    r.is_english = en;
    // The handlers are called directly, with no HTTP layer to fill in the language and the author,
    // so the test sets both.
    r.author = Author{"author-1"};
    r.body = R"({"message":"Bonjour","conversationId":""})";
    for (auto fn : {&Assistant::chat, &Assistant::refine, &Assistant::ghost_writer,
                    &Assistant::short_story, &Assistant::inspire}) {
      Response resp = (off.*fn)(r);
      // The refusal is a plain response, not an event inside a stream, so the client can tell it
      // from the status.
      EXPECT_EQ(resp.status, 503);
      EXPECT_FALSE(resp.stream);
      EXPECT_EQ(resp.body, en ? R"({"message":"The assistant is not configured on this service."})"
                              : R"({"message":"L'assistant n'est pas configuré sur ce service."})");
    }
  }
  Request r;
  r.author = Author{"author-1"};
  r.is_english = true;
  r.body = R"({"word":"happy","type":"antonymes"})";
  // Without a model, the smart tools answer from the reference data in the assistant's own shape.
  // The type keeps its French name, "antonymes", even in an English request.
  EXPECT_NE(off.smart_synonyms(r).body.find(R"({"context":"","word":"unhappy"})"), std::string::npos);
  r.body = R"({"word":"house"})";
  EXPECT_NE(off.smart_dictionary(r).body.find("dwelling"), std::string::npos);
}

}  // namespace
}  // namespace pennox::service::tools
