// Received chapter versions and notes meeting the stored ones. A text changed on one side only
// since the two last exchanged it replaces the other whatever the clocks say; a text changed on
// both sides stays where it is when it is the later one (on a tie, the greater digest), and the
// other is kept beside it as a conflict copy, so no typed text is lost to a merge.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/sqlite/sqlite.h"
#include "deletions/records.h"
#include "helpers/field_cipher.h"
#include "exchange/chapter_records.h"
#include "exchange/note_records.h"
#include "exchange/text_bases.h"

namespace pennox::sync::apply {

// What the service kept as conflict copies in one exchange, with the texts it kept in their
// place beside them: the sender takes them back at once, so that it holds both before a restore
// of the service could lose the copy (its own text counts as exchanged once sent).
// What the writer is told of one copy: its kind ("chapter", "note", "book"), the original's title
// and the copy's own (two copies of one row kept within a minute differ by it).
struct ToldCopy {
  std::string kind, name, copy;
};

struct MadeCopies {
  std::vector<std::string> chapters, chapter_contents, notes;
  std::vector<ToldCopy> told;
};

// {"copies": {"chapters": [...], "chapterContents": [...], "notes": [...]},
//  "told": [{kind, name, copy}]}.
nlohmann::json made_copies_json(const MadeCopies& made);

// What a received text is measured against.
struct TextBases {
  enum class From {
    None,    // no base: the stored row's time decides, as for every other row
    Stored,  // this store's own (a machine receiving the service's rows), recorded as it writes
    Given,   // the sender's, id → digest or null (the service receiving a machine's rows)
  };
  From from = From::None;
  const nlohmann::json* given = nullptr;
  // Where the copies made are noted (the service's side), or none.
  MadeCopies* made = nullptr;
};

// A conflict copy of the chapter holding the text of that version (a draft typed on an older text
// is about to replace it): `read` when given (the text the window read, from whichever store),
// else the stored one. The draft then stands on that text. The copy's title, none when the
// chapter (or, without `read`, the version) is not stored.
Result<std::optional<std::string>> keep_stored_text_as_copy(
    db::Connection& c, const std::string& user_id, const std::string& chapter_id, int64_t version,
    const std::optional<nlohmann::json>& read, bool is_english);

// A text of a conflict copy: its version and its stored (encrypted) form.
struct CopiedText {
  int64_t version;
  std::optional<std::string> text;
  int64_t words, time_on_it, written;
};
// The conflict copies of one exchange, made together: one copy chapter per chapter, holding every
// version that conflicted.
class ChapterCopies {
 public:
  explicit ChapterCopies(MadeCopies* made = nullptr) : made_(made) {}
  void add(const std::string& chapter_id, CopiedText text);
  Result<bool> make(db::Connection& c, const helpers::FieldCipher& k, const std::string& user_id,
                    bool is_english);

