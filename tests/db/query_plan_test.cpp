// The plans SQLite makes for the listings the screens call, taken from the statements the
// commands really run (traced on the user's connection) and checked with EXPLAIN QUERY PLAN: a
// listing never walks a whole table that has an index on its filter, never picks the owner's
// index (every row of a user's store belongs to that user) over the parent's, and the statement
// forms that keep the owner's index out of the choice are shown against their plain form.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/test_store.h"

namespace pennox::testing {
namespace {

struct PlanLine {
  int parent;
  std::string detail;
};

std::vector<PlanLine> plan_of(sqlite3* db, const std::string& sql) {
  std::vector<PlanLine> lines;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr),
            SQLITE_OK)
      << sql;
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    lines.push_back({sqlite3_column_int(st, 1),
                     reinterpret_cast<const char*>(sqlite3_column_text(st, 3))});
  }
  sqlite3_finalize(st);
  return lines;
}

std::string text_of(const std::vector<PlanLine>& plan) {
  std::string out;
  for (const auto& l : plan) out += "  " + l.detail + "\n";
  return out;
}

// Alias (or name) -> table, from the FROM and JOIN clauses.
std::map<std::string, std::string> tables_of(const std::string& sql) {
  static const std::regex from(R"((?:FROM|JOIN)\s+(\w+)(?:\s+(?:AS\s+)?(\w+))?)",
                               std::regex::icase);
  static const std::set<std::string> keywords = {"WHERE", "ON", "LEFT", "RIGHT", "INNER",
                                                 "JOIN", "GROUP", "ORDER", "LIMIT", "USING"};
  std::map<std::string, std::string> out;
  for (std::sregex_iterator it(sql.begin(), sql.end(), from), end; it != end; ++it) {
    std::string table = (*it)[1], alias = (*it)[2];
    out[table] = table;
    std::string upper = alias;
    for (auto& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    if (!alias.empty() && !keywords.contains(upper)) out[alias] = table;
  }
  return out;
}

// The tables whose filter columns (book, parent, owner) have no index in the stored format:
// a listing of them reads the table once, as the plain SQLite read does.
const std::set<std::string> kNoParentIndex = {
    "book_act_summaries", "book_chapter_infos", "book_incidents",      "book_plot_points",
    "book_issues",        "book_location",      "location_element",    "location_sub_element",
    "zorv_books",         "book_guide_line",    "book_ai_guide_line",  "user_last_chapter",
    "book_world_elements"};

// Every statement run by the listing commands of a small library.
class QueryPlans : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sign_in();
    sqlite3_trace_v2(
        store.conn().raw(), SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void* p, void*) -> int {
          const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
          if (sql) static_cast<std::set<std::string>*>(ctx)->insert(sql);
          return 0;
        },
        &seen);
  }
  void TearDown() override { sqlite3_trace_v2(store.conn().raw(), 0, nullptr, nullptr); }

  TestStore store;
  std::set<std::string> seen;
};

TEST_F(QueryPlans, ListingsSearchByTheirParentAndNeverScanAnIndexedTable) {
  const std::string ids =
      R"({"bookId":"b1","seriesId":"s1","characterId":"c1","chapterId":"ch1","spellId":"sp1",)"
      R"("noteId":"n1","ownerType":"book","ownerId":"b1","version":1,"worldId":"w1"})";
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"get_books", "{}"},
      {"get_book_story", "{\"data\":" + ids + "}"},
      {"get_chapters", R"({"bookId":"b1"})"},
      {"get_character_list", "{\"data\":" + ids + "}"},
      {"get_character_attributes", "{\"data\":" + ids + "}"},
      {"get_all_locations", "{\"data\":" + ids + "}"},
      {"get_worlds", "{\"data\":" + ids + "}"},
      {"get_spell_list", "{\"data\":" + ids + "}"},
      {"get_spell_tags", "{\"data\":" + ids + "}"},
      {"get_note_list", "{\"data\":" + ids + "}"},
      {"get_series_list", "{}"},
      {"get_series_books", "{\"data\":" + ids + "}"},
      {"get_series_character_list", "{\"data\":" + ids + "}"},
      {"get_series_character_attributes", "{\"data\":" + ids + "}"},
      {"get_series_location_list", "{\"data\":" + ids + "}"},
      {"get_series_world_list", "{\"data\":" + ids + "}"},
      {"get_series_spell_list", "{\"data\":" + ids + "}"},
  };
  sqlite3* db = store.conn().raw();
  static const std::regex scan(R"(^SCAN (\w+)$)");
  static const std::regex user_index(R"(USING (?:COVERING )?INDEX idx_\w+_user \(user_id=\?\))");
  static const std::regex other_filter(R"(WHERE.*\b(?!user_id)\w+\s*=\s*\?\d)",
                                       std::regex::icase);
  for (const auto& [cmd, args] : calls) {
    SCOPED_TRACE(cmd);
    seen.clear();
    (void)store.call(cmd, args);
    size_t selects = 0;
    for (const auto& sql : seen) {
      if (sql.rfind("SELECT", 0) != 0) continue;
      ++selects;
      auto plan = plan_of(db, sql);
      auto tables = tables_of(sql);
      SCOPED_TRACE(sql + "\n" + text_of(plan));
      for (const auto& line : plan) {
        std::smatch m;
        if (std::regex_match(line.detail, m, scan)) {
          const std::string table = tables.contains(m[1]) ? tables[m[1]] : std::string(m[1]);
          EXPECT_TRUE(kNoParentIndex.contains(table)) << "whole-table scan of " << table;
        }
        if (std::regex_search(line.detail, user_index)) {
          EXPECT_FALSE(std::regex_search(sql, other_filter)) << "the owner's index was chosen";
        }
      }
    }
    EXPECT_GT(selects, 0u) << "the command ran no listing";
  }
}

// Before and after: the plain "id = ?1 AND user_id = ?2" form of a listing makes SQLite take the
// owner's index (all of the author's rows); the form used keeps it out and searches the parent.
TEST_F(QueryPlans, TheOwnerTermKeepsTheUserIndexOutOfTheChoice) {
  (void)store.call("get_series_character_attributes", R"({"data":{"characterId":"c1"}})");
  (void)store.call("get_series_character_list", R"({"data":{"seriesId":"s1"}})");
  sqlite3* db = store.conn().raw();
  size_t compared = 0;
  for (const auto& sql : seen) {
    if (sql.find("+user_id") == std::string::npos) continue;
    ++compared;
    std::string plain = std::regex_replace(sql, std::regex(R"(\+user_id)"), "user_id");
    auto before = text_of(plan_of(db, plain));
    auto after = text_of(plan_of(db, sql));
    SCOPED_TRACE("before:\n" + before + "after:\n" + after);
    EXPECT_NE(before.find("_user (user_id=?)"), std::string::npos);
    EXPECT_EQ(after.find("_user (user_id=?)"), std::string::npos);
    EXPECT_NE(after.find("SEARCH"), std::string::npos);
  }
  EXPECT_EQ(compared, 2u);
}

}  // namespace
}  // namespace pennox::testing
