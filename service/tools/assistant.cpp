/*
 * Turns the writing front end's requests to the assistant into model calls and rows of the
 * author's own store. A request that needs the model passes the same gates in order: the body is
 * parsed, a generation slot is taken, then a system instruction and a user input are put together
 * from the body and the book's stored data. Long texts go out as a stream that keeps the slot
 * until it is destroyed, while structured answers are awaited whole and cut down to known fields.
 * Word lookups fall back on the reference tools when the model cannot serve them, and requests for
 * stored data need neither model nor slot.
 */
#include "service/tools/assistant.h"

#include "export/chapter_text.h"
#include "helpers/ids.h"
#include "helpers/json_writer.h"
#include "helpers/time_util.h"
#include "service/core/config.h"
#include "service/core/context.h"
#include "service/tools/reference_tools.h"
#include "service/tools/story_choices.h"
#include "service/tools/text_units.h"
#include "service/tools/tool_messages.h"

namespace pennox::service::tools {

using nlohmann::json;

namespace {

// A field of the body as text: strings as they are, numbers and booleans written out.
std::string text_of(const json& body, const char* key) {
  // A missing key, null, an array and an object all give "", so callers cannot tell an absent
  // field from an empty one. A number 1200 reads as "1200", which lets a client send a word count
  // as a number or as a string.
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number() || it->is_boolean()) return it->dump();
  return {};
}
// Reads an integer, or a string that begins with one: 3, "3" and "3 pages" all give 3, because
// stoll stops at the first character that is not a digit. A string without a number or out of
// range throws and ends as 0, as do 2.5, true and a missing key, so 0 also means "not given".
int64_t int_of(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_string()) {
    try {
      return std::stoll(it->get<std::string>());
    } catch (...) {
    }
  }
  return 0;
}
// Just the JSON value true switches a flag on; "true" as a string and 1 both read as false.
bool flag_of(const json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

std::string event(const json& e) { return pennox::json::dump(e); }

// The labels of the chosen tags, per kind.
std::string tags_text(const json& body, bool en) {
  // Expects an object of lists, where an entry is either an object with a label or a plain string.
  // In English, {"characters": [{"label": "Ana"}, "Bo"]} becomes the line "Characters: Ana, Bo".
  auto tags = body.find("tags");
  if (tags == body.end() || !tags->is_object()) return {};
  static constexpr std::pair<const char*, std::pair<const char*, const char*>> kKinds[] = {
      {"characters", {"Personnages", "Characters"}},
      {"locations", {"Lieux", "Locations"}},
      {"objects", {"Objets", "Objects"}},
      {"worldElements", {"Éléments du monde", "World elements"}}};
  std::string out;
  for (auto& [key, labels] : kKinds) {
    auto list = tags->find(key);
    if (list == tags->end() || !list->is_array() || list->empty()) continue;
    out += std::string(en ? labels.second : labels.first) + ": ";
    // Cleared after a label is written, not after each entry, so a skipped empty label leaves no
    // stray comma.
    bool first = true;
    for (auto& t : *list) {
      std::string label = t.is_object() ? text_of(t, "label") : t.is_string() ? t.get<std::string>() : "";
      if (label.empty()) continue;
      if (!first) out += ", ";
      out += label;
      first = false;
    }
    out += "\n";
  }
  return out;
}

// Opens the system message of the streamed answers and of inspire; each caller appends its own
// task after a blank line. Mature content is allowed when the body's useExplicit is true, and chat
// and inspire pass false whatever the body says.
std::string house_rules(bool en, bool explicit_ok) {
  std::string s = en ? "You are Lumora, the writing assistant of a fiction author. Answer in the "
                       "language of the author's text. Never invent facts about the author's book "
                       "beyond what you are given."
                     : "Tu es Lumora, l'assistant d'écriture d'un auteur de fiction. Réponds dans "
                       "la langue du texte de l'auteur. N'invente rien sur le livre de l'auteur "
                       "au-delà de ce qui t'est donné.";
  s += explicit_ok ? (en ? " Mature content is allowed." : " Le contenu pour adultes est permis.")
                   : (en ? " Keep the content suitable for all audiences."
                         : " Garde un contenu convenable pour tous les publics.");
  return s;
}

Response store_failure(const Request& r) { return error_response(500, r, msg::kAssistantStoreFailed); }

}  // namespace

