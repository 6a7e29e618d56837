// ChapterRepository: the statements on book_chapters and user_last_chapter, and the export reads.
#include "domains/chapter/repo.h"

#include <cstdio>
#include <set>
#include <unordered_map>

#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::domains::chapter::ChapterRepository {

namespace {

// SQLite sorts NULL first, so chapters received without an order lead the list, and they read as
// order 0.
constexpr std::string_view kGetChapters =
    "SELECT chapter_id, title, chapter_order FROM book_chapters WHERE book_id=?1 AND author_id=?2 "
    "ORDER BY chapter_order";
// The match is on hashed_title, not on title, within one author's book. A received row whose
// hashed_title is NULL is never found, because = is not true for NULL.
constexpr std::string_view kFindByTitle =
    "SELECT chapter_id FROM book_chapters WHERE author_id=?1 AND book_id=?2 AND hashed_title=?3";
// The author comes before the book here and the other way round in kInsertSyncedChapter. All of
// them are texts, so a call bound in the wrong order would not fail to compile.
constexpr std::string_view kInsertChapter =
    "INSERT INTO book_chapters (chapter_id, author_id, book_id, title, hashed_title, words_count, "
    "chapter_order, last_update) VALUES (?1,?2,?3,?4,?5,?6,?7,?8)";
constexpr std::string_view kUpdateChapter =
    "UPDATE book_chapters SET title=?1, hashed_title=?2, chapter_order=?3, last_update=?4 WHERE "
    "author_id=?5 AND chapter_id=?6";
constexpr std::string_view kDeleteChapter =
    "DELETE FROM book_chapters WHERE author_id=?1 AND chapter_id=?2";
// An aggregate without GROUP BY gives exactly one row, holding NULL when the chapter has no text.
constexpr std::string_view kLatestTextTime =
    "SELECT MAX(last_update) FROM book_chapter_content WHERE author_id=?1 AND chapter_id=?2";

constexpr std::string_view kGetLastOpened =
    "SELECT chapter_id as chapter_id,version FROM user_last_chapter WHERE user_id=?1 AND "
    "book_id=?2";
constexpr std::string_view kUpdateLastChapter =
    "UPDATE user_last_chapter SET chapter_id=?1, version=?2 WHERE user_id=?3 AND book_id=?4";
constexpr std::string_view kInsertLastChapter =
    "INSERT INTO user_last_chapter (user_id, book_id, chapter_id, version) VALUES (?1,?2,?3,?4)";

// The left join keeps chapters that have no text; their available_versions is NULL. Otherwise the
// versions come as one comma-separated text, such as "2,3", in which DISTINCT lists each version
// once. SQLite promises no order inside that text.
constexpr std::string_view kExportInfo =
    "SELECT bc.chapter_id, bc.title, bc.chapter_order, GROUP_CONCAT(DISTINCT bcc.version) AS "
    "available_versions FROM book_chapters bc LEFT JOIN book_chapter_content bcc ON bc.chapter_id "
    "= bcc.chapter_id WHERE bc.author_id = ?1 AND bc.book_id = ?2 GROUP BY bc.chapter_id, "
    "bc.title, bc.chapter_order ORDER BY bc.chapter_order";
// The export reads the chapter list (ids and order only, so that the sort never carries a text),
// then each chosen text once by its chapter and version.
constexpr std::string_view kExportChapters =
    "SELECT chapter.chapter_id, chapter.title, chapter.chapter_order, (SELECT MAX(version) FROM "
    "book_chapter_content WHERE chapter_id = chapter.chapter_id AND version > 1) FROM "
    "book_chapters AS chapter WHERE chapter.book_id = ?1 ORDER BY chapter.chapter_order";
constexpr std::string_view kVersionText =
    "SELECT content FROM book_chapter_content WHERE chapter_id = ?1 AND version = ?2";

constexpr std::string_view kSyncedChapters =
    "SELECT chapter_id, book_id, title, last_update FROM book_chapters WHERE author_id = ?1";
// read_chapter_row depends on this column order, which kCompleteChapter repeats; a column added to
// one must be added to both and to the reader.
constexpr std::string_view kBookChapters =
    "SELECT chapter_id, book_id, author_id, title, hashed_title, words_count, chapter_order, "
    "last_update FROM book_chapters WHERE author_id=?1 AND book_id=?2";
constexpr std::string_view kCompleteChapter =
    "SELECT chapter_id, book_id, author_id, title, hashed_title, words_count, chapter_order, "
    "last_update FROM book_chapters WHERE chapter_id = ?1";
constexpr std::string_view kChapterExists =
    "SELECT 1 FROM book_chapters WHERE chapter_id=?1 AND author_id=?2";
constexpr std::string_view kInsertSyncedChapter =
    "INSERT INTO book_chapters (chapter_id, book_id, author_id, title, hashed_title, words_count, "
    "chapter_order, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

constexpr Msg kGetChaptersFailed{"Impossible de récupérer les chapitres.",
                                 "Unable to retrieve chapters."};
constexpr Msg kDuplicateCheckFailed{"Impossible de vérifier la duplication du nom.",
                                    "Unable to verify name duplication."};
constexpr Msg kAddNoRow{"Une erreur s'est passé lors de l'ajout du chapitre.",
                        "Error adding chapter."};
constexpr Msg kAddFailed{"Impossible d'ajouter le chapitre.", "Unable to add chapter."};
constexpr Msg kUpdateFailed{"Impossible de mettre à jour le chapitre.",
                            "Unable to update chapter."};
constexpr Msg kDeleteFailed{"Impossible de supprimer le chapitre.", "Unable to delete chapter."};
constexpr Msg kLastOpenedFailed{"Impossible de récupérer le dernier chapitre ouvert.",
                                "Unable to retrieve last opened chapter."};
constexpr Msg kSaveLastFailed{"Impossible d'enregistrer le dernier chapitre.",
                              "Unable to save last chapter."};
constexpr Msg kExportInfoFailed{"Impossible de récupérer les informations d'export des chapitres.",
                                "Unable to retrieve chapters export info."};
constexpr Msg kNoChapters{"Aucun chapitre trouvé.", "No chapters found."};
constexpr Msg kSelectedFailed{"Impossible de récupérer le contenu des chapitres sélectionnés.",
                              "Unable to retrieve selected chapters content."};
constexpr Msg kSyncedFailed{"Impossible de récupérer les chapitres synchronisés.",
                            "Unable to retrieve synced chapters."};
constexpr Msg kCompleteFailed{"Impossible de récupérer le chapitre complet.",
                              "Unable to retrieve complete chapter."};
constexpr Msg kInsertSyncedFailed{"Impossible d'insérer le chapitre.", "Unable to insert chapter."};

// Replaces whatever the database reported with the message in the user's language, the English one
// when en is true.
AppError internal(const Msg& m, bool en) {
  return AppError::internal(m.str(en));
}

// hashed_title and chapter_order may be NULL in a row received by synchronisation.
exchange::BookChaptersTable read_chapter_row(db::Row& r) {
  // words_count stays optional, whereas a missing hash becomes "" and a missing order 0; after
  // reading, those two can no longer be told from stored values of "" and 0.
  return exchange::BookChaptersTable{r.text(0),          r.text(1),    r.text(2),      r.text(3),
                                 r.text_or_empty(4), r.opt_i64(5), r.i64_or(6, 0), r.i64(7)};
}

}  // namespace

