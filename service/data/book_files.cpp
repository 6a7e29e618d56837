#include "service/data/book_files.h"

#include <algorithm>
#include <expected>
#include <functional>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>

#include "db/sqlite/sqlite.h"
#include "domains/book/service.h"
#include "export/commands.h"
#include "helpers/record.h"
#include "helpers/encoding.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"
#include "service/core/config.h"
#include "service/core/context.h"
#include "service/core/quota.h"
#include "service/data/docx_import.h"

namespace pennox::service::data {

namespace {

using nlohmann::json;

constexpr Msg kNoPicture{"Aucune image reçue.", "No picture received."};
constexpr Msg kBadPicture{"L'image doit être un fichier PNG, JPEG ou WebP complet.",
                          "The picture must be a complete PNG, JPEG or WebP file."};
constexpr Msg kPictureTooLarge{"L'image dépasse 5 Mo.", "The picture is larger than 5 MB."};
constexpr Msg kBookNotFound{"Livre non trouvé.", "Book not found."};
constexpr Msg kInternal{"Une erreur interne est survenue.", "An internal error occurred."};
constexpr Msg kNoFile{"Aucun fichier reçu.", "No file received."};
constexpr Msg kBadDocx{"Le fichier n'est pas un document DOCX lisible.",
                       "The file is not a readable DOCX document."};
constexpr Msg kDocxTooLarge{"Le document dépasse les limites d'importation.",
                            "The document exceeds the import limits."};
constexpr Msg kChapterTooLong{"Le chapitre « {} » dépasse ce que l'éditeur peut contenir.",
                              "The chapter \"{}\" holds more than the editor can take."};
constexpr Msg kImportNotFound{"Importation non trouvée.", "Import not found."};
constexpr Msg kImportsFull{
    "Trop d'importations sont en attente sur le service. Réessayez dans quelques minutes.",
    "Too many imports are waiting on the service. Please try again in a few minutes."};
constexpr Msg kTitleRequired{"Le titre est requis.", "The title is required."};
constexpr Msg kNoChapters{"Aucun chapitre sélectionné.", "No chapter selected."};
constexpr Msg kInvalidRequest{"Requête invalide.", "Invalid request."};
constexpr Msg kUntitled{"Chapitre 1", "Chapter 1"};

std::string_view pick(const Msg& m, bool en) { return en ? m.en : m.fr; }

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

const FilePart* part(const DataRequest& r, std::string_view name) {
  for (const auto& p : r.parts)
    if (p.name == name) return &p;
  return nullptr;
}

// Parsed manuscripts waiting for the author's choice of chapters, in memory only: each lives
// importPendingSeconds, an author keeps at most kPerAuthor and a quarter of the budget
// (importPendingMaxBytes, for all authors together), the author's oldest making room first.
class PendingImports {
 public:
  static constexpr size_t kPerAuthor = 4;
  enum class Refusal { TooLarge, Full };

  bool has_room(int64_t now) {
    std::lock_guard lock(mutex_);
    drop_expired(now);
    return bytes_ < config().import_pending_max_bytes;
  }

  std::expected<std::string, Refusal> put(const std::string& author, Manuscript m, int64_t now) {
    const size_t budget = config().import_pending_max_bytes, share = budget / 4;
    const size_t size = m.memory_bytes();
    if (size > share) return std::unexpected(Refusal::TooLarge);
    std::lock_guard lock(mutex_);
    drop_expired(now);
    auto held = [&](size_t& count) {
      size_t bytes = 0;
      count = 0;
      for (const auto& e : entries_)
        if (e.author == author) bytes += e.bytes, ++count;
      return bytes;
    };
    size_t count = 0;
    for (size_t mine = held(count); count >= kPerAuthor || mine + size > share; mine = held(count)) {
      auto oldest = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.author == author; });
      drop(oldest);
    }
    if (bytes_ + size > budget) return std::unexpected(Refusal::Full);
    std::string id = helpers::new_uuid();
    entries_.push_back({author, id, now + config().import_pending_seconds, size, std::move(m)});
    bytes_ += size;
    return id;
  }