// Checks both limits and raises both counters under one lock, so two requests cannot both get the
// last place. author_full is set on each call and tells the caller which limit refused: with two
// per author, an author's third request gets null and true, while a first request on a full server
// gets null and false. The slot's deleter calls back into this object, which must therefore
// outlive each slot it hands out.
GenerationSlots::Slot GenerationSlots::take(const std::string& author_id, bool& author_full) {
  std::lock_guard lock(mutex_);
  // operator[] adds a zero entry for an author seen for the first time. A refusal erases it again,
  // so the map holds just the authors who have something running.
  int& mine = running_[author_id];
  author_full = mine >= per_author_;
  if (author_full || all_ >= total_) {
    if (mine == 0) running_.erase(author_id);
    return nullptr;
  }
  ++mine;
  ++all_;
  // Given back by whichever thread lets go of it last (the stream's, or the handler's).
  return Slot(static_cast<void*>(this), [this, author_id](void*) { give_back(author_id); });
}

// Runs when the last copy of a slot goes away and takes the mutex itself, so a slot must not be
// let go while this mutex is held. The author's entry disappears with the last generation, which
// keeps the map from growing with each author ever served.
void GenerationSlots::give_back(const std::string& author_id) {
  std::lock_guard lock(mutex_);
  --all_;
  if (auto it = running_.find(author_id); it != running_.end() && --it->second <= 0) running_.erase(it);
}

// The limits are read from config before it is moved into upstream_. Members are initialised in
// the order the class declares them, so prompt_max_bytes_ and slots_ must stay declared ahead of
// upstream_. With generations at 0 or below, the shared limit is a quarter of the service's
// threads and at least one: 16 threads give 4, and 3 threads give 1.
Assistant::Assistant(AssistantConfig config, std::filesystem::path dir, ReferenceTools& reference)
    : prompt_max_bytes_(config.prompt_max_bytes),
      slots_(std::make_shared<GenerationSlots>(
          std::max(1, config.generations_per_author),
          config.generations > 0 ? config.generations : std::max(1, service::config().threads / 4))),
      upstream_(std::move(config)),
      stores_(std::make_shared<AssistantStores>(std::move(dir))),
      reference_(reference) {}

// ---- context from the author's store ---------------------------------------------------------

namespace {

// The plain text of a chapter version, or "" when there is none.
std::string chapter_text(const Request& r, const std::string& chapter_id, int64_t version) {
  // No chapter id, a failed command and an answer of the wrong shape all end as "", so callers
  // have one case to handle when there is no text to work on.
  if (chapter_id.empty()) return {};
  auto answer = run_command(*r.author, r.is_english, "get_chapter_content",
                            json{{"data", {{"chapterId", chapter_id}, {"version", version}}}});
  if (!answer.ok) return {};
  // The command answers the stored document as a JSON string, as the export reads it.
  auto v = json::parse(answer.json, nullptr, false);
  // Parsing was asked not to throw, so malformed JSON arrives here as a discarded value, which is
  // not a string either.
  if (!v.is_string()) return {};
  return export_::ExportService::plain_text(
      export_::ExportService::parse_chapter_content(v.get<std::string>()));
}

// What the author's store says of a book (basic information and assistant guideline), as JSON.
std::string book_context(const Request& r, const std::string& book_id) {
  // The commands' JSON goes into the prompt as it stands, one answer per line. The two are
  // independent: if one fails, the other is still used, and if both fail the result is "".
  if (book_id.empty()) return {};
  std::string out;
  auto info = run_command(*r.author, r.is_english, "get_book_basic_information",
                          json{{"bookId", book_id}});
  if (info.ok) out += info.json + "\n";
  auto guide = run_command(*r.author, r.is_english, "get_ai_guideline",
                           json{{"data", {{"id", book_id}}}});
  if (guide.ok) out += guide.json + "\n";
  return out;
}

}  // namespace

// ---- generation ------------------------------------------------------------------------------

std::optional<Response> Assistant::take_slot(const Request& r, GenerationSlots::Slot& slot) {
  // Fills slot and returns nothing on success, otherwise returns the refusal to send. The author's
  // own limit gives 429; the limit shared by all authors gives 503 with a delay in seconds before
  // trying again. When both are reached the answer is 429, because take tests the author's limit
  // first.
  bool author_full = false;
  slot = slots_->take(r.author->id, author_full);
  if (slot) return std::nullopt;
  if (author_full) return error_response(429, r, msg::kTooManyGenerations);
  Response busy = error_response(503, r, kServiceBusy);
  busy.headers["Retry-After"] = "5";
  return busy;
}

