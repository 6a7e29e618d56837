// The answer of the field push to a series element and its linked book elements.
#pragma once

#include <cstdint>
#include <tuple>

#include "helpers/record.h"

namespace pennox::sync::series_sync {

struct SeriesSyncUploadResult {
  bool success = false;
  int64_t updated_count = 0;

  static constexpr std::string_view kRecordName = "SeriesSyncUploadResult";
  static constexpr auto fields() {
    using T = SeriesSyncUploadResult;
    return std::tuple{rec::field("success", &T::success),
                      rec::field("updatedCount", &T::updated_count)};
  }
};

}  // namespace pennox::sync::series_sync
