#include "domains/chapter_content/draft_service.h"

#include "domains/chapter_content/draft_repo.h"
#include "helpers/field_cipher.h"
#include "helpers/time_util.h"
#include "exchange/text_bases.h"
#include "exchange/text_digest.h"

namespace pennox::domains::chapter_content::ChapterDraftService {

namespace Repo = ChapterDraftRepository;
using helpers::FieldCipher;

Result<bool> save_draft(db::Connection& c, const std::string& user_id,
                        const std::string& chapter_id, int64_t version,
                        const std::string& content, const std::optional<nlohmann::json>& read,
                        bool en) {
  auto cipher = TRY(FieldCipher::for_user(user_id));
  std::string encrypted = TRY(cipher.encrypt(content));
  // The text it is typed on, for a draft kept for the first time: the one the window read, else
  // the stored one now.
  auto typed_on = read ? std::optional<std::string>(exchange::document_digest(*read))
                       : TRY(exchange::stored_version_digest(c, user_id, chapter_id, version, en));
  return Repo::save_draft(c, user_id, chapter_id, version, encrypted, helpers::now_unix(),
                          typed_on, en);
}

Result<DraftStanding> get_draft_standing(db::Connection& c, const std::string& user_id,
                                         const std::string& chapter_id, int64_t version,
                                         const std::optional<nlohmann::json>& read, bool en) {
  DraftStanding out;
  out.draft = TRY(get_draft(c, user_id, chapter_id, version, en));
  if (!out.draft) return out;
  auto typed_on = TRY(Repo::get_typed_on(c, user_id, chapter_id, version, en));
  if (!typed_on) return out;
  auto now = read ? std::optional<std::string>(exchange::document_digest(*read))
                  : TRY(exchange::stored_version_digest(c, user_id, chapter_id, version, en));
  if (!now) return out;
  if (*typed_on) {
    out.stored_changed = *now != **typed_on;
    return out;
  }
  // No text recorded as the one it was typed on (a draft of an earlier release, or one typed
  // on a version then empty): a stored text other than the draft's own was not seen, and is kept.
  const auto typed = nlohmann::json::parse(*out.draft, nullptr, false);
  out.stored_changed = typed.is_discarded() || *now != exchange::document_digest(typed);
  return out;
}

Result<std::optional<std::string>> get_draft(db::Connection& c, const std::string& user_id,
                                             const std::string& chapter_id, int64_t version,
                                             bool en) {
  auto stored = TRY(Repo::get_draft(c, user_id, chapter_id, version, en));
  if (!stored) return std::optional<std::string>{};
  auto cipher = TRY(FieldCipher::for_user(user_id));
  return std::optional<std::string>(TRY(cipher.decrypt(*stored)));
}

Status stand_draft_on_stored(db::Connection& c, const std::string& user_id,
                             const std::string& chapter_id, int64_t version, bool en) {
  auto typed_on = TRY(Repo::get_typed_on(c, user_id, chapter_id, version, en));
  if (!typed_on) return {};
  auto now = TRY(exchange::stored_version_digest(c, user_id, chapter_id, version, en));
  if (now != *typed_on) TRY(Repo::set_typed_on(c, user_id, chapter_id, version, now, en));
  return {};
}

Result<bool> delete_draft(db::Connection& c, const std::string& user_id,
                          const std::string& chapter_id, int64_t version, bool en) {
  return Repo::delete_draft(c, user_id, chapter_id, version, en);
}

}  // namespace pennox::domains::chapter_content::ChapterDraftService
