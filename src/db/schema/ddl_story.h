// Table and index statements of the user, book, book-tool and story tables, verbatim.
// Every statement carries IF NOT EXISTS so that it can run on every start.
#pragma once

#include <string_view>

namespace pennox::db::schema {

inline constexpr std::string_view kCreateZorvBooks = R"sql(
CREATE TABLE IF NOT EXISTS zorv_books (
    book_id TEXT PRIMARY KEY,
    author_id TEXT NOT NULL,
    title TEXT NOT NULL,
    hashed_title TEXT NOT NULL,
    sub_title TEXT,
    hashed_sub_title TEXT,
    summary TEXT,
    serie_id INTEGER,
    desired_release_date TEXT,
    desired_word_count INTEGER,
    words_count INTEGER,
    cover_image TEXT,
    last_update INTEGER DEFAULT 0
))sql";

inline constexpr std::string_view kCreateZorvBookSeries = R"sql(
CREATE TABLE IF NOT EXISTS zorv_book_series (
    serie_id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    author_id INTEGER NOT NULL
))sql";

inline constexpr std::string_view kCreateZorvEditor = R"sql(
CREATE TABLE IF NOT EXISTS zorv_editor (
    user_id TEXT,
    type TEXT NOT NULL,
    text_size INTEGER NOT NULL,
    text_intent INTEGER NOT NULL,
    interline TEXT NOT NULL,
    paper_width INTEGER NOT NULL,
    theme TEXT NOT NULL,
    focus INTEGER NOT NULL
))sql";

inline constexpr std::string_view kCreateZorvUsers = R"sql(
CREATE TABLE IF NOT EXISTS zorv_users (
    user_id TEXT PRIMARY KEY,
    username TEXT NOT NULL,
    email TEXT NOT NULL,
    origin_email TEXT NOT NULL,
    origin_username TEXT NOT NULL,
    author_name TEXT,
    origin_author_name TEXT,
    social_id TEXT,
    user_group INTEGER NOT NULL DEFAULT 4,
    password TEXT
))sql";

