/*
 * Keeps each author's assistant data in a SQLite file and hands out access to it. A request goes
 * through with(), which finds or makes the author's entry, takes that entry's lock, opens the
 * database if needed and then runs the caller's function on the store. The query methods take no
 * lock and open nothing themselves, so they count on being called from inside with().
 */
#include "service/tools/assistant_store.h"

#include "helpers/ids.h"
#include "helpers/time_util.h"

namespace pennox::service::tools {

namespace {

// Run at each open, so each statement must be harmless on a file already set up. The foreign_keys
// setting belongs to the connection, not the file; without it the cascade and the check on
// conversation_id would not work.
constexpr std::string_view kSchema = R"SQL(
PRAGMA journal_mode=WAL;
PRAGMA foreign_keys=ON;
CREATE TABLE IF NOT EXISTS conversations (
  id TEXT PRIMARY KEY, book_id TEXT NOT NULL, title TEXT NOT NULL, status INTEGER NOT NULL,
  start_date INTEGER NOT NULL, mode TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS conversations_book ON conversations(book_id, start_date);
CREATE TABLE IF NOT EXISTS messages (
  id TEXT PRIMARY KEY,
  conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL, message TEXT NOT NULL, type TEXT NOT NULL, date INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS messages_conversation ON messages(conversation_id, seq);
CREATE TABLE IF NOT EXISTS book_settings (
  book_id TEXT PRIMARY KEY, advanced_prompt TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS short_stories (
  id TEXT PRIMARY KEY, title TEXT NOT NULL, resume TEXT NOT NULL, content TEXT NOT NULL,
  word_count INTEGER NOT NULL, tone TEXT NOT NULL, atmosphere TEXT NOT NULL,
  verb_tense INTEGER NOT NULL, language INTEGER NOT NULL, dialogue_type INTEGER NOT NULL,
  person INTEGER NOT NULL, author_level TEXT NOT NULL, created_at INTEGER NOT NULL);
)SQL";

// Author ids become file names: only the characters of our ids.
bool safe_id(const std::string& id) {
  // With no dot or slash let through, an id such as "../x" is refused and the file stays inside
  // dir_.
  if (id.empty() || id.size() > 128) return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
  return true;
}

// Reads columns by the order of the SELECT lists below: mode is column 5 there but the fourth
// member of the row.
ConversationRow read_conversation(db::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.text(5), r.i64(3), r.i64(4)};
}

}  // namespace

Result<std::shared_ptr<AssistantStore>> AssistantStores::entry(const std::string& author_id) {
  {
    std::shared_lock lock(map_mutex_);
    if (auto it = open_.find(author_id); it != open_.end()) return it->second;
  }
  // Needed only on a miss: an id found in the map passed this check when it was added.
  if (!safe_id(author_id)) return fail(AppError::validation("invalid author id"));
  std::unique_lock lock(map_mutex_);
  // Another request may have added the entry between the two locks; try_emplace then keeps that
  // one, so both share one lock and one connection.
  auto [it, inserted] = open_.try_emplace(author_id, nullptr);
  if (inserted) it->second = std::make_shared<AssistantStore>();
  return it->second;
}

Status AssistantStores::open(AssistantStore& store, const std::string& author_id) {
  if (store.conn_) return {};
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  // NOMUTEX turns off SQLite's own locking of the connection, so the author's lock is what keeps
  // two threads from using it at once.
  auto conn = TRY(db::Connection::open(
      (dir_ / (author_id + ".db")).string(),
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX));
  sqlite3_busy_timeout(conn.raw(), 5000);
  TRY(conn.execute_batch(kSchema));
  // Stored only once the schema is in place: after a failure conn_ stays empty and the next
  // request tries again.
  store.conn_ = std::move(conn);
  return {};
}

Result<std::vector<ConversationRow>> AssistantStore::conversations(const std::string& book_id) {
  // Conversations with the same start date are ordered by rowid, the later insert first.
  return db::query_all(
      conn_,
      "SELECT id, book_id, title, status, start_date, mode FROM conversations WHERE book_id = ?1 "
      "ORDER BY start_date DESC, rowid DESC",
      read_conversation, book_id);
}

Result<std::optional<ConversationRow>> AssistantStore::conversation(const std::string& id) {
  return db::query_optional(
      conn_, "SELECT id, book_id, title, status, start_date, mode FROM conversations WHERE id = ?1",
      read_conversation, id);
}

Status AssistantStore::add_conversation(const ConversationRow& c) {
  TRY(db::execute(conn_,
                  "INSERT INTO conversations (id, book_id, title, status, start_date, mode) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  c.id, c.book_id, c.title, c.status, c.start_date, c.mode));
  return {};
}

Result<std::vector<MessageRow>> AssistantStore::messages(const std::string& conversation_id) {
  return db::query_all(
      conn_,
      "SELECT id, message, type, date FROM messages WHERE conversation_id = ?1 ORDER BY seq",
      [](db::Row& r) { return MessageRow{r.text(0), r.text(1), r.text(2), r.i64(3)}; },
      conversation_id);
}

Status AssistantStore::add_message(const std::string& conversation_id, const MessageRow& m) {
  // seq is one past the conversation's highest, or 1 for its first message: after 1 and 2 comes 3.
  // Reading by seq keeps the order even when dates are equal.
  TRY(db::execute(conn_,
                  "INSERT INTO messages (id, conversation_id, seq, message, type, date) VALUES "
                  "(?1, ?2, (SELECT COALESCE(MAX(seq), 0) + 1 FROM messages WHERE "
                  "conversation_id = ?2), ?3, ?4, ?5)",
                  m.id, conversation_id, m.message, m.type, m.date));
  return {};
}

Result<std::string> AssistantStore::advanced_prompt(const std::string& book_id) {
  auto row = TRY(db::query_optional(
      conn_, "SELECT advanced_prompt FROM book_settings WHERE book_id = ?1",
      [](db::Row& r) { return r.text(0); }, book_id));
  // A book with no saved settings gives an empty prompt, not an error.
  return row.value_or(std::string());
}

Status AssistantStore::set_advanced_prompt(const std::string& book_id, const std::string& p) {
  TRY(db::execute(conn_,
                  "INSERT INTO book_settings (book_id, advanced_prompt) VALUES (?1, ?2) "
                  "ON CONFLICT(book_id) DO UPDATE SET advanced_prompt = excluded.advanced_prompt",
                  book_id, p));
  return {};
}

Result<std::string> AssistantStore::add_short_story(const ShortStoryRow& s) {
  std::string id = helpers::new_uuid();
  TRY(db::execute(conn_,
                  "INSERT INTO short_stories (id, title, resume, content, word_count, tone, "
                  "atmosphere, verb_tense, language, dialogue_type, person, author_level, "
                  "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                  id, s.title, s.resume, s.content, s.word_count, s.tone, s.atmosphere,
                  s.verb_tense, s.language, s.dialogue_type, s.person, s.author_level,
                  helpers::now_unix()));
  return id;
}

}  // namespace pennox::service::tools
