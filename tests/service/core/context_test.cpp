// The author context in process: commands run on each author's own store, under the author's
// own key, and authors run side by side.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <random>
#include <thread>

#include "service/core/accounts.h"
#include "service/core/config.h"
#include "service/core/context.h"
#include "service/core/fair_gate.h"
#include "service/core/key_store.h"
#include "service/core/service.h"

namespace pennox::service {
namespace {

namespace fs = std::filesystem;

// One service is started in this process for the whole suite, and its authors stay until the end.
// Tests must therefore use addresses of their own: ann and bob, then p0 to p3, then r0 to r5.
class AuthorContext : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("pennox-context-" + std::to_string(std::random_device{}()));
    Config c;
    c.data_dir = dir_;
    c.master_key_file = dir_ / "master.key";
    // Kept below the number of authors in the two later tests, 4 and 6, so that their stores
    // cannot all stay open together.
    c.max_open_stores = 3;
    ASSERT_TRUE(start_service(c));
  }
  static void TearDownTestSuite() {
    // With an error code, remove_all does not throw, so a directory that cannot be removed does
    // not fail the suite.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Creates the author directly, without registration or mail, and takes the part of the address
  // before the @ as the username.
  static Author new_author(const std::string& email) {
    auto a = accounts::create_author(email, email.substr(0, email.find('@')), std::nullopt);
    EXPECT_TRUE(a);
    return Author{a->id};
  }
  static inline fs::path dir_;
};

TEST_F(AuthorContext, CommandsRunOnTheAuthorsOwnStore) {
  Author ann = new_author("ann@example.org");
  Author bob = new_author("bob@example.org");
  auto made = run_command(ann, false, "create_book", {{"data", {{"title", "Nuit"}}}});
  ASSERT_TRUE(made.ok) << made.json;
  auto anns = run_command(ann, false, "get_books", nlohmann::json::object());
  auto bobs = run_command(bob, false, "get_books", nlohmann::json::object());
  ASSERT_TRUE(anns.ok) << anns.json;
  EXPECT_NE(anns.json.find("Nuit"), std::string::npos);
  // Bob's store answers with an empty list, so the book made for ann did not reach it.
  EXPECT_EQ(bobs.json, "[]");
  EXPECT_TRUE(fs::exists(authors_dir() / ("ostrane-local-" + ann.id + ".db")));
  // The store holds the title encrypted, under a key that is kept wrapped on disk.
  std::ifstream db(authors_dir() / ("ostrane-local-" + ann.id + ".db"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(db)), {});
  EXPECT_EQ(bytes.find("Nuit"), std::string::npos);
  auto user = run_command(ann, true, "get_user_info", nlohmann::json::object());
  ASSERT_TRUE(user.ok) << user.json;
  EXPECT_NE(user.json.find("ann@example.org"), std::string::npos);
  // An unknown command answers the shell's own text; a command's error comes in the request's language.
  auto unknown = run_command(ann, false, "no_such_command", nlohmann::json::object());
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(answer_text(unknown), "Command no_such_command not found");
}

// Eight threads share four authors, two to each, so the same store is used from two threads while
// other stores are in use beside it.
TEST_F(AuthorContext, AuthorsRunInParallelWithoutMixingStores) {
  std::vector<Author> authors;
  for (int i = 0; i < 4; ++i) authors.push_back(new_author("p" + std::to_string(i) + "@example.org"));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Threads t and t + 4 get the same author: 1 and 5 both work for author 1.
      const Author& a = authors[t % 4];
      for (int i = 0; i < 5; ++i) {
        // The title begins with the first 8 characters of the author's id, which lets the check
        // below recognise a book that landed in another author's store.
        auto r = run_command(a, t % 2 == 0, "create_book",
                             {{"data", {{"title", a.id.substr(0, 8) + "-" + std::to_string(t) + "-" + std::to_string(i)}}}});
        if (!r.ok) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  for (const auto& a : authors) {
    auto books = nlohmann::json::parse(run_command(a, false, "get_books", nlohmann::json::object()).json);
    // Two threads made five books each, so 10 must be there: fewer means a lost write, more means
    // a mixed store.
    ASSERT_EQ(books.size(), 10u);
    for (const auto& b : books) EXPECT_TRUE(b.dump().find(a.id.substr(0, 8)) != std::string::npos);
  }
}

TEST_F(AuthorContext, StoresClosedPastTheLimitOpenAgainWithTheirData) {
  std::vector<Author> authors;
  for (int i = 0; i < 6; ++i) {
    authors.push_back(new_author("r" + std::to_string(i) + "@example.org"));
    ASSERT_TRUE(run_command(authors.back(), false, "create_book",
                            {{"data", {{"title", "Livre " + std::to_string(i)}}}}).ok);
  }
  // Going through six authors in the same order with room for three open stores means that stores
  // have to be closed and opened again between visits. The second round repeats this for stores
  // that were already reopened.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 6; ++i) {
      auto books = run_command(authors[i], false, "get_books", nlohmann::json::object());
      ASSERT_TRUE(books.ok) << books.json;
      EXPECT_NE(books.json.find("Livre " + std::to_string(i)), std::string::npos);
    }
  }
}