inline constexpr std::string_view kCreateUserKeys = R"sql(
CREATE TABLE IF NOT EXISTS user_keys (
    user_id TEXT NOT NULL,
    brand TEXT NOT NULL,
    key TEXT NOT NULL,
    actif INTEGER NOT NULL DEFAULT 1,
    FOREIGN KEY (user_id) REFERENCES zorv_users(user_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kCreateUserLastChapter = R"sql(
CREATE TABLE IF NOT EXISTS user_last_chapter (
    user_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    chapter_id TEXT NOT NULL,
    version INTEGER NOT NULL,
    PRIMARY KEY (user_id, book_id),
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE,
    FOREIGN KEY (chapter_id) REFERENCES book_chapters(chapter_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kCreateBookTools = R"sql(
CREATE TABLE IF NOT EXISTS book_tools (
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    characters_enabled INTEGER NOT NULL DEFAULT 0,
    worlds_enabled INTEGER NOT NULL DEFAULT 0,
    locations_enabled INTEGER NOT NULL DEFAULT 0,
    spells_enabled INTEGER NOT NULL DEFAULT 0,
    notes_enabled INTEGER NOT NULL DEFAULT 0,
    last_update INTEGER DEFAULT 0,
    UNIQUE (book_id, user_id),
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

// book_tools as the first version step creates it: before the notes switch.
inline constexpr std::string_view kCreateBookToolsWithoutNotes = R"sql(
CREATE TABLE IF NOT EXISTS book_tools (
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    characters_enabled INTEGER NOT NULL DEFAULT 0,
    worlds_enabled INTEGER NOT NULL DEFAULT 0,
    locations_enabled INTEGER NOT NULL DEFAULT 0,
    spells_enabled INTEGER NOT NULL DEFAULT 0,
    last_update INTEGER DEFAULT 0,
    UNIQUE (book_id, user_id),
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kIndexBookToolsBook =
    "CREATE INDEX IF NOT EXISTS idx_book_tools_book ON book_tools(book_id)";

inline constexpr std::string_view kIndexBookToolsUser =
    "CREATE INDEX IF NOT EXISTS idx_book_tools_user ON book_tools(user_id)";

inline constexpr std::string_view kCreateBookActs = R"sql(
CREATE TABLE IF NOT EXISTS book_acts (
    act_id INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    last_update INTEGER DEFAULT 0
))sql";

inline constexpr std::string_view kCreateBookActSummaries = R"sql(
CREATE TABLE IF NOT EXISTS book_act_summaries (
    act_sum_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    act_index INTEGER NOT NULL,
    summary TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kCreateBookChapters = R"sql(
CREATE TABLE IF NOT EXISTS book_chapters (
    chapter_id TEXT PRIMARY KEY,
    book_id TEXT NOT NULL,
    author_id TEXT NOT NULL,
    title TEXT NOT NULL,
    hashed_title TEXT,
    words_count INTEGER,
    chapter_order INTEGER,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kIndexChaptersBook =
    "CREATE INDEX IF NOT EXISTS idx_chapters_book ON book_chapters(book_id)";

inline constexpr std::string_view kCreateBookChapterContent = R"sql(
CREATE TABLE IF NOT EXISTS book_chapter_content (
    content_id TEXT PRIMARY KEY,
    chapter_id TEXT NOT NULL,
    author_id TEXT NOT NULL,
    version INTEGER NOT NULL DEFAULT 2,
    content TEXT,
    words_count INTEGER NOT NULL,
    time_on_it INTEGER NOT NULL DEFAULT 0,
    last_update INTEGER DEFAULT 0,
    sync_base TEXT DEFAULT NULL,
    sync_earlier_bases TEXT DEFAULT NULL,
    sync_typed_over TEXT DEFAULT NULL,
    FOREIGN KEY (chapter_id) REFERENCES book_chapters(chapter_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kIndexChapterContentChapter =
    "CREATE INDEX IF NOT EXISTS idx_chapter_content_chapter ON book_chapter_content(chapter_id)";

// Text typed in the editor and not saved yet, one per chapter version, kept until a save of that
// version succeeds. No link to book_chapters: a chapter of a book kept only on the service has its
// draft here too.
inline constexpr std::string_view kCreateBookChapterDrafts = R"sql(
CREATE TABLE IF NOT EXISTS book_chapter_drafts (
    author_id TEXT NOT NULL,
    chapter_id TEXT NOT NULL,
    version INTEGER NOT NULL,
    content TEXT NOT NULL,
    last_update INTEGER NOT NULL,
    typed_on TEXT DEFAULT NULL,
    PRIMARY KEY (author_id, chapter_id, version)
))sql";

// A copy a received deletion kept of what this machine typed in the rows it removed, until a
// window has told the writer of it: a copy made at a start, or by a refresh whose window went
// before it drew the message, is told at the next opportunity. The name is encrypted.
inline constexpr std::string_view kCreateUntoldCopies = R"sql(
CREATE TABLE IF NOT EXISTS untold_copies (
    copy_id TEXT PRIMARY KEY NOT NULL,
    user_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    name TEXT NOT NULL,
    made_at INTEGER NOT NULL,
    copy_name TEXT DEFAULT NULL
))sql";

// A book of its own a received deletion of a book kept on both sides made here, until it is on the
// service: the driver sends it as it sends any book, so the text it keeps reaches every machine.
inline constexpr std::string_view kCreateCopiesToSend = R"sql(
CREATE TABLE IF NOT EXISTS copies_to_send (
    user_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    PRIMARY KEY (user_id, book_id)
))sql";

// A row other than a text as this store last exchanged it with the service (its exchange record,
// encrypted): what a received row is merged against field by field.
inline constexpr std::string_view kCreateSyncRowBases = R"sql(
CREATE TABLE IF NOT EXISTS sync_row_bases (
    user_id TEXT NOT NULL,
    row_id TEXT NOT NULL,
    base TEXT NOT NULL,
    base_time INTEGER DEFAULT NULL,
    PRIMARY KEY (user_id, row_id)
))sql";

// The digest of each stored chapter version and note, kept from one sync summary to the next so
// that a summary does not read the library's whole text. The store itself forgets a kept digest
// whenever its text is written, by whatever path writes it; the summary digests it again.
inline constexpr std::string_view kCreateKeptTextDigests = R"sql(
CREATE TABLE IF NOT EXISTS sync_text_digests (
    kind TEXT NOT NULL,
    text_id TEXT NOT NULL,
    digest TEXT NOT NULL,
    PRIMARY KEY (kind, text_id)
) WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS sync_text_digests_version_added AFTER INSERT ON book_chapter_content
BEGIN DELETE FROM sync_text_digests WHERE kind = 'version' AND text_id = NEW.content_id; END;
CREATE TRIGGER IF NOT EXISTS sync_text_digests_version_written
AFTER UPDATE OF content_id, content ON book_chapter_content
BEGIN DELETE FROM sync_text_digests WHERE kind = 'version' AND text_id IN (OLD.content_id, NEW.content_id); END;
CREATE TRIGGER IF NOT EXISTS sync_text_digests_version_gone AFTER DELETE ON book_chapter_content
BEGIN DELETE FROM sync_text_digests WHERE kind = 'version' AND text_id = OLD.content_id; END;
CREATE TRIGGER IF NOT EXISTS sync_text_digests_note_added AFTER INSERT ON notes
BEGIN DELETE FROM sync_text_digests WHERE kind = 'note' AND text_id = NEW.note_id; END;
CREATE TRIGGER IF NOT EXISTS sync_text_digests_note_written
AFTER UPDATE OF note_id, title, content ON notes
BEGIN DELETE FROM sync_text_digests WHERE kind = 'note' AND text_id IN (OLD.note_id, NEW.note_id); END;
CREATE TRIGGER IF NOT EXISTS sync_text_digests_note_gone AFTER DELETE ON notes
BEGIN DELETE FROM sync_text_digests WHERE kind = 'note' AND text_id = OLD.note_id; END;
)sql";

inline constexpr std::string_view kCreateBookChapterInfos = R"sql(
CREATE TABLE IF NOT EXISTS book_chapter_infos (
    chapter_info_id TEXT PRIMARY KEY,
    chapter_id TEXT,
    act_id INTEGER,
    incident_id TEXT,
    plot_point_id TEXT,
    book_id TEXT,
    author_id TEXT,
    summary TEXT,
    goal TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (chapter_id) REFERENCES book_chapters(chapter_id) ON DELETE CASCADE,
    FOREIGN KEY (incident_id) REFERENCES book_incidents(incident_id) ON DELETE CASCADE,
    FOREIGN KEY (plot_point_id) REFERENCES book_plot_points(plot_point_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kCreateBookIncidents = R"sql(
CREATE TABLE IF NOT EXISTS book_incidents (
    incident_id TEXT PRIMARY KEY,
    author_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    title TEXT NOT NULL,
    hashed_title TEXT NOT NULL,
    summary TEXT,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kCreateBookPlotPoints = R"sql(
CREATE TABLE IF NOT EXISTS book_plot_points (
    plot_point_id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    hashed_title TEXT NOT NULL,
    summary TEXT,
    linked_incident_id TEXT,
    author_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

// A book's rows are read book by book (a summary reads every book's): by their book, not by a walk
// of the whole table.
inline constexpr std::string_view kIndexIncidentsBook =
    "CREATE INDEX IF NOT EXISTS idx_incidents_book ON book_incidents(book_id)";

inline constexpr std::string_view kIndexPlotPointsBook =
    "CREATE INDEX IF NOT EXISTS idx_plot_points_book ON book_plot_points(book_id)";

// What a sync summary lists of each chapter version and note, so that the listing reads the index
// alone and never the pages of the texts stored before these columns.
inline constexpr std::string_view kIndexChapterContentSummary =
    "CREATE INDEX IF NOT EXISTS idx_chapter_content_summary ON book_chapter_content(author_id, "
    "content_id, chapter_id, last_update, version, sync_base)";
inline constexpr std::string_view kIndexNotesSummary =
    "CREATE INDEX IF NOT EXISTS idx_notes_summary ON notes(user_id, note_id, owner_type, owner_id, "
    "last_update, title, sync_base)";

inline constexpr std::string_view kCreateBookIssues = R"sql(
CREATE TABLE IF NOT EXISTS book_issues (
    issue_id TEXT PRIMARY KEY,
    author_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    name TEXT NOT NULL,
    hashed_issue_name TEXT NOT NULL,
    last_update INTEGER DEFAULT 0,
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kCreateBookGuideLine = R"sql(
CREATE TABLE IF NOT EXISTS book_guide_line (
    user_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    tone TEXT,
    atmosphere TEXT,
    writing_style TEXT,
    themes TEXT,
    symbolism TEXT,
    motifs TEXT,
    narrative_voice TEXT,
    pacing TEXT,
    intended_audience TEXT,
    key_messages TEXT,
    last_update INTEGER DEFAULT 0,
    PRIMARY KEY (user_id, book_id),
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

inline constexpr std::string_view kCreateBookAiGuideLine = R"sql(
CREATE TABLE IF NOT EXISTS book_ai_guide_line (
    user_id TEXT NOT NULL,
    book_id TEXT NOT NULL,
    global_resume TEXT,
    themes TEXT,
    verbe_tense INTEGER,
    narrative_type INTEGER,
    langue INTEGER,
    dialogue_type INTEGER,
    tone TEXT,
    atmosphere TEXT,
    current_resume TEXT,
    last_update INTEGER DEFAULT 0,
    PRIMARY KEY (user_id, book_id),
    FOREIGN KEY (book_id) REFERENCES zorv_books(book_id) ON DELETE CASCADE
))sql";

}  // namespace pennox::db::schema
