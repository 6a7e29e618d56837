// Turning stored rows into exchange records in clear text, for the two uploads. A stored empty
// text is never handed to decryption: an optional field reads it as absent, a required one as "".
// A text that is not in the stored form fails with the decryption's message.
#pragma once

#include "domains/chapter_content/repo.h"
#include "domains/note/repo.h"
#include "domains/note_tag/repo.h"
#include "helpers/field_cipher_rows.h"
#include "sync/complete_book.h"

namespace pennox::sync::apply {

using helpers::FieldCipher;

Status clear(const FieldCipher& k, sync::ZorvBooksTable& r);
// empty_is_absent: a summary that decrypts to "" is absent too (the whole-book upload).
Status clear(const FieldCipher& k, sync::BookActSummariesTable& r, bool empty_is_absent);
Status clear(const FieldCipher& k, sync::BookAIGuideLineTable& r);
Status clear(const FieldCipher& k, sync::BookChaptersTable& r);
Status clear(const FieldCipher& k, sync::BookChapterInfosTable& r);
Status clear(const FieldCipher& k, sync::BookCharactersTable& r);
Status clear(const FieldCipher& k, sync::BookCharactersAttributesTable& r);
Status clear(const FieldCipher& k, sync::BookGuideLineTable& r);
Status clear(const FieldCipher& k, sync::BookIncidentsTable& r);
Status clear(const FieldCipher& k, sync::BookIssuesTable& r);
Status clear(const FieldCipher& k, sync::BookLocationTable& r);
Status clear(const FieldCipher& k, sync::BookPlotPointsTable& r);
Status clear(const FieldCipher& k, sync::BookWorldTable& r);
Status clear(const FieldCipher& k, sync::BookWorldElementsTable& r);
Status clear(const FieldCipher& k, sync::LocationElementTable& r);
Status clear(const FieldCipher& k, sync::LocationSubElementTable& r);
Status clear(const FieldCipher& k, sync::BookSpellsTable& r);
Status clear(const FieldCipher& k, sync::BookSpellTagsTable& r);

// Rows whose stored form differs from the record's.
Result<sync::BookChapterContentTable> clear_content(const FieldCipher& k,
                                                    domains::chapter_content::ChapterContentRow&& row);
Result<sync::NoteTable> clear_note(const FieldCipher& k, domains::note::CompleteNoteRow&& row);
Result<sync::NoteTagTable> clear_note_tag(const FieldCipher& k,
                                          domains::note_tag::CompleteNoteTagRow&& row);

}  // namespace pennox::sync::apply
