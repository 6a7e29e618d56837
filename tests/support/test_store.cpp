/*
 * Runs application commands against a state whose data folder is a temporary one and whose
 * credentials stay in memory. A command's arguments go in as JSON text, are parsed and dispatched
 * in call(), and come back as JSON text with flags for known and ok. The other helpers build on
 * that or reach into the state directly.
 */
#include "support/test_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <nlohmann/json.hpp>

#include "helpers/json_read.h"
#include "helpers/json_writer.h"
#include "lib/dispatch.h"
#include "platform/credential_store.h"
#include "platform/memory_credential_store.h"
#include "helpers/crypto.h"

namespace pennox::testing {

namespace {
// Key material is slow to derive; one per user id per test process is enough.
const std::string& cached_key(const std::string& user_id) {
  static std::map<std::string, std::string> keys;
  auto it = keys.find(user_id);
  if (it == keys.end()) it = keys.emplace(user_id, helpers::generate_user_key(user_id)).first;
  return it->second;
}
}  // namespace

std::string q(std::string_view s) {
  std::string out;
  json::write_string(out, s);
  return out;
}

TestStore::TestStore() {
  char tmpl[] = "/tmp/pennox-test-XXXXXX";
  dir_ = mkdtemp(tmpl);
  // The variable and the credential store are set before the state is built, so that it starts
  // with this folder and store.
  setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  platform::set_credential_store(std::make_unique<platform::MemoryCredentialStore>());
  state_ = std::make_shared<frame::AppState>(frame::application_data_dir());
}

TestStore::~TestStore() {
  // The state is let go first, while its credential store and folder still exist.
  state_.reset();
  platform::set_credential_store(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::filesystem::path TestStore::data_dir() const { return frame::application_data_dir(); }

void TestStore::restart() {
  // Several stores may live in one test: this one's folder, whichever was made last.
  setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  // The old state is released before the new one is made, so this store never holds two on one
  // folder. The credential store is kept.
  state_.reset();
  state_ = std::make_shared<frame::AppState>(frame::application_data_dir());
}

CallResult TestStore::call(std::string_view cmd, std::string_view args_json) {
  auto args = json::parse_noting_repeats(args_json);
  EXPECT_TRUE(args) << "bad test arguments: " << args_json;
  if (!args) return {};
  // The invocation only points into args, which must outlive the dispatch.
  lib::Invocation inv{cmd, &args->value, false, &args->repeated};
  lib::Answer ans;
  CallResult r;
  r.known = lib::dispatch_command(*state_, inv, ans);
  if (!r.known) {
    r.json = q(lib::unknown_command_text(cmd));
    return r;
  }
  r.ok = ans.ok;
  r.json = std::move(ans.json);
  return r;
}

std::string TestStore::ok(std::string_view cmd, std::string_view args_json) {
  auto r = call(cmd, args_json);
  // A failed EXPECT does not end the test, so the answer is returned even then.
  EXPECT_TRUE(r.known && r.ok) << cmd << " " << args_json << " failed: " << r.json;
  return r.json;
}

std::string TestStore::err(std::string_view cmd, std::string_view args_json) {
  auto r = call(cmd, args_json);
  EXPECT_FALSE(r.ok) << cmd << " " << args_json << " succeeded: " << r.json;
  return r.json;
}

void TestStore::sign_in(const std::string& user_id) {
  ok("db_initialize", "{\"userId\":" + q(user_id) + ",\"encryptionKey\":" + q(cached_key(user_id)) + "}");
  ok("init_user", "{\"data\":{\"userId\":" + q(user_id) + "}}");
}

void TestStore::set_english(bool en) { state_->session.lock()->is_english = en; }

// The lock ends with this method, but the reference lives on; do not keep it across restart().
db::Connection& TestStore::conn(const std::string& user_id) {
  auto g = state_->db.lock();
  auto c = g->get_connection(user_id);
  if (!c) throw std::runtime_error("no connection for " + user_id);
  return c->get();
}

std::string TestStore::key(const std::string& user_id) { return cached_key(user_id); }

}  // namespace pennox::testing
