// A back-end store as the author's own: signed in as the author's user, with the author's row
// written as the desktop writes it after sign-in (and the service when it opens an author's
// store). A store takes its folder when it is made and opened, so two stores for one author are
// each signed in before the next is made.
#pragma once

#include <string>

#include "support/test_store.h"

namespace pennox::test {

void sign_in_author(testing::TestStore& store, const std::string& username = "Maëlle",
                    const std::string& email = "m@example.org");

}  // namespace pennox::test
