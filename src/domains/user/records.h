// Payload and result records of the user, sign-in and offline-PIN commands.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "helpers/record.h"

namespace pennox::domains::user {

// Carries no key: init_user passes an empty one on, so the key comes from the keyring, or is newly
// made if the library holds no encrypted data.
struct InitUserData {
  std::string user_id;
  static constexpr std::string_view kRecordName = "InitUserData";
  // Pairs each outside name with its member; a new member needs its own entry here to be part of
  // the record.
  static constexpr auto fields() { return std::tuple{rec::field("userId", &InitUserData::user_id)}; }
};

// sync_user opens the database named by this user_id, not the one of the session's user.
struct SyncUserData {
  std::string user_id, username, email;
  static constexpr std::string_view kRecordName = "SyncUserData";
  static constexpr auto fields() {
    return std::tuple{rec::field("userId", &SyncUserData::user_id),
                      rec::field("username", &SyncUserData::username),
                      rec::field("email", &SyncUserData::email)};
  }
};

// Holds no user id, because update_user_info takes it from the session.
struct UpdateUserData {
  std::string username, email;
  std::optional<std::string> author_name;
  static constexpr std::string_view kRecordName = "UpdateUserData";
  static constexpr auto fields() {
    return std::tuple{rec::field("username", &UpdateUserData::username),
                      rec::field("email", &UpdateUserData::email),
                      rec::field("authorName", &UpdateUserData::author_name)};
  }
};

// init_user returns this only on success, with error empty; its failures travel as the error of
// the Result instead.
struct InitUserResult {
  bool success = true;
  std::optional<std::string> error;
  static constexpr std::string_view kRecordName = "InitUserResult";
  static constexpr auto fields() {
    return std::tuple{rec::field("success", &InitUserResult::success),
                      rec::field("error", &InitUserResult::error)};
  }
};

// Here author_name is a plain string, though the column behind it may be NULL.
struct UserInfo {
  std::string id, username, email, author_name;
  int64_t group_id = 0;
  static constexpr std::string_view kRecordName = "UserInfo";
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &UserInfo::id), rec::field("username", &UserInfo::username),
                      rec::field("email", &UserInfo::email),
                      rec::field("authorName", &UserInfo::author_name),
                      rec::field("groupId", &UserInfo::group_id)};
  }
};

// Unlike every other payload, a "pin" given twice is refused rather than the last one taken.
struct PinData {
  // Setting hashes this text and stores the digest; verifying compares it with the stored digest.
  std::string pin;
  static constexpr std::string_view kRecordName = "PinData";
  static constexpr bool kRefusesRepeatedKeys = true;
  static constexpr auto fields() { return std::tuple{rec::field("pin", &PinData::pin)}; }
};

// No fields, hence the empty tuple; offline_mode_set ignores it and answers true.
struct OfflineModeData {
  static constexpr std::string_view kRecordName = "OfflineModeData";
  static constexpr auto fields() { return std::tuple{}; }
};

// Expected refusals, such as a wrong PIN, come back as success = false with a text in error,
// whereas a failed read or write is an error of the Result. user_id is filled only by a successful
// offline_pin_verify; offline_pin_set leaves it empty.
struct PinResult {
  bool success = false;
  std::optional<std::string> error;
  std::optional<std::string> user_id;
  static constexpr std::string_view kRecordName = "PinResult";
  static constexpr auto fields() {
    return std::tuple{rec::field("success", &PinResult::success),
                      rec::field("error", &PinResult::error),
                      rec::field("userId", &PinResult::user_id)};
  }
};

// offline_mode_get sets only has_pin and last_user_id, so enabled and sync_interval reach the
// caller with the defaults given here. has_pin stays false when no last user is recorded.
struct OfflineModeStatus {
  bool enabled = false;
  int64_t sync_interval = 30;
  bool has_pin = false;
  std::optional<std::string> last_user_id;
  static constexpr std::string_view kRecordName = "OfflineModeStatus";
  static constexpr auto fields() {
    return std::tuple{rec::field("enabled", &OfflineModeStatus::enabled),
                      rec::field("syncInterval", &OfflineModeStatus::sync_interval),
                      rec::field("hasPin", &OfflineModeStatus::has_pin),
                      rec::field("lastUserId", &OfflineModeStatus::last_user_id)};
  }
};

// offline_sync_check returns this untouched: false and two empty values.
struct OfflineSyncStatus {
  bool should_sync = false;
  std::optional<int64_t> days_since_sync;
  std::optional<int64_t> sync_interval;
  static constexpr std::string_view kRecordName = "OfflineSyncStatus";
  static constexpr auto fields() {
    return std::tuple{rec::field("shouldSync", &OfflineSyncStatus::should_sync),
                      rec::field("daysSinceSync", &OfflineSyncStatus::days_since_sync),
                      rec::field("syncInterval", &OfflineSyncStatus::sync_interval)};
  }
};

// The stored account as the book export reads it.
struct Account {
  // get_account fills these by position, so their order must match its initialiser; swapping
  // username and email would still compile.
  std::string username;
  std::optional<std::string> author_name;
  std::string email;
};

}  // namespace pennox::domains::user
