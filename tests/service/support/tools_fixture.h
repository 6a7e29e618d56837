// The tools on the packaged data, built once for the test binary (Grammalecte's helper takes a
// moment to load its rules), and a small encyclopedia archive written for the tests.
#pragma once

#include <filesystem>

#include "service/tools/reference_tools.h"

namespace pennox::service::tools {

ReferenceTools& shared_tools();
// A ZIM archive with the articles "Paris" (with a section "Histoire") and "Parisii".
const std::filesystem::path& test_archive();

}  // namespace pennox::service::tools
