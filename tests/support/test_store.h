// TestStore: the back end as the front end meets it, on a temporary data folder with an
// in-memory credential store. Calls go through dispatch_command with JSON in and JSON out.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "db/sqlite/sqlite.h"
#include "frame/app_state.h"

namespace pennox::testing {

struct CallResult {
  bool known = true;  // false: the dispatcher did not know the name
  bool ok = false;
  std::string json;   // result text, or the rejection value
};

class TestStore {
 public:
  TestStore();
  ~TestStore();
  TestStore(const TestStore&) = delete;
  TestStore& operator=(const TestStore&) = delete;

  // One call, args given as JSON text (an object, normally).
  CallResult call(std::string_view cmd, std::string_view args_json = "{}");
  // The result text of a call that must succeed / the error text (JSON string) of one that fails.
  std::string ok(std::string_view cmd, std::string_view args_json = "{}");
  std::string err(std::string_view cmd, std::string_view args_json = "{}");

  // A signed-in user with an open, prepared database and stored key material.
  void sign_in(const std::string& user_id = "u1");
  // The messages' language for later calls.
  void set_english(bool en);
  // Restarts the back end on the same data folder and credential store (a new process's state).
  void restart();

  frame::AppState& state() { return *state_; }
  db::Connection& conn(const std::string& user_id = "u1");
  // The signed-in user's key material.
  std::string key(const std::string& user_id = "u1");
  const std::filesystem::path& data_home() const { return dir_; }
  std::filesystem::path data_dir() const;

 private:
  std::filesystem::path dir_;
  std::shared_ptr<frame::AppState> state_;
};

// JSON text of a string, for building argument objects: q("a\"b") gives "\"a\\\"b\"".
std::string q(std::string_view s);

}  // namespace pennox::testing
