// SeriesSyncUploadPayload: one edited field of a book element (character, location, world or
// spell) to push to its linked series element. Only ever read; all four texts are required, and
// which kinds and field names take effect is the series synchronisation's business.
#pragma once

#include <string>

#include "helpers/record.h"

namespace pennox::exchange {

struct SeriesSyncUploadPayload {
  std::string sync_type;
  std::string book_element_id;
  std::string field;
  std::string value;

  static constexpr std::string_view kRecordName = "SeriesSyncUploadPayload";
  static constexpr auto fields() {
    using T = SeriesSyncUploadPayload;
    return std::tuple{rec::field("syncType", &T::sync_type),
                      rec::field("bookElementId", &T::book_element_id),
                      rec::field("field", &T::field), rec::field("value", &T::value)};
  }
};

}  // namespace pennox::exchange
