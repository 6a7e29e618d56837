// What a deleting machine held of a chapter's or a note's texts when it deleted it: each text's
// digest, the base it was last exchanged on, and the texts it came after there (its earlier bases
// and those typed over here, exchange/text_bases.h), "{version}:{digest}" for a chapter version
// and the bare digest for a note (and for each text of a deleted book). A text of the row that is
// none of these was written where the deleting machine never saw it, and a deletion arriving
// keeps it as a copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite/sqlite.h"
#include "helpers/crypto.h"
#include "deletions/records.h"

namespace pennox::deletions {

// At most this many entries are kept of a record (a chapter has five versions, each with its text
// and its base; a book's record holds the digests of all its texts).
inline constexpr size_t kMaxSeenTexts = helpers::kMaxSeenDigests;

Result<std::vector<std::string>> chapter_seen_texts(db::Connection& c, const std::string& user_id,
                                                    const std::string& chapter_id, bool is_english);
Result<std::vector<std::string>> note_seen_texts(db::Connection& c, const std::string& user_id,
                                                 const std::string& note_id, bool is_english);

// What a write of the row's text made here may say it was typed over, in the same form: these
// texts but a stored text this store received and has not changed since (another machine's, as
// last exchanged), which its writer saw only if the window showed it, as the window alone says.
// A text changed here and not yet sent stays, with the base it was typed on.
Result<std::vector<std::string>> chapter_typed_over(db::Connection& c, const std::string& user_id,
                                                    const std::string& chapter_id, bool is_english);
Result<std::vector<std::string>> note_typed_over(db::Connection& c, const std::string& user_id,
                                                 const std::string& note_id, bool is_english);

// Whether the deleting machine held a text of that digest (in that chapter version).
bool held_version(const std::vector<std::string>& seen, int64_t version, std::string_view digest);
bool held_note(const std::vector<std::string>& seen, std::string_view digest);

// A text's slot: "c:{chapter_id}:{version}" for a chapter version, "n:{note_id}" for a note.
std::string chapter_slot(const std::string& chapter_id, int64_t version);
std::string note_slot(const std::string& note_id);

// The bases this store holds of the generation its bases were recorded in ("{slot}={digest}" per
// text; a stale base is of an earlier generation and left out).
Result<std::vector<std::string>> chapter_seen_bases(db::Connection& c, const std::string& user_id,
                                                    const std::string& chapter_id, bool is_english);
Result<std::vector<std::string>> note_seen_bases(db::Connection& c, const std::string& user_id,
                                                 const std::string& note_id, bool is_english);
// A record's bases: none without a generation (a store that never exchanged).
std::optional<SeenBases> seen_bases(const std::optional<std::string>& generation,
                                    std::vector<std::string> texts);

// The stored column's form (entries separated by spaces) and back. NULL is a record that tells
// nothing (an older machine's); "" one whose row held no text.
std::optional<std::string> join_seen_texts(const std::optional<std::vector<std::string>>& seen);
std::optional<std::vector<std::string>> split_seen_texts(const std::optional<std::string>& stored);
// The generation first, then the entries, separated by spaces; NULL for none.
std::optional<std::string> join_seen_bases(const std::optional<SeenBases>& bases);
std::optional<SeenBases> split_seen_bases(const std::optional<std::string>& stored);

}  // namespace pennox::deletions
