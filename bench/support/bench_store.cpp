/*
 * Redirects the process's environment and credential store first, then builds the application
 * state and initialises the user through call(), the same path the benchmarks measure. The
 * constructor's order matters, since the state is built from the directory that the environment
 * names. A failed set-up step or an unknown command aborts the process, so no figure is taken from
 * a store that is only half ready.
 */
#include "support/bench_store.h"

#include <stdlib.h>

#include <cstdio>
#include <stdexcept>

#include "helpers/crypto.h"
#include "platform/credential_store.h"
#include "platform/memory_credential_store.h"

namespace pennox::bench {

namespace {
void must(const lib::Answer& a, std::string_view what) {
  if (!a.ok) {
    std::fprintf(stderr, "%.*s failed: %s\n", static_cast<int>(what.size()), what.data(),
                 a.json.c_str());
    std::abort();
  }
}
}  // namespace

BenchStore::BenchStore(const std::string& user_id) : user_id_(user_id) {
  char tmpl[] = "/tmp/pennox-bench-XXXXXX";
  dir_ = mkdtemp(tmpl);
  setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  platform::set_credential_store(std::make_unique<platform::MemoryCredentialStore>());
  state_ = std::make_shared<frame::AppState>(frame::application_data_dir());
  key_ = helpers::generate_user_key(user_id);
  must(call("db_initialize", {{"userId", user_id}, {"encryptionKey", key_}}), "db_initialize");
  must(call("init_user", {{"data", {{"userId", user_id}}}}), "init_user");
}

BenchStore::~BenchStore() {
  // Drops this reference to the state while the credential store and the directory are still in
  // place. The error_code overload keeps a failed removal from throwing out of the destructor.
  state_.reset();
  platform::set_credential_store(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

lib::Answer BenchStore::call(std::string_view cmd, nlohmann::json args) {
  lib::Invocation inv{cmd, &args, false};
  lib::Answer ans;
  if (!lib::dispatch_command(*state_, inv, ans)) {
    std::fprintf(stderr, "unknown command %.*s\n", static_cast<int>(cmd.size()), cmd.data());
    std::abort();
  }
  return ans;
}

db::Connection& BenchStore::conn() {
  auto g = state_->db.lock();
  auto c = g->get_connection(user_id_);
  if (!c) throw std::runtime_error("no connection");
  return c->get();
}

std::filesystem::path BenchStore::database_path() const {
  return frame::application_data_dir() / ("ostrane-local-" + user_id_ + ".db");
}

}  // namespace pennox::bench
