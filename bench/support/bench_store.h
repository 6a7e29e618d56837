// BenchStore: the back end as the front end meets it, for benchmarks: a temporary data folder, an
// in-memory credential store and one signed-in user, called through dispatch_command.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "db/sqlite/sqlite.h"
#include "frame/app_state.h"
#include "lib/dispatch.h"

namespace pennox::bench {

class BenchStore {
 public:
  // Signs `user_id` in with new key material.
  explicit BenchStore(const std::string& user_id = "u1");
  ~BenchStore();
  BenchStore(const BenchStore&) = delete;
  BenchStore& operator=(const BenchStore&) = delete;

  // One call; `args` is given away, as the shell gives it. Aborts the process on an unknown name.
  lib::Answer call(std::string_view cmd, nlohmann::json args);
  db::Connection& conn();
  frame::AppState& state() { return *state_; }
  const std::string& key() const { return key_; }
  const std::string& user_id() const { return user_id_; }
  // The user's database file, for a second, raw connection.
  std::filesystem::path database_path() const;

 private:
  std::filesystem::path dir_;
  std::string user_id_;
  std::string key_;
  std::shared_ptr<frame::AppState> state_;
};

}  // namespace pennox::bench
