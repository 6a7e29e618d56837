/*
 * Sets one environment variable, leaving a value already there untouched.
 */
#include "shell/core/script_engine.h"

#include <cstdlib>

namespace pennox::shell {

void choose_script_tiers() { setenv("JSC_useFTLJIT", "false", 0); }

}  // namespace pennox::shell
