// The digests of the stored texts kept from one sync summary to the next (a chapter version's or a
// note's), so that a summary reads what the rows cost and not the library's whole text. The store
// forgets a kept digest whenever its text is written, whatever writes it (its triggers): a digest
// found here is the digest of the text as stored now.
#pragma once

#include <string>
#include <unordered_map>

#include "db/sqlite/sqlite.h"
#include "exchange/text_bases.h"

namespace pennox::sync {

// Every kept digest of that kind, by text id.
Result<std::unordered_map<std::string, std::string>> kept_text_digests(db::Connection& c,
                                                                       exchange::TextKind kind);
Status keep_text_digest(db::Connection& c, exchange::TextKind kind, const std::string& id,
                        const std::string& digest);

}  // namespace pennox::sync