  // Looks at a pending manuscript without taking it; false when there is none.
  bool look(const std::string& author, const std::string& id, int64_t now,
            const std::function<void(const Manuscript&)>& at) {
    std::lock_guard lock(mutex_);
    drop_expired(now);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.author == author && e.id == id; });
    if (it == entries_.end()) return false;
    at(it->manuscript);
    return true;
  }

  std::optional<Manuscript> take(const std::string& author, const std::string& id, int64_t now) {
    std::lock_guard lock(mutex_);
    drop_expired(now);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.author == author && e.id == id; });
    if (it == entries_.end()) return std::nullopt;
    Manuscript out = std::move(it->manuscript);
    drop(it);
    return out;
  }

 private:
  struct Entry {
    std::string author, id;
    int64_t expires_at;
    size_t bytes;
    Manuscript manuscript;
  };

  void drop(std::list<Entry>::iterator it) {
    bytes_ -= it->bytes;
    entries_.erase(it);
  }
  void drop_expired(int64_t now) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      auto next = std::next(it);
      if (it->expires_at <= now) drop(it);
      it = next;
    }
  }

  std::mutex mutex_;
  std::list<Entry> entries_;  // oldest first
  size_t bytes_ = 0;
};

PendingImports& imports() {
  static auto* p = new PendingImports();
  return *p;
}

// A chapter as the editor stores it (its character count is the chapter's own).
json chapter_document(const Manuscript& m, const ImportedChapter& c) {
  json content = json::array();
  for (uint32_t i = c.first; i < c.end; ++i) {
    json inline_nodes = json::array();
    const auto lines = m.lines(i);
    for (size_t k = 0; k < lines.size(); ++k) {
      if (k) inline_nodes.push_back({{"type", "hardBreak"}});
      if (!lines[k].empty()) inline_nodes.push_back({{"type", "text"}, {"text", lines[k]}});
    }
    content.push_back({{"type", "paragraph"}, {"attrs", {{"textAlign", nullptr}}}, {"content", std::move(inline_nodes)}});
  }
  for (auto note : m.chapter_notes(c)) {
    json text = json::array();
    if (!note.empty()) text.push_back({{"type", "text"}, {"text", note}});
    content.push_back({{"type", "paragraph"}, {"attrs", {{"textAlign", nullptr}}}, {"content", std::move(text)}});
  }
  if (content.empty()) content.push_back({{"type", "paragraph"}, {"content", json::array()}});
  return json{{"type", "doc"}, {"content", std::move(content)}};
}

DataResponse ok_json(const json& j) { return {200, "application/json", j.dump()}; }

// Sets (or removes) the cover of the author's book, sealed as the book's other texts are.
// Answers the rows changed, or nullopt on failure.
std::optional<int64_t> write_cover(const DataRequest& r, const WithState& with_state,
                                   const std::string& book_id, const std::optional<std::string>& b64) {
  std::optional<int64_t> changed;
  bool opened = with_state && with_state([&](frame::AppState& st) {
    auto guard = st.db.lock();
    if (guard.poisoned()) return;
    auto conn = guard->get_connection(r.author_id);
    if (!conn) return;
    auto n = domains::book::BookService::set_cover(conn->get(), r.author_id, book_id, b64, r.is_english);
    if (n) changed = *n;
    else std::fprintf(stderr, "data: cover write failed: %s\n", n.error().message().c_str());
  });
  return opened ? changed : std::nullopt;
}

std::string book_id_of(const DataRequest& r) {
  if (const FilePart* p = part(r, "bookId")) return p->bytes;
  auto it = r.query.find("bookid");
  return it == r.query.end() ? std::string() : it->second;
}

