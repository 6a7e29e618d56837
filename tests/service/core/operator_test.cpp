// The operator's side of the service: a damaged or unreadable author key stops that author alone,
// the operator's commands run as the data folder's owner only, an account an earlier version kept
// beside another is reachable, and a backup taken while authors write restores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "db/sqlite/sqlite.h"
#include "service/support/account_steps.h"
#include "service/support/service_process.h"

namespace pennox::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string id_of(const ServiceProcess& s, const std::string& token) {
  return s.get("user/infos", token).json().value("id", "");
}

db::Connection open_db(const fs::path& file) {
  auto c = db::Connection::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  if (!c) throw std::runtime_error(c.error().message());
  return std::move(*c);
}

// Moves `from`'s folder into `into`'s and starts it there.
bool start_on(const fs::path& from, ServiceProcess& into) {
  into.kill();
  for (const auto& e : fs::directory_iterator(into.data_dir())) fs::remove_all(e.path());
  fs::copy(from, into.data_dir(), fs::copy_options::recursive);
  return into.start();
}

TEST(ServiceKeys, ADamagedOrUnreadableKeyStopsItsAuthorAlone) {
  ServiceProcess s(json::object(), std::nullopt, true);
  std::string ann = s.sign_up("ann@example.org");
  ASSERT_EQ(s.post("book/add", {{"title", "Nuit"}, {"subTitle", ""}, {"serie", 0}}, ann).status, 200);
  std::string ann_id = id_of(s, ann);
  s.kill();
  // One digit of the only key changed: the service starts, and says whose key it is.
  fs::path key = s.data_dir() / "keys" / (ann_id + ".key");
  std::string wrapped;
  std::getline(std::ifstream(key), wrapped);
  wrapped[10] = wrapped[10] == '0' ? '1' : '0';
  std::ofstream(key, std::ios::trunc) << wrapped;
  ASSERT_TRUE(s.start()) << s.log();
  EXPECT_NE(s.log().find("author " + ann_id + ": its key does not open"), std::string::npos) << s.log();
  ann = s.post("login", {{"email", "ann@example.org"}, {"password", kPassword}}).json().get<std::string>();
  EXPECT_GE(s.get("books", ann).status, 500);

  // Beside it, another author is served; a key that cannot be read at all stops no one else either.
  std::string bea = s.sign_up("bea@example.org");
  ASSERT_EQ(s.get("books", bea).status, 200);
  s.kill();
  fs::remove(key);
  fs::create_directory(key);  // unreadable as a file
  ASSERT_TRUE(s.start()) << s.log();
  EXPECT_EQ(s.get("books", bea).status, 200);
  ann = s.post("login", {{"email", "ann@example.org"}, {"password", kPassword}}).json().get<std::string>();
  EXPECT_GE(s.get("books", ann).status, 500);
}

TEST(ServiceOperator, RunsOnlyAsTheDataFoldersOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to hand the data folder to another user";
  ServiceProcess s;
  ASSERT_EQ(::chown(s.data_dir().c_str(), 65534, 65534), 0);
  std::string out = s.account({"create", "--email", "cat@example.org", "--password-stdin"}, kPassword + "\n");
  EXPECT_NE(out.find("run this command as that user"), std::string::npos) << out;
  std::string backup = (s.data_dir().string() + "-copy");
  fs::path prog = service_program();
  std::string cmd = "'" + prog.string() + "' backup --data '" + s.data_dir().string() + "' --to '" + backup + "' 2>&1";
  EXPECT_NE(::system(cmd.c_str()), 0);
  EXPECT_FALSE(fs::exists(backup));
  ASSERT_EQ(::chown(s.data_dir().c_str(), 0, 0), 0);
  EXPECT_EQ(s.post("login", {{"email", "cat@example.org"}, {"password", kPassword}}).status, 401);
}

// An earlier version made "dan@bücher.example" and "Dan@BÜCHER.example" two accounts; today's
// start leaves the second as stored. Typed as stored it signs in, and the operator can move it.
TEST(ServiceEmails, AnAccountKeptInItsEarlierFormSignsInAsStoredAndTheOperatorMovesIt) {
  ServiceProcess s;
  std::string first = s.sign_up("dan@bücher.example");
  std::string second = s.sign_up("dan.two@example.org", "second password");
  std::string second_id = id_of(s, second);
  s.kill();
  {
    db::Connection c = open_db(s.data_dir() / "accounts.db");
    ASSERT_TRUE(db::execute(c, "UPDATE accounts SET email = 'Dan@BÜCHER.example' WHERE id = ?1", second_id));
  }
  ASSERT_TRUE(s.start());
  auto login = [&](const std::string& email, const std::string& password) {
    auto a = s.post("login", {{"email", email}, {"password", password}});
    return a.status == 200 ? id_of(s, a.json().get<std::string>()) : "";
  };
  EXPECT_EQ(login("Dan@BÜCHER.example", "second password"), second_id);
  EXPECT_NE(login("dan@bücher.example", kPassword), "");
  EXPECT_EQ(login("dan@bücher.example", "second password"), "");
  EXPECT_NE(s.account({"show", "--email", "Dan@BÜCHER.example"}).find(second_id), std::string::npos);
  EXPECT_NE(s.account({"show", "--id", second_id}).find("Dan@BÜCHER.example"), std::string::npos);

  // Onto another account's address: refused; onto a free one: its new address.
  EXPECT_NE(s.account({"set-email", "--id", second_id, "--email", "DAN@bücher.example"}).find("another account"),
            std::string::npos);
  EXPECT_NE(s.account({"set-email", "--id", second_id, "--email", "Dan.Deux@Example.org"}).find("email: dan.deux@example.org"),
            std::string::npos);
  EXPECT_EQ(login("dan.deux@example.org", "second password"), second_id);
  EXPECT_EQ(login("Dan@BÜCHER.example", "second password"), "");
}

