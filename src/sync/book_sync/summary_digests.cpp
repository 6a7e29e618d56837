/*
 * Answers each version's or note's digest from the maps loaded by `read`, and reads and digests
 * the stored text only when its id is missing there. Digests made that way wait in two lists until
 * `keep` writes them.
 */
#include "sync/book_sync/summary_digests.h"

#include "exchange/text_digest.h"
#include "sync/kept_digests.h"

namespace pennox::sync {

Result<SummaryDigests> SummaryDigests::read(db::Connection& c, const helpers::FieldCipher& k,
                                            const std::string& user, bool en) {
  // The connection, key and user are held by reference and must outlive the result.
  SummaryDigests d(c, k, user, en);
  d.versions_ = TRY(kept_text_digests(c, exchange::TextKind::ChapterVersion));
  d.notes_ = TRY(kept_text_digests(c, exchange::TextKind::Note));
  return d;
}

Result<std::string> SummaryDigests::version(const domains::chapter_content::SyncedContentRow& row) {
  if (auto it = versions_.find(row.content_id); it != versions_.end()) return it->second;
  auto stored = TRY(domains::chapter_content::ChapterContentRepository::get_content_by_id(
      c_, user_, row.content_id, en_));
  std::string digest = exchange::stored_content_digest(k_, stored);
  new_versions_.emplace_back(row.content_id, digest);
  return digest;
}

Result<std::string> SummaryDigests::note(const domains::note::SyncedNoteRow& row) {
  if (auto it = notes_.find(row.note_id); it != notes_.end()) return it->second;
  auto stored = TRY(domains::note::NoteRepository::get_note_content(c_, user_, row.note_id, en_));
  // The title is digested with the text, so a renamed note gets another digest.
  std::string digest = exchange::stored_note_digest(k_, row.title, stored);
  new_notes_.emplace_back(row.note_id, digest);
  return digest;
}

void SummaryDigests::keep() {
  if (new_versions_.empty() && new_notes_.empty()) return;
  (void)db::in_savepoint(c_, [&]() -> Status {
    for (const auto& [id, digest] : new_versions_)
      TRY(keep_text_digest(c_, exchange::TextKind::ChapterVersion, id, digest));
    for (const auto& [id, digest] : new_notes_)
      TRY(keep_text_digest(c_, exchange::TextKind::Note, id, digest));
    return {};
  });
  // Emptied even when the savepoint failed: the digests are then not kept, and a later summary
  // makes them again.
  new_versions_.clear();
  new_notes_.clear();
}

}  // namespace pennox::sync
