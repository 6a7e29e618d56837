/*
 * Turns clear notes into stored rows and back. Writes build a cipher for the user, encrypt title,
 * content and tag list, digest the clear title, and hand the result to NoteRepository with the
 * current time. Reads take the opposite path, and the list also joins each note's tag ids to the
 * tags of the book and its series. TRY returns the first failure to the caller, so a failed
 * encryption leaves the database untouched and one text that cannot be decrypted fails the whole
 * read.
 */
#include "domains/note/service.h"

#include <unordered_map>
#include <utility>

#include "domains/book/repo.h"
#include "domains/note/repo.h"
#include "domains/note/tag_list.h"
#include "domains/note_tag/service.h"
#include "deletions/repo.h"
#include "deletions/seen_texts.h"
#include "domains/sync_state/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::domains::note::NoteService {

namespace {
constexpr Msg kNoteNotFound{"Note non trouvée.", "Note not found."};
// Counted in code points, not bytes: 150 two-byte characters fill 300 bytes and are still shown
// whole.
constexpr size_t kPreviewLength = 150;

// The tag ids of a stored list: none for NULL, empty or unreadable text.
Result<std::vector<std::string>> stored_tag_ids(const helpers::FieldCipher& cipher,
                                                const std::optional<std::string>& stored) {
  // A failed decryption is returned as an error; only text that decrypts but is no valid tag list
  // is treated as having no tags.
  auto clear = TRY(cipher.decrypt_non_empty_optional(stored));
  if (!clear) return std::vector<std::string>{};
  auto ids = read_tag_list(*clear);
  if (!ids) return std::vector<std::string>{};
  return std::move(*ids);
}
}  // namespace

std::string preview(std::string content) {
  size_t points = 0;
  for (size_t i = 0; i < content.size(); ++i) {
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx. For "é", stored as
    // C3 A9, C3 masked with C0 gives C0 and is counted, while A9 gives 80 and is skipped.
    if ((static_cast<unsigned char>(content[i]) & 0xC0) == 0x80) continue;  // continuation byte
    // Reached only when a 151st character starts, so exactly 150 come back unchanged. Because i is
    // the first byte of that character, cutting there never splits one.
    if (points == kPreviewLength) {
      content.resize(i);
      content += "...";
      return content;
    }
    ++points;
  }
  return content;
}

// An empty tag list is still written, as the encrypted form of "[]", so a note created here has no
// NULL tags. The digest is taken from the clear title, before only its encrypted form is stored.
Result<std::string> create_note(db::Connection& c, const std::string& user_id,
                                const std::string& owner_type, const std::string& owner_id,
                                const std::string& title, const std::string& content,
                                const std::vector<std::string>& tags, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  std::string id = helpers::new_uuid();
  std::string enc_title = TRY(cipher.encrypt(title));
  std::string digest = helpers::hash_name(title);
  std::string enc_content = TRY(cipher.encrypt(content));
  std::string enc_tags = TRY(cipher.encrypt(write_tag_list(tags)));
  int64_t now = helpers::now_unix();
  return NoteRepository::insert_note(c, id, owner_type, owner_id, user_id, enc_title, digest,
                                     enc_content, enc_tags, now, en);
}

// Every field is overwritten, so a caller changing just the title must pass the existing content
// and tags too. The owner stays as it is; move_note changes that.
Result<bool> update_note(db::Connection& c, const std::string& user_id, const std::string& note_id,
                         const std::string& title, const std::string& content,
                         const std::vector<std::string>& tags, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  std::string enc_title = TRY(cipher.encrypt(title));
  std::string digest = helpers::hash_name(title);
  std::string enc_content = TRY(cipher.encrypt(content));
  std::string enc_tags = TRY(cipher.encrypt(write_tag_list(tags)));
  int64_t now = helpers::now_unix();
  return NoteRepository::update_note_for_sync(c, user_id, note_id, enc_title, digest, enc_content,
                                              enc_tags, now, en);
}

Result<bool> move_note(db::Connection& c, const std::string& user_id, const std::string& note_id,
                       const std::string& owner_type, const std::string& owner_id, bool en) {
  int64_t now = helpers::now_unix();
  return NoteRepository::move_note(c, user_id, note_id, owner_type, owner_id, now, en);
}

