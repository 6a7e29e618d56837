/*
 * Opens the user's database for each spell command and hands the work to SpellService. Every body
 * has the same path: with_user_db supplies the connection, the user id and the language flag, and
 * the service's Result goes back as it comes. The payload names only books and spells, so the user
 * is always the one with_user_db supplies. The lambdas capture the payload by reference and so
 * must run before the function returns.
 */
#include "domains/spell/commands.h"

#include "domains/spell/service.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::spell {

Result<SpellListResult> get_spell_list(GetSpellListData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SpellService::get_spell_list(u.conn, u.user_id, data.book_id, u.is_english);
  });
}

Result<SpellDetail> get_spell_detail(GetSpellDetailData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SpellService::get_spell_detail(u.conn, u.user_id, data.spell_id, u.is_english);
  });
}

Result<SpellDetail> create_spell(CreateSpellData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SpellService::create_spell(u.conn, u.user_id, data.book_id, data.spell, u.is_english);
  });
}

Result<bool> update_spell(UpdateSpellData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SpellService::update_spell(u.conn, u.user_id, data.spell_id, data.spell, u.is_english);
  });
}

Result<bool> delete_spell(DeleteSpellData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The book id serves the deletion record, and the time sent by the front end goes through
    // ordered_time before it is used.
    return SpellService::delete_spell(u.conn, u.user_id, data.book_id, data.spell_id,
                                      helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

}  // namespace pennox::domains::spell
