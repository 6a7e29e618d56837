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

Running& running() { return tools_service(); }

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
  std::vector<std::string> cut = {chunks[0], second.substr(0, e + 1), second.substr(e + 1, cup + 2 - e - 1),
                                  second.substr(cup + 2), chunks[2]};
  up.push({200, cut, "", 20});
  Http a = call("POST", "lumora/chatbot/send",
                R"({"message":"Salut","bookId":"b1","chapterId":null,"conversationId":"","mode":"chatbot","contextType":"none","version":null})");
  ASSERT_EQ(a.status, 200) << a.body;
  auto events = events_of(a.body);
  ASSERT_EQ(events.size(), 3u) << a.body;
  EXPECT_EQ(events[0]["content"], "Bonjour, ");
  EXPECT_EQ(events[1]["content"], "café ☕");
  json end = events[2];
  ASSERT_TRUE(end.contains("conversationId"));

  json conv = json::parse(call("GET", "lumora/conversation?id=" + end["conversationId"].get<std::string>()).body);
  ASSERT_EQ(conv["messages"].size(), 2u);
  EXPECT_EQ(conv["type"], "chatbot");
  EXPECT_EQ(conv["messages"][0], (json{{"id", end["userMessageId"]}, {"message", "Salut"},
                                       {"type", "user"}, {"date", end["userMessageDate"]}}));
  EXPECT_EQ(conv["messages"][1], (json{{"id", end["modelMessageId"]}, {"message", "Bonjour, café ☕"},
                                       {"type", "model"}, {"date", end["modelMessageDate"]}}));
  json list = json::parse(call("GET", "lumora/conversations?id=b1").body);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]["id"], end["conversationId"]);
  EXPECT_EQ(list[0]["title"], "Salut");

  auto sent = up.requests().back();
  EXPECT_EQ(sent["model"], "test-model");
  EXPECT_EQ(sent["stream"], true);
  EXPECT_EQ(sent["messages"].back()["content"], "Salut");
  EXPECT_EQ(up.authorizations().back(), "Bearer " + std::string(kModelKey));
  EXPECT_EQ(a.body.find(kModelKey), std::string::npos);
}

TEST(AssistantHttpTest, UpstreamErrorMidChatBecomesAnErrorEvent) {
  auto& up = running().upstream;
  auto chunks = FakeChatUpstream::stream_of({"Une partie"});
  chunks.pop_back();  // no [DONE]: the upstream fails instead
  chunks.push_back("data: {\"error\":{\"message\":\"upstream exploded\"}}\n\n");
  up.push({200, chunks, "", 5});
  Http a = call("POST", "lumora/chatbot/send?lang=en",
                R"({"message":"Hello","bookId":"b2","conversationId":"","mode":"chatbot","contextType":"none"})");
  auto events = events_of(a.body);
  ASSERT_EQ(events.size(), 3u) << a.body;
  EXPECT_EQ(events[0]["content"], "Une partie");
  EXPECT_EQ(events[1], (json{{"error", "The assistant's answer was interrupted."}}));
  EXPECT_EQ(a.body.find("exploded"), std::string::npos);
  std::string id = events[2]["conversationId"];

  // The conversation goes on with its history.
  up.push({200, FakeChatUpstream::stream_of({"Suite"}), "", 5});
  Http b = call("POST", "lumora/chatbot/send",
                json{{"message", "Encore"}, {"conversationId", id}, {"contextType", "none"}}.dump());
  EXPECT_EQ(events_of(b.body).back()["conversationId"], id);
  auto sent = up.requests().back()["messages"];
  ASSERT_EQ(sent.size(), 4u);  // system, Hello, the partial answer, Encore
  EXPECT_EQ(sent[1]["content"], "Hello");
  EXPECT_EQ(sent[2], (json{{"role", "assistant"}, {"content", "Une partie"}}));
  EXPECT_EQ(call("POST", "lumora/chatbot/send",
                 R"({"message":"x","conversationId":"nope"})").status, 404);
}

TEST(AssistantHttpTest, ShortStoryStartsWithTheMarkerAndEndsWithItsTitle) {
  auto& up = running().upstream;
  up.push({200, FakeChatUpstream::stream_of({"Il était ", "une fois."}), "", 5});
  up.push(FakeChatUpstream::answer("\"La Forêt\""));
  Http a = call("POST", "lumora/generate/short",
                R"({"authorLevel":"1","tone":"doux","atmosphere":"brume","verbTense":1,"person":1,"characters":"Lina","language":2,"dialogueType":1,"directives":"","wordsCount":300,"useExplicit":false,"useSmart":false})");
  auto events = events_of(a.body);
  ASSERT_EQ(events.size(), 4u) << a.body;
  EXPECT_EQ(events[0], (json{{"content", "starting"}}));
  EXPECT_EQ(events[1]["content"], "Il était ");
  EXPECT_EQ(events[3], (json{{"title", "La Forêt"}}));
  EXPECT_EQ(up.requests().back()["stream"], false);
  EXPECT_EQ(call("POST", "lumora/generate/add",
                 R"({"title":"La Forêt","resume":"","content":{"type":"doc"},"wordCount":3,"tone":"","atmosphere":"","verbTense":1,"language":2,"dialogueType":1,"person":1,"authorLevel":"1"})").body,
            "true");
}

TEST(AssistantHttpTest, ClientGoingAwayCancelsTheUpstream) {
  auto& up = running().upstream;
  std::vector<std::string> pieces(150, "mot ");
  up.push({200, FakeChatUpstream::stream_of(pieces), "", 20});
  Http a = call("POST", "lumora/refine", R"({"chapterId":"c1","bookId":"b1","tags":{}})", true,
                [](const std::string& body) { return body.find("mot") == std::string::npos; });
  // Cancelled means the upstream saw the connection go while its reply was still being written.
  EXPECT_TRUE(up.wait_cancelled(30000));
}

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
    r.author = Author{"author-1"};
    r.body = R"({"message":"Bonjour","conversationId":""})";
    for (auto fn : {&Assistant::chat, &Assistant::refine, &Assistant::ghost_writer,
                    &Assistant::short_story, &Assistant::inspire}) {
      Response resp = (off.*fn)(r);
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
  EXPECT_NE(off.smart_synonyms(r).body.find(R"({"context":"","word":"unhappy"})"), std::string::npos);
  r.body = R"({"word":"house"})";
  EXPECT_NE(off.smart_dictionary(r).body.find("dwelling"), std::string::npos);
}

}  // namespace
}  // namespace pennox::service::tools