// ---- chapters --------------------------------------------------------------------------------

Result<std::vector<ChapterRow>> get_chapters(db::Connection& c, const std::string& user_id,
                                             const std::string& book_id, bool en) {
  auto rows = db::query_all(
      c, kGetChapters,
      [](db::Row& r) {
        return ChapterRow{r.text(0), r.text(1), r.i64_or(2, 0)};
      },
      book_id, user_id);
  if (!rows) return fail(internal(kGetChaptersFailed, en));
  // Moves the list out of the Result, as *rows is a named value and would otherwise be copied. The
  // other reads below do the same.
  return std::move(*rows);
}

// Only says whether such a title is in the book. It does not exclude a given chapter, so a chapter
// being saved under its present title also finds itself.
Result<bool> find_chapter_by_title(db::Connection& c, const std::string& user_id,
                                   const std::string& book_id, const std::string& hashed_title,
                                   bool en) {
  auto found = db::exists(c, kFindByTitle, user_id, book_id, hashed_title);
  if (!found) return fail(internal(kDuplicateCheckFailed, en));
  return *found;
}

// Stamps the row with the current time and hands back the id it was given, so the caller must have
// chosen the id beforehand. No check for an equal title is made here.
Result<std::string> insert_chapter(db::Connection& c, const std::string& chapter_id,
                                   const std::string& user_id, const std::string& book_id,
                                   const std::string& title, const std::string& hashed_title,
                                   int64_t words_count, int64_t chapter_order, bool en) {
  auto n = db::execute(c, kInsertChapter, chapter_id, user_id, book_id, title, hashed_title,
                       words_count, chapter_order, helpers::now_unix());
  if (!n) return fail(internal(kAddFailed, en));
  // A statement that runs but adds no row also counts as a failure, so a returned id means that a
  // row was written.
  if (*n == 0) return fail(internal(kAddNoRow, en));
  return chapter_id;
}

