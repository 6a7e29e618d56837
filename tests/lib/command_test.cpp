/*
 * Checks what happens when a command handler panics: the caller gets the panic's message as a
 * failed answer, and the lock held at that moment is poisoned for later commands. Two small
 * handlers panic while holding the database or the session lock, and `run` calls them without
 * going through the command table. Real commands on the same store then show which lock was
 * affected. The panic hook belongs to the whole process, so each test takes the current one and
 * puts it back at the end.
 */
#include "lib/command.h"

#include <gtest/gtest.h>

#include "helpers/json_read.h"
#include "frame/panic.h"
#include "frame/user_db.h"
#include "support/test_store.h"

namespace pennox::testing {
namespace {

Result<bool> panics_holding_db(frame::DbState& db) {
  // The guard must be named and still alive when the panic unwinds, since it is the release during
  // unwinding that poisons the lock.
  auto g = TRY(helpers::lock_db(db));
  frame::panic("storage exploded");
}

Result<bool> panics_holding_session(frame::SessionState& session) {
  auto g = session.lock();
  frame::panic("session exploded");
}

lib::Answer run(lib::Handler h, frame::AppState& st) {
  nlohmann::json args = nlohmann::json::object();
  // The name is made up on purpose: the handler is called directly, so nothing looks it up.
  lib::Invocation inv{"whatever", &args, false};
  lib::Answer ans;
  h(st, inv, ans);
  return ans;
}

TEST(CommandAdapter, PanicRejectsTheCallAndPoisonsTheHeldLock) {
  TestStore store;
  store.sign_in();
  // Keep the test output clean: no default hook output.
  auto previous = frame::take_panic_hook();
  frame::set_panic_hook([](const frame::PanicInfo&) {});

  auto entry = lib::cmd<"panics_db", &panics_holding_db>();
  auto ans = run(entry.handler, store.state());
  EXPECT_FALSE(ans.ok);
  EXPECT_EQ(ans.json, R"("storage exploded")");
  EXPECT_EQ(store.err("get_user_info"),
            R"("DB lock failed: poisoned lock: another task failed inside")");
  // The session still works: a command that needs only the session answers normally.
  EXPECT_EQ(store.ok("offline_pin_set", R"({"data":{"pin":"1"}})"),
            R"({"success":true,"error":null,"userId":null})");

  // Comes last because it poisons the session lock too, after which the check above that the
  // session still works could not pass.
  auto second = lib::cmd<"panics_session", &panics_holding_session>();
  EXPECT_EQ(run(second.handler, store.state()).json, R"("session exploded")");
  EXPECT_EQ(store.err("offline_pin_set", R"({"data":{"pin":"1"}})"),
            R"("Session lock failed: poisoned lock: another task failed inside")");
  frame::set_panic_hook(std::move(previous));
}

TEST(CommandAdapter, PanicRunsTheHookOnceWithItsLocation) {
  int calls = 0;
  frame::PanicInfo seen;
  auto previous = frame::take_panic_hook();
  frame::set_panic_hook([&](const frame::PanicInfo& info) {
    ++calls;
    seen = info;
    // A panic raised by the hook itself must not call the hook again, or `calls` would go past 1.
    frame::panic("inside the hook");  // must not recurse
  });
  EXPECT_THROW(frame::panic("boom"), frame::Panic);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen.message, "boom");
  // The recorded place is where `panic` was called, in this source, and not inside the panic code.
  EXPECT_NE(seen.file.find("command_test.cpp"), std::string::npos);
  EXPECT_GT(seen.line, 0u);
  frame::set_panic_hook(std::move(previous));
}

}  // namespace
}  // namespace pennox::testing