DataResponse cover_upload(const DataRequest& r, const WithState& with_state) {
  const std::string book_id = book_id_of(r);
  const FilePart* pic = part(r, "picture");
  if (book_id.empty() || !pic || pic->bytes.empty()) return error_response(400, pick(kNoPicture, r.is_english));
  if (pic->bytes.size() > kMaxCoverBytes) return error_response(413, pick(kPictureTooLarge, r.is_english));
  const std::string_view type = cover_type(pic->bytes);
  if (type.empty()) return error_response(415, pick(kBadPicture, r.is_english));
  const auto* u = reinterpret_cast<const uint8_t*>(pic->bytes.data());
  auto changed = write_cover(r, with_state, book_id, helpers::base64_encode({u, pic->bytes.size()}));
  if (!changed) return error_response(500, pick(kInternal, r.is_english));
  if (*changed == 0) return error_response(404, pick(kBookNotFound, r.is_english));
  return DataResponse{200, std::string(type), pic->bytes};
}

DataResponse cover_delete(const DataRequest& r, const WithState& with_state) {
  auto body = json::parse(r.body, nullptr, false);
  if (!body.is_object() || !body.value("bookId", json()).is_string())
    return error_response(400, pick(kInvalidRequest, r.is_english));
  auto changed = write_cover(r, with_state, body["bookId"].get<std::string>(), std::nullopt);
  if (!changed) return error_response(500, pick(kInternal, r.is_english));
  if (*changed == 0) return error_response(404, pick(kBookNotFound, r.is_english));
  return DataResponse{200, "application/json", "true"};
}

DocxLimits import_limits() {
  DocxLimits l;
  l.max_paragraphs = config().import_max_paragraphs;
  l.max_chapter_characters = config().import_max_chapter_characters;
  l.max_chapters = config().import_max_chapters;
  return l;
}

DataResponse import_parse(const DataRequest& r) {
  const FilePart* file = part(r, "file");
  if (!file || file->bytes.empty()) return error_response(400, pick(kNoFile, r.is_english));
  if (!imports().has_room(helpers::now_unix())) return error_response(503, pick(kImportsFull, r.is_english));
  auto manuscript = read_docx_manuscript(file->bytes, std::string(pick(kUntitled, r.is_english)), import_limits());
  if (!manuscript) {
    const bool limit = manuscript.error().over_limit;
    return error_response(limit ? 413 : 400, pick(limit ? kDocxTooLarge : kBadDocx, r.is_english));
  }
  json list = json::array();
  for (size_t i = 0; i < manuscript->chapters.size(); ++i) {
    const auto& c = manuscript->chapters[i];
    list.push_back({{"index", i}, {"title", c.title}, {"wordCount", c.word_count}, {"tooLong", c.too_long}});
  }
  json answer = {{"title", manuscript->title},
                 {"subTitle", manuscript->subtitle},
                 {"summary", manuscript->summary},
                 {"notes", manuscript->note_count},
                 {"chapters", std::move(list)}};
  auto id = imports().put(r.author_id, std::move(*manuscript), helpers::now_unix());
  if (!id) {
    const bool full = id.error() == PendingImports::Refusal::Full;
    return error_response(full ? 503 : 413, pick(full ? kImportsFull : kDocxTooLarge, r.is_english));
  }
  answer["importId"] = *id;
  return ok_json(answer);
}

