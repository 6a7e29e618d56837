// A create sent twice with one Idempotency-Key acts once: the store on its own (one author, one
// route, answers kept by age and by number, failures not kept, a second arrival waiting for the
// first) and through the real service, where a second chapter add with the key of the first makes
// no second chapter.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "helpers/time_util.h"
#include "service/core/idempotency.h"
#include "service/core/loopback_client.h"
#include "service/support/service_process.h"

namespace pennox::service {
namespace {

Request keyed(const std::string& author, const std::string& path, const std::string& key) {
  Request r;
  r.method = "POST";
  r.path = path;
  r.author = Author{author};
  r.idempotency_key = key;
  return r;
}

TEST(IdempotencyStore, AKeyActsOncePerAuthorAndRouteAndKeepsOnlySuccesses) {
  helpers::ManualClock clock(1'800'000'000);
  helpers::set_clock(&clock);
  IdempotencyStore store({.max_entries = 3, .max_age = std::chrono::seconds(600)});
  int runs = 0;
  auto made = [&](int status = 200) {
    return [&runs, status] {
      Response r;
      r.status = status;
      r.body = "\"id-" + std::to_string(++runs) + "\"";
      return r;
    };
  };
  struct Case {
    Request request;
    int status;
    std::string answer;
    int runs_after;
  };
  std::vector<Case> cases = {
      {keyed("ann", "chapter/add", "k1"), 200, "\"id-1\"", 1},
      {keyed("ann", "chapter/add", "k1"), 200, "\"id-1\"", 1},       // the same create again
      {keyed("bob", "chapter/add", "k1"), 200, "\"id-2\"", 2},       // another author's key
      {keyed("ann", "character/add", "k1"), 200, "\"id-3\"", 3},     // another route
      {keyed("ann", "chapter/add", ""), 200, "\"id-4\"", 4},         // no key: runs every time
      {keyed("ann", "chapter/add", ""), 200, "\"id-5\"", 5},
  };
  for (auto& c : cases) {
    auto out = store.answer(c.request, made(c.status));
    EXPECT_EQ(out.body, c.answer) << c.request.author->id << " " << c.request.path;
    EXPECT_EQ(runs, c.runs_after);
  }
  // A refused create is not kept: sent again, it runs again.
  auto refused = keyed("ann", "note/add", "k2");
  EXPECT_EQ(store.answer(refused, made(400)).status, 400);
  EXPECT_EQ(store.answer(refused, made(200)).body, "\"id-7\"");
  // Past its age an answer is forgotten.
  auto first = keyed("ann", "chapter/add", "k1");
  clock.advance(601);
  EXPECT_EQ(store.answer(first, made()).body, "\"id-8\"");
  // The store holds no more entries than its bound.
  for (int i = 0; i < 10; ++i) store.answer(keyed("ann", "book/add", "n" + std::to_string(i)), made());
  EXPECT_LE(store.size(), 3u);
  helpers::set_clock(nullptr);
}

TEST(IdempotencyStore, ASecondArrivalWhileTheFirstRunsGetsItsAnswer) {
  IdempotencyStore store;
  std::atomic<int> runs = 0;
  std::atomic<bool> release = false;
  auto slow = [&] {
    ++runs;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Response r;
    r.body = "\"the-one\"";
    return r;
  };
  Response first, second;
  std::thread a([&] { first = store.answer(keyed("ann", "book/add", "k"), slow); });
  while (runs == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::thread b([&] { second = store.answer(keyed("ann", "book/add", "k"), slow); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release = true;
  a.join();
  b.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(first.body, "\"the-one\"");
  EXPECT_EQ(second.body, "\"the-one\"");
}

// One POST with its own headers on a fresh connection; the answer's body.
std::string post_with_key(int port, const std::string& token, const std::string& path,
                          const std::string& body, const std::string& key) {
  int fd = connect_loopback(port);
  std::string req = "POST /" + path + "?lang=fr&plateforme=linux HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                    "Authorization: Bearer " + token + "\r\nContent-Type: application/json\r\n" +
                    "Idempotency-Key: " + key + "\r\nConnection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body;
  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string in;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) in.append(buf, static_cast<size_t>(n));
  ::close(fd);
  auto at = in.find("\r\n\r\n");
  return at == std::string::npos ? in : in.substr(at + 4);
}

TEST(IdempotencyStore, TheServiceMakesOneChapterForACreateSentTwiceWithOneKey) {
  test::ServiceProcess service;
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

}  // namespace
}  // namespace pennox::service
