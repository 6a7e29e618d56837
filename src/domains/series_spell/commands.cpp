/*
 * Connects the request payloads of the series spell commands to SeriesSpellService. Each handler
 * makes one service call inside with_user_db, which supplies the connection, the user id and the
 * language flag, so none of these are read from the payload. The handlers add little of their own:
 * add and update gather the optional texts into one struct, and the deletes pass their time
 * through helpers::ordered_time. Payloads are taken by value, which lets those texts be moved
 * instead of copied.
 */
#include "domains/series_spell/commands.h"

#include <utility>

#include "domains/series_spell/service.h"
#include "frame/user_db.h"
#include "helpers/time_util.h"

namespace pennox::domains::series_spell {

namespace {
// Serves both the add and the update payload, which name these members alike. After the call the
// texts in `d` are moved from, while its ids and name are untouched.
template <class Data>
SeriesSpellTexts texts_of(Data& d) {
  // Filled by position, so the order must follow the members of SeriesSpellTexts. Most of them
  // share one type, and a swapped pair would compile and store texts in the wrong columns.
  return {std::move(d.description), std::move(d.appearance), std::move(d.tags),
          std::move(d.power_level), std::move(d.components), std::move(d.limitations),
          std::move(d.notes)};
}
}  // namespace

Result<SeriesSpellListResult> get_series_spell_list(GetSeriesSpellListData data, frame::DbState& db,
                                                    frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesSpellService::get_series_spell_list(u.conn, u.user_id, data.series_id,
                                                     u.is_english);
  });
}

Result<SeriesSpellDetail> get_series_spell_detail(GetSeriesSpellDetailData data, frame::DbState& db,
                                                  frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesSpellService::get_series_spell_detail(u.conn, u.user_id, data.spell_id,
                                                       u.is_english);
  });
}

Result<std::string> add_series_spell(AddSeriesSpellData data, frame::DbState& db,
                                     frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // Arguments are evaluated in no fixed order. That does no harm here, because texts_of leaves
    // `series_id` and `name` alone.
    return SeriesSpellService::add_series_spell(u.conn, u.user_id, data.series_id, data.name,
                                                u.is_english, texts_of(data));
  });
}

Result<bool> update_series_spell(UpdateSeriesSpellData data, frame::DbState& db,
                                 frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The spell is addressed by its own id together with the session's user; no series id takes
    // part.
    return SeriesSpellService::update_series_spell(u.conn, u.user_id, data.spell_id, data.name,
                                                   u.is_english, texts_of(data));
  });
}

Result<bool> delete_series_spell(DeleteSeriesSpellData data, frame::DbState& db,
                                 frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // The time comes from the request and goes through ordered_time before the service sees it, as
    // it does for tags below.
    return SeriesSpellService::delete_series_spell(u.conn, u.user_id, data.spell_id,
                                                   helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

Result<std::string> add_series_spell_tag(AddSeriesSpellTagData data, frame::DbState& db,
                                         frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // A request without a colour reaches the service as nullopt, not as an empty string.
    return SeriesSpellService::add_series_spell_tag(u.conn, u.user_id, data.series_id, data.name,
                                                    u.is_english, data.color);
  });
}

Result<bool> update_series_spell_tag(UpdateSeriesSpellTagData data, frame::DbState& db,
                                     frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesSpellService::update_series_spell_tag(u.conn, u.user_id, data.tag_id, data.name,
                                                       u.is_english, data.color);
  });
}

Result<bool> delete_series_spell_tag(DeleteSeriesSpellTagData data, frame::DbState& db,
                                     frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return SeriesSpellService::delete_series_spell_tag(u.conn, u.user_id, data.tag_id,
                                                       helpers::ordered_time(data.deleted_at), u.is_english);
  });
}

}  // namespace pennox::domains::series_spell
