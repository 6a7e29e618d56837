// SQL on book_plot_points. Values are stored and returned as given: titles and summaries stay
// encrypted here. The delete records its own deletion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "exchange/plot_records.h"

namespace pennox::domains::plotpoint {

// A plot point's sync state: the title as stored (encrypted).
struct SyncedPlotPointRow {
  std::string plot_point_id;
  std::string book_id;
  std::string title;
  int64_t last_update = 0;
};

// A plot point as the story tree reads it: title and summary as stored, a NULL summary as "".
struct PlotPointRow {
  std::string plot_point_id;
  std::string title;
  std::string summary;
  std::optional<std::string> linked_incident_id;
};

}  // namespace pennox::domains::plotpoint

namespace pennox::domains::plotpoint::PlotPointRepository {

Result<bool> plot_point_exists(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, const std::string& plot_point_id,
                               bool is_english);
// Title, digest, summary and time; the linked incident is never changed.
Result<bool> update_plot_point(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, const std::string& plot_point_id,
                               const std::string& title, const std::string& hashed_title,
                               const std::string& summary, int64_t last_update, bool is_english);
Result<std::vector<exchange::BookPlotPointsTable>> get_book_plot_points(db::Connection& c,
                                                                    const std::string& user_id,
                                                                    const std::string& book_id,
                                                                    bool is_english);
Result<bool> insert_synced_plot_point(db::Connection& c, const std::string& plot_point_id,
                                      const std::string& title, const std::string& hashed_title,
                                      const std::optional<std::string>& summary,
                                      const std::optional<std::string>& linked_incident_id,
                                      const std::string& author_id, const std::string& book_id,
                                      int64_t last_update, bool is_english);
// Every plot point of the user, of all books.
Result<std::vector<SyncedPlotPointRow>> get_synced_plot_points(db::Connection& c,
                                                               const std::string& user_id,
                                                               bool is_english);
// The row with that id whatever its owner: an empty list or one row.
Result<std::vector<exchange::BookPlotPointsTable>> get_complete_plot_point(
    db::Connection& c, const std::string& plot_point_id, bool is_english);
// Deletes by user and plot point id and, when a row went, records the deletion under the given
// book id and time, both or neither.
Result<bool> delete_plot_point(db::Connection& c, const std::string& user_id,
                               const std::string& book_id, const std::string& plot_point_id,
                               int64_t deleted_at, bool is_english);

// The statements of the plot point service.
Result<std::vector<PlotPointRow>> get_plot_points(db::Connection& c, const std::string& user_id,
                                                  const std::string& book_id, bool is_english);
// Whether the book already has a plot point with that title digest.
Result<bool> title_taken(db::Connection& c, const std::string& user_id, const std::string& book_id,
                         const std::string& hashed_title, bool is_english);
// A new plot point without a summary; answers its id.
Result<std::string> insert_plot_point(db::Connection& c, const std::string& plot_point_id,
                                      const std::string& title, const std::string& hashed_title,
                                      const std::string& user_id, const std::string& book_id,
                                      const std::string& linked_incident_id, int64_t last_update,
                                      bool is_english);

}  // namespace pennox::domains::plotpoint::PlotPointRepository
