#include "service/data/book_files.h"

#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include <cctype>
#include <cstdio>

#include "db/sqlite/sqlite.h"
#include "helpers/encoding.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"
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
constexpr Msg kImportNotFound{"Importation non trouvée.", "Import not found."};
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

// Parsed manuscripts waiting for the author's choice of chapters. Few per author and kept in
// memory only: an import is finished within minutes of its parse.
class PendingImports {
 public:
  static constexpr size_t kPerAuthor = 4;

  std::string put(const std::string& author, std::vector<ImportedChapter> chapters) {
    std::string id = helpers::new_uuid();
    std::lock_guard lock(mutex_);
    auto& list = by_author_[author];
    list.push_back({id, std::move(chapters)});
    while (list.size() > kPerAuthor) list.pop_front();
    return id;
  }

  std::optional<std::vector<ImportedChapter>> take(const std::string& author, const std::string& id) {
    std::lock_guard lock(mutex_);
    auto& list = by_author_[author];
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->first != id) continue;
      auto out = std::move(it->second);
      list.erase(it);
      return out;
    }
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<std::pair<std::string, std::vector<ImportedChapter>>>> by_author_;
};

PendingImports& imports() {
  static auto* p = new PendingImports();
  return *p;
}

// A chapter as the editor stores it, and its character count as the editor computes it (UTF-16
// code units; two line feeds between blocks, one per hard break).
std::pair<json, int64_t> chapter_document(const ImportedChapter& c) {
  json content = json::array();
  int64_t units = 0;
  auto utf16 = [](const std::string& s) {
    int64_t n = 0;
    for (unsigned char ch : s) {
      if ((ch & 0xC0) != 0x80) ++n;
      if ((ch & 0xF8) == 0xF0) ++n;  // outside the BMP: a surrogate pair
    }
    return n;
  };
  for (size_t i = 0; i < c.paragraphs.size(); ++i) {
    if (i) units += 2;
    json inline_nodes = json::array();
    const auto& lines = c.paragraphs[i].lines;
    for (size_t k = 0; k < lines.size(); ++k) {
      if (k) {
        inline_nodes.push_back({{"type", "hardBreak"}});
        units += 1;
      }
      if (!lines[k].empty()) inline_nodes.push_back({{"type", "text"}, {"text", lines[k]}});
      units += utf16(lines[k]);
    }
    content.push_back({{"type", "paragraph"}, {"attrs", {{"textAlign", nullptr}}}, {"content", inline_nodes}});
  }
  if (content.empty()) content.push_back({{"type", "paragraph"}, {"content", json::array()}});
  return {json{{"type", "doc"}, {"content", content}}, units};
}

DataResponse ok_json(const json& j) { return {200, "application/json", j.dump()}; }

// The cover column of the author's book row, as the local store keeps it (base64 text, in
// clear; the screens show it as a data URL). Answers the rows changed, or nullopt on failure.
std::optional<int64_t> write_cover(const DataRequest& r, const WithState& with_state,
                                   const std::string& book_id, const std::optional<std::string>& b64) {
  static constexpr const char* kSetCover =
      "UPDATE zorv_books SET cover_image = ?1, last_update = ?2 WHERE book_id = ?3 AND author_id = ?4";
  std::optional<int64_t> changed;
  bool opened = with_state && with_state([&](frame::AppState& st) {
    auto guard = st.db.lock();
    if (guard.poisoned()) return;
    auto conn = guard->get_connection(r.author_id);
    if (!conn) return;
    auto n = db::execute(conn->get(), kSetCover, b64, helpers::now_unix(), book_id, r.author_id);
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

DataResponse import_parse(const DataRequest& r) {
  const FilePart* file = part(r, "file");
  if (!file || file->bytes.empty()) return error_response(400, pick(kNoFile, r.is_english));
  auto chapters = read_docx_chapters(file->bytes, std::string(pick(kUntitled, r.is_english)));
  if (!chapters) {
    const std::string& why = chapters.error().message();
    const bool limit = why.find("too") != std::string::npos || why.find("limit") != std::string::npos ||
                       why.find("nested") != std::string::npos;
    return error_response(limit ? 413 : 400, pick(limit ? kDocxTooLarge : kBadDocx, r.is_english));
  }
  json list = json::array();
  for (size_t i = 0; i < chapters->size(); ++i)
    list.push_back({{"index", i}, {"title", (*chapters)[i].title}, {"wordCount", (*chapters)[i].word_count}});
  std::string id = imports().put(r.author_id, std::move(*chapters));
  return ok_json({{"importId", id}, {"chapters", list}});
}

DataResponse import_book(const DataRequest& r, const Runner& run) {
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
  auto chapters = imports().take(r.author_id, body["importId"].get<std::string>());
  if (!chapters) return error_response(404, pick(kImportNotFound, r.is_english));
  for (const auto& i : indexes)
    if (!i.is_number_unsigned() || i.get<size_t>() >= chapters->size())
      return error_response(400, pick(kInvalidRequest, r.is_english));

  auto made = run("create_book", json{{"data", {{"title", title}, {"subTitle", text("subTitle")}, {"summary", text("summary")}}}});
  if (!made.ok) return command_error(r, "create_book", made);
  const std::string book_id = json::parse(made.json).get<std::string>();
  auto undo = [&](const std::string& cmd, const lib::Answer& a) {
    run("delete_book", json{{"data", {{"id", book_id}, {"deletedAt", helpers::now_unix()}}}});
    return command_error(r, cmd, a);
  };
  int64_t order = 0;
  for (const auto& i : indexes) {
    const auto& ch = (*chapters)[i.get<size_t>()];
    auto added = run("add_chapter", json{{"data", {{"bookId", book_id}, {"title", ch.title}, {"chapterOrder", ++order}}}});
    if (!added.ok) return undo("add_chapter", added);
    auto [doc, units] = chapter_document(ch);
    auto saved = run("save_chapter_content",
                     json{{"data", {{"chapterId", json::parse(added.json)}, {"version", version},
                                    {"content", std::move(doc)}, {"totalWordCount", units}}}});
    if (!saved.ok) return undo("save_chapter_content", saved);
  }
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

std::optional<DataResponse> handle_book_file_request(const DataRequest& r, const Runner& run,
                                                     const WithState& with_state) {
  if (r.method == "POST" && r.path == "book/cover") return cover_upload(r, with_state);
  if (r.method == "DELETE" && r.path == "book/cover/delete") return cover_delete(r, with_state);
  if (r.method == "POST" && r.path == "book/import/parse") return import_parse(r);
  if (r.method == "POST" && r.path == "book/import") return import_book(r, run);
  return std::nullopt;
}

}  // namespace pennox::service::data
