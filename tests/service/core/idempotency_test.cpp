// A create sent twice with one Idempotency-Key acts once, through the real service: the key names
// one author's create on one route and query with one body (another body is refused), only
// creates are kept (never a read, a save or a sign-in), an author's kept answers are bounded in
// number, in bytes and in age, two arrivals at once make one element, and a kept answer outlives
// a restart of the service.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "service/core/loopback_client.h"
#include "service/support/account_steps.h"
#include "service/support/kill_at_write.h"
#include "service/support/service_process.h"

namespace pennox::test {
namespace {

using nlohmann::json;

struct Sent {
  int status = 0;
  std::string body;
};

// One request with its own headers on a fresh connection (no key header when `key` is empty).
Sent send_keyed(int port, const std::string& method, const std::string& path, const std::string& token,
                const std::string& body, const std::string& key) {
  int fd = service::connect_loopback(port);
  std::string req = method + " /" + path + (path.find('?') == std::string::npos ? "?lang=fr&plateforme=linux" : "") +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                    "\r\nContent-Type: application/json\r\n" +
                    (key.empty() ? "" : "Idempotency-Key: " + key + "\r\n") +
                    "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string in;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) in.append(buf, static_cast<size_t>(n));
  ::close(fd);
  Sent out;
  if (in.size() > 12) out.status = std::atoi(in.c_str() + 9);
  auto at = in.find("\r\n\r\n");
  out.body = at == std::string::npos ? in : in.substr(at + 4);
  return out;
}

std::string post_with_key(int port, const std::string& token, const std::string& path,
                          const std::string& body, const std::string& key) {
  return send_keyed(port, "POST", path, token, body, key).body;
}

std::string new_book(ServiceProcess& s, const std::string& token, const std::string& title) {
  auto book = s.post("book/add?lang=fr&plateforme=linux", {{"title", title}}, token);
  EXPECT_EQ(book.status, 200) << book.body;
  return book.json().is_string() ? book.json().get<std::string>() : "";
}

std::string note_body(const std::string& book, const std::string& title) {
  return json{{"ownerType", "book"}, {"ownerId", book}, {"title", title}, {"content", ""}, {"tags", json::array()}}
      .dump();
}

size_t notes_of(ServiceProcess& s, const std::string& token, const std::string& book) {
  auto list = s.get("note/list?bookid=" + book, token);
  EXPECT_EQ(list.status, 200) << list.body;
  return list.json()["notes"].size();
}

TEST(IdempotencyStore, TheServiceMakesOneChapterForACreateSentTwiceWithOneKey) {
  ServiceProcess service;
  ASSERT_TRUE(service.running());
  std::string token = service.sign_up("cle@example.org");
  auto book = service.post("book/add?lang=fr&plateforme=linux", {{"title", "Un train"}}, token);
  ASSERT_EQ(book.status, 200) << book.body;
  std::string body = nlohmann::json{{"bookId", book.json()}, {"title", "Le quai"}, {"chapterOrder", 1}}.dump();
  std::string one = post_with_key(service.port(), token, "chapter/add", body, "f00d-1");
  std::string two = post_with_key(service.port(), token, "chapter/add", body, "f00d-1");
  EXPECT_EQ(one, two);
  auto list = service.get("book/chapters?id=" + book.json().get<std::string>() + "&lang=fr&plateforme=linux", token);
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(list.json().size(), 1u) << list.body;
  // Another key is another create (and the service says the title is taken).
  std::string three = post_with_key(service.port(), token, "chapter/add", body, "f00d-2");
  EXPECT_NE(three, one);
}

// A kept answer goes only to the same create: the same author, route, query, key and body.
TEST(IdempotencyStore, AKeptAnswerGoesOnlyToTheSameCreate) {
  ServiceProcess s;
  const std::string ann = s.sign_up("ann@example.org"), bob = s.sign_up("bob@example.org");
  const std::string book = new_book(s, ann, "Le Phare"), bobs = new_book(s, bob, "La Dune");
  const std::string idea = note_body(book, "Idée"), other = note_body(book, "Autre idée");
  const std::string long_key(128, 'k');
  const std::string reused = "Cette clé d'idempotence a déjà servi pour une autre requête : envoyez celle-ci avec "
                             "une nouvelle clé.";
  const std::string too_long = "Clé d'idempotence trop longue : 128 caractères au plus.";
  enum class Then { First, New, Refused };
  struct Case {
    std::string what, token, path, body, key;
    int status;
    Then then;
    std::string message;  // of a refusal
  };
  const std::vector<Case> cases = {
      {"the first", ann, "note/add", idea, "k-1", 200, Then::First, ""},
      {"the same again", ann, "note/add", idea, "k-1", 200, Then::First, ""},
      {"another body", ann, "note/add", other, "k-1", 422, Then::Refused, reused},
      {"another query", ann, "note/add?lang=en&plateforme=linux", idea, "k-1", 200, Then::New, ""},
      {"another author", bob, "note/add", note_body(bobs, "Idée"), "k-1", 200, Then::New, ""},
      {"another route", ann, "book/issue/add", json{{"bookId", book}, {"name", "Pourquoi ?"}}.dump(), "k-1", 200,
       Then::New, ""},
      {"no key", ann, "note/add", idea, "", 200, Then::New, ""},
      {"a key of the longest length", ann, "note/add", idea, long_key, 200, Then::New, ""},
      {"a longer key", ann, "note/add", idea, long_key + "b", 400, Then::Refused, too_long},
      {"the longest again", ann, "note/add", idea, long_key, 200, Then::New, ""},
  };
  std::string first;
  std::vector<std::string> answers;
  for (const auto& c : cases) {
    Sent a = send_keyed(s.port(), "POST", c.path, c.token, c.body, c.key);
    ASSERT_EQ(a.status, c.status) << c.what << ": " << a.body;
    if (first.empty()) first = a.body;
    if (c.then == Then::First) EXPECT_EQ(a.body, first) << c.what;
    if (c.then == Then::New) EXPECT_NE(a.body, first) << c.what;
    if (c.then == Then::Refused) EXPECT_EQ(json::parse(a.body, nullptr, false)["message"], c.message) << c.what;
    if (c.what != "the longest again") answers.push_back(a.body);
    else EXPECT_EQ(a.body, answers.at(7)) << c.what;
  }
  // One note per create that ran: the first, another query's, the one without a key, the long key's.
  EXPECT_EQ(notes_of(s, ann, book), 4u);
  EXPECT_EQ(notes_of(s, bob, bobs), 1u);
}

// A key on any other route is ignored: the request is served as it comes, and nothing is kept.
TEST(IdempotencyStore, OnlyCreatesAreKept) {
  ServiceProcess s;
  const std::string token = s.sign_up("cid@example.org");
  const std::string book = new_book(s, token, "Le Phare");
  auto chapter = s.post("chapter/add", {{"bookId", book}, {"title", "Un"}, {"chapterOrder", 1}}, token);
  ASSERT_EQ(chapter.status, 200) << chapter.body;
  const std::string id = chapter.json().get<std::string>();
  auto save = [&](const std::string& text) {
    json doc = {{"type", "doc"}, {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", text}}}}}}}};
    return json{{"chapterId", id}, {"version", 2}, {"content", doc}, {"totalWordCount", 1}}.dump();
  };
  const std::string read = "chapter/content?chapterid=" + id + "&version=2&lang=fr&plateforme=linux";
  // A save with a key, then another with the same key: both are made.
  ASSERT_EQ(send_keyed(s.port(), "POST", "chapter/content", token, save("premier jet"), "same").status, 200);
  ASSERT_NE(send_keyed(s.port(), "GET", read, token, "", "same").body.find("premier jet"), std::string::npos);
  Sent second = send_keyed(s.port(), "POST", "chapter/content", token, save("second jet"), "same");
  ASSERT_EQ(second.status, 200) << second.body;
  // A read with the key of an earlier read answers what is stored now.
  Sent now = send_keyed(s.port(), "GET", read, token, "", "same");
  EXPECT_NE(now.body.find("second jet"), std::string::npos) << now.body;
  EXPECT_EQ(now.body.find("premier jet"), std::string::npos) << now.body;
  // Nor is a key past the length of a create's refused there (an older window may send one).
  EXPECT_EQ(send_keyed(s.port(), "GET", read, token, "", std::string(300, 'k')).status, 200);
  EXPECT_EQ(send_keyed(s.port(), "POST", "chapter/content", token, save("troisième"), std::string(300, 'k')).status,
            200);
}

// A second factor is checked every time: a sign-in's answer is never kept under its key.
TEST(IdempotencyStore, ASignInIsNeverAnsweredFromAnEarlierOneUnderItsKey) {
  ServiceProcess s;
  s.sign_up("dee@example.org");
  Enrolment e = enrol(s, "dee@example.org");
  auto pending = [&] {
    auto a = s.post("login", {{"email", "dee@example.org"}, {"password", kPassword}});
    return a.json()["pendingToken"].get<std::string>();
  };
  const std::string code = json{{"token", totp_code(e.secret, std::time(nullptr))}}.dump();
  Sent first = send_keyed(s.port(), "POST", "twofactor/validate", pending(), code, "sign-in");
  ASSERT_EQ(first.status, 200) << first.body;
  Sent wrong = send_keyed(s.port(), "POST", "twofactor/validate", pending(), json{{"token", "000000"}}.dump(), "sign-in");
  EXPECT_EQ(wrong.status, 401) << wrong.body;
  EXPECT_EQ(wrong.body.find(json::parse(first.body).get<std::string>()), std::string::npos);
  // Nor a sign-in by password.
  const std::string password = json{{"email", "dee@example.org"}, {"password", kPassword}}.dump();
  Sent one = send_keyed(s.port(), "POST", "login", "", password, "sign-in");
  Sent two = send_keyed(s.port(), "POST", "login", "", password, "sign-in");
  ASSERT_EQ(one.status, 200);
  ASSERT_EQ(two.status, 200);
  EXPECT_NE(one.body, two.body);
}

// An author's kept answers are bounded in number and in bytes (the oldest go first, other
// authors' stay) and in age.
TEST(IdempotencyStore, AnAuthorsKeptAnswersAreBoundedInNumberBytesAndAge) {
  const std::vector<json> configs = {
      {{"idempotencyKeysPerAuthor", 3}, {"idempotencyKeepSeconds", 600}},
      {{"idempotencyBytesPerAuthor", 1000}, {"idempotencyKeepSeconds", 600}},
  };
  for (const auto& config : configs) {
    ServiceProcess s(config, 1'800'000'000);
    const std::string ann = s.sign_up("ann@example.org"), bob = s.sign_up("bob@example.org");
    const std::string book = new_book(s, ann, "Le Phare"), bobs = new_book(s, bob, "La Dune");
    auto create = [&](const std::string& token, const std::string& on, const std::string& key) {
      Sent a = send_keyed(s.port(), "POST", "note/add", token, note_body(on, "Idée"), key);
      EXPECT_EQ(a.status, 200) << config << " " << a.body;
      return a.body;
    };
    const std::string bobs_first = create(bob, bobs, "b-1");
    std::vector<std::string> made;
    for (int i = 0; i < 8; ++i) made.push_back(create(ann, book, "a-" + std::to_string(i)));
    EXPECT_EQ(create(ann, book, "a-7"), made[7]) << config;
    EXPECT_NE(create(ann, book, "a-0"), made[0]) << config;
    EXPECT_EQ(create(bob, bobs, "b-1"), bobs_first) << config;
    EXPECT_EQ(notes_of(s, ann, book), 9u) << config;
    s.advance(601);
    EXPECT_NE(create(bob, bobs, "b-1"), bobs_first) << config;
  }
}

// Arrivals of one key at once wait for the first and get its answer.
TEST(IdempotencyStore, ArrivalsOfOneKeyAtOnceMakeOneElement) {
  ServiceProcess s;
  const std::string token = s.sign_up("eve@example.org");
  const std::string book = new_book(s, token, "Le Phare");
  std::vector<Sent> answers(8);
  std::vector<std::thread> threads;
  for (auto& a : answers)
    threads.emplace_back([&] { a = send_keyed(s.port(), "POST", "note/add", token, note_body(book, "Idée"), "at-once"); });
  for (auto& t : threads) t.join();
  for (const auto& a : answers) {
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.body, answers[0].body);
  }
  EXPECT_EQ(notes_of(s, token, book), 1u);
}

// The window sends an unanswered create again after a crash, within the hour: a service stopped
// at once and started again still answers it with the first answer.
TEST(IdempotencyStore, ACreateSentAgainAfterARestartIsMadeOnce) {
  ServiceProcess s;
  const std::string token = s.sign_up("fox@example.org");
  const std::string book = new_book(s, token, "Le Phare");
  Sent first = send_keyed(s.port(), "POST", "note/add", token, note_body(book, "Idée"), "before-restart");
  ASSERT_EQ(first.status, 200) << first.body;
  s.kill();
  ASSERT_TRUE(s.start());
  Sent again = send_keyed(s.port(), "POST", "note/add", token, note_body(book, "Idée"), "before-restart");
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(send_keyed(s.port(), "POST", "note/add", token, note_body(book, "Autre"), "before-restart").status, 422);
  EXPECT_EQ(notes_of(s, token, book), 1u);
}

// The kept answer commits with its create: a service killed at any write of a keyed create and
// started again either made nothing (the create sent again makes it) or made it and answers the
// create sent again with its answer, never a second element.
TEST(IdempotencyStore, ACreateKilledAtAnyOfItsWritesIsMadeOnceWhenSentAgain) {
  ServiceProcess s;
  const std::string token = s.sign_up("gil@example.org");
  const std::string book = new_book(s, token, "Le Phare");
  auto titled = [&](const std::string& title) {
    size_t n = 0;
    const json list = s.get("note/list?bookid=" + book, token).json();
    for (const auto& note : list["notes"]) n += note["title"] == title;
    return n;
  };
  ASSERT_EQ(send_keyed(s.port(), "POST", "note/add", token, note_body(book, "Première"), "first").status, 200);
  int writes = 0;
  {
    KillAtWrite counter(s, 0);
    ASSERT_EQ(send_keyed(s.port(), "POST", "note/add", token, note_body(book, "Comptée"), "counted").status, 200);
    writes = counter.writes();
  }
  ASSERT_GT(writes, 0);
  for (int n = 1; n <= std::min(writes, 12); ++n) {
    const std::string title = "Coupée " + std::to_string(n), key = "cut-" + std::to_string(n);
    Sent first;
    {
      KillAtWrite killer(s, n);
      first = send_keyed(s.port(), "POST", "note/add", token, note_body(book, title), key);
    }
    s.kill();
    ASSERT_TRUE(s.start()) << "after a kill at write " << n;
    Sent again = send_keyed(s.port(), "POST", "note/add", token, note_body(book, title), key);
    EXPECT_EQ(again.status, 200) << "write " << n << ": " << again.body;
    if (first.status == 200) EXPECT_EQ(again.body, first.body) << "write " << n;
    EXPECT_EQ(titled(title), 1u) << "write " << n;
  }
}

}  // namespace
}  // namespace pennox::test
