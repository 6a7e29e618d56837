/*
 * Stands between callers holding plain text and BookRepository, which stores what it is given.
 * Writes get the user's cipher, seal the texts and add digests of the plain titles, then stamp the
 * row with the current time. Reads take the same path backwards: the row is fetched, its texts are
 * decrypted, and null columns become 0 or empty text. Deletion needs a fixed order: the digests of
 * the book's chapters and notes are gathered while those rows still exist, and only then does the
 * removal run, inside the call that records it.
 */
#include "domains/book/service.h"

#include <algorithm>

#include <fmt/format.h>

#include "domains/book/repo.h"
#include "deletions/repo.h"
#include "deletions/seen_texts.h"
#include "domains/sync_state/repo.h"
#include "domains/chapter/repo.h"
#include "domains/note/repo.h"
#include "domains/note_tag/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::domains::book::BookService {

namespace {

// Both languages need the same two placeholders, title then subtitle: the text is picked at run
// time, so fmt cannot check it when compiling.
constexpr Msg kDuplicateBook{"Tu as déjà un livre intitulé {} - {}.",
                             "You already have a book named {} - {}."};
constexpr Msg kUnknownTool{"Outil inconnu: {}", "Unknown tool: {}"};

constexpr std::string_view kBooksTable = "zorv_books";

// Ties the name a caller sends to the enumerator the repository accepts. A new tool needs an entry
// in the table below as well as an enumerator, or its name is refused as unknown.
struct ToolName {
  std::string_view name;
  BookTool tool;
};
constexpr ToolName kToolNames[] = {
    {"characters", BookTool::Characters}, {"worlds", BookTool::Worlds},
    {"locations", BookTool::Locations},   {"spells", BookTool::Spells},
    {"notes", BookTool::Notes},
};

// What create and update store for the three texts.
struct StoredTexts {
  // The digests let a title be matched without decrypting any row. An empty hashed_sub_title means
  // the book has no subtitle.
  std::string title, hashed_title, sub_title, hashed_sub_title, summary;
};

// Shared by create and update, so both digest a title the same way and the duplicate look-up can
// find a book after it has been renamed.
Result<StoredTexts> store_texts(const helpers::FieldCipher& cipher, const std::string& title,
                                const std::string& sub_title, const std::string& summary) {
  StoredTexts t;
  t.title = TRY(cipher.encrypt(title));
  t.sub_title = TRY(cipher.encrypt_non_empty(sub_title));
  t.summary = TRY(cipher.encrypt_non_empty(summary));
  // Taken from the plain title, not from the sealed text stored beside it.
  t.hashed_title = helpers::hash_name(title);
  // No subtitle stores the empty digest, not the digest of the empty text.
  if (!sub_title.empty()) t.hashed_sub_title = helpers::hash_name(sub_title);
  return t;
}

// A book without a book_tools row gets the default flags. Only the value 1 counts as on, so a
// stored 2 reads as off. The values are positional and must follow the member order of
// BookToolFlags.
BookToolFlags tool_flags(const std::optional<exchange::BookToolsTable>& t) {
  if (!t) return {};
  return {t->characters_enabled == 1, t->worlds_enabled == 1, t->locations_enabled == 1,
          t->spells_enabled == 1, t->notes_enabled == 1};
}

// The book record without seriesId and tools, texts decrypted.
Result<BookProps> props_of(const helpers::FieldCipher& cipher, BookRow&& row) {
  // Consumes the row. One text that cannot be decrypted fails the whole record, and through
  // get_books the whole list.
  BookProps p;
  p.title = TRY(cipher.decrypt(row.title));
  p.sub_title = TRY(cipher.decrypt_or_empty(row.sub_title));
  p.summary = TRY(cipher.decrypt_or_empty(row.summary));
  p.book_id = std::move(row.book_id);
  p.author_id = std::move(row.author_id);
  // A null serie_id and a stored 0 come out alike, as 0.
  p.serie = row.serie_id.value_or(0);
  p.publication_date = std::move(row.desired_release_date).value_or("");
  p.desired_word_count = row.desired_word_count.value_or(0);
  p.total_word_count = row.words_count.value_or(0);
  p.cover_image = TRY(open_cover(cipher, row.cover_image)).value_or("");
  return p;
}

}  // namespace

