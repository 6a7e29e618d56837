/*
 * Signs the store in as the fixed user "u1", then passes sync_user a row carrying that same id.
 */
#include "service/support/author_store.h"

#include <nlohmann/json.hpp>

namespace pennox::test {

void sign_in_author(testing::TestStore& store, const std::string& username,
                    const std::string& email) {
  store.sign_in("u1");
  nlohmann::json row = {{"data", {{"userId", "u1"}, {"username", username}, {"email", email}}}};
  store.ok("sync_user", row.dump());
}

}  // namespace pennox::test