// Whole books are built a few at a time, in the order asked for: a request that waits is never
// passed over by a later one.
TEST(FairGate, WaitersGoInTheOrderTheyCameAndNoMoreThanItsPlaces) {
  // The main thread takes both places first, so the three threads started below have to wait.
  FairGate gate(2);
  gate.enter();
  gate.enter();
  std::mutex m;
  std::vector<int> admitted;
  std::vector<std::thread> waiters;
  // Polls until the condition holds or ten seconds have passed, then returns its last result, so a
  // gate that fails gives a failed check and not a test that hangs.
  auto until = [](auto done) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !done() && std::chrono::steady_clock::now() < end;)
      std::this_thread::yield();
    return done();
  };
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&, i] {
      // The lock is declared after the turn and so is released before it: the number is recorded
      // before the place passes to the next waiter.
      FairGate::Held turn(gate);
      std::lock_guard lock(m);
      admitted.push_back(i);
    });
    // Each queues before the next comes.
    if (!until([&] { return gate.waiting() == static_cast<size_t>(i + 1); })) {
      ADD_FAILURE() << "waiter " << i << " did not queue";
      break;
    }
  }
  {
    std::lock_guard lock(m);
    EXPECT_TRUE(admitted.empty());  // both places are held
  }
  // One place is freed, not both, so the waiters pass through one by one. With two places free,
  // two of them could race for the mutex and the recorded order would prove nothing about the
  // gate.
  gate.leave();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(admitted, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(gate.waiting(), 0u);
  gate.leave();
  // Both places are free again: two enter at once.
  gate.enter();
  // If a place had been lost on the way, this second enter would block.
  gate.enter();
  EXPECT_EQ(gate.waiting(), 0u);
  gate.leave();
  gate.leave();
}

// A wrapped secret is tied to both the key and the owner's name: changing either, or one character
// of the text, must make unwrapping return nothing.
TEST(KeyWrapping, WrappedSecretsOpenOnlyWithTheirKeyAndOwner) {
  std::vector<unsigned char> key(32, 7), other(32, 8);
  std::string w = wrap_secret(key, "material", "author-1");
  EXPECT_EQ(unwrap_secret(key, w, "author-1").value_or(""), "material");
  EXPECT_FALSE(unwrap_secret(other, w, "author-1"));
  EXPECT_FALSE(unwrap_secret(key, w, "author-2"));
  std::string tampered = w;
  // Replaces the last character with one that is sure to differ, whatever it was.
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  EXPECT_FALSE(unwrap_secret(key, tampered, "author-1"));
  EXPECT_NE(wrap_secret(key, "material", "author-1"), w);  // a fresh nonce each time
}

}  // namespace
}  // namespace pennox::service