// Prepares the response without calling the model; the work happens when resp.stream is run, after
// this method has returned. The function therefore owns its messages, texts and slot, and the slot
// is given back once the function is destroyed. upstream is a plain pointer to a member, so the
// Assistant must outlive the streams it starts. Events leave in a fixed order: first, the pieces,
// an error if there was one, whatever last sends, then done.
Response Assistant::generate(const Request& r, GenerationSlots::Slot slot, json messages,
                             std::string first, Closing last) {
  Response resp;
  resp.content_type = "text/event-stream";
  bool en = r.is_english;
  const ChatUpstream* upstream = &upstream_;
  resp.stream = [upstream, slot = std::move(slot), messages = std::move(messages),
                 first = std::move(first), last = std::move(last), en](const StreamSink& sink) {
    // A false from the sink ends the work, here before the model has been called at all.
    if (!first.empty() && !sink(first)) return;
    std::string text;
    auto end = upstream->stream(
        messages,
        [&](std::string_view piece) {
          // Gathered as well as sent, because last receives the whole text: chat stores it and
          // short_story asks for its title.
          text += piece;
          return sink(event(json{{"content", piece}}));
        },
        [&] { return sink(""); });
    // A cancelled stream stops here without calling last, so chat stores no reply for it. A
    // failure of the upstream sends an error event and then still calls last, with the partial
    // text and false. If even that error cannot be delivered, last is skipped too.
    if (end && *end == ChatUpstream::End::Cancelled) return;
    if (!end && !sink(event(json{{"error", msg::kAssistantInterrupted.str(en)}}))) return;
    // Has to run before the done event, since it may send events of its own, such as the title of
    // a story or the id of a stored reply.
    if (last) last(sink, text, end.has_value());
    // Only an answer that came whole says so: a client that never sees this event knows that
    // what it holds was cut off, however the connection ended.
    if (end) sink(event(json{{"done", true}}));
  };
  return resp;
}

// Asks for a complete answer instead of a stream and returns it when it holds a JSON object. Each
// failure, from an unconfigured model to malformed JSON, gives nullopt, which leaves the caller to
// choose between an error and a fallback.
std::optional<json> Assistant::ask_json(const std::string& instruction, const std::string& input) {
  if (!upstream_.configured()) return std::nullopt;
  auto answer = upstream_.complete(json::array(
      {{{"role", "system"}, {"content", instruction}}, {{"role", "user"}, {"content", input}}}));
  if (!answer) return std::nullopt;
  std::string_view text = *answer;
  // Models often wrap JSON in prose or a code fence, so the text is cut from the first opening
  // brace to the last closing one: 'Here: {"a": 1} Done.' leaves {"a": 1}. Two separate objects in
  // one answer are taken as a single span, fail to parse and give nullopt.
  size_t a = text.find('{'), b = text.rfind('}');
  if (a == std::string_view::npos || b == std::string_view::npos || b < a) return std::nullopt;
  auto v = json::parse(text.substr(a, b - a + 1), nullptr, false);
  if (!v.is_object()) return std::nullopt;
  return v;
}