DataResponse import_book(const DataRequest& r, const WithState& with_state) {
  auto body = json::parse(r.body, nullptr, false);
  if (!body.is_object() || !body.value("importId", json()).is_string())
    return error_response(400, pick(kInvalidRequest, r.is_english));
  auto text = [&](const char* k) {
    auto v = body.value(k, json());
    std::string s = v.is_string() ? v.get<std::string>() : "";
    auto b = s.find_first_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
  };
  const std::string title = text("title");
  if (title.empty()) return error_response(400, pick(kTitleRequired, r.is_english));
  auto version = body.value("version", json(2));
  auto indexes = body.value("selectedChapterIndexes", json::array());
  if (!version.is_number_integer() || !indexes.is_array())
    return error_response(400, pick(kInvalidRequest, r.is_english));
  if (indexes.empty()) return error_response(400, pick(kNoChapters, r.is_english));
  // A chosen chapter too long for the editor is refused before the import is used, so that the
  // writer can leave it out and go on.
  std::optional<std::string> too_long;
  imports().look(r.author_id, body["importId"].get<std::string>(), helpers::now_unix(), [&](const Manuscript& m) {
    for (const auto& i : indexes)
      if (!too_long && i.is_number_unsigned() && i.get<size_t>() < m.chapters.size() && m.chapters[i.get<size_t>()].too_long)
        too_long = m.chapters[i.get<size_t>()].title;
  });
  if (too_long) {
    const std::string text(pick(kChapterTooLong, r.is_english));
    const size_t at = text.find("{}");
    return error_response(413, text.substr(0, at) + *too_long + text.substr(at + 2));
  }
  auto manuscript = imports().take(r.author_id, body["importId"].get<std::string>(), helpers::now_unix());
  if (!manuscript) return error_response(404, pick(kImportNotFound, r.is_english));
  // Each chapter once; what they bring counts against the author's quota.
  std::vector<bool> chosen(manuscript->chapters.size());
  uint64_t incoming = 0;
  for (const auto& i : indexes) {
    if (!i.is_number_unsigned() || i.get<size_t>() >= chosen.size() || chosen[i.get<size_t>()])
      return error_response(400, pick(kInvalidRequest, r.is_english));
    chosen[i.get<size_t>()] = true;
    const auto& c = manuscript->chapters[i.get<size_t>()];
    const uint32_t from = c.first ? manuscript->paragraph_end[c.first - 1] : 0;
    const uint32_t to = c.end ? manuscript->paragraph_end[c.end - 1] : 0;
    incoming += (to > from ? to - from : 0) + c.title.size();
    for (auto note : manuscript->chapter_notes(c)) incoming += note.size();
  }
  // The book, its chapters and their texts are one transaction: a failure or a crash on the way
  // leaves no part of the book, so that a retry does not make a second one.
  std::optional<DataResponse> failed;
  std::string book_id;
  auto make_book = [&](frame::AppState& st) {
    if (!within_store_quota(st, incoming)) {
      failed = error_response(507, pick(kStoreFull, r.is_english));
      return;
    }
    db::Connection* conn = nullptr;
    {
      auto guard = st.db.lock();
      if (guard.poisoned()) return;
      auto c = guard->get_connection(r.author_id);
      if (!c) return;
      conn = &c->get();
    }
    auto all = db::Savepoint::begin(*conn);
    if (!all) return;
    auto step = [&](const char* cmd, json args) -> std::optional<lib::Answer> {
      auto a = run_command_on(st, cmd, std::move(args));
      if (a.ok) return a;
      failed = command_error(r, cmd, a);
      return std::nullopt;
    };
    auto made = step("create_book", json{{"data", {{"title", title}, {"subTitle", text("subTitle")}, {"summary", text("summary")}}}});
    if (!made) return;
    const std::string id = json::parse(made->json).get<std::string>();
    int64_t order = 0;
    for (const auto& i : indexes) {
      const auto& ch = manuscript->chapters[i.get<size_t>()];
      auto added = step("add_chapter", json{{"data", {{"bookId", id}, {"title", ch.title}, {"chapterOrder", ++order}}}});
      if (!added) return;
      auto saved = step("save_chapter_content",
                        json{{"data", {{"chapterId", json::parse(added->json)}, {"version", version},
                                       {"content", chapter_document(*manuscript, ch)}, {"totalWordCount", ch.characters}}}});
      if (!saved) return;
    }
    if (auto done = all->commit(); !done) {
      failed = command_error(r, "book/import", done.error());
      return;
    }
    book_id = id;
  };
  if (!with_state || !with_state(make_book)) return error_response(500, pick(kInternal, r.is_english));
  if (failed) return std::move(*failed);
  if (book_id.empty()) return error_response(500, pick(kInternal, r.is_english));
  return ok_json({{"bookId", book_id}});
}

}  // namespace

