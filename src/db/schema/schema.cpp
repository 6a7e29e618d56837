#include "db/schema/schema.h"

#include <array>

#include "db/schema/ddl_series.h"
#include "db/schema/ddl_story.h"
#include "db/schema/ddl_world.h"
#include "db/schema/migrations.h"

namespace pennox::db::schema {

namespace {

constexpr std::string_view kForeignKeysOn = "PRAGMA foreign_keys = ON;";

// The statement order is part of the file format's history: tables first (a foreign key may name
// a table created later; SQLite checks it when rows are written), the notes tables with their
// indexes, the series tables, the drafts, then every other index but those on added columns.
constexpr std::array kSchemaBatch = {
    kCreateAiConversations,
    kCreateAiMessagesHistory,
    kCreateBookActs,
    kCreateBookActSummaries,
    kCreateBookAiGuideLine,
    kCreateBookChapters,
    kCreateBookChapterContent,
    kCreateBookChapterInfos,
    kCreateBookCharacters,
    kCreateBookCharactersAttributes,
    kCreateBookCharactersRelations,
    kCreateBookGuideLine,
    kCreateBookIncidents,
    kCreateBookIssues,
    kCreateBookLocation,
    kCreateBookPlotPoints,
    kCreateBookWorld,
    kCreateBookWorldElements,
    kCreateZorvBooks,
    kCreateZorvBookSeries,
    kCreateZorvEditor,
    kCreateZorvUsers,
    kCreateLocationElement,
    kCreateLocationSubElement,
    kCreateUserKeys,
    kCreateUserLastChapter,
    kCreateBookTools,
    kCreateBookSpellTags,
    kCreateBookSpells,

    kCreateNoteTags,
    kIndexNoteTagsOwner,
    kIndexNoteTagsUser,
    kCreateNotes,
    kIndexNotesOwner,
    kIndexNotesUser,

    kCreateBookSeries,
    kCreateSeriesBooks,
    kCreateSeriesCharacters,
    kCreateSeriesCharactersAttributes,
    kCreateSeriesWorlds,
    kCreateSeriesWorldElements,
    kCreateSeriesLocations,
    kCreateSeriesLocationElements,
    kCreateSeriesLocationSubElements,
    kCreateSeriesSpells,
    kCreateSeriesSpellTags,
    kCreateRemovedItems,
    kCreateBookChapterDrafts,
    kCreateSyncRowBases,
    kCreateKeptTextDigests,
    kCreateUntoldCopies,
    kCreateCopiesToSend,

    kIndexAiConversationsBook,
    kIndexAiConversationsUser,
    kIndexAiMessagesConversation,
    kIndexChaptersBook,
    kIndexChapterContentChapter,
    kIndexCharactersBook,
    kIndexLocationsBook,
    kIndexLocationElementsLocation,
    kIndexLocationSubElementsElement,
    kIndexIncidentsBook,
    kIndexPlotPointsBook,
    kIndexCharacterAttrsCharacter,
    kIndexWorldBook,
    kIndexWorldElementsWorld,
    kIndexBookToolsBook,
    kIndexBookToolsUser,
    kIndexSpellTagsBook,
    kIndexSpellTagsUser,
    kIndexSpellsBook,
    kIndexSpellsUser,
    kIndexBookSeriesUser,
    kIndexSeriesBooksBook,
    kIndexSeriesCharactersSeries,
    kIndexSeriesCharactersUser,
    kIndexSeriesCharAttrsCharacter,
    kIndexSeriesCharAttrsUser,
    kIndexSeriesWorldsSeries,
    kIndexSeriesWorldsUser,
    kIndexSeriesWorldElementsWorld,
    kIndexSeriesWorldElementsUser,
    kIndexSeriesLocationsSeries,
    kIndexSeriesLocationsUser,
    kIndexSeriesLocElementsLocation,
    kIndexSeriesLocElementsUser,
    kIndexSeriesLocSubElementsElement,
    kIndexSeriesLocSubElementsUser,
    kIndexSeriesSpellsSeries,
    kIndexSeriesSpellsUser,
    kIndexSeriesSpellTagsSeries,
    kIndexSeriesSpellTagsUser,
    kIndexRemovedItemsUser,
    kIndexRemovedItemsBook,
    kIndexRemovedItemsDeletedAt,
    kIndexRemovedItemsEntity,
};

// Indexes on columns that a version step appends to an earlier store's table: there the table is
// kept as it was, without the column, until that step has run.
struct IndexOnAddedColumn {
  std::string_view table;
  std::string_view column;
  std::string_view sql;
};

constexpr std::array<IndexOnAddedColumn, 2> kIndexesOnAddedColumns = {{
    {"book_chapter_content", "sync_base", kIndexChapterContentSummary},
    {"notes", "sync_base", kIndexNotesSummary},
}};

}  // namespace

Status create_indexes_on_added_columns(Connection& conn) {
  for (const IndexOnAddedColumn& i : kIndexesOnAddedColumns)
    if (TRY(column_exists(conn, i.table, i.column))) TRY(conn.execute_batch(i.sql));
  return {};
}

Status execute_statements(Connection& conn, std::span<const std::string_view> statements) {
  for (std::string_view sql : statements) TRY(conn.execute_batch(sql));
  return {};
}

Status create_schema(Connection& conn) {
  TRY(conn.execute_batch(kForeignKeysOn));
  TRY(execute_statements(conn, kSchemaBatch));
  return create_indexes_on_added_columns(conn);
}

}  // namespace pennox::db::schema
