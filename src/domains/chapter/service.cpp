/*
 * Stands between callers that work in plain text and repositories that hold only encrypted text:
 * titles, texts, summaries and goals are encrypted on the way in and decrypted on the way out,
 * with a cipher obtained for the user inside the call. The functions keep no state of their own;
 * what links them is the database, above all the last-opened row, which reading a whole chapter
 * writes and reopening a book reads back. TRY hands an error straight to the caller, so the order
 * of steps decides what has already been written when something fails. Deletions gather what the
 * chapter held first, then go through the deletion recorder.
 */
#include "domains/chapter/service.h"

#include <limits>

#include "domains/chapter/repo.h"
#include "domains/chapter_content/repo.h"
#include "deletions/repo.h"
#include "deletions/seen_texts.h"
#include "domains/sync_state/repo.h"
#include "helpers/crypto.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/storage_notice.h"
#include "helpers/time_util.h"

namespace pennox::domains::chapter::ChapterService {

namespace {

namespace CCR = chapter_content::ChapterContentRepository;
using helpers::FieldCipher;

// French first, English second; the language flag picks one when the message is turned into a
// string.
constexpr Msg kDuplicateTitle{"Ce nom de chapitre existe déjà.",
                              "This chapter name already exists."};

// Keeps an absent value distinct from an empty one. The result points into the argument's own
// string, so that optional must outlive it; a temporary would leave it dangling.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

// Uses up the row, whose id is moved out. The version comes from the caller because it is the one
// that was asked for. A title that cannot be decrypted fails the whole call.
Result<ChapterProps> open_row(const FieldCipher& cipher, chapter_content::WholeChapterRow& row,
                              int64_t version) {
  ChapterProps p;
  p.chapter_id = std::move(row.chapter_id);
  p.title = TRY(cipher.decrypt(row.title));
  p.chapter_order = row.chapter_order;
  p.chapter_content =
      ChapterContent{version, TRY(cipher.decrypt_or_empty(row.content)), row.words_count};
  return p;
}

}  // namespace

// The duplicate check runs only when no id is supplied: a caller bringing its own chapter_id gets
// the insert without it, even if the book already has that title.
Result<std::string> add_chapter(db::Connection& c, const std::string& user_id,
                                const std::string& book_id, const std::string& title,
                                int64_t words_count, int64_t chapter_order, bool en,
                                const std::optional<std::string>& chapter_id) {
  // Taken from the plain title, because the lookup for an existing title compares digests, not
  // encrypted text.
  std::string digest = helpers::hash_name(title);
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string encrypted = TRY(cipher.encrypt(title));
  if (!chapter_id) {
    if (TRY(ChapterRepository::find_chapter_by_title(c, user_id, book_id, digest, en)))
      return fail(AppError::internal(kDuplicateTitle.str(en)));
  }
  std::string id = TRY(helpers::id_or_new_uuid(chapter_id, en));
  return ChapterRepository::insert_chapter(c, id, user_id, book_id, encrypted, digest, words_count,
                                           chapter_order, en);
}

// Digest and encrypted title are rewritten together, so that a later search by title finds the new
// name and no longer the old one. No duplicate check is made here; the answer is false when the
// user has no such chapter.
Result<bool> update_chapter(db::Connection& c, const std::string& user_id,
                            const std::string& chapter_id, const std::string& title,
                            int64_t chapter_order, bool en) {
  std::string digest = helpers::hash_name(title);
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string encrypted = TRY(cipher.encrypt(title));
  return ChapterRepository::update_chapter(c, user_id, chapter_id, encrypted, digest, chapter_order,
                                           helpers::now_unix(), en);
}

// All that the record says about the chapter's texts is read before the delete, which removes
// those texts by cascade: read afterwards, the latest text time would be none. An error in one of
// these reads returns with the chapter still in place.
Result<bool> delete_chapter(db::Connection& c, const std::string& user_id,
                            const std::string& book_id, const std::string& chapter_id,
                            int64_t deleted_at, bool en) {
  // The record carries the removed row's own id as its id, and the texts it held here.
  deletions::Deletion d{"book_chapters", chapter_id, book_id, deleted_at,
                        TRY(ChapterRepository::latest_text_time(c, user_id, chapter_id, en)),
                        TRY(deletions::chapter_seen_texts(c, user_id, chapter_id, en)),
                        deletions::seen_bases(TRY(sync_state::SyncStateRepository::bases_generation(c, user_id, en)),
                                              TRY(deletions::chapter_seen_bases(c, user_id, chapter_id, en)))};
  // The delete is handed over as a callable because the repository's own delete leaves no record;
  // calling it directly would lose the trace of the removal.
  return deletions::delete_recorded(c, user_id, d, en, [&] {
    return ChapterRepository::delete_chapter(c, user_id, chapter_id, en);
  });
}

// Only the first four members of the record are given and the others keep their defaults, since no
// chapter text goes away with a link.
Result<bool> delete_chapter_info(db::Connection& c, const std::string& user_id,
                                 const std::string& book_id, const std::string& chapter_info_id,
                                 int64_t deleted_at, bool en) {
  deletions::Deletion d{"book_chapter_infos", chapter_info_id, book_id, deleted_at};
  return deletions::delete_recorded(c, user_id, d, en, [&] {
    return ChapterRepository::delete_chapter_info(c, user_id, chapter_info_id, en);
  });
}

// Lists titles without texts: the content is left as none, not as an empty text. One title that
// fails to decrypt fails the whole list.
Result<std::vector<ChapterProps>> get_chapters(db::Connection& c, const std::string& user_id,
                                               const std::string& book_id, bool en) {
  auto rows = TRY(ChapterRepository::get_chapters(c, user_id, book_id, en));
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::vector<ChapterProps> out;
  out.reserve(rows.size());
  for (auto& r : rows) {
    out.push_back(ChapterProps{std::move(r.chapter_id), TRY(cipher.decrypt(r.title)),
                               r.chapter_order, std::nullopt});
  }
  return out;
}

// The text is read before the position is saved, so a failed read leaves the last-opened row as it
// was. Without a book_id nothing is remembered.
Result<ChapterProps> get_whole_chapter(db::Connection& c, const std::string& user_id,
                                       const std::string& chapter_id, int64_t version,
                                       const std::optional<std::string>& book_id, bool en) {
  auto row = TRY(CCR::get_whole_chapter(c, user_id, chapter_id, version, en));
  auto cipher = TRY(FieldCipher::for_user(user_id));
  // Only a memory of where the author was: failing it (a full disk) must not keep the text from
  // being read, exactly when it is most needed.
  if (book_id) {
    // Held in a variable instead of going through TRY, which would return the error and withhold
    // the text.
    auto st = ChapterRepository::save_last_chapter(c, user_id, *book_id, chapter_id, version, en);
    if (!st) {
      // SQLite may answer null here, and building a path from a null pointer is undefined, hence
      // the empty string in its place.
      const char* file = sqlite3_db_filename(c.raw(), "main");
      helpers::note_unremembered(helpers::kLastChapterNote, st.error(),
                                 std::filesystem::path(file ? file : ""));
    }
  }
  return open_row(cipher, row, version);
}

// A remembered chapter goes through get_whole_chapter, which saves the same position again. The
// query further down serves only a book with no remembered chapter, and that path saves nothing.
Result<std::optional<ChapterProps>> get_last_chapter(db::Connection& c, const std::string& user_id,
                                                     const std::string& book_id, bool en) {
  auto last = TRY(ChapterRepository::get_last_opened_chapter(c, user_id, book_id, en));
  if (last) return get_whole_chapter(c, user_id, last->chapter_id, last->version, book_id, en);

  auto rows = TRY(CCR::get_last_chapter(c, user_id, book_id, en));
  // A book with nothing to open is a success holding none, not an error.
  if (rows.empty()) return std::optional<ChapterProps>{};
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto& row = rows.front();
  ChapterProps p;
  p.chapter_id = std::move(row.chapter_id);
  p.title = TRY(cipher.decrypt_or_empty(row.title));
  p.chapter_order = row.chapter_order;
  p.chapter_content =
      ChapterContent{row.version, TRY(cipher.decrypt_or_empty(row.content)), row.words_count};
  return std::optional<ChapterProps>(std::move(p));
}

// Reads the text alone and, unlike get_whole_chapter, leaves the last-opened row untouched.
Result<std::string> get_chapter_content(db::Connection& c, const std::string& user_id,
                                        const std::string& chapter_id, int64_t version, bool en) {
  auto stored = TRY(CCR::get_content(c, user_id, chapter_id, version, en));
  auto cipher = TRY(FieldCipher::for_user(user_id));
  return cipher.decrypt_or_empty(stored);
}

// Looks one version down: asked for version 3, it queries with 2. A row found is answered under
// its own version number; with none, the answer is version 3 with an empty text and 0 words, so
// callers need no separate case for a missing companion.
Result<ChapterContent> get_companion_content(db::Connection& c, const std::string& user_id,
                                             const std::string& chapter_id, int64_t version,
                                             bool en) {
  // Below the smallest version there is nothing to look up (and version - 1 would overflow).
  if (version == std::numeric_limits<int64_t>::min()) return ChapterContent{version, "", 0};
  auto rows = TRY(CCR::get_companion_content(c, user_id, chapter_id, version - 1, en));
  if (rows.empty()) return ChapterContent{version, "", 0};
  auto cipher = TRY(FieldCipher::for_user(user_id));
  auto& row = rows.front();
  return ChapterContent{row.version, TRY(cipher.decrypt_or_empty(row.content)), row.words_count};
}

// The word count is stored as the caller gives it, since it cannot be worked out from the
// encrypted text. An empty content is encrypted like any other.
Result<bool> save_chapter_content(db::Connection& c, const std::string& user_id,
                                  const std::string& chapter_id, int64_t version,
                                  const std::string& content, int64_t words_count, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string encrypted = TRY(cipher.encrypt(content));
  return CCR::save_content(c, user_id, chapter_id, version, encrypted, words_count,
                           helpers::now_unix(), en);
}

// Folds one row per link into one entry per act. Rows for act 1 with an incident, act 1 with a
// plot point and act 2 with neither give two entries, the first holding one incident and one plot
// point.
Result<std::vector<ChapterStoryProps>> get_chapter_story(db::Connection& c,
                                                         const std::string& user_id,
                                                         const std::string& chapter_id, bool en) {
  auto rows = TRY(ChapterRepository::get_chapter_story(c, user_id, chapter_id, en));
  auto cipher = TRY(FieldCipher::for_user(user_id));
  // Entries in the order their act is first met.
  std::vector<ChapterStoryProps> out;
  for (const auto& r : rows) {
    // Looked up afresh for each row, because adding an entry to the vector can move the others and
    // invalidate an earlier pointer.
    ChapterStoryProps* entry = nullptr;
    for (auto& e : out)
      if (e.act_id == r.act_id) entry = &e;
    // The entry's own summary and goal come from the first row of its act; later rows of that act
    // add only incidents and plot points.
    if (!entry) {
      entry = &out.emplace_back();
      entry->act_id = r.act_id;
      entry->summary = TRY(cipher.decrypt_or_empty(view(r.act_summary)));
      entry->chapter_summary = TRY(cipher.decrypt_or_empty(view(r.chapter_summary)));
      entry->chapter_goal = TRY(cipher.decrypt_or_empty(view(r.chapter_goal)));
    }
    if (r.incident_id) {
      std::string title = TRY(cipher.decrypt_or_empty(view(r.incident_title)));
      std::string summary = TRY(cipher.decrypt_or_empty(view(r.incident_summary)));
      bool seen = false;
      // Compared once decrypted, by title and summary and not by id: two links to one incident
      // list it once, with the link summary and goal of the first row met.
      for (const auto& i : entry->incidents)
        seen = seen || (i.incident_title == title && i.incident_summary == summary);
      if (!seen) {
        // These two texts are taken from the current row, not copied from the entry, which may
        // have been filled from another link of the same act.
        entry->incidents.push_back(
            ChapterStoryIncident{std::move(title), std::move(summary),
                                 TRY(cipher.decrypt_or_empty(view(r.chapter_summary))),
                                 TRY(cipher.decrypt_or_empty(view(r.chapter_goal)))});
      }
    }
    // Not an alternative to the incident: a single link may carry both, and then feeds both lists.
    if (r.plot_point_id) {
      std::string title = TRY(cipher.decrypt_or_empty(view(r.plot_title)));
      std::string summary = TRY(cipher.decrypt_or_empty(view(r.plot_summary)));
      bool seen = false;
      for (const auto& p : entry->plot_points)
        seen = seen || (p.plot_title == title && p.plot_summary == summary);
      if (!seen) {
        entry->plot_points.push_back(
            ChapterStoryPlotPoint{std::move(title), std::move(summary),
                                  TRY(cipher.decrypt_or_empty(view(r.chapter_summary))),
                                  TRY(cipher.decrypt_or_empty(view(r.chapter_goal)))});
      }
    }
  }
  return out;
}

// Applies one act, incident and plot point to all the chapters given; only the summary and goal
// differ between them. Chapters are written one after the other with no transaction opened here,
// so if the third fails, the first two updates have already run.
Status update_chapter_info(db::Connection& c, const std::vector<ActChapter>& chapters,
                           const std::string& user_id, int64_t act_id, const std::string& book_id,
                           const std::optional<std::string>& incident_id,
                           const std::optional<std::string>& plot_point_id, bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  for (const auto& ch : chapters) {
    std::string summary = TRY(cipher.encrypt_non_empty(ch.summary));
    std::string goal = TRY(cipher.encrypt_non_empty(ch.goal));
    // The goal is passed as a string that is present even when empty, so the repository's NULL for
    // an absent goal does not arise from here. The boolean answer is not looked at; only an error
    // stops the loop.
    TRY(ChapterRepository::update_chapter_info(c, user_id, ch.chapter_id, act_id, book_id,
                                               incident_id, plot_point_id, summary, goal,
                                               helpers::now_unix(), en));
  }
  return {};
}

}  // namespace pennox::domains::chapter::ChapterService