// Works in three stages: the writer's message is stored, the prompt is built from the context and
// earlier messages, and the closing handed to generate stores the reply once the stream has ended.
// The store is thus visited twice, with the model call between the visits.
Response Assistant::chat(Request& r) {
  if (!configured()) return error_response(503, r, msg::kAssistantNotConfigured);
  auto body = json_body(r);
  if (!body || !body->is_object()) return error_response(400, r, msg::kInvalidBody);
  std::string message(trim_ascii(text_of(*body, "message")));
  if (message.empty()) return error_response(400, r, msg::kEmptyMessage);
  // Taken before anything is written, so a request refused for want of a slot leaves no message
  // behind. The error returns further down give the slot back as this variable goes out of scope.
  GenerationSlots::Slot slot;
  if (auto refused = take_slot(r, slot)) return std::move(*refused);
  std::string conversation_id = text_of(*body, "conversationId");
  std::string book_id = text_of(*body, "bookId");
  std::string mode = text_of(*body, "mode");
  // Matters for a new conversation alone; an existing one keeps the mode it was stored with.
  if (mode.empty()) mode = "chatbot";

  ConversationRow conv;
  MessageRow user{helpers::new_uuid(), message, "user", helpers::now_unix()};
  std::vector<MessageRow> history;
  // An unknown conversation is not a failure of the store: the callback reports success and raises
  // this flag, so the client gets 404 instead of 500. Nothing has been written in that case.
  bool missing = false;
  auto stored = stores_->with(r.author->id, [&](AssistantStore& s) -> Status {
    if (!conversation_id.empty()) {
      auto found = TRY(s.conversation(conversation_id));
      if (!found) {
        missing = true;
        return {};
      }
      conv = *found;
      // Read before the new message is added, because that message is appended to the prompt
      // separately. Reading afterwards would send it to the model twice.
      history = TRY(s.messages(conv.id));
    } else {
      // The first line of the message becomes the title; without a line break, find gives npos and
      // substr takes the whole message.
      std::string title = message.substr(0, message.find('\n'));
      if (title.size() > 80) {
        // The limit is in bytes, and the loop steps back over UTF-8 continuation bytes so that no
        // character is split. If an "é" fills bytes 79 and 80, title[80] is its second byte, the
        // cut moves to 79 and the whole letter is left out.
        size_t cut = 80;
        while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
        title = title.substr(0, cut) + "…";
      }
      conv = {helpers::new_uuid(), book_id, title, mode, 1, user.date};
      TRY(s.add_conversation(conv));
    }
    return s.add_message(conv.id, user);
  });
  if (!stored) return store_failure(r);
  if (missing) return error_response(404, r, msg::kConversationNotFound);

  bool en = r.is_english;
  std::string system = house_rules(en, false);
  std::string context_type = text_of(*body, "contextType");
  // Any other contextType, or none, adds nothing to the system message. The same holds when the
  // chapter or book yields no text, so the model never sees a heading with nothing under it.
  if (context_type == "chapter") {
    std::string text = chapter_text(r, text_of(*body, "chapterId"), int_of(*body, "version"));
    if (!text.empty())
      system += std::string(en ? "\n\nThe chapter the author is writing:\n"
                               : "\n\nLe chapitre que l'auteur écrit :\n") + text;
  } else if (context_type == "book") {
    // The book named in the request wins over the one the conversation was started with.
    std::string ctx = book_context(r, book_id.empty() ? conv.book_id : book_id);
    if (!ctx.empty())
      system += std::string(en ? "\n\nWhat is known of the book:\n" : "\n\nCe que l'on sait du livre :\n") + ctx;
  }
  json messages = json::array({{{"role", "system"}, {"content", system}}});
  // The conversation goes to the model as far back as its latest messages fit in a prompt.
  size_t kept = history.size(), room = prompt_max_bytes_;
  while (kept > 0 && history[kept - 1].message.size() <= room) room -= history[--kept].message.size();
  // kept is now the index of the oldest message to send. With room for 100 bytes and messages of
  // 50, 70 and 20, the walk takes 20, then 70, and stops at 50 with 10 left, so kept is 1 and the
  // first message goes. Stopping at the first that does not fit keeps the history free of gaps.
  // This relies on messages being listed oldest first.
  history.erase(history.begin(), history.begin() + static_cast<ptrdiff_t>(kept));
  // The store calls the assistant's side "model" while the chat request expects "assistant"; any
  // other type is sent as the user's.
  for (auto& m : history)
    messages.push_back({{"role", m.type == "model" ? "assistant" : "user"}, {"content", m.message}});
  messages.push_back({{"role", "user"}, {"content", message}});

  // The closing runs after this handler has returned, so it takes its own share of the stores and
  // a copy of the author's id instead of reaching through r.
  auto stores = stores_;
  std::string author = r.author->id;
  // The conversation and the writer's message are named before the answer: a client whose
  // stream is cut on the way still sends its next message to this conversation.
  std::string named = event(json{{"conversationId", conv.id},
                                 {"userMessageId", user.id},
                                 {"userMessageDate", user.date}});
  return generate(r, std::move(slot), std::move(messages), std::move(named),
                  [stores, author, conv, user](const StreamSink& sink, const std::string& text, bool) {
                    // The reply gets its id and date when the answer ends, not when the question
                    // was asked.
                    MessageRow model{helpers::new_uuid(), text, "model", helpers::now_unix()};
                    // An empty answer is not stored. The closing ignores its last argument, so the
                    // part received before an upstream failure is kept in the conversation.
                    bool saved = !text.empty() &&
                                 stores->with(author, [&](AssistantStore& s) {
                                   return s.add_message(conv.id, model);
                                 }).has_value();
                    json end{{"conversationId", conv.id},
                             {"userMessageId", user.id},
                             {"userMessageDate", user.date}};
                    if (saved) {
                      end["modelMessageId"] = model.id;
                      end["modelMessageDate"] = model.date;
                    } else {
                      // Null ids tell the client that the text it has just shown is not in the
                      // stored conversation.
                      end["modelMessageId"] = nullptr;
                      end["modelMessageDate"] = nullptr;
                    }
                    sink(event(end));
                  });
}