// Writes title, hash, order and time together and leaves words_count alone. The caller passes a
// hash that belongs to the new title, since find_chapter_by_title looks at nothing else. False
// means that the user has no such chapter.
Result<bool> update_chapter(db::Connection& c, const std::string& user_id,
                            const std::string& chapter_id, const std::string& title,
                            const std::string& hashed_title, int64_t chapter_order,
                            int64_t last_update, bool en) {
  auto n = db::execute(c, kUpdateChapter, title, hashed_title, chapter_order, last_update, user_id,
                       chapter_id);
  if (!n) return fail(internal(kUpdateFailed, en));
  return *n > 0;
}

// Gives the time of the newest text among all versions of the chapter. Two empty cases differ: an
// error means that the query failed, an empty optional that the chapter has no text. A failure is
// reported with the deletion message.
Result<std::optional<int64_t>> latest_text_time(db::Connection& c, const std::string& user_id,
                                                const std::string& chapter_id, bool en) {
  auto t = db::query_one(
      c, kLatestTextTime, [](db::Row& r) { return r.opt_i64(0); }, user_id, chapter_id);
  if (!t) return fail(internal(kDeleteFailed, en));
  return *t;
}

// Deletes the row in book_chapters with this statement alone; false means that no row of this user
// had the id.
Result<bool> delete_chapter(db::Connection& c, const std::string& user_id,
                            const std::string& chapter_id, bool en) {
  auto n = db::execute(c, kDeleteChapter, user_id, chapter_id);
  if (!n) return fail(internal(kDeleteFailed, en));
  return *n > 0;
}

// ---- last opened chapter ---------------------------------------------------------------------

Result<std::optional<LastOpenedChapter>> get_last_opened_chapter(db::Connection& c,
                                                                 const std::string& user_id,
                                                                 const std::string& book_id,
                                                                 bool en) {
  auto row = db::query_optional(
      c, kGetLastOpened,
      [](db::Row& r) {
        return LastOpenedChapter{r.text(0), r.i64(1)};
      },
      user_id, book_id);
  // Two levels again: the outer test is for a failed query, while a book that was never opened
  // comes back as a success holding an empty optional.
  if (!row) return fail(internal(kLastOpenedFailed, en));
  return std::move(*row);
}

// Tries the update first and inserts only when it met no row, so these calls keep one entry per
// user and book instead of adding one for every opening.
Result<bool> save_last_chapter(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, const std::string& chapter_id,
                               int64_t version, bool en) {
  auto updated = db::execute(c, kUpdateLastChapter, chapter_id, version, user_id, book_id);
  if (!updated) return fail(internal(kSaveLastFailed, en));
  // SQLite counts the rows that matched, even if their values stay the same, so opening the same
  // chapter and version again ends here and adds no second row.
  if (*updated > 0) return true;
  auto inserted = db::execute(c, kInsertLastChapter, user_id, book_id, chapter_id, version);
  if (!inserted) return fail(internal(kSaveLastFailed, en));
  return *inserted > 0;
}

