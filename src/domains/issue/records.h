// The issue of a book as the story tree shows it, and the payloads that add and remove issues.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "helpers/record.h"

namespace pennox::domains::issue {

// An issue in the story tree: its id and clear name.
struct IssueProps {
  std::string id;
  std::string name;

  static constexpr std::string_view kRecordName = "IssueProps";
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &IssueProps::id), rec::field("name", &IssueProps::name)};
  }
};

struct AddIssueData {
  std::string book_id;
  std::string name;
  std::optional<std::string> issue_id;

  static constexpr std::string_view kRecordName = "AddIssueData";
  static constexpr auto fields() {
    using T = AddIssueData;
    return std::tuple{rec::field("bookId", &T::book_id), rec::field("name", &T::name),
                      rec::field("issueId", &T::issue_id)};
  }
};

struct RemoveIssueData {
  std::string book_id;
  std::string issue_id;
  int64_t deleted_at = 0;

  static constexpr std::string_view kRecordName = "RemoveIssueData";
  static constexpr auto fields() {
    using T = RemoveIssueData;
    return std::tuple{rec::field("bookId", &T::book_id), rec::field("issueId", &T::issue_id),
                      rec::field("deletedAt", &T::deleted_at)};
  }
};

}  // namespace pennox::domains::issue
