// Cost of the dispatcher: name look-up, argument reading and result writing, beside a direct
// call of the same body. The JSON arguments arrive parsed, as the shell hands them over.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "domains/user/commands.h"
#include "lib/command.h"
#include "lib/commands.h"
#include "lib/dispatch.h"

namespace {

using namespace pennox;

// A record-argument command whose body does almost nothing, so the adapter's share shows.
Result<domains::user::PinResult> echo_pin(domains::user::PinData data, frame::SessionState&) {
  return domains::user::PinResult{!data.pin.empty(), std::nullopt, std::move(data.pin)};
}

frame::AppState& state() {
  static frame::AppState st{"/nonexistent"};
  return st;
}

void BM_DirectGetPlatform(benchmark::State& s) {
  for (auto _ : s) {
    std::string out;
    auto r = lib::get_platform();
    json::write_string(out, r);
    benchmark::DoNotOptimize(out);
  }
}

void BM_DispatchGetPlatform(benchmark::State& s) {
  nlohmann::json args = nlohmann::json::object();
  lib::Invocation inv{"get_platform", &args, false};
  for (auto _ : s) {
    lib::Answer ans;
    lib::dispatch_command(state(), inv, ans);
    benchmark::DoNotOptimize(ans.json);
  }
}

// Both record-command loops copy the parsed arguments, since the adapter consumes them.
const nlohmann::json& record_args() {
  static const nlohmann::json a =
      nlohmann::json::parse(R"({"data":{"pin":"123456","ignored":[1,2,3]}})");
  return a;
}

void BM_DirectRecordCommand(benchmark::State& s) {
  for (auto _ : s) {
    nlohmann::json args = record_args();
    benchmark::DoNotOptimize(args);
    domains::user::PinData d{"123456"};
    auto r = echo_pin(std::move(d), state().session);
    benchmark::DoNotOptimize(r);
  }
}

void BM_AdapterRecordCommand(benchmark::State& s) {
  auto entry = lib::cmd<"offline_pin_echo", &echo_pin, "data">();
  for (auto _ : s) {
    nlohmann::json args = record_args();
    lib::Invocation inv{"offline_pin_echo", &args, false};
    lib::Answer ans;
    entry.handler(state(), inv, ans);
    benchmark::DoNotOptimize(ans.json);
  }
}

BENCHMARK(BM_DirectGetPlatform);
BENCHMARK(BM_DispatchGetPlatform);
BENCHMARK(BM_DirectRecordCommand);
BENCHMARK(BM_AdapterRecordCommand);

}  // namespace