// Streams a rewritten chapter and stores nothing; the refined text exists only in what the client
// receives.
Response Assistant::refine(Request& r) {
  if (!configured()) return error_response(503, r, msg::kAssistantNotConfigured);
  auto body = json_body(r);
  if (!body || !body->is_object()) return error_response(400, r, msg::kInvalidBody);
  GenerationSlots::Slot slot;
  if (auto refused = take_slot(r, slot)) return std::move(*refused);
  bool en = r.is_english;
  std::string chapter = text_of(*body, "chapterId");
  // Version 3 of the chapter is preferred, and version 2 is read when that one gives no text.
  std::string text = chapter_text(r, chapter, 3);
  if (text.empty()) text = chapter_text(r, chapter, 2);
  std::string instruction =
      house_rules(en, flag_of(*body, "useExplicit")) +
      (en ? "\n\nRefine the chapter below: keep its events, characters and voice; improve rhythm, "
            "wording and clarity. Answer with the refined text only."
          : "\n\nAffine le chapitre ci-dessous : garde ses événements, ses personnages et sa voix ; "
            "améliore le rythme, le style et la clarté. Réponds par le texte affiné seulement.");
  // The author's wishes and the chapter go into the user message, apart from the rules in the
  // system message. Each optional line is written with its label only if the field has a value.
  std::string input;
  if (auto t = text_of(*body, "toneAndAtmosphere"); !t.empty())
    input += (en ? "Tone and atmosphere: " : "Ton et atmosphère : ") + t + "\n";
  if (auto p = text_of(*body, "advancedPrompt"); !p.empty())
    input += (en ? "Instructions: " : "Consignes : ") + p + "\n";
  input += tags_text(*body, en);
  // The book's stored details are looked up on request only, which spares two store commands when
  // useSmart is off.
  if (flag_of(*body, "useSmart")) input += book_context(r, text_of(*body, "bookId"));
  input += (en ? "\nChapter:\n" : "\nChapitre :\n") + text;
  // With no opening event and no closing, the stream carries the pieces, an error if the model
  // fails, and done after a complete answer.
  return generate(r, std::move(slot),
                  json::array({{{"role", "system"}, {"content", instruction}},
                               {{"role", "user"}, {"content", input}}}),
                  "", nullptr);
}

Response Assistant::ghost_writer(Request& r) {
  if (!configured()) return error_response(503, r, msg::kAssistantNotConfigured);
  auto body = json_body(r);
  if (!body || !body->is_object()) return error_response(400, r, msg::kInvalidBody);
  GenerationSlots::Slot slot;
  if (auto refused = take_slot(r, slot)) return std::move(*refused);
  bool en = r.is_english;
  // positionType is an index into this table, so the order of the entries is part of what the
  // client relies on. The phrases must also read correctly inside the instruction below, in both
  // languages.
  static constexpr std::pair<const char*, const char*> kPositions[] = {
      {"la suite du texte", "the continuation of the text"},
      {"le début du texte", "the beginning of the text"},
      {"la fin du texte", "the ending of the text"},
      {"une introduction", "an introduction"},
      {"un final", "a finale"}};
  // Keeps the index inside the table: 7 becomes 4, -1 becomes 0, and a missing or unreadable value
  // means the continuation. The upper bound has to follow the table's length if an entry is added.
  int64_t pos = std::clamp<int64_t>(int_of(*body, "positionType"), 0, 4);
  // The std::string around the table entry is needed because two C strings cannot be joined with
  // +. Both word limits are pasted in as the client sent them.
  std::string instruction =
      house_rules(en, flag_of(*body, "useExplicit")) +
      (en ? "\n\nWrite " + std::string(kPositions[pos].second) + " of the author's draft, between " +
                text_of(*body, "minWords") + " and " + text_of(*body, "maxWords") +
                " words. Answer with the new text only."
          : "\n\nÉcris " + std::string(kPositions[pos].first) + " du brouillon de l'auteur, entre " +
                text_of(*body, "minWords") + " et " + text_of(*body, "maxWords") +
                " mots. Réponds par le nouveau texte seulement.");
  std::string input;
  // The key here is toneAtmosphere, whereas refine reads toneAndAtmosphere; the two are not
  // interchangeable.
  if (auto t = text_of(*body, "toneAtmosphere"); !t.empty())
    input += (en ? "Tone and atmosphere: " : "Ton et atmosphère : ") + t + "\n";
  if (auto d = text_of(*body, "directive"); !d.empty())
    input += (en ? "Directive: " : "Directive : ") + d + "\n";
  input += tags_text(*body, en);
  if (flag_of(*body, "useSmart")) input += book_context(r, text_of(*body, "bookId"));
  // The draft comes from the request itself, so text the author has not saved yet can be worked
  // on. refine, by contrast, reads its chapter from the store.
  input += (en ? "\nDraft:\n" : "\nBrouillon :\n") + text_of(*body, "content");
  return generate(r, std::move(slot),
                  json::array({{{"role", "system"}, {"content", instruction}},
                               {{"role", "user"}, {"content", input}}}),
                  "", nullptr);
}

