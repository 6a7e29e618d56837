/*
 * Runs the book exchange commands, each inside with_user_db, which supplies the connection, the
 * user id and the language flag handed on to BookService or to the apply functions. Sending
 * commands answer with a book as JSON text, and receiving ones take a CompleteBook and write it.
 * The three receiving paths that reach BookService::sync_book_to_client differ in the TextBases
 * they choose, which settles how a chapter version or note is judged against the stored one.
 * Nothing is kept here between calls, so what an exchange knew of earlier texts comes from the
 * store or from the caller.
 */
#include "sync/book_sync/commands.h"

#include "sync/book_sync/service.h"
#include "frame/user_db.h"
#include "sync/row_merge_records.h"

namespace pennox::sync::book_sync {

Result<std::vector<exchange::SyncedBook>> get_synced_books(frame::DbState& db,
                                                           frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::get_synced_books(u.conn, u.user_id, u.is_english);
  });
}

namespace {

// A comparison record naming the received rows that merge field by field, so that this store's
// copies of them are read.
exchange::BookSyncCompare listing(const exchange::CompleteBook& d) {
  // Needs at least one book row, since front() on an empty vector is undefined. Chapter versions
  // and notes are not listed here: they are weighed through TextBases, not field by field.
  exchange::BookSyncCompare c;
  c.id = d.zorv_books.front().book_id;
  // Takes the id column as a pointer to member, so one lambda serves every row type: characters
  // with ids "a" and "b" give ["a", "b"], in received order, with duplicates kept. A further row
  // type merged by field needs its own line below, or its stored rows are not named.
  auto ids = [](std::vector<std::string>& out, const auto& rows, auto id) {
    for (const auto& r : rows) out.push_back(r.*id);
  };
  using namespace sync;
  ids(c.characters, d.characters, &exchange::BookCharactersTable::character_id);
  ids(c.character_attributes, d.character_attributes,
      &exchange::BookCharactersAttributesTable::attr_id);
  ids(c.locations, d.locations, &exchange::BookLocationTable::loc_id);
  ids(c.location_elements, d.location_elements, &exchange::LocationElementTable::element_id);
  ids(c.location_sub_elements, d.location_sub_elements,
      &exchange::LocationSubElementTable::sub_element_id);
  ids(c.worlds, d.worlds, &exchange::BookWorldTable::world_id);
  ids(c.world_elements, d.world_elements, &exchange::BookWorldElementsTable::element_id);
  ids(c.incidents, d.incidents, &exchange::BookIncidentsTable::incident_id);
  ids(c.plot_points, d.plot_points, &exchange::BookPlotPointsTable::plot_point_id);
  ids(c.spells, d.spells, &exchange::BookSpellsTable::spell_id);
  ids(c.spell_tags, d.spell_tags, &exchange::BookSpellTagsTable::tag_id);
  return c;
}

}  // namespace

// A long novel's answer is tens of megabytes: written once into room made for it as its chapter
// versions are read, not grown (and copied) on the way, nor held as records beside it.
Result<rec::JsonTextOf<exchange::CompleteBook>> upload_book_to_server(
    std::string book_id, frame::DbState& db, frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::upload_book_to_server(u.conn, u.user_id, book_id, u.is_english);
  });
}

Result<rec::JsonTextOf<exchange::CompleteBook>> sync_book_to_server(exchange::BookSyncCompare data,
                                                                    frame::DbState& db,
                                                                    frame::SessionState& session) {
  // Calls listed_book_to_server; the service's own sync_book_to_server is what the merge in
  // sync_book_to_client reads through.
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::listed_book_to_server(u.conn, u.user_id, data, u.is_english);
  });
}

Result<nlohmann::json> sync_book_to_client(exchange::CompleteBook data, frame::DbState& db,
                                           frame::SessionState& session) {
  // Read before the call below: argument evaluation order is unspecified, so testing data beside
  // std::move(data) could see it already emptied.
  const bool has_root = !data.zorv_books.empty();
  return with_user_db(session, db, [&](UserDb& u) {
    return sync::receive_merged(
        u.conn, u.user_id, sync::RowSide::Book, std::move(data), has_root,
        [&](const exchange::CompleteBook& d) {
          // Reads this store's copies of the received rows; the second lambda then writes the book
          // it is handed.
          return BookService::sync_book_to_server(u.conn, u.user_id, listing(d), u.is_english);
        },
        [&](const exchange::CompleteBook& d) {
          // Judged by the bases this store recorded itself. No MadeCopies is given, so conflict
          // copies are not listed for the caller.
          return BookService::sync_book_to_client(u.conn, u.user_id, d, u.is_english,
                                                  {apply::TextBases::From::Stored});
        },
        u.is_english);
  });
}

Result<bool> sync_book_rows_by_time(exchange::CompleteBook data, frame::DbState& db,
                                    frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // With no base, a text changed on one side only cannot be told apart from one changed on both,
    // so the time decides.
    return BookService::sync_book_to_client(u.conn, u.user_id, data, u.is_english,
                                            {apply::TextBases::From::None});
  });
}

Result<nlohmann::json> sync_book_from_client(exchange::CompleteBook data, nlohmann::json bases,
                                             frame::DbState& db, frame::SessionState& session) {
  // The return type is spelled out because TRY may leave the lambda with an error while the other
  // returns give plain json.
  return with_user_db(session, db, [&](UserDb& u) -> Result<nlohmann::json> {
    apply::MadeCopies made;
    // `bases` and `made` are passed by pointer and must outlive this call; `made` is filled during
    // the write, so it is read only afterwards. Callers must expect two shapes: the bare value
    // false, or an object holding "copies" and "told".
    if (!TRY(BookService::sync_book_to_client(u.conn, u.user_id, data, u.is_english,
                                                  {apply::TextBases::From::Given, &bases, &made})))
      return nlohmann::json(false);
    return apply::made_copies_json(made);
  });
}

Result<bool> record_synced_texts(apply::ExchangedTexts data, frame::DbState& db,
                                 frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // Meant for after an exchange: if a text was sent with digest d1 and edited to d2 meanwhile,
    // d1 no longer matches and that text is not recorded as exchanged.
    return apply::record_exchanged_texts(u.conn, u.user_id, data, u.is_english);
  });
}

Result<bool> sync_save_book(exchange::CompleteBook data, frame::DbState& db,
                            frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    return BookService::sync_save_book(u.conn, u.user_id, data, u.is_english);
  });
}

Result<std::optional<std::string>> keep_stored_text_as_copy(
    domains::chapter_content::ChapterDraftData data, frame::DbState& db,
    frame::SessionState& session) {
  return with_user_db(session, db, [&](UserDb& u) {
    // Passes on only the draft's chapter, version and the text it was typed on; an empty answer is
    // a success without a copy, not an error.
    return apply::keep_stored_text_as_copy(u.conn, u.user_id, data.chapter_id, data.version,
                                           data.read_content, u.is_english);
  });
}

}  // namespace pennox::sync::book_sync
