// The bodies of the sign-in, token, key, user-record and offline-PIN commands.
#pragma once

#include <optional>
#include <string>

#include "domains/user/records.h"
#include "helpers/storage_notice.h"
#include "frame/app_state.h"

namespace pennox::domains::user {

using frame::DbState;
using frame::SessionState;

Result<InitUserResult> init_user(InitUserData data, DbState& db, SessionState& session);
Result<bool> db_initialize(std::string user_id, std::string encryption_key, DbState& db,
                           SessionState& session);
Result<std::optional<std::string>> get_token();
Status set_token(std::string token);
Status remove_token(DbState& db, SessionState& session);
Result<std::optional<std::string>> get_user_encryption_key(std::string user_id);
Result<UserInfo> get_user_info(DbState& db, SessionState& session);
Result<bool> sync_user(SyncUserData data, DbState& db, SessionState& session);
Result<bool> update_user_info(UpdateUserData data, DbState& db, SessionState& session);
Result<bool> dev_reset_all(DbState& db, SessionState& session);

// The window's language ("en" English, anything else French): the back end's messages and the
// texts it writes into the store (a conflict copy's title) follow it from then on.
Status set_language(std::string lang, SessionState& session);

Result<PinResult> offline_pin_set(PinData data, SessionState& session);
Result<PinResult> offline_pin_verify(PinData data, DbState& db, SessionState& session);
Result<OfflineModeStatus> offline_mode_get();
// The last write that only remembered something and failed (a full disk): none, or what and why.
Result<std::optional<helpers::StorageNotice>> take_storage_notice();
Result<bool> offline_mode_set(OfflineModeData data);
Result<OfflineSyncStatus> offline_sync_check();

}  // namespace pennox::domains::user