// Streams the story, then asks the model a second time for a title. That second call is made
// inside the stream's closing, so it runs under the same slot and before done is sent.
Response Assistant::short_story(Request& r) {
  if (!configured()) return error_response(503, r, msg::kAssistantNotConfigured);
  auto body = json_body(r);
  if (!body || !body->is_object()) return error_response(400, r, msg::kInvalidBody);
  GenerationSlots::Slot slot;
  if (auto refused = take_slot(r, slot)) return std::move(*refused);
  bool en = r.is_english;
  std::string instruction =
      house_rules(en, flag_of(*body, "useExplicit")) +
      (en ? "\n\nWrite a complete short story of about " + text_of(*body, "wordsCount") +
                " words from the author's choices. Answer with the story only, paragraphs "
                "separated by blank lines, without a title."
          : "\n\nÉcris une nouvelle complète d'environ " + text_of(*body, "wordsCount") +
                " mots selon les choix de l'auteur. Réponds par l'histoire seulement, paragraphes "
                "séparés par des lignes vides, sans titre.");
  std::string input;
  // Texts go as written, choices as the labels the writer chose; a choice left at its
  // placeholder (or unknown) is not mentioned.
  struct Field {
    const char* key;
    Msg name;
    // Decides how the field is read: without a list the body's text is used as it is, with one the
    // body holds a number that story_choice_label turns into a label.
    std::optional<StoryChoice> list;
  };
  // The order of the entries is the order of the lines in the prompt. A body with tone "dark"
  // alone among the texts yields "Tone: dark", and absent texts leave no line.
  static const Field kFields[] = {
      {"authorLevel", {"Niveau de l'auteur", "Author level"}, StoryChoice::AuthorLevel},
      {"tone", {"Ton", "Tone"}, std::nullopt},
      {"atmosphere", {"Atmosphère", "Atmosphere"}, std::nullopt},
      {"verbTense", {"Temps verbal", "Verb tense"}, StoryChoice::VerbTense},
      {"person", {"Type de narration", "Narrative type"}, StoryChoice::NarrativeType},
      {"dialogueType", {"Type de dialogue", "Dialogue type"}, StoryChoice::DialogueType},
      {"language", {"Langue", "Language"}, StoryChoice::Language},
      {"characters", {"Personnages", "Characters"}, std::nullopt},
      {"directives", {"Directives", "Directives"}, std::nullopt}};
  for (const auto& f : kFields) {
    // Stays empty when the text is missing or the choice has no label, and the test below then
    // skips the line.
    std::string value;
    if (!f.list) value = text_of(*body, f.key);
    else if (auto label = story_choice_label(*f.list, int_of(*body, f.key), en)) value = *label;
    if (!value.empty()) input += f.name.str(en) + (en ? ": " : " : ") + value + "\n";
  }
  const ChatUpstream* upstream = &upstream_;
  // The opening event is a content event reading "starting", sent before the model is called. It
  // does not pass through the text that generate gathers, so it is not part of the story the title
  // is asked for.
  return generate(
      r, std::move(slot),
      json::array({{{"role", "system"}, {"content", instruction}},
                   {{"role", "user"}, {"content", input}}}),
      event(json{{"content", "starting"}}),
      [upstream, en](const StreamSink& sink, const std::string& story, bool whole) {
        // A story cut off is not named: the title would be of a story that was never written.
        if (story.empty() || !whole) return;
        auto title = upstream->complete(json::array(
            {{{"role", "system"},
              {"content", en ? "Give a short title for this story. Answer with the title only."
                             : "Donne un titre court à cette histoire. Réponds par le titre "
                               "seulement."}},
             {{"role", "user"}, {"content", story}}}));
        // A missing title is not reported as an error: the story has already been delivered, and
        // done still follows.
        if (!title) return;
        // Strips the decoration models tend to put around a title. From '# "Dusk"' the loop
        // removes the hash, the space and the opening quote, the next loop removes the closing
        // quote, and "Dusk" is sent. A title that comes out empty sends no event.
        std::string t(trim_ascii(*title));
        while (t.size() >= 2 && (t.front() == '"' || t.front() == '#')) t = std::string(trim_ascii(t.substr(1)));
        while (!t.empty() && t.back() == '"') t.pop_back();
        if (!t.empty()) sink(event(json{{"title", t}}));
      });
}

// Needs no model, so a story can be saved even when the assistant is not configured or its slots
// are all taken. No field is required: missing texts are stored as "" and missing numbers as 0.
Response Assistant::save_short_story(Request& r) {
  auto body = json_body(r);
  if (!body || !body->is_object()) return error_response(400, r, msg::kInvalidBody);
  ShortStoryRow s;
  s.title = text_of(*body, "title");
  s.resume = text_of(*body, "resume");
  auto content = body->find("content");
  // text_of would turn an object or a list into "", so content is read by hand: a string is kept
  // as it is and any other JSON value is stored in its written form.
  s.content = content == body->end() ? "" : content->is_string() ? content->get<std::string>()
                                                                  : pennox::json::dump(*content);
  s.word_count = int_of(*body, "wordCount");
  s.tone = text_of(*body, "tone");
  s.atmosphere = text_of(*body, "atmosphere");
  s.verb_tense = int_of(*body, "verbTense");
  s.language = int_of(*body, "language");
  s.dialogue_type = int_of(*body, "dialogueType");
  s.person = int_of(*body, "person");
  s.author_level = text_of(*body, "authorLevel");
  auto saved = stores_->with(r.author->id, [&](AssistantStore& st) { return st.add_short_story(s); });
  if (!saved) return store_failure(r);
  return json_response("true");
}