std::string_view cover_type(std::string_view b) {
  if (starts(b, "\x89PNG\r\n\x1a\n")) {
    static constexpr std::string_view kIend{"\0\0\0\0IEND\xAE\x42\x60\x82", 12};
    return b.size() >= 8 + 25 + 12 && b.substr(12, 4) == "IHDR" && ends(b, kIend) ? "image/png" : "";
  }
  if (starts(b, "\xFF\xD8\xFF")) return b.size() > 4 && ends(b, "\xFF\xD9") ? "image/jpeg" : "";
  if (b.size() >= 16 && starts(b, "RIFF") && b.substr(8, 4) == "WEBP") {
    const auto* u = reinterpret_cast<const unsigned char*>(b.data());
    const uint64_t riff = u[4] | (u[5] << 8) | (u[6] << 16) | (static_cast<uint64_t>(u[7]) << 24);
    return riff + 8 == b.size() ? "image/webp" : "";
  }
  return "";
}

std::string export_content_type(std::string_view body) {
  auto j = json::parse(body, nullptr, false);
  std::string f = j.is_object() && j.value("format", json()).is_string() ? j["format"].get<std::string>() : "";
  if (f == "pdf") return "application/pdf";
  if (f == "epub") return "application/epub+zip";
  if (f == "docx") return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  return "application/octet-stream";
}

std::string export_disposition(std::string_view body, std::string_view title) {
  auto j = json::parse(body, nullptr, false);
  std::string f = j.is_object() && j.value("format", json()).is_string() ? j["format"].get<std::string>() : "";
  if (f != "pdf" && f != "epub" && f != "docx") f = "bin";
  std::string name;
  for (char c : title) name += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
  if (name.find_first_not_of(" .") == std::string::npos) name = "book";
  name += "." + f;
  // Each non-ASCII character is one "_" in the fallback; quotes would end it early.
  std::string ascii;
  for (unsigned char c : name) {
    if (c >= 0x80 && (c & 0xC0) == 0x80) continue;
    ascii += c >= 0x80 || c == '"' || c == 0x7F ? '_' : static_cast<char>(c);
  }
  std::string exact;
  for (unsigned char c : name) {
    if (std::isalnum(c) && c < 0x80) {
      exact += static_cast<char>(c);
    } else if (std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos) {
      exact += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      exact += hex;
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + exact;
}

std::optional<DataResponse> export_file(const DataRequest& r, const WithState& with_state,
                                        const json& args, std::string& file) {
  export_::ExportBookData data;
  std::string cause;
  if (!args.contains("data") || !rec::Codec<export_::ExportBookData>::read(args["data"], data, cause)) {
    std::fprintf(stderr, "data: export_book failed: %s\n", cause.c_str());
    return error_response(400, pick(kInvalidRequest, r.is_english));
  }
  std::optional<DataResponse> failed;
  bool opened = with_state && with_state([&](frame::AppState& st) {
    auto bytes = export_::export_book(std::move(data), st.db, st.session);
    if (!bytes) {
      failed = command_error(r, "export_book", bytes.error());
      return;
    }
    file.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  });
  if (!opened) return error_response(500, pick(kInternal, r.is_english));
  return failed;
}

std::optional<DataResponse> handle_book_file_request(const DataRequest& r, const Runner&,
                                                     const WithState& with_state) {
  if (r.method == "POST" && r.path == "book/cover") return cover_upload(r, with_state);
  if (r.method == "DELETE" && r.path == "book/cover/delete") return cover_delete(r, with_state);
  if (r.method == "POST" && r.path == "book/import/parse") return import_parse(r);
  if (r.method == "POST" && r.path == "book/import") return import_book(r, with_state);
  return std::nullopt;
}

}  // namespace pennox::service::data
