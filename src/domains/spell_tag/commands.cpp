/*
 * Each function here runs its work inside with_user_db and hands the connection, the user id and
 * the language flag of the UserDb to the SpellTagService function of the same name. The payload
 * supplies the remaining arguments; it has no user field, so the user comes from the session side.
 * The service's Result goes back to the caller as it is.
 */
#include "domains/spell_tag/commands.h"

#include "domains/spell_tag/service.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::spell_tag {

Result<std::vector<SpellTagItem>> get_spell_tags(GetSpellTagsData data, DbState& db,
                                                 SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SpellTagService::get_spell_tags(u.conn, u.user_id, data.book_id, u.is_english);
  });
}

Result<SpellTagItem> create_spell_tag(CreateSpellTagData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SpellTagService::create_spell_tag(u.conn, u.user_id, data.book_id, data.name, data.color,
                                             data.id, u.is_english);
  });
}

Result<bool> update_spell_tag(UpdateSpellTagData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SpellTagService::update_spell_tag(u.conn, u.user_id, data.tag_id, data.name, data.color,
                                             u.is_english);
  });
}

Result<bool> delete_spell_tag(DeleteSpellTagData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The payload's time goes through helpers::ordered_time first; create and update carry no
    // time, and the service stamps those itself.
    return SpellTagService::delete_spell_tag(u.conn, u.user_id, data.book_id, data.tag_id,
                                             helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

}  // namespace pennox::domains::spell_tag