// A release before normalisation lower-cased only ASCII letters, so "Bob@BÜCHER.example" and
// "bob@bücher.example" were two accounts; today's start gives one of them the normal form and keeps
// the other as stored. Each writer signs in with the spelling they typed, whichever was made first.
TEST(ServiceEmails, ThePairAReleaseBeforeNormalisationMadeEachSignInAsTyped) {
  struct Writer {
    std::string typed;   // as signed up then
    std::string stored;  // as that release kept it
    std::string password;
  };
  const Writer upper{"Bob@BÜCHER.example", "bob@bÜcher.example", "upper password"};
  const Writer lower{"bob@bücher.example", "bob@bücher.example", "lower password"};
  for (const auto& [first, second] : {std::pair{upper, lower}, std::pair{lower, upper}}) {
    SCOPED_TRACE("made first: " + first.typed);
    ServiceProcess s;
    std::vector<std::string> ids;
    int n = 0;
    for (const Writer* w : {&first, &second}) {
      ids.push_back(id_of(s, s.sign_up("pair" + std::to_string(n++) + "@example.org", w->password)));
    }
    s.kill();
    {
      db::Connection c = open_db(s.data_dir() / "accounts.db");
      ASSERT_TRUE(db::execute(c, "UPDATE accounts SET email = ?2 WHERE id = ?1", ids[0], first.stored));
      ASSERT_TRUE(db::execute(c, "UPDATE accounts SET email = ?2 WHERE id = ?1", ids[1], second.stored));
    }
    ASSERT_TRUE(s.start()) << s.log();
    auto login = [&](const std::string& email, const std::string& password) {
      auto a = s.post("login", {{"email", email}, {"password", password}});
      return a.status == 200 ? id_of(s, a.json().get<std::string>()) : "";
    };
    EXPECT_EQ(login(first.typed, first.password), ids[0]);
    EXPECT_EQ(login(second.typed, second.password), ids[1]);
    // Typed in another case of its ASCII letters, as that release allowed.
    EXPECT_EQ(login("bob@BÜCHER.EXAMPLE", upper.password), ids[first.typed == upper.typed ? 0 : 1]);
    EXPECT_EQ(login(first.typed, "neither password"), "");
    EXPECT_EQ(login(second.typed, "neither password"), "");
  }
}

TEST(ServiceBackup, ACopyTakenWhileAuthorsWriteRestores) {
  ServiceProcess s;
  std::string eva = s.sign_up("eva@example.org");
  ASSERT_EQ(s.post("book/add", {{"title", "Avant"}, {"subTitle", ""}, {"serie", 0}}, eva).status, 200);
  std::string fred = s.sign_up("fred@example.org");
  // Books written while the copy is taken.
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    for (int i = 0; !stop && i < 2000; ++i) {
      std::string title = "Pendant " + std::to_string(i);
      if (s.post("book/add", {{"title", title}, {"subTitle", ""}, {"serie", 0}}, fred).status == 200) ++written;
    }
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (written < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  fs::path copy = s.data_dir().string() + "-backup";
  std::string cmd = "'" + service_program().string() + "' backup --data '" + s.data_dir().string() + "' --to '" +
                    copy.string() + "' 2>&1";
  int status = ::system(cmd.c_str());
  stop = true;
  writer.join();
  ASSERT_EQ(status, 0);
  // Every store of the copy is whole.
  for (const auto& e : fs::recursive_directory_iterator(copy)) {
    if (e.path().extension() != ".db") continue;
    db::Connection c = open_db(e.path());
    auto check = db::query_one(c, "PRAGMA integrity_check", [](db::Row& r) { return r.text(0); });
    EXPECT_EQ(check.value_or(""), "ok") << e.path();
  }
  ServiceProcess restored;
  ASSERT_TRUE(start_on(copy, restored));
  fs::remove_all(copy);
  auto books = restored.get("books", eva);
  ASSERT_EQ(books.status, 200) << books.body;
  EXPECT_NE(books.body.find("Avant"), std::string::npos);
  auto freds = restored.get("books", fred);
  ASSERT_EQ(freds.status, 200) << freds.body;
  // What was answered before the copy began is in it.
  for (int i = 0; i < 3; ++i) EXPECT_NE(freds.body.find("\"Pendant " + std::to_string(i) + "\""), std::string::npos) << i;
  EXPECT_EQ(restored.post("login", {{"email", "fred@example.org"}, {"password", kPassword}}).status, 200);
}

}  // namespace
}  // namespace pennox::test
