/*
 * Reads and writes the two guideline tables, one for the writing guideline and one for the
 * assistant's, with rows keyed by user and book. Texts pass through as given, with no encryption
 * or decryption here. Ordinary saves try an update and insert when no row matched, while the sync
 * inserts write a row directly with the time they are given. Existence checks and sync listings of
 * both tables share two helpers that differ in query and message alone. Database failures become
 * internal errors with a message in the user's language.
 */
#include "domains/guideline/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::guideline::GuidelineRepository {

namespace {
// Here the book is ?1 and the user ?2, the reverse of the other lookups in this file;
// get_guideline binds them accordingly.
constexpr std::string_view kGetGuideline =
    "SELECT tone, atmosphere, writing_style, themes, symbolism, motifs, narrative_voice, pacing, "
    "intended_audience, key_messages FROM book_guide_line WHERE book_id=?1 AND user_id=?2";
// The key is bound last, as ?12 and ?13, whereas the insert below takes it first. The same values
// therefore go into the two statements in different orders.
constexpr std::string_view kUpdateGuideline =
    "UPDATE book_guide_line SET tone=?1, atmosphere=?2, writing_style=?3, themes=?4, "
    "symbolism=?5, motifs=?6, narrative_voice=?7, pacing=?8, intended_audience=?9, "
    "key_messages=?10, last_update=?11 WHERE user_id=?12 AND book_id=?13";
constexpr std::string_view kInsertGuideline =
    "INSERT INTO book_guide_line (user_id, book_id, tone, atmosphere, writing_style, themes, "
    "symbolism, motifs, narrative_voice, pacing, intended_audience, key_messages, last_update) "
    "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)";
constexpr std::string_view kGuidelineExists =
    "SELECT 1 FROM book_guide_line WHERE user_id=?1 AND book_id=?2";
constexpr std::string_view kInsertGuidelineForSync =
    "INSERT INTO book_guide_line (user_id, book_id, tone, atmosphere, writing_style, themes, "
    "symbolism, motifs, narrative_voice, pacing, intended_audience, key_messages, last_update) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
constexpr std::string_view kSyncedGuidelines =
    "SELECT book_id, last_update FROM book_guide_line WHERE user_id = ?1";
// Starts with the two key columns, so the ten texts sit at indexes 2 to 11 and last_update at 12,
// unlike kGetGuideline, where they start at 0.
constexpr std::string_view kCompleteGuideline =
    "SELECT user_id, book_id, tone, atmosphere, writing_style, themes, symbolism, motifs, "
    "narrative_voice, pacing, intended_audience, key_messages, last_update FROM book_guide_line "
    "WHERE user_id=?1 AND book_id=?2";

// themes comes before current_resume, and the reader's last two indexes rely on it.
constexpr std::string_view kGetAIGuideline =
    "SELECT narrative_type, dialogue_type, global_resume, atmosphere, verbe_tense, langue, "
    "themes, current_resume FROM book_ai_guide_line WHERE user_id=?1 AND book_id=?2";
// Leaves tone and current_resume out on purpose of the key order as well as the values: a save
// over an existing row does not touch either column.
constexpr std::string_view kUpdateAIGuideline =
    "UPDATE book_ai_guide_line SET narrative_type=?1, dialogue_type=?2, global_resume=?3, "
    "atmosphere=?4, verbe_tense=?5, langue=?6, themes=?7, last_update=?8 WHERE user_id=?9 AND "
    "book_id=?10";
// The column order differs from the update's: themes is ?4 here and ?7 there, narrative_type ?6
// here and ?1 there. Check the bindings against the right statement when changing either.
constexpr std::string_view kInsertAIGuideline =
    "INSERT INTO book_ai_guide_line (user_id, book_id, global_resume, themes, verbe_tense, "
    "narrative_type, langue, dialogue_type, tone, atmosphere, current_resume, last_update) "
    "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)";
constexpr std::string_view kAIGuidelineExists =
    "SELECT 1 FROM book_ai_guide_line WHERE user_id=?1 AND book_id=?2";
// Same column order as the sync insert below, so a complete row can be carried over field by
// field.
constexpr std::string_view kCompleteAIGuideline =
    "SELECT user_id, book_id, global_resume, themes, verbe_tense, narrative_type, langue, "
    "dialogue_type, tone, atmosphere, current_resume, last_update FROM book_ai_guide_line "
    "WHERE user_id=?1 AND book_id=?2";
constexpr std::string_view kInsertAIGuidelineForSync =
    "INSERT INTO book_ai_guide_line (user_id, book_id, global_resume, themes, verbe_tense, "
    "narrative_type, langue, dialogue_type, tone, atmosphere, current_resume, last_update) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
constexpr std::string_view kSyncedAIGuidelines =
    "SELECT book_id, last_update FROM book_ai_guide_line WHERE user_id = ?1";

constexpr Msg kGetFailed{"Impossible de récupérer la ligne directrice.",
                         "Unable to retrieve guideline."};
constexpr Msg kExistsFailed{"Impossible de vérifier l'existence de la ligne directrice.",
                            "Unable to check guideline existence."};
// Covers both steps of save_guideline, so the message does not tell whether the update or the
// insert failed.
constexpr Msg kSaveFailed{"Impossible de mettre à jour la ligne directrice.",
                          "Unable to update guideline."};
constexpr Msg kInsertFailed{"Impossible d'insérer la ligne directrice.",
                            "Unable to insert guideline."};
constexpr Msg kSyncedFailed{"Impossible de récupérer les lignes directrices synchronisées.",
                            "Unable to retrieve synced guidelines."};

// Used for a missing row, which is reported as not found and so stays distinct from a failed
// query.
constexpr Msg kAINotFound{"Ligne directrice IA non trouvée.", "AI guideline not found."};
constexpr Msg kAIGetFailed{"Impossible de récupérer la ligne directrice IA.",
                           "Unable to retrieve AI guideline."};
// Shared by both steps of save_ai_guideline and by the sync insert.
constexpr Msg kAIInsertFailed{"Impossible d'insérer la ligne directrice IA.",
                              "Unable to insert AI guideline."};
constexpr Msg kAIExistsFailed{"Impossible de vérifier l'existence de la ligne directrice IA.",
                              "Unable to check AI guideline existence."};
constexpr Msg kAISyncedFailed{"Impossible de récupérer les lignes directrices IA synchronisées.",
                              "Unable to retrieve synced AI guidelines."};

AppError internal(const Msg& m, bool en) { return AppError::internal(m.str(en)); }

// A one-row existence check that only a failed prepare turns into an error.
Result<bool> row_exists(db::Connection& c, std::string_view sql, const std::string& user_id,
                        const std::string& book_id, const Msg& prepare_failed, bool en) {
  auto st = c.prepare(sql);
  if (!st) return fail(internal(prepare_failed, en));
  // A failed bind answers false, just as a missing row does.
  if (!st->bind_all(user_id, book_id)) return false;
  auto row = st->step();
  // True needs a step that succeeded and that reached a row; a step that fails is reported as
  // absent.
  return row && *row;
}

// Works for either table because both listing queries select book_id and then last_update. A query
// passed here must keep that pair in that order.
Result<std::vector<SyncedGuidelineRow>> synced_rows(db::Connection& c, std::string_view sql,
                                                    const std::string& user_id, const Msg& failed,
                                                    bool en) {
  auto rows = db::query_all(
      c, sql, [](db::Row& r) { return SyncedGuidelineRow{r.text(0), r.i64(1)}; }, user_id);
  if (!rows) return fail(internal(failed, en));
  return std::move(*rows);
}
}  // namespace

