// The schema of a user database: one batch that creates every table and index the application
// uses. It may run on every start: each statement carries IF NOT EXISTS and changes nothing that
// exists. The database's version number is left to the version steps (migrations.h).
#pragma once

#include <span>
#include <string_view>

#include "db/sqlite/sqlite.h"
#include "helpers/error.h"

namespace pennox::db::schema {

// Turns foreign keys on, then runs the batch statement by statement (each in its own automatic
// transaction). The first failing statement ends the batch with SQLite's error; what ran before it
// stays, and a later run picks up where this one stopped.
Status create_schema(Connection& conn);

// Creates each index that covers a column a version step adds, where its table has that column
// (a new store, or an earlier one once the step has run); the steps call it after their columns.
Status create_indexes_on_added_columns(Connection& conn);

// Runs the statements one after another, stopping at the first failure.
Status execute_statements(Connection& conn, std::span<const std::string_view> statements);

}  // namespace pennox::db::schema