// The note is found by user and note id alone; book_id goes only into the deletion record. The
// time, seen texts and bases are read while building that record, before delete_recorded runs the
// lambda, because they could no longer be read once the row is gone.
Result<bool> delete_note(db::Connection& c, const std::string& user_id, const std::string& book_id,
                         const std::string& note_id, int64_t deleted_at, bool en) {
  // The record carries the note's time and text here: another text of it elsewhere is kept.
  deletions::Deletion d{"notes", note_id, book_id, deleted_at,
                        TRY(NoteRepository::note_time(c, user_id, note_id, en)),
                        TRY(deletions::note_seen_texts(c, user_id, note_id, en)),
                        deletions::seen_bases(TRY(sync_state::SyncStateRepository::bases_generation(c, user_id, en)),
                                              TRY(deletions::note_seen_bases(c, user_id, note_id, en)))};
  return deletions::delete_recorded(c, user_id, d, en, [&] {
    return NoteRepository::delete_note(c, user_id, note_id, en);
  });
}

// A missing note is an error here, not an empty answer. Tags are returned as bare ids, without the
// names and colours that get_note_list resolves.
Result<NoteDetail> get_note_detail(db::Connection& c, const std::string& user_id,
                                   const std::string& note_id, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  auto row = TRY(NoteRepository::get_note(c, user_id, note_id, en));
  if (!row) return fail(AppError::internal(kNoteNotFound.str(en)));
  std::string title = TRY(cipher.decrypt(row->title));
  std::string content = TRY(cipher.decrypt_or_empty(row->content));
  auto tags = TRY(stored_tag_ids(cipher, row->tags));
  return NoteDetail{std::move(row->note_id), std::move(title), std::move(content), std::move(tags)};
}

Result<NoteListResult> get_note_list(db::Connection& c, const std::string& user_id,
                                     const std::string& book_id,
                                     const std::optional<std::string>& series_id, bool en) {
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  NoteListResult out;
  auto tools = TRY(book::BookRepository::get_book_tools(c, user_id, book_id, en));
  // A book without a tools row counts as disabled. The flag is only reported: tags and notes are
  // loaded either way.
  out.enabled = tools && tools->notes_enabled == 1;

  out.tags = TRY(note_tag::NoteTagService::get_owner_tags(c, user_id, cipher, "book", book_id, en));
  if (series_id) {
    auto series_tags =
        TRY(note_tag::NoteTagService::get_owner_tags(c, user_id, cipher, "series", *series_id, en));
    for (auto& t : series_tags) out.tags.push_back(std::move(t));
  }
  // A tag id listed twice resolves to its later entry.
  std::unordered_map<std::string_view, const NoteTagItem*> by_id;
  by_id.reserve(out.tags.size());
  // The map holds views and pointers into out.tags, so it is filled after the series tags are
  // appended; growing that vector later would leave them dangling. With series tags last, a series
  // tag wins over a book tag of the same id, though both stay in out.tags.
  for (const auto& t : out.tags) by_id.insert_or_assign(t.id, &t);

  auto rows = TRY(NoteRepository::get_notes_by_owner(c, user_id, "book", book_id, en));
  if (series_id) {
    auto series_rows = TRY(NoteRepository::get_notes_by_owner(c, user_id, "series", *series_id, en));
    for (auto& r : series_rows) rows.push_back(std::move(r));
  }
  out.notes.reserve(rows.size());
  for (auto& row : rows) {
    // Each stored text is released once read, so the answer reuses the rows' memory.
    NoteListItem item;
    item.id = std::move(row.note_id);
    item.title = TRY(cipher.decrypt(std::exchange(row.title, {})));
    item.content = preview(TRY(cipher.decrypt_or_empty(std::exchange(row.content, std::nullopt))));
    for (const auto& id : TRY(stored_tag_ids(cipher, std::exchange(row.tags, std::nullopt)))) {
      auto found = by_id.find(id);
      // An id matching no loaded tag is dropped from the answer, as can happen after a note moves
      // to another owner with its tag ids unchanged. The stored list is not altered, and the tags
      // keep its order.
      if (found != by_id.end()) item.tags.push_back(*found->second);
    }
    // Just one of book_id and series_id is set, which tells the caller which of the two queries
    // the note came from.
    if (row.owner_type == "book") item.book_id = std::move(row.owner_id);
    else if (row.owner_type == "series") item.series_id = std::move(row.owner_id);
    out.notes.push_back(std::move(item));
  }
  return out;
}

}  // namespace pennox::domains::note::NoteService
