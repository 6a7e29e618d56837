// Turning stored rows into exchange records in clear text, for the two uploads. A stored empty
// text is never handed to decryption: an optional field reads it as absent, a required one as "".
// A text that is not in the stored form fails with the decryption's message.
#pragma once

#include "domains/chapter_content/repo.h"
#include "domains/note/repo.h"
#include "domains/note_tag/repo.h"
#include "helpers/field_cipher_rows.h"
#include "exchange/complete_book.h"

namespace pennox::sync::apply {

using helpers::FieldCipher;

Status clear(const FieldCipher& k, exchange::ZorvBooksTable& r);
// empty_is_absent: a summary that decrypts to "" is absent too (the whole-book upload).
Status clear(const FieldCipher& k, exchange::BookActSummariesTable& r, bool empty_is_absent);
Status clear(const FieldCipher& k, exchange::BookAIGuideLineTable& r);
Status clear(const FieldCipher& k, exchange::BookChaptersTable& r);
Status clear(const FieldCipher& k, exchange::BookChapterInfosTable& r);
Status clear(const FieldCipher& k, exchange::BookCharactersTable& r);
Status clear(const FieldCipher& k, exchange::BookCharactersAttributesTable& r);
Status clear(const FieldCipher& k, exchange::BookGuideLineTable& r);
Status clear(const FieldCipher& k, exchange::BookIncidentsTable& r);
Status clear(const FieldCipher& k, exchange::BookIssuesTable& r);
Status clear(const FieldCipher& k, exchange::BookLocationTable& r);
Status clear(const FieldCipher& k, exchange::BookPlotPointsTable& r);
Status clear(const FieldCipher& k, exchange::BookWorldTable& r);
Status clear(const FieldCipher& k, exchange::BookWorldElementsTable& r);
Status clear(const FieldCipher& k, exchange::LocationElementTable& r);
Status clear(const FieldCipher& k, exchange::LocationSubElementTable& r);
Status clear(const FieldCipher& k, exchange::BookSpellsTable& r);
Status clear(const FieldCipher& k, exchange::BookSpellTagsTable& r);

// Rows whose stored form differs from the record's.
Result<exchange::BookChapterContentTable> clear_content(const FieldCipher& k,
                                                    domains::chapter_content::ChapterContentRow&& row);
Result<exchange::NoteTable> clear_note(const FieldCipher& k, domains::note::CompleteNoteRow&& row);
Result<exchange::NoteTagTable> clear_note_tag(const FieldCipher& k,
                                          domains::note_tag::CompleteNoteTagRow&& row);

}  // namespace pennox::sync::apply