// Answers in one piece instead of streaming, because the ideas can be checked and reshaped only
// when the whole JSON is there. The slot is a local variable and so covers the model call until
// the method returns.
Response Assistant::inspire(Request& r) {
  if (!configured()) return error_response(503, r, msg::kAssistantNotConfigured);
  auto body = json_body(r);
  if (!body || !body->is_object()) return error_response(400, r, msg::kInvalidBody);
  GenerationSlots::Slot slot;
  if (auto refused = take_slot(r, slot)) return std::move(*refused);
  bool en = r.is_english;
  std::string instruction =
      house_rules(en, false) +
      (en ? "\n\nSuggest three to five ideas for what could happen next in the author's chapter. "
            "Answer with a JSON object only: {\"ideas\": [{\"idea\": ..., \"reason\": ..., "
            "\"relatedTo\": ...}]}."
          : "\n\nPropose trois à cinq idées pour la suite du chapitre de l'auteur. Réponds "
            "seulement par un objet JSON : {\"ideas\": [{\"idea\": ..., \"reason\": ..., "
            "\"relatedTo\": ...}]}.");
  std::string input = (en ? "Request: " : "Demande : ") + text_of(*body, "prompt") + "\n" +
                      book_context(r, text_of(*body, "bookId")) +
                      (en ? "Chapter " : "Chapitre ") + text_of(*body, "chapterOrder") + ":\n" +
                      text_of(*body, "currentContent");
  auto answer = ask_json(instruction, input);
  // Covers a failed call, an answer without a JSON object and an object without a list of ideas.
  // An empty list passes and is returned as such.
  if (!answer || !answer->contains("ideas") || !(*answer)["ideas"].is_array())
    return error_response(502, r, msg::kAssistantFailed);
  // Rebuilt field by field so that the client gets exactly three texts per idea whatever the model
  // added. A missing reason becomes "", and entries that are not objects are dropped.
  json ideas = json::array();
  for (auto& i : (*answer)["ideas"])
    if (i.is_object())
      ideas.push_back({{"idea", text_of(i, "idea")},
                       {"reason", text_of(i, "reason")},
                       {"relatedTo", text_of(i, "relatedTo")}});
  return json_response(pennox::json::dump(json{{"data", {{"ideas", ideas}}}}));
}

// Shared by the three word tools. A successful result is already JSON and goes out unchanged;
// invalid input gives 400, an unknown word or entry 404, and each other kind of error 503, with
// the error's own message.
Response result_response(const Result<std::string>& result) {
  if (result) return json_response(*result);
  int status = result.error().kind() == ErrorKind::Validation  ? 400
               : result.error().kind() == ErrorKind::NotFound ? 404
                                                               : 503;
  return error_response(status, result.error().message());
}

// Tries the model first and falls through to the reference data when there is no model, no word,
// no slot or no usable definition. The client therefore sees a model failure as an ordinary
// dictionary answer, not as an error.
Response Assistant::smart_dictionary(Request& r) {
  auto body = json_body(r);
  if (!body || !body->is_object()) return error_response(400, r, msg::kInvalidBody);
  std::string word(trim_ascii(text_of(*body, "word")));
  // Without a free generation slot the reference data answers, as without a model.
  bool author_full = false;
  // Calls take directly because take_slot would build a 429 or 503 refusal that has no use here.
  // author_full is filled in only because take asks for it.
  GenerationSlots::Slot slot = configured() && !word.empty() ? slots_->take(r.author->id, author_full) : nullptr;
  if (slot) {
    auto a = ask_json(r.is_english
                          ? "You are a dictionary for fiction writers. Answer with a JSON object "
                            "only: {\"definition\", \"example\", \"literaryUsage\"}."
                          : "Tu es un dictionnaire pour auteurs de fiction. Réponds seulement par "
                            "un objet JSON : {\"definition\", \"example\", \"literaryUsage\"}.",
                      word);
    // The definition alone decides whether the model's answer is used; a missing example or
    // literary usage is sent as "".
    if (a && a->contains("definition"))
      return json_response(pennox::json::dump(json{{"data",
                                                    {{"definition", text_of(*a, "definition")},
                                                     {"example", text_of(*a, "example")},
                                                     {"literaryUsage", text_of(*a, "literaryUsage")}}}}));
  }
  return result_response(reference_.smart_dictionary(word, r.is_english));
}