// ---- export ----------------------------------------------------------------------------------

Result<std::vector<ChapterExportInfoRow>> get_chapters_export_info(db::Connection& c,
                                                                   const std::string& user_id,
                                                                   const std::string& book_id,
                                                                   bool en) {
  auto rows = db::query_all(
      c, kExportInfo,
      [](db::Row& r) {
        // The versions column is handed on as text; splitting it is the caller's work.
        return ChapterExportInfoRow{r.text(0), r.text(1), r.i64_or(2, 0), r.opt_text(3)};
      },
      user_id, book_id);
  if (!rows) return fail(internal(kExportInfoFailed, en));
  return std::move(*rows);
}

namespace {

struct ExportChapterRow {
  std::string chapter_id;
  std::string title;
  int64_t chapter_order = 0;
  // The highest version above 1, or empty. Versions 1, 2 and 4 give 4; a chapter with only version
  // 1 gives empty.
  std::optional<int64_t> latest_version;
};

Result<std::vector<ExportChapterRow>> export_chapters(db::Connection& c, const std::string& book_id) {
  return db::query_all(
      c, kExportChapters,
      [](db::Row& r) {
        return ExportChapterRow{r.text(0), r.text(1), r.i64_or(2, 0), r.opt_i64(3)};
      },
      book_id);
}

// Every stored text of one version of a chapter (a version received without content reads as the
// empty text).
Result<std::vector<std::string>> version_texts(db::Connection& c, const std::string& chapter_id,
                                               int64_t version) {
  return db::query_all(
      c, kVersionText, [](db::Row& r) { return r.text_or_empty(0); }, chapter_id, version);
}

}  // namespace

// Gives every chapter of the book in order with the text of its latest version. A chapter without
// one is still listed, with its title and an empty content, so the result has as many entries as
// the book has chapters. A book with no chapters is a NotFound error, not an empty list.
Result<std::vector<ChapterExportTextRow>> get_chapters_with_content(db::Connection& c,
                                                                    const std::string& book_id,
                                                                    bool en) {
  // The steps sit in a lambda so that TRY leaves only the lambda; whichever step fails, the error
  // is replaced in one place below.
  auto run = [&]() -> Result<std::vector<ChapterExportTextRow>> {
    std::vector<ChapterExportTextRow> out;
    for (auto& ch : TRY(export_chapters(c, book_id))) {
      std::optional<std::string> content;
      if (ch.latest_version) {
        auto texts = TRY(db::query_all(
            c, kVersionText, [](db::Row& r) { return r.opt_text(0); }, ch.chapter_id,
            *ch.latest_version));
        // If several rows carry the same version, only the first is used. A NULL content leaves
        // the optional empty, unlike version_texts, which turns it into "".
        if (!texts.empty()) content = std::move(texts.front());
      }
      out.push_back({std::move(ch.title), ch.chapter_order, std::move(content)});
    }
    return out;
  };
  auto rows = run();
  if (!rows) return fail(internal(kGetChaptersFailed, en));
  // Checked outside the lambda, so that this error keeps its own kind and message and is not
  // turned into the general one.
  if (rows->empty()) return fail(AppError::not_found(kNoChapters.str(en)));
  return std::move(*rows);
}

