// The digests a sync summary lists for each chapter version and note: the digest the store kept
// since the text was last written (sync/kept_digests.h), else the text read, digested and kept.
#pragma once

#include <string>
#include <unordered_map>

#include "domains/chapter_content/repo.h"
#include "domains/note/repo.h"
#include "helpers/error.h"
#include "helpers/field_cipher.h"

namespace pennox::sync {

class SummaryDigests {
 public:
  // The digests kept in the store of `user`, for one summary.
  static Result<SummaryDigests> read(db::Connection& c, const helpers::FieldCipher& k,
                                     const std::string& user, bool en);
  Result<std::string> version(const domains::chapter_content::SyncedContentRow& row);
  Result<std::string> note(const domains::note::SyncedNoteRow& row);

 private:
  SummaryDigests(db::Connection& c, const helpers::FieldCipher& k, const std::string& user, bool en)
      : c_(c), k_(k), user_(user), en_(en) {}
  db::Connection& c_;
  const helpers::FieldCipher& k_;
  const std::string& user_;
  bool en_;
  std::unordered_map<std::string, std::string> versions_, notes_;
};

}  // namespace pennox::sync