// ---- book_guide_line ------------------------------------------------------------------------

Result<std::vector<GuidelineTexts>> get_guideline(db::Connection& c, const std::string& user_id,
                                                  const std::string& book_id, bool en) {
  // Texts that synchronisation stored as NULL read as absent (the service makes them empty).
  auto rows = db::query_all(
      c, kGetGuideline,
      [](db::Row& r) {
        // Index n fills the n-th member of GuidelineTexts, so the SELECT's column order and the
        // struct's member order have to stay the same.
        return GuidelineTexts{r.opt_text(0), r.opt_text(1), r.opt_text(2), r.opt_text(3),
                              r.opt_text(4), r.opt_text(5), r.opt_text(6), r.opt_text(7),
                              r.opt_text(8), r.opt_text(9)};
      },
      book_id, user_id);
  // Just a failed query is an error; a book without a guideline gives an empty vector.
  if (!rows) return fail(internal(kGetFailed, en));
  return std::move(*rows);
}

// Writes the guideline whether or not a row exists. For a new book the update matches 0 rows and
// the insert runs; on the next save the update matches 1 row and the function returns before the
// insert.
Result<bool> save_guideline(db::Connection& c, const std::string& user_id,
                            const std::string& book_id, const GuidelineTexts& t,
                            int64_t last_update, bool en) {
  auto updated = db::execute(c, kUpdateGuideline, t.tone, t.atmosphere, t.writing_style, t.themes,
                             t.symbolism, t.motifs, t.narrative_voice, t.pacing,
                             t.intended_audience, t.key_messages, last_update, user_id, book_id);
  if (!updated) return fail(internal(kSaveFailed, en));
  // SQLite counts a matched row as changed even when the new values equal the old, so saving an
  // unchanged guideline stops here and does not go on to insert a second row.
  if (*updated > 0) return true;
  // The key moves to the front and the texts follow in the same order as before.
  auto inserted = db::execute(c, kInsertGuideline, user_id, book_id, t.tone, t.atmosphere,
                              t.writing_style, t.themes, t.symbolism, t.motifs, t.narrative_voice,
                              t.pacing, t.intended_audience, t.key_messages, last_update);
  if (!inserted) return fail(internal(kSaveFailed, en));
  return *inserted > 0;
}

