// Exchange records of a book's plot elements: incidents, plot points and issues.
// Keys are the snake_case column names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helpers/record.h"

namespace pennox::exchange {

// A row of book_incidents.
struct BookIncidentsTable {
  std::string incident_id;
  std::string author_id;
  std::string book_id;
  std::string title;
  std::string hashed_title;
  std::optional<std::string> summary;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookIncidentsTable";
  static constexpr auto fields() {
    using T = BookIncidentsTable;
    return std::tuple{rec::field("incident_id", &T::incident_id),
                      rec::field("author_id", &T::author_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("title", &T::title),
                      rec::field("hashed_title", &T::hashed_title),
                      rec::field("summary", &T::summary),
                      rec::field("last_update", &T::last_update)};
  }
};

// A row of book_plot_points; owner and book come after the texts, as in the table.
struct BookPlotPointsTable {
  std::string plot_point_id;
  std::string title;
  std::string hashed_title;
  std::optional<std::string> summary;
  std::optional<std::string> linked_incident_id;
  std::string author_id;
  std::string book_id;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookPlotPointsTable";
  static constexpr auto fields() {
    using T = BookPlotPointsTable;
    return std::tuple{rec::field("plot_point_id", &T::plot_point_id),
                      rec::field("title", &T::title),
                      rec::field("hashed_title", &T::hashed_title),
                      rec::field("summary", &T::summary),
                      rec::field("linked_incident_id", &T::linked_incident_id),
                      rec::field("author_id", &T::author_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("last_update", &T::last_update)};
  }
};

// A row of book_issues; the text is under name, its digest under hashed_issue_name.
struct BookIssuesTable {
  std::string issue_id;
  std::string author_id;
  std::string book_id;
  std::string name;
  std::string hashed_issue_name;
  int64_t last_update = 0;

  static constexpr std::string_view kRecordName = "BookIssuesTable";
  static constexpr auto fields() {
    using T = BookIssuesTable;
    return std::tuple{rec::field("issue_id", &T::issue_id),
                      rec::field("author_id", &T::author_id),
                      rec::field("book_id", &T::book_id),
                      rec::field("name", &T::name),
                      rec::field("hashed_issue_name", &T::hashed_issue_name),
                      rec::field("last_update", &T::last_update)};
  }
};

}  // namespace pennox::exchange