 private:
  std::map<std::string, std::vector<CopiedText>> by_chapter_;
  MadeCopies* made_;
};

// Writes one received chapter version; false when a write changed no row. A conflict copy it
// needs is added to `copies`, to be made once the exchange's versions are written.
Result<bool> write_received_content(db::Connection& c, const helpers::FieldCipher& k,
                                    const std::string& user_id,
                                    const exchange::BookChapterContentTable& row,
                                    const TextBases& bases, ChapterCopies& copies,
                                    bool is_english);

// Writes one received note over the stored one of its id (the owner it is written under given);
// false when a write changed no row.
Result<bool> write_received_note(db::Connection& c, const helpers::FieldCipher& k,
                                 const std::string& user_id, const exchange::NoteTable& row,
                                 const std::string& owner_type, const std::string& owner_id,
                                 const TextBases& bases, bool is_english);

// What the writer of an online save had seen of its slot: the digest of the text the window read
// (the one typed on), and the texts its machine held there before (deletions/seen_texts.h's
// entries of that slot, digests alone).
struct TypedOn {
  std::string typed_on;
  std::optional<std::vector<std::string>> typed_over;
};
// Before an online save stores a text of digest `received` in a chapter version (or a note): the
// stored text, when it is none its writer had seen (another machine's, saved since the window
// read it), is kept as a conflict copy, noted in `made`; the slot's history then holds the text
// taken, as a refresh's send notes it. False when a copy could not be made.
Result<bool> meet_online_version(db::Connection& c, const std::string& user_id,
                                 const std::string& chapter_id, int64_t version,
                                 const std::string& received, const TypedOn& on, MadeCopies& made,
                                 bool is_english);
Result<bool> meet_online_note(db::Connection& c, const std::string& user_id,
                              const std::string& note_id, const std::string& received,
                              const TypedOn& on, MadeCopies& made, bool is_english);

// What a received deletion of a chapter or a note tells of the texts its deleting machine held:
// the latest time of them, and (records of today's machines) each text's digest and base.
struct Seen {
  int64_t at = 0;
  const std::vector<std::string>* texts = nullptr;
};
// On the service, of a received deletion whose machine names what it last exchanged of each text
// (`bases`, of the data generation it exchanged them in), in the record's seen_texts form:
// - `typed_over`: the texts this store's generation took each base over, and those before them,
//   as their senders sent them: texts the deleting machine saw, which every store may count so;
// - `before_copy` (only where the store is `put_back` to an older copy of the service's data, no
//   machine having seen its new generation yet): this store's text of a slot where the base is of
//   the store's generation but never reached its slot: the machine exchanged it after the copy
//   was made, over that text or one typed over it. Only this store counts those (every machine
//   holds its bases stale by the time the deletion reaches it, and judges by its own).
// Nothing where the store's record of a slot may have lost its oldest entries.
struct SeenThroughBases {
  std::vector<std::string> typed_over, before_copy;
};
Result<SeenThroughBases> seen_through_bases(db::Connection& c, const std::string& user_id,
                                           const std::string& table_name,
                                           const deletions::SeenBases& bases, bool put_back,
                                           bool is_english);

// Before a received deletion of a chapter or a note: its texts the deleting machine had not seen
// and not exchanged since are kept as a conflict copy. Answers what to tell of each copy made (a
// chapter's drafts typed on another text than its stored one make a second).
Result<std::vector<ToldCopy>> keep_rewritten_chapter(db::Connection& c, const std::string& user_id,
                                                     const std::string& chapter_id,
                                                     const Seen& seen, bool is_english);
Result<std::vector<ToldCopy>> keep_rewritten_note(db::Connection& c, const std::string& user_id,
                                                  const std::string& note_id,
                                                  const Seen& seen, bool is_english);

// Before a received deletion of a book: the texts of it the deleting machine never held (here,
// those changed since they were last exchanged or never exchanged) are kept in a new book beside
// it, its title marked as a conflict copy's. Answers what to tell of it when one was made.
Result<std::vector<ToldCopy>> keep_rewritten_book(db::Connection& c, const std::string& user_id,
                                                  const std::string& book_id, const Seen& seen,
                                                  bool is_english);

// Records, where a stored text still has the digest given, that it was exchanged so.
struct ExchangedText {
  std::string id;
  std::string digest;

  static constexpr std::string_view kRecordName = "ExchangedText";
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &ExchangedText::id),
                      rec::field("digest", &ExchangedText::digest)};
  }
};
struct ExchangedTexts {
  std::vector<ExchangedText> contents;
  std::vector<ExchangedText> notes;

  static constexpr std::string_view kRecordName = "ExchangedTexts";
  static constexpr auto fields() {
    return std::tuple{rec::field("contents", &ExchangedTexts::contents),
                      rec::field("notes", &ExchangedTexts::notes)};
  }
};
Result<bool> record_exchanged_texts(db::Connection& c, const std::string& user_id,
                                    const ExchangedTexts& texts, bool is_english);

}  // namespace pennox::sync::apply
