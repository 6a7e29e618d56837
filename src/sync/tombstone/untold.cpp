/*
 * Keeps two lists in the user's own database: copies the writer has yet to hear about, and books
 * waiting to be sent. The two recording functions write on the connection they are handed, so
 * their rows share the fate of the caller's savepoint; the listing and marking functions reach the
 * database through the session. Titles are encrypted on the way in and decrypted on the way out,
 * while ids and kinds stay in clear. Listing removes nothing: a copy is listed again until its id
 * is passed to mark_copies_told.
 */
#include "sync/tombstone/untold.h"

#include "frame/user_db.h"
#include "helpers/field_cipher.h"
#include "helpers/ids.h"
#include "helpers/messages.h"
#include "helpers/time_util.h"

namespace pennox::sync::tombstone {

namespace {

// The time is bound before the copy's title, so the arguments in note_untold must keep that order.
constexpr std::string_view kInsert =
    "INSERT INTO untold_copies (copy_id, user_id, kind, name, made_at, copy_name) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// Copies recorded at the same clock value fall back on rowid, which keeps their order stable.
constexpr std::string_view kList =
    "SELECT copy_id, kind, name, copy_name FROM untold_copies WHERE user_id = ?1 "
    "ORDER BY made_at, rowid";
// A row that breaks a uniqueness rule of the table is skipped and still counts as success.
constexpr std::string_view kInsertToSend =
    "INSERT OR IGNORE INTO copies_to_send (user_id, book_id) VALUES (?1, ?2)";
// The join hides a book that is gone or has another author; its row stays in the list.
constexpr std::string_view kListToSend =
    "SELECT s.book_id FROM copies_to_send s JOIN zorv_books b ON b.book_id = s.book_id "
    "WHERE s.user_id = ?1 AND b.author_id = ?1 ORDER BY s.rowid";
constexpr std::string_view kMarkTold = "DELETE FROM untold_copies WHERE user_id = ?1 AND copy_id = ?2";

// A list the window made from one listing: never longer than a store's copies could be.
constexpr size_t kMaxIds = 100'000;
constexpr size_t kMaxIdLength = 64;

constexpr Msg kRecordFailed{"Impossible de noter la copie gardée.", "Unable to record the kept copy."};
constexpr Msg kListFailed{"Impossible de lire les copies gardées.", "Unable to read the kept copies."};
constexpr Msg kTooMany{"Trop de copies à marquer.", "Too many copies to mark."};

}  // namespace

Status note_copy_to_send(db::Connection& c, const std::string& u, const std::string& book_id, bool en) {
  if (!db::execute(c, kInsertToSend, u, book_id)) return fail(AppError::internal(kRecordFailed.str(en)));
  return {};
}

Result<std::vector<std::string>> list_copies_to_send(frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) -> Result<std::vector<std::string>> {
    auto rows = db::query_all(u.conn, kListToSend, [](db::Row& r) { return r.text(0); }, u.user_id);
    if (!rows) return fail(AppError::internal(kListFailed.str(u.is_english)));
    return std::move(*rows);
  });
}

Status note_untold(db::Connection& c, const std::string& u, const std::string& kind,
                   const std::string& name, const std::string& copy, bool en) {
  auto k = TRY(helpers::FieldCipher::for_user(u));
  // A failed encryption returns before the insert runs, so no row is left with a title missing.
  auto n = db::execute(c, kInsert, helpers::new_uuid(), u, kind, TRY(k.encrypt(name)),
                       helpers::now_unix(), TRY(k.encrypt(copy)));
  if (!n) return fail(AppError::internal(kRecordFailed.str(en)));
  return {};
}

Result<std::vector<UntoldCopy>> list_untold_copies(frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) -> Result<std::vector<UntoldCopy>> {
    auto rows = db::query_all(
        u.conn, kList, [](db::Row& r) {
          return UntoldCopy{r.text(0), r.text(1), r.text(2), r.opt_text(3).value_or("")};
        }, u.user_id);
    if (!rows) return fail(AppError::internal(kListFailed.str(u.is_english)));
    // Without a cipher the whole listing fails, unlike a single title that does not decrypt.
    auto k = TRY(helpers::FieldCipher::for_user(u.user_id));
    // A name that does not decrypt is told without it rather than never.
    for (auto& copy : *rows) {
      copy.name = k.decrypt(copy.name).value_or("");
      // A NULL copy title was read as empty and is not ciphertext, so it skips decryption.
      if (!copy.copy.empty()) copy.copy = k.decrypt(copy.copy).value_or("");
    }
    return std::move(*rows);
  });
}

Result<bool> mark_copies_told(std::vector<std::string> ids, frame::DbState& db,
                              frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) -> Result<bool> {
    // Checked before the first deletion: 100,000 ids pass, 100,001 are refused with nothing
    // removed.
    if (ids.size() > kMaxIds) return fail(AppError::validation(kTooMany.str(u.is_english)));
    // One savepoint for the batch, so a failing deletion does not leave half of the ids marked.
    auto done = db::in_savepoint(u.conn, [&]() -> Result<bool> {
      for (const auto& id : ids) {
        if (id.size() > kMaxIdLength) continue;
        if (!db::execute(u.conn, kMarkTold, u.user_id, id)) return fail(AppError::internal(kRecordFailed.str(u.is_english)));
      }
      return true;
    });
    return done;
  });
}

}  // namespace pennox::sync::tombstone
