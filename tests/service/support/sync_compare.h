// The front end's compare of two book summaries as it stood before texts carried their exchanged
// digests: by time only, as a driver that sends no bases meets the service. The rest of the
// compare (series, `find`, `comparable`) is the driver's own.
#pragma once

#include <nlohmann/json.hpp>

#include "service/support/sync_machine.h"

namespace pennox::test {

using sync_driver::comparable;
using sync_driver::compare_series;
using sync_driver::find;

nlohmann::json compare_books(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace pennox::test
