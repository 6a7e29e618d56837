// The version steps: bring a user database made by an earlier release, or by the earlier desktop
// version, to the current form. The version lives in SQLite's user_version; a database of the
// earlier desktop version is recognised by its table "_schema_version" instead. Every step only
// adds (tables, indexes, columns) apart from dropping zorv_books.type, and each can be repeated:
// after a failure the version is left as it was and the next run repeats the same steps.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/sqlite/sqlite.h"
#include "helpers/error.h"

namespace pennox::db::schema {

inline constexpr uint32_t kSchemaVersion = 6;

// Brings the database to kSchemaVersion. Versions above it are left alone; a negative stored
// version fails with an integer-out-of-range error and changes nothing. SQLite's errors are passed
// back unchanged, as AppError::Database.
Status run_migrations(Connection& conn);

// Table, column and definition texts are written into the SQL: callers pass only fixed names.
// A table that does not exist has no columns.
Result<bool> column_exists(Connection& conn, std::string_view table, std::string_view column);
// Appends the column (ALTER TABLE ... ADD COLUMN) unless the table has it already.
Status add_column_if_missing(Connection& conn, std::string_view table, std::string_view column,
                             std::string_view definition);
// Drops zorv_books.type where it still exists.
Status drop_book_type_column(Connection& conn);
// Writes kSchemaVersion into user_version.
Status set_schema_version(Connection& conn);

}  // namespace pennox::db::schema