// Gives the chosen versions of the chosen chapters, in the book's order and not in the order of
// the choices. A choice that names an unknown chapter or version is passed over silently, so the
// result may be empty without being an error.
Result<std::vector<SelectedChapterTextRow>> get_selected_chapters_content(
    db::Connection& c, const std::string& book_id, const std::vector<ChapterVersionChoice>& choices,
    bool en) {
  auto run = [&]() -> Result<std::vector<SelectedChapterTextRow>> {
    // This error never reaches the caller as it stands: its kind is not NotFound, so the code
    // after the lambda replaces it with the general message.
    if (choices.empty()) return fail(AppError::validation("no choice"));
    // The keys are views into the ids held by choices, which outlives the map. The set sorts the
    // versions and drops repeats: choosing versions 3, 2 and 3 of one chapter gives 2, then 3.
    std::unordered_map<std::string_view, std::set<int64_t>> chosen;
    for (const auto& ch : choices) chosen[ch.chapter_id].insert(ch.version);
    std::vector<SelectedChapterTextRow> out;
    auto chapters = TRY(export_chapters(c, book_id));
    if (chapters.empty()) return fail(AppError::not_found(kNoChapters.str(en)));
    for (auto& ch : chapters) {
      auto it = chosen.find(ch.chapter_id);
      if (it == chosen.end()) continue;
      // The id and title are copied, not moved, because the same chapter can give several rows;
      // only the text is moved.
      for (int64_t version : it->second)
        for (auto& text : TRY(version_texts(c, ch.chapter_id, version)))
          out.push_back({ch.chapter_id, ch.title, ch.chapter_order, std::move(text), version});
    }
    return out;
  };
  auto rows = run();
  // "No chapters" keeps its own kind and message. This test must come before the general one,
  // which would otherwise hide it.
  if (!rows && rows.error().kind() == ErrorKind::NotFound) return fail(std::move(rows.error()));
  if (!rows) return fail(internal(kSelectedFailed, en));
  return std::move(*rows);
}

// ---- synchronisation -------------------------------------------------------------------------

Result<std::vector<SyncedChapterRow>> get_synced_chapters(db::Connection& c,
                                                          const std::string& user_id, bool en) {
  auto rows = db::query_all(
      c, kSyncedChapters,
      [](db::Row& r) {
        // The title is passed on as stored; nothing is decrypted here.
        return SyncedChapterRow{r.text(0), r.text(1), r.text(2), r.i64(3)};
      },
      user_id);
  if (!rows) return fail(internal(kSyncedFailed, en));
  return std::move(*rows);
}

Result<std::vector<exchange::BookChaptersTable>> get_book_chapters(db::Connection& c,
                                                               const std::string& user_id,
                                                               const std::string& book_id,
                                                               bool en) {
  auto rows = db::query_all(c, kBookChapters, read_chapter_row, user_id, book_id);
  if (!rows) return fail(internal(kGetChaptersFailed, en));
  return std::move(*rows);
}

// Looks the chapter up by its id alone and answers a list, empty when the id is unknown.
Result<std::vector<exchange::BookChaptersTable>> get_complete_chapter(db::Connection& c,
                                                                  const std::string& chapter_id,
                                                                  bool en) {
  auto rows = db::query_all(c, kCompleteChapter, read_chapter_row, chapter_id);
  if (!rows) return fail(internal(kCompleteFailed, en));
  return std::move(*rows);
}

// Asks whether the chapter is there for this user. Errors read as false too, so false covers both
// "not there" and "could not look"; only a failed prepare is written to stderr.
bool chapter_exists(db::Connection& c, const std::string& user_id, const std::string& chapter_id) {
  auto st = c.prepare(kChapterExists);
  if (!st) {
    std::fprintf(stderr, "DB Error: %s\n", st.error().message().c_str());
    return false;
  }
  if (!st->bind_all(chapter_id, user_id)) return false;
  auto row = st->step();
  return row && *row;
}

// Writes a chapter as received, with the given last_update rather than the current time of
// insert_chapter, so both sides keep the same time for the row. Empty optionals are stored as
// NULL, which is why the reads above allow for a missing hash or order.
Result<bool> insert_synced_chapter(db::Connection& c, const std::string& chapter_id,
                                   const std::string& book_id, const std::string& author_id,
                                   const std::string& title,
                                   const std::optional<std::string>& hashed_title,
                                   std::optional<int64_t> words_count,
                                   std::optional<int64_t> chapter_order, int64_t last_update,
                                   bool en) {
  auto n = db::execute(c, kInsertSyncedChapter, chapter_id, book_id, author_id, title, hashed_title,
                       words_count, chapter_order, last_update);
  if (!n) return fail(internal(kInsertSyncedFailed, en));
  // A plain insert does not replace an existing row: an id already taken, where the table keeps
  // ids unique, comes back as the error above and not as false.
  return *n > 0;
}

}  // namespace pennox::domains::chapter::ChapterRepository
