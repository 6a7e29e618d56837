#include "service/tools/assistant_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../../platform/test_env.h"

namespace pennox::service::tools {
namespace {

TEST(AssistantStores, AnAuthorsFirstRequestsAtOnceAllReachTheStore) {
  // An author's first requests come together (two generations started at once): the store's
  // database is made by the first and found by the others, none of them fails.
  test::TempDir dir;
  AssistantStores stores(dir.path() / "assistant");
  constexpr int kAuthors = 60, kAtOnce = 8;
  for (int a = 0; a < kAuthors; ++a) {
    const std::string author = "author-" + std::to_string(a);
    std::atomic<int> waiting = kAtOnce;
    std::vector<std::string> failures(kAtOnce);
    std::vector<std::thread> requests;
    for (int i = 0; i < kAtOnce; ++i)
      requests.emplace_back([&, i] {
        for (--waiting; waiting > 0;) std::this_thread::yield();
        ConversationRow c{"c" + std::to_string(i), "book", "title", "chatbot", 1, 1};
        auto done = stores.with(author, [&](AssistantStore& s) { return s.add_conversation(c); });
        if (!done) failures[i] = done.error().message();
      });
    for (auto& r : requests) r.join();
    for (const auto& f : failures) EXPECT_EQ(f, "") << author;
    auto kept = stores.with(author, [](AssistantStore& s) { return s.conversations("book"); });
    ASSERT_TRUE(kept) << kept.error().message();
    EXPECT_EQ(kept->size(), static_cast<size_t>(kAtOnce)) << author;
  }
}

}  // namespace
}  // namespace pennox::service::tools
