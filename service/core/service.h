// The service's start: configuration, storage, keys, accounts and routes, in that order. The
// program and the tests' in-process server both go through here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "helpers/error.h"
#include "service/core/config.h"

namespace pennox::service {

// Loads the configuration over the defaults, creates DATA (and the master key at the first
// start), opens the key store and the accounts directory, installs the credential store the
// domain code reads, and registers every area's routes. Called once per process.
Status start_service(Config config);
// The storage steps of start_service alone (configuration, keys, accounts, credential store),
// for the operator's command.
Status open_storage(Config config);

}  // namespace pennox::service