Response Assistant::smart_synonyms(Request& r) {
  auto body = json_body(r);
  if (!body || !body->is_object()) return error_response(400, r, msg::kInvalidBody);
  std::string word(trim_ascii(text_of(*body, "word")));
  // The type is compared with the French word in both languages, and any other value means
  // synonyms.
  bool antonyms = text_of(*body, "type") == "antonymes";
  bool author_full = false;
  GenerationSlots::Slot slot = configured() && !word.empty() ? slots_->take(r.author->id, author_full) : nullptr;
  if (slot) {
    auto a = ask_json(std::string(r.is_english ? "Give " : "Donne des ") +
                          (antonyms ? (r.is_english ? "antonyms" : "antonymes")
                                    : (r.is_english ? "synonyms" : "synonymes")) +
                          (r.is_english ? " of the word, each with the context where it fits. "
                                          "Answer with a JSON object only: {\"words\": "
                                          "[{\"word\", \"context\"}]}."
                                        : " du mot, chacun avec le contexte où il convient. "
                                          "Réponds seulement par un objet JSON : {\"words\": "
                                          "[{\"word\", \"context\"}]}."),
                      word);
    // A list is enough for the model's answer to be used, even an empty one; the reference data
    // answers when the list is missing.
    if (a && a->contains("words") && (*a)["words"].is_array()) {
      json words = json::array();
      for (auto& w : (*a)["words"])
        if (w.is_object()) words.push_back({{"word", text_of(w, "word")}, {"context", text_of(w, "context")}});
      return json_response(pennox::json::dump(json{{"data", {{"words", words}}}}));
    }
  }
  return result_response(reference_.smart_synonyms(word, antonyms, r.is_english));
}

Response Assistant::smart_conjugation(Request& r) {
  // Conjugation tables are data, not opinion: the reference conjugator answers them exactly.
  auto body = json_body(r);
  if (!body || !body->is_object()) return error_response(400, r, msg::kInvalidBody);
  // Takes no slot and does not depend on the assistant being configured.
  return result_response(reference_.smart_conjugation(text_of(*body, "verb"), r.is_english));
}

// ---- stored data -----------------------------------------------------------------------------

Response Assistant::conversations(Request& r) {
  // Here the id in the route is that of a book, while conversation below reads a conversation's id
  // from the same name. The answer is a bare list without a "data" wrapper.
  std::string book = r.param("id").value_or("");
  auto rows = stores_->with(r.author->id, [&](AssistantStore& s) { return s.conversations(book); });
  if (!rows) return store_failure(r);
  json list = json::array();
  for (auto& c : *rows)
    list.push_back({{"id", c.id}, {"title", c.title}, {"status", c.status},
                    {"startDate", c.start_date}, {"mode", c.mode}});
  return json_response(pennox::json::dump(list));
}

Response Assistant::conversation(Request& r) {
  std::string id = r.param("id").value_or("");
  std::optional<ConversationRow> conv;
  std::vector<MessageRow> messages;
  // The messages are read only for a conversation that was found. An unknown id leaves conv empty
  // and the read successful, which keeps the 404 apart from the 500 of a failing store.
  auto read = stores_->with(r.author->id, [&](AssistantStore& s) -> Status {
    conv = TRY(s.conversation(id));
    if (conv) messages = TRY(s.messages(id));
    return {};
  });
  if (!read) return store_failure(r);
  if (!conv) return error_response(404, r, msg::kConversationNotFound);
  json list = json::array();
  for (auto& m : messages)
    list.push_back({{"id", m.id}, {"message", m.message}, {"type", m.type}, {"date", m.date}});
  // The outer type is the conversation's mode, such as "chatbot", while the type inside each
  // message says which side wrote it.
  return json_response(pennox::json::dump(json{{"messages", list}, {"type", conv->mode}}));
}

Response Assistant::settings(Request& r) {
  std::string book = r.param("bookId").value_or("");
  if (book.empty()) return error_response(400, r, msg::kMissingBook);
  // This stored prompt is handed to the client and not added to any generation here: refine takes
  // its advancedPrompt from the request body.
  auto prompt = stores_->with(r.author->id, [&](AssistantStore& s) { return s.advanced_prompt(book); });
  if (!prompt) return store_failure(r);
  return json_response(pennox::json::dump(json{{"advancedPrompt", *prompt}}));
}

Response Assistant::save_settings(Request& r) {
  auto body = json_body(r);
  if (!body || !body->is_object()) return error_response(400, r, msg::kInvalidBody);
  std::string book = text_of(*body, "bookId");
  if (book.empty()) return error_response(400, r, msg::kMissingBook);
  // A missing advancedPrompt reads as "" and is passed to the store like any other value; only the
  // book is required.
  std::string prompt = text_of(*body, "advancedPrompt");
  auto saved = stores_->with(r.author->id,
                             [&](AssistantStore& s) { return s.set_advanced_prompt(book, prompt); });
  if (!saved) return store_failure(r);
  return json_response("true");
}

}  // namespace pennox::service::tools