Result<bool> guideline_exists(db::Connection& c, const std::string& user_id,
                              const std::string& book_id, bool en) {
  return row_exists(c, kGuidelineExists, user_id, book_id, kExistsFailed, en);
}

// Inserts without trying an update first, so it is meant for a row that is not there yet;
// guideline_exists answers that. A row refused by the table's constraints comes back as
// kInsertFailed.
Result<bool> insert_guideline_for_sync(db::Connection& c, const std::string& user_id,
                                       const std::string& book_id, const GuidelineTexts& t,
                                       int64_t last_update, bool en) {
  auto n = db::execute(c, kInsertGuidelineForSync, user_id, book_id, t.tone, t.atmosphere,
                       t.writing_style, t.themes, t.symbolism, t.motifs, t.narrative_voice,
                       t.pacing, t.intended_audience, t.key_messages, last_update);
  if (!n) return fail(internal(kInsertFailed, en));
  return *n > 0;
}

// Lists each guideline of the user by book and time, without its texts. No guideline at all gives
// an empty list.
Result<std::vector<SyncedGuidelineRow>> get_synced_guidelines(db::Connection& c,
                                                              const std::string& user_id,
                                                              bool en) {
  return synced_rows(c, kSyncedGuidelines, user_id, kSyncedFailed, en);
}

Result<std::vector<exchange::BookGuideLineTable>> get_complete_guideline(db::Connection& c,
                                                                     const std::string& user_id,
                                                                     const std::string& book_id,
                                                                     bool en) {
  auto rows = db::query_all(
      c, kCompleteGuideline,
      [](db::Row& r) {
        // Positional again: two required keys, ten texts that may be NULL, then the time. Keeping
        // NULL as absent lets a complete row be passed on without turning missing texts into empty
        // ones.
        return exchange::BookGuideLineTable{r.text(0),      r.text(1),      r.opt_text(2),
                                        r.opt_text(3),  r.opt_text(4),  r.opt_text(5),
                                        r.opt_text(6),  r.opt_text(7),  r.opt_text(8),
                                        r.opt_text(9),  r.opt_text(10), r.opt_text(11),
                                        r.i64(12)};
      },
      user_id, book_id);
  if (!rows) return fail(internal(kGetFailed, en));
  return std::move(*rows);
}

// ---- book_ai_guide_line ---------------------------------------------------------------------

Result<AIGuidelineRow> get_ai_guideline(db::Connection& c, const std::string& user_id,
                                        const std::string& book_id, bool en) {
  // The result has two layers: the outer one tells whether the query ran, the inner one whether it
  // found a row. They are checked in that order below.
  auto row = db::query_optional(
      c, kGetAIGuideline,
      [](db::Row& r) {
        return AIGuidelineRow{r.opt_i64(0),  r.opt_i64(1), r.opt_text(2), r.opt_text(3),
                              r.opt_i64(4),  r.opt_i64(5), r.opt_text(6), r.opt_text(7)};
      },
      user_id, book_id);
  if (!row) return fail(internal(kAIGetFailed, en));
  if (!*row) return fail(AppError::not_found(kAINotFound.str(en)));
  // The first star opens the result and the second the optional; both were checked above, so the
  // row can be moved out.
  return std::move(**row);
}

