// The dispatcher's argument reading for every command: the first byte picks the command from
// the table, the rest is the JSON text of its arguments, parsed as the shell parses a message.
// The back end runs on a scratch data folder with the in-memory credential store.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "helpers/json_read.h"
#include "frame/app_state.h"
#include "lib/commands.h"
#include "lib/dispatch.h"
#include "platform/credential_store.h"
#include "platform/memory_credential_store.h"

namespace {

pennox::frame::AppState& state() {
  static std::shared_ptr<pennox::frame::AppState> s = [] {
    char tmpl[] = "/tmp/pennox-fuzz-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    pennox::platform::set_credential_store(std::make_unique<pennox::platform::MemoryCredentialStore>());
    return std::make_shared<pennox::frame::AppState>(pennox::frame::application_data_dir());
  }();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto table = pennox::lib::command_table();
  const auto& entry = table[data[0] % table.size()];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto parsed = pennox::json::parse_noting_repeats(text);
  if (!parsed) return 0;
  pennox::lib::Invocation call{entry.name, &parsed->value, false, &parsed->repeated};
  pennox::lib::Answer answer;
  pennox::lib::dispatch_command(state(), call, answer);
  return 0;
}
