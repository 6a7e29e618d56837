// The exchange-record reader: a whole book or series as the writing service sends it, read into
// its records after the argument checks and written back.
#include <cstdint>
#include <string>
#include <string_view>

#include "helpers/json_read.h"
#include "helpers/record.h"
#include "exchange/complete_book.h"
#include "exchange/complete_series.h"

namespace {

template <class T>
void read_and_write(nlohmann::json v) {
  auto r = pennox::rec::read<T>(std::move(v));
  if (r) (void)pennox::rec::to_json(*r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = pennox::json::parse(text);
  if (!parsed || !pennox::json::nesting_within(*parsed)) return 0;
  read_and_write<pennox::exchange::CompleteBook>(*parsed);
  read_and_write<pennox::exchange::CompleteSeries>(std::move(*parsed));
  return 0;
}