// Same update-then-insert path as save_guideline. The parameters follow the update's order, and
// neighbours often share a type, so a caller that swaps narrative_type and dialogue_type gets no
// compile error.
Result<bool> save_ai_guideline(db::Connection& c, const std::string& user_id,
                               const std::string& book_id,
                               const std::optional<int64_t>& narrative_type,
                               const std::optional<int64_t>& dialogue_type,
                               const std::optional<std::string>& global_resume,
                               const std::optional<std::string>& atmosphere,
                               const std::optional<int64_t>& verbe_tense,
                               const std::optional<int64_t>& langue,
                               const std::optional<std::string>& themes, int64_t last_update,
                               bool en) {
  auto updated = db::execute(c, kUpdateAIGuideline, narrative_type, dialogue_type, global_resume,
                             atmosphere, verbe_tense, langue, themes, last_update, user_id,
                             book_id);
  if (!updated) return fail(internal(kAIInsertFailed, en));
  // Once the row exists, tone and current_resume keep what they had. After an insert with
  // atmosphere "calm" and a later save with "dark", atmosphere is "dark" while tone is still
  // "calm".
  if (*updated > 0) return true;
  // tone and current_resume start as copies of atmosphere and the global resume.
  auto inserted = db::execute(c, kInsertAIGuideline, user_id, book_id, global_resume, themes,
                              verbe_tense, narrative_type, langue, dialogue_type, atmosphere,
                              atmosphere, global_resume, last_update);
  if (!inserted) return fail(internal(kAIInsertFailed, en));
  return *inserted > 0;
}

Result<bool> ai_guideline_exists(db::Connection& c, const std::string& user_id,
                                 const std::string& book_id, bool en) {
  return row_exists(c, kAIGuidelineExists, user_id, book_id, kAIExistsFailed, en);
}

// Also reads tone, which get_ai_guideline leaves out, so this is the form that holds the full row.
// A missing row is an empty vector here, not the not-found error of get_ai_guideline.
Result<std::vector<exchange::BookAIGuideLineTable>> get_complete_ai_guideline(
    db::Connection& c, const std::string& user_id, const std::string& book_id, bool en) {
  auto rows = db::query_all(
      c, kCompleteAIGuideline,
      [](db::Row& r) {
        // The four codes are at indexes 4 to 7 in the order verbe_tense, narrative_type, langue,
        // dialogue_type. All are read as optional integers, so a changed column order would mix
        // them up without an error.
        return exchange::BookAIGuideLineTable{r.text(0),      r.text(1),     r.opt_text(2),
                                          r.opt_text(3),  r.opt_i64(4),  r.opt_i64(5),
                                          r.opt_i64(6),   r.opt_i64(7),  r.opt_text(8),
                                          r.opt_text(9),  r.opt_text(10), r.i64(11)};
      },
      user_id, book_id);
  if (!rows) return fail(internal(kAIGetFailed, en));
  return std::move(*rows);
}

// Takes tone and current_resume as separate values, where save_ai_guideline derives them, so a row
// whose copies have since diverged is stored faithfully. The four codes are in the insert's order,
// not in that of save_ai_guideline.
Result<bool> insert_ai_guideline_for_sync(
    db::Connection& c, const std::string& user_id, const std::string& book_id,
    const std::optional<std::string>& global_resume, const std::optional<std::string>& themes,
    const std::optional<int64_t>& verbe_tense, const std::optional<int64_t>& narrative_type,
    const std::optional<int64_t>& langue, const std::optional<int64_t>& dialogue_type,
    const std::optional<std::string>& tone, const std::optional<std::string>& atmosphere,
    const std::optional<std::string>& current_resume, int64_t last_update, bool en) {
  auto n = db::execute(c, kInsertAIGuidelineForSync, user_id, book_id, global_resume, themes,
                       verbe_tense, narrative_type, langue, dialogue_type, tone, atmosphere,
                       current_resume, last_update);
  if (!n) return fail(internal(kAIInsertFailed, en));
  return *n > 0;
}

// The assistant table's listing uses the same row type as the writing guideline's, so the caller
// has to remember which table a result came from.
Result<std::vector<SyncedGuidelineRow>> get_synced_ai_guidelines(db::Connection& c,
                                                                 const std::string& user_id,
                                                                 bool en) {
  return synced_rows(c, kSyncedAIGuidelines, user_id, kAISyncedFailed, en);
}

}  // namespace pennox::domains::guideline::GuidelineRepository
