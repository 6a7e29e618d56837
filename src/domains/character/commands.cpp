/*
 * Runs each character command inside with_user_db, which hands the callback the connection, the
 * user id and the language flag of the session. Reads, creations and updates go on to the service,
 * while the two deletions go straight to the repository. The callbacks capture the command data by
 * reference, which holds because with_user_db returns their result before the command ends.
 */
#include "domains/character/commands.h"

#include "domains/character/repo.h"
#include "domains/character/service.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::character {

Result<CharacterListAnswer> get_character_list(GetCharacterListData data, DbState& db,
                                                 SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return CharacterService::write_character_list(u.conn, u.user_id, data.book_id, u.is_english);
  });
}

// The service takes the character id before the user id here, as in add_character_attribute, while
// the list, creation and update calls put the user id first. Check the order when copying a call.
Result<std::vector<CharacterAttributeGroup>> get_character_attributes(
    GetCharacterAttributesData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return CharacterService::get_character_attributes(u.conn, data.character_id, u.user_id,
                                                      u.is_english);
  });
}

// The id carried by the command goes last, after the language flag, and is passed on unexamined.
Result<std::string> create_character(CreateCharacterData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return CharacterService::create_character(u.conn, u.user_id, data.character, data.book_id,
                                              u.is_english, data.id);
  });
}

Result<std::string> add_character_attribute(AddCharacterAttributeData data, DbState& db,
                                            SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return CharacterService::add_character_attribute(u.conn, data.character_id, u.user_id,
                                                     data.type, data.name, u.is_english, data.id);
  });
}

Result<bool> update_character(UpdateCharacterData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return CharacterService::update_character(u.conn, u.user_id, data.character, u.is_english);
  });
}

// The deletion time from the command passes through helpers::ordered_time before it reaches the
// repository; the attribute deletion does the same, so keep both alike.
Result<bool> delete_character(DeleteCharacterData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return CharacterRepository::delete_character(u.conn, u.user_id, data.book_id,
                                                 data.character_id, helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

Result<bool> delete_character_attribute(DeleteCharacterAttributeData data, DbState& db,
                                        SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return CharacterRepository::delete_character_attribute(u.conn, u.user_id, data.book_id,
                                                           data.attribute_id, helpers::ordered_time(data.deleted_at),
                                                           u.is_english);
  });
}

}  // namespace pennox::domains::character
