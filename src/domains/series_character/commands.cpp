/*
 * Connects the series character commands to SeriesCharacterService. The functions share one shape:
 * with_user_db turns the session and the database state into a UserDb, and the lambda passes its
 * connection, user id and language flag to the service together with the payload's fields. The
 * service's result, error included, is returned as it is. The user id comes from that UserDb and
 * never from the payload, so a request cannot name the user it acts for.
 */
#include "domains/series_character/commands.h"

#include "domains/series_character/service.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::series_character {

// Answers a StreamedList and not a vector of records. The service builds it inside the lambda,
// where the connection is at hand.
Result<rec::StreamedList<SeriesCharacterProps>> get_series_character_list(GetSeriesCharacterListData data,
                                                                    DbState& db,
                                                                    SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesCharacterService::write_series_character_list(u.conn, u.user_id, data.series_id,
                                                             u.is_english);
  });
}

// The form carries no series link, so the series id travels beside it in the payload.
Result<std::string> add_series_character(AddSeriesCharacterData data, DbState& db,
                                         SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesCharacterService::add_series_character(u.conn, u.user_id, data.character,
                                                        data.series_id, u.is_english);
  });
}

// No separate id is passed: the service finds the character by the optional id inside the form.
Result<bool> update_series_character(UpdateSeriesCharacterData data, DbState& db,
                                     SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesCharacterService::update_series_character(u.conn, u.user_id, data.character,
                                                           u.is_english);
  });
}

Result<bool> delete_series_character(DeleteSeriesCharacterData data, DbState& db,
                                     SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The deletion time of the payload passes through ordered_time before the service sees it; the
    // attribute deletion below does the same, and both should stay alike.
    return SeriesCharacterService::delete_series_character(u.conn, u.user_id, data.character_id,
                                                           helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

Result<SeriesCharacterAttributeList> get_series_character_attributes(
    GetSeriesCharacterAttributesData data, DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesCharacterService::get_series_character_attributes(u.conn, u.user_id,
                                                                   data.character_id, u.is_english);
  });
}

Result<std::string> add_series_character_attribute(AddSeriesCharacterAttributeData data,
                                                   DbState& db, SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // Here the character id comes before the user id, unlike the neighbouring service calls. Both
    // are strings, so swapping them would still compile.
    return SeriesCharacterService::add_series_character_attribute(
        u.conn, data.character_id, u.user_id, data.type, data.name, u.is_english);
  });
}

// Needs only the attribute's own id; the payload does not name the character that holds it.
Result<bool> delete_series_character_attribute(DeleteSeriesCharacterAttributeData data, DbState& db,
                                               SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesCharacterService::delete_series_character_attribute(
        u.conn, u.user_id, data.attribute_id, helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

}  // namespace pennox::domains::series_character
