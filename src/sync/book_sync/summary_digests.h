// The digests a sync summary lists for each chapter version and note: the digest the store kept
// since the text was last written (sync/kept_digests.h), else the text read and digested, to be
// kept once the summary's reads are done (`keep`).
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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
  // Keeps the digests this summary made, in a write of their own after its reads: keeping them
  // only saves the next summary work, so a store that cannot write (a full disk, whose failure
  // would end the reads' transaction too) still answers.
  void keep();

 private:
  SummaryDigests(db::Connection& c, const helpers::FieldCipher& k, const std::string& user, bool en)
      : c_(c), k_(k), user_(user), en_(en) {}
  db::Connection& c_;
  const helpers::FieldCipher& k_;
  const std::string& user_;
  bool en_;
  std::unordered_map<std::string, std::string> versions_, notes_;
  std::vector<std::pair<std::string, std::string>> new_versions_, new_notes_;
};

}  // namespace pennox::sync