Result<std::optional<std::string>> open_cover(const helpers::FieldCipher& cipher,
                                              std::optional<std::string_view> stored) {
  // The order matters: an empty cover counts as none, then text without a colon is copied out
  // undecrypted, and only what holds a colon reaches the cipher.
  if (!stored || stored->empty()) return std::nullopt;
  if (stored->find(':') == std::string_view::npos) return std::string(*stored);
  return cipher.decrypt(*stored);
}

Result<int64_t> set_cover(db::Connection& c, const std::string& user_id, const std::string& book_id,
                          const std::optional<std::string>& base64, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  // Sealing comes before the write, so a cipher failure leaves the stored cover as it was.
  auto sealed = TRY(cipher.encrypt_optional(base64));
  return BookRepository::set_cover(c, user_id, book_id, sealed, helpers::now_unix(), en);
}

Result<std::string> create_book(db::Connection& c, const std::string& user_id,
                                const std::string& title, const std::string& sub_title,
                                const std::string& summary, int64_t serie_id,
                                const std::optional<std::string>& desired_release_date,
                                int64_t desired_word_count, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  auto t = TRY(store_texts(cipher, title, sub_title, summary));
  // Title and subtitle are compared as a pair: "Dune" without a subtitle and "Dune" with "Part 1"
  // are two different books.
  if (TRY(BookRepository::find_book_by_titles(c, t.hashed_title, t.hashed_sub_title, user_id, en)))
    return fail(
        AppError::internal(fmt::format(fmt::runtime(kDuplicateBook.pick(en)), title, sub_title)));
  std::string id = helpers::new_uuid();
  return BookRepository::insert_book(c, id, user_id, t.title, t.hashed_title, t.sub_title,
                                     t.hashed_sub_title, t.summary, serie_id, desired_release_date,
                                     desired_word_count, helpers::now_unix(), en);
}

Result<BookProps> get_book(db::Connection& c, const std::string& user_id,
                           const std::string& book_id, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  // Read first, so an unknown book ends here with the not-found error.
  auto row = TRY(BookRepository::get_book(c, book_id, user_id, en));
  auto tools = TRY(BookRepository::get_book_tools(c, user_id, book_id, en));
  auto series_id = BookRepository::get_book_series_id(c, book_id);
  auto p = TRY(props_of(cipher, std::move(row)));
  // Set after props_of, which leaves the series and the tools unfilled.
  p.series_id = std::move(series_id);
  p.tools = tool_flags(tools);
  return p;
}

Result<std::vector<BookProps>> get_books(db::Connection& c, const std::string& user_id, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  auto rows = TRY(BookRepository::get_books(c, user_id, en));
  std::vector<BookProps> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(TRY(props_of(cipher, std::move(row))));
  return out;
}

Result<bool> update_book_basic_info(db::Connection& c, const std::string& user_id,
                                    const std::string& title, const std::string& sub_title,
                                    const std::string& summary, const std::string& publication_date,
                                    int64_t word_count, const std::string& book_id, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  auto t = TRY(store_texts(cipher, title, sub_title, summary));
  // publication_date is always passed as a value, so an empty date is handed on as empty text, not
  // as null. props_of reads both back as "".
  return BookRepository::update_book(c, user_id, t.title, t.hashed_title, t.sub_title,
                                     t.hashed_sub_title, t.summary, publication_date, word_count,
                                     book_id, helpers::now_unix(), en);
}

Result<bool> update_book_tool_setting(db::Connection& c, const std::string& user_id,
                                      const std::string& book_id, const std::string& tool_name,
                                      bool enabled, bool en) {
  // The match is exact, case included: "Notes" is not "notes". A name outside the table never
  // reaches the repository.
  for (const auto& t : kToolNames) {
    if (t.name == tool_name)
      return BookRepository::update_book_tool(c, user_id, book_id, t.tool, enabled,
                                              helpers::now_unix(), en);
  }
  return fail(AppError::validation(fmt::format(fmt::runtime(kUnknownTool.pick(en)), tool_name)));
}

