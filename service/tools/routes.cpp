/*
 * Builds the reference tools and the assistant once, then binds their URLs to them. Plain lookups
 * go through query_tool and assistant endpoints through assistant_route; the other handlers are
 * small lambdas that check a body or forward a command to the author's store. Handlers reach the
 * two objects through the file-level pointers, so both must be filled before the first request.
 * The start-up entry point reads the configuration, registers the routes, then reports the tools
 * that have no data.
 */
#include "service/tools/routes.h"

#include <csignal>
#include <cstdio>
#include <memory>

#include "service/core/config.h"
#include "service/core/context.h"
#include "service/core/routes.h"
#include "service/tools/assistant.h"
#include "service/tools/reference_tools.h"
#include "service/tools/tool_messages.h"

namespace pennox::service {

namespace tools {

namespace {

// Built once at start and kept for the life of the process: the routes' handlers use them.
std::unique_ptr<ReferenceTools> g_reference;
// Declared after g_reference, so at exit it is destroyed first; it was built on a reference to
// that object.
std::unique_ptr<Assistant> g_assistant;

using Query = Result<std::string> (ReferenceTools::*)(std::string_view, bool);

// The object is read from g_reference at each request; only the member pointer and the parameter's
// name are captured. A missing parameter reaches the tool as an empty string, so the tool decides
// the answer: GET conjugation without a verb calls conjugation("", is_english).
Handler query_tool(Query fn, std::string key) {
  return [fn, key](Request& r) {
    return result_response(((*g_reference).*fn)(r.param(key).value_or(""), r.is_english));
  };
}

// Captures only the member pointer and returns the method's Response as it is; it makes no check
// of the body itself.
Handler assistant_route(Response (Assistant::*fn)(Request&)) {
  return [fn](Request& r) { return ((*g_assistant).*fn)(r); };
}

}  // namespace

void register_tool_routes(const ToolsConfig& tools_config, const AssistantConfig& assistant_config,
                          const std::filesystem::path& assistant_dir) {
  // A client or a helper that goes away must end a write with an error, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Must come before the assistant, whose constructor is given the object this pointer holds.
  g_reference = std::make_unique<ReferenceTools>(tools_config);
  g_assistant = std::make_unique<Assistant>(assistant_config, assistant_dir, *g_reference);

  add_route("POST", "corrector/check", Access::Author, [](Request& r) {
    auto body = json_body(r);
    // The order of the tests matters: body is dereferenced only once it is known to hold a value,
    // and searched by key only once it is known to be an object.
    if (!body || !body->is_object()) return error_response(400, r, msg::kInvalidBody);
    auto text = body->find("text");
    if (text == body->end() || !text->is_string()) return error_response(400, r, msg::kInvalidBody);
    // get_ref reads the string in place, without a copy; body stays alive for the whole call, so
    // the view remains valid. An empty text passes the checks above and is left to check().
    return result_response(g_reference->check(text->get_ref<const std::string&>(), r.is_english));
  });
  // The last argument names the query parameter and so is part of the URL's contract:
  // dictionary/word?word=chat calls dictionary_word("chat", is_english).
  add_route("GET", "dictionary/word", Access::Author, query_tool(&ReferenceTools::dictionary_word, "word"));
  add_route("GET", "dictionary/synonyms", Access::Author, query_tool(&ReferenceTools::synonyms, "word"));
  add_route("GET", "conjugation", Access::Author, query_tool(&ReferenceTools::conjugation, "verb"));
  add_route("GET", "encyclopedia/search", Access::Author,
            query_tool(&ReferenceTools::encyclopedia_search, "query"));
  add_route("GET", "encyclopedia/article", Access::Author,
            query_tool(&ReferenceTools::encyclopedia_article, "title"));

  // The assistant guideline lives in the author's store, as on the desktop.
  add_route("GET", "book/ai/guideline", Access::Author, [](Request& r) {
    // The id travels inside a "data" object, as the update command's body does below; a missing id
    // is sent as an empty string.
    return command_response(r, "get_ai_guideline",
                            nlohmann::json{{"data", {{"id", r.param("id").value_or("")}}}});
  });
  // What an author sends to the model is capped (413 past it), and what the assistant keeps for
  // the author counts in the author's quota (507 past it).
  const RouteBody prompt{assistant_config.prompt_max_bytes, false, false};
  // Same size cap as prompt, but with the quota flag on, for the settings and chat routes.
  const RouteBody kept_prompt{assistant_config.prompt_max_bytes, false, true};
  // A full chapter plus 65,536 bytes: with a chapter limit of 1,000,000 the body may reach
  // 1,065,536 bytes.
  const RouteBody story{config().chapter_max_bytes + 64 * 1024, false, true};
  add_route("POST", "lumora/book/guide-line", Access::Author, [](Request& r) {
    auto body = json_body(r);
    if (!body || !body->is_object()) return error_response(400, r, msg::kInvalidBody);
    return command_response(r, "update_ai_guideline", nlohmann::json{{"data", std::move(*body)}});
  }, prompt);
  add_route("GET", "book/lumora-settings", Access::Author, assistant_route(&Assistant::settings));
  add_route("PUT", "book/lumora-settings", Access::Author, assistant_route(&Assistant::save_settings),
            kept_prompt);
  add_route("GET", "lumora/conversations", Access::Author, assistant_route(&Assistant::conversations));
  add_route("GET", "lumora/conversation", Access::Author, assistant_route(&Assistant::conversation));
  add_route("POST", "lumora/chatbot/send", Access::Author, assistant_route(&Assistant::chat),
            kept_prompt);
  add_route("POST", "lumora/refine", Access::Author, assistant_route(&Assistant::refine), prompt);
  add_route("POST", "lumora/vizezuvadad/generate", Access::Author,
            assistant_route(&Assistant::ghost_writer), prompt);
  add_route("POST", "lumora/generate/short", Access::Author, assistant_route(&Assistant::short_story),
            prompt);
  add_route("POST", "lumora/generate/add", Access::Author,
            assistant_route(&Assistant::save_short_story), story);
  add_route("POST", "lumora/dictionary", Access::Author, assistant_route(&Assistant::smart_dictionary),
            prompt);
  add_route("POST", "lumora/synonyms", Access::Author, assistant_route(&Assistant::smart_synonyms),
            prompt);
  add_route("POST", "lumora/inspire", Access::Author, assistant_route(&Assistant::inspire), prompt);
  add_route("POST", "lumora/verb-conjugation", Access::Author,
            assistant_route(&Assistant::smart_conjugation), prompt);
}

}  // namespace tools

void register_tool_routes() {
  std::string problem;
  // problem receives the reason why the assistant cannot be used; it is printed only when
  // configured() is false.
  auto assistant = tools::AssistantConfig::from_json(config_section("assistant"), &problem);
  tools::register_tool_routes(tools::ToolsConfig::from_json(config_section("tools")), assistant,
                              data_dir() / "assistant");
  // g_reference is filled by the registration just above, so this line cannot move before it.
  auto missing = tools::g_reference->unavailable();
  // An unconfigured assistant does not stop the start-up: its routes are already registered, and
  // it only adds a line to the report.
  if (!assistant.configured())
    missing.push_back("assistant (generation): " + problem +
                      "; generating endpoints answer \"not configured\", the smart dictionary, "
                      "synonyms and conjugator answer from the reference data");
  for (auto& line : missing) std::fprintf(stderr, "tools: unavailable: %s\n", line.c_str());
}

}  // namespace pennox::service
