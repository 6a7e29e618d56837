// Reading and writing a long novel's CompleteBook (text → parse → record → text) beside
// nlohmann's own parse and dump of the same text, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>

#include "helpers/json_read.h"
#include "helpers/record.h"
#include "support/long_novel.h"

namespace {

using namespace pennox;
using Clock = std::chrono::steady_clock;

const std::string& novel_text() {
  static const std::string text = rec::to_json(bench::long_novel());
  return text;
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Each iteration runs both paths; the counters give each one's MB/s of JSON text and their
// ratio (above 1: ours is faster).
void CompleteBookRoundTrip(benchmark::State& state) {
  const std::string& text = novel_text();
  double ours_read = 0, ours_write = 0, base_read = 0, base_write = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto book = rec::read<exchange::CompleteBook>(*json::parse(text));
    auto t1 = Clock::now();
    std::string out;
    rec::write(out, *book);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(out.data());

    auto t3 = Clock::now();
    auto doc = nlohmann::json::parse(text);
    auto t4 = Clock::now();
    std::string dumped = doc.dump();
    auto t5 = Clock::now();
    benchmark::DoNotOptimize(dumped.data());

    ours_read += seconds(t1 - t0);
    ours_write += seconds(t2 - t1);
    base_read += seconds(t4 - t3);
    base_write += seconds(t5 - t4);
  }
  const double mb = static_cast<double>(text.size()) * state.iterations() / 1e6;
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["ours_MBps"] = mb / (ours_read + ours_write);
  state.counters["nlohmann_MBps"] = mb / (base_read + base_write);
  state.counters["ratio"] = (base_read + base_write) / (ours_read + ours_write);
  state.counters["read_ratio"] = base_read / ours_read;     // parse+read vs parse
  state.counters["write_ratio"] = base_write / ours_write;  // write vs dump
}
BENCHMARK(CompleteBookRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