namespace {
// The digests of the book's chapter versions and notes this machine held, and the bases they were
// exchanged on: one walk of its chapters and notes.
struct Held {
  // Sorted, without duplicates and at most kMaxSeenTexts long once held_by_book returns.
  std::vector<std::string> texts;
  std::optional<deletions::SeenBases> bases;
};
Result<Held> held_by_book(db::Connection& c, const std::string& u, const std::string& book_id,
                          bool en) {
  Held held;
  std::vector<std::string> bases;
  for (const auto& ch : TRY(chapter::ChapterRepository::get_chapters(c, u, book_id, en))) {
    // Keeps what follows the first colon: "x:abc" gives "abc". Without a colon, find answers npos,
    // npos + 1 wraps to 0 and the whole text is kept.
    for (auto& t : TRY(deletions::chapter_seen_texts(c, u, ch.chapter_id, en)))
      held.texts.push_back(t.substr(t.find(':') + 1));
    for (auto& t : TRY(deletions::chapter_seen_bases(c, u, ch.chapter_id, en))) bases.push_back(std::move(t));
  }
  for (const auto& n : TRY(note::NoteRepository::get_notes_by_owner(c, u, "book", book_id, en))) {
    // Note digests are taken whole, with no prefix cut off.
    for (auto& t : TRY(deletions::note_seen_texts(c, u, n.note_id, en))) held.texts.push_back(std::move(t));
    for (auto& t : TRY(deletions::note_seen_bases(c, u, n.note_id, en))) bases.push_back(std::move(t));
  }
  // And those of its chapters and notes deleted here before it: a service put back to an older
  // copy may hold them still.
  for (auto& t : TRY(deletions::TombstoneRepository::seen_in_book_rows(c, u, book_id, en)))
    held.texts.push_back(std::move(t));
  auto& out = held.texts;
  // unique drops only neighbouring repeats, hence the sort: b, a, b becomes a, b, b and then a, b.
  // The cap comes last so that repeats take up no places, and what it keeps is the first digests
  // in sorted order.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (out.size() > deletions::kMaxSeenTexts) out.resize(deletions::kMaxSeenTexts);
  held.bases = deletions::seen_bases(TRY(sync_state::SyncStateRepository::bases_generation(c, u, en)), std::move(bases));
  return held;
}
}  // namespace

Result<std::vector<std::string>> seen_texts_of_book(db::Connection& c, const std::string& user_id,
                                                    const std::string& book_id, bool en) {
  // Uses the same walk as delete_book, so the answer matches what a deletion record made now would
  // carry.
  return TRY(held_by_book(c, user_id, book_id, en)).texts;
}

Result<bool> delete_book(db::Connection& c, const std::string& user_id, const std::string& book_id,
                         int64_t deleted_at, bool en) {
  // The book's own id is the removal id as well as the entity id. The record carries every text
  // of the book this machine held: another text of it elsewhere is kept when the deletion arrives.
  Held held = TRY(held_by_book(c, user_id, book_id, en));
  // held had to be filled before this point: once the book is gone, its chapters and notes can no
  // longer be walked. Its lists are moved out here, so it must not be read afterwards.
  deletions::Deletion d{std::string(kBooksTable), book_id, std::nullopt, deleted_at, std::nullopt,
                        std::move(held.texts), std::move(held.bases)};
  // A TRY inside the lambda returns from the lambda, so a failed step reaches delete_recorded as
  // its result.
  return deletions::delete_recorded(c, user_id, d, en, [&]() -> Result<bool> {
    // With no such book for this user, the answer is false and no note or tag is touched.
    if (!TRY(BookRepository::delete_book(c, user_id, book_id, en))) return false;
    // Its notes and their tags hang from it by owner, not by a key: they go with it.
    TRY(note::NoteRepository::delete_owner_notes(c, user_id, "book", book_id, en));
    TRY(note_tag::NoteTagRepository::delete_owner_tags(c, user_id, "book", book_id, en));
    return true;
  });
}

}  // namespace pennox::domains::book::BookService
