/*
 * Keeps and reads the exchange state of a user's chapter versions and notes, on top of
 * TextRepository. After a save, the stored row is read back, digested with the user's cipher and
 * handed to record_base, which picks the table's setter. The remaining functions read a digest or
 * lineage, or pass a request on to the repository. A failed step ends the function with its error,
 * while a text that isn't stored is an ordinary answer.
 */
#include "exchange/text_bases.h"

#include "exchange/row_bases.h"
#include "exchange/text_digest.h"
#include "exchange/text_repo.h"
#include "helpers/field_cipher.h"

namespace pennox::exchange {

namespace Repo = TextRepository;

Result<bool> record_base(db::Connection& c, const std::string& u, TextKind kind,
                         const std::string& id, const std::string& digest, bool en) {
  // Any kind other than ChapterVersion goes to the notes, so a new TextKind needs its own branch
  // here.
  return kind == TextKind::ChapterVersion ? Repo::set_content_base(c, u, id, digest, en)
                                          : Repo::set_note_base(c, u, id, digest, en);
}

Result<bool> record_saved_version(db::Connection& c, const std::string& u,
                                  const std::string& chapter_id, int64_t version, bool en) {
  auto k = TRY(helpers::FieldCipher::for_user(u));
  auto stored = TRY(Repo::find_content(c, u, "", chapter_id, version, en));
  // False is a success that recorded nothing, not a failure.
  if (!stored) return false;
  // The base is set by the row's content_id, which the caller doesn't have, and the digest is of
  // the stored text, so the save must be written before this runs.
  return record_base(c, u, TextKind::ChapterVersion, stored->content_id,
                     stored_content_digest(k, stored->content), en);
}

Result<bool> record_saved_note(db::Connection& c, const std::string& u, const std::string& note_id,
                               bool en) {
  auto k = TRY(helpers::FieldCipher::for_user(u));
  auto stored = TRY(Repo::find_note(c, u, note_id, en));
  if (!stored) return false;
  // The digest takes the title as well as the content, so both must be saved first.
  return record_base(c, u, TextKind::Note, note_id,
                     stored_note_digest(k, stored->title, stored->content), en);
}

Result<std::optional<std::string>> stored_version_digest(db::Connection& c, const std::string& u,
                                                         const std::string& chapter_id,
                                                         int64_t version, bool en) {
  auto stored = TRY(Repo::find_content(c, u, "", chapter_id, version, en));
  if (!stored) return std::optional<std::string>();
  // The cipher is fetched only once a row is found, so a version that isn't held answers none
  // without needing it.
  auto k = TRY(helpers::FieldCipher::for_user(u));
  return std::optional<std::string>(stored_content_digest(k, stored->content));
}

Result<TextLineage> lineage(db::Connection& c, const std::string& u, TextKind kind,
                            const std::string& id, bool en) {
  auto held = TRY(Repo::lineage(c, u, kind == TextKind::Note, id, en));
  // Moves the list out of held, which must not be read afterwards: three digests give a list of
  // three, an empty list gives none.
  auto some = [](std::vector<std::string>& l) {
    return l.empty() ? std::optional<std::vector<std::string>>() : std::optional(std::move(l));
  };
  // Filled by position with two values of one type, so the order must stay earlier_bases, then
  // typed_over.
  return TextLineage{some(held.bases), some(held.typed_over)};
}

Status keep_typed_over_version(db::Connection& c, const std::string& u,
                               const std::string& chapter_id, int64_t version, bool en) {
  return Repo::keep_typed_over_version(c, u, chapter_id, version, en);
}

Status keep_typed_over_note(db::Connection& c, const std::string& u, const std::string& note_id,
                            bool en) {
  return Repo::keep_typed_over_note(c, u, note_id, en);
}

Result<bool> mark_bases_stale(db::Connection& c, const std::string& u, bool en) {
  // If marking the row bases fails, the text bases are left untouched. On success its value is
  // dropped, and the answer returned is the text bases' alone.
  TRY(mark_row_bases_stale(c, u, en));
  return Repo::mark_bases_stale(c, u, en);
}

}  // namespace pennox::exchange
