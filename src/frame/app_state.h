// src/frame holds the frame every command runs in, below the domains (src/lib, above them, holds
// start-up, the dispatcher and the command table).
// The process's shared state: the database manager and the session, each behind its own lock.
// Created once at start-up; the shell and the harness hold it and hand it to dispatch_command.
#pragma once

#include <filesystem>

#include "db/connection/database_manager.h"
#include "frame/shared.h"
#include "helpers/time_util.h"
#include "shared/session/session.h"

namespace pennox::frame {

using DbState = Shared<db::DatabaseManager>;
using SessionState = Shared<Session>;

struct AppState {
  explicit AppState(const std::filesystem::path& data_dir) : db(data_dir) {}
  DbState db;
  SessionState session;
  // The signed-in author's offset to the service's clock, in scope during each of its commands.
  helpers::TimeBase time_base;
};

// The roaming application-data folder joined with "com.ostrane.pennox.desktop" ("." as the base
// when the folder cannot be resolved). Computes the path only: nothing is created.
std::filesystem::path application_data_dir();

}  // namespace pennox::frame
