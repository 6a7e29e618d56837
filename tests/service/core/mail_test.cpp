// The service's mail through a relay, through real HTTP on loopback: the relay gets a password
// and a message over TLS only (plain SMTP only to a relay on this machine, when the operator says
// so), and no answer waits for the relay or tells, by its status or body, whether the address
// has an account or how the relay fares.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "service/support/account_steps.h"
#include "service/support/fake_smtp_relay.h"
#include "service/support/service_process.h"

namespace pennox::test {
namespace {

using nlohmann::json;
using std::chrono::seconds;

json relay_config(const std::string& url, bool plain_on_loopback) {
  return json{{"smtp",
               {{"url", url}, {"user", "relay-user"}, {"password", "relay-secret"}, {"plainOnLoopback", plain_on_loopback}}}};
}

// A loopback port where nothing listens.
int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

TEST(ServiceMailRelay, APasswordAndAMessageGoToARelayOverTlsOnly) {
  struct Case {
    bool plain_on_loopback;
    bool delivered;
  } cases[] = {{false, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain_on_loopback);
    FakeSmtpRelay relay;  // offers no STARTTLS
    ServiceProcess s(relay_config(relay.url(), c.plain_on_loopback), std::nullopt, true);
    ASSERT_TRUE(s.running()) << s.log();
    s.sign_up("ann@example.org");
    ASSERT_EQ(s.post("user/email-check", {{"email", "ann@example.org"}}).status, 200);
    auto sessions = relay.sessions(1, seconds(30));
    ASSERT_EQ(sessions.size(), 1u);
    const std::string& said = sessions[0];
    EXPECT_EQ(said.find("AUTH") != std::string::npos, c.delivered) << said;
    EXPECT_EQ(said.find("DATA") != std::string::npos, c.delivered) << said;
    EXPECT_EQ(relay.accepted(), c.delivered ? 1u : 0u);
    // The queue logs once the relay's connection is over.
    std::string log = s.log();
    for (int i = 0; i < 300 && !c.delivered && log.find("offers no STARTTLS") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      log = s.log();
    }
    bool refused = log.find("mail: not sent: the relay " + relay.url() + " offers no STARTTLS") != std::string::npos;
    EXPECT_EQ(refused, !c.delivered) << log;
    EXPECT_EQ(log.find("relay-secret"), std::string::npos) << log;
  }
}

TEST(ServiceMailRelay, ASettingThatWouldSendInClearStopsTheStart) {
  struct Case {
    std::string url;
    std::string said;
  } cases[] = {
      {"smtp://mail.example.org:587", "smtp.plainOnLoopback is for a relay on this machine only"},
      {"http://127.0.0.1:25", "smtp.url must start with smtps:// or smtp://"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    ServiceProcess s(relay_config(c.url, true), std::nullopt, true);
    EXPECT_FALSE(s.running());
    EXPECT_NE(s.log().find(c.said), std::string::npos) << s.log();
  }
}

// Each request that may mail is answered at once and alike, with or without an account, while
// the relay holds every message unaccepted or is down: the mail goes out afterwards, off the
// request path, and only to the account.
TEST(ServiceMailRelay, AnswersWaitForNoRelayAndTellNothingOfTheAccount) {
  struct Ask {
    std::string path;
    json body;
    std::string for_whom;
  };
  const std::vector<Ask> asks = {
      {"user/email-check", {{"email", "ann@example.org"}}, "account"},
      {"user/email-check", {{"email", "nobody@example.org"}}, "nobody"},
      {"register/pre",
       {{"username", "ann2"}, {"email", "ann@example.org"}, {"password", "pass word 1"}, {"retypePass", "pass word 1"}},
       "account"},
      {"register/pre",
       {{"username", "bea"}, {"email", "bea@example.org"}, {"password", "pass word 1"}, {"retypePass", "pass word 1"}},
       "nobody"},
  };
  for (bool down : {false, true}) {
    SCOPED_TRACE(down ? "relay down" : "relay holding");
    FakeSmtpRelay relay;
    std::string url = down ? "smtp://127.0.0.1:" + std::to_string(closed_port()) : relay.url();
    ServiceProcess s(relay_config(url, true), std::nullopt, true);
    ASSERT_TRUE(s.running()) << s.log();
    s.sign_up("ann@example.org");
    relay.hold(seconds(20));
    std::map<std::string, std::string> answer;  // per route, the first answer
    for (const auto& a : asks) {
      SCOPED_TRACE(a.path + " for " + a.for_whom);
      auto r = s.post(a.path + "?lang=en", a.body);
      std::string seen = std::to_string(r.status) + " " + r.body;
      EXPECT_EQ(r.status, 200) << seen;
      auto [first, fresh] = answer.emplace(a.path, seen);
      if (!fresh) EXPECT_EQ(seen, first->second);
      EXPECT_EQ(relay.accepted(), 0u);  // answered before the relay took anything
    }
    relay.release();
    if (!down) {
      // Then the queue delivers: the notice to ann, her reset code, and bea's registration code.
      EXPECT_TRUE(relay.wait_accepted(3, seconds(30)));
      auto sessions = relay.sessions(3, seconds(30));
      std::string all;
      for (const auto& t : sessions) all += t;
      EXPECT_EQ(all.find("nobody@example.org"), std::string::npos) << all;
      EXPECT_NE(all.find("RCPT TO:<bea@example.org>"), std::string::npos) << all;
    }
  }
}

// Without a relay the log is where a newcomer finds the code: it says where the outbox is as the
// service starts, then names each message's recipient and file, never what the message holds.
TEST(ServiceMailOutbox, TheLogNamesTheOutboxAndEachMessageFileNeverItsCode) {
  ServiceProcess s(json::object(), std::nullopt, true);
  ASSERT_TRUE(s.running()) << s.log();
  std::string outbox = std::filesystem::absolute(s.data_dir() / "outbox").string();
  EXPECT_NE(s.log().find("no mail relay: messages are written to " + outbox + "\n"), std::string::npos) << s.log();
  auto pre = s.post("register/pre?lang=en", {{"username", "cyd"}, {"email", "cyd@example.org"}, {"password", "pass word 1"}, {"retypePass", "pass word 1"}});
  ASSERT_EQ(pre.status, 200) << pre.body;
  auto mails = s.outbox();
  ASSERT_EQ(mails.size(), 1u);
  std::string log = s.log();
  std::string said = "mail: written to the outbox for cyd@example.org: ";
  auto at = log.find(said);
  ASSERT_NE(at, std::string::npos) << log;
  std::string file = log.substr(at + said.size(), log.find('\n', at) - at - said.size());
  EXPECT_EQ(std::filesystem::path(file).parent_path().string(), outbox);
  std::ifstream in(file, std::ios::binary);
  std::stringstream named;
  named << in.rdbuf();
  EXPECT_EQ(named.str(), mails[0]) << file;
  std::string code = code_in(mails[0]);
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(log.find(code), std::string::npos) << log;
}


TEST(ServiceMailOutbox, MessagesPastTheirKeepingTimeLeaveTheOutbox) {
  ServiceProcess s(json{{"outboxKeepSeconds", 3600}}, 1'800'000'000);
  auto ask = [&](const std::string& email) {
    return s.post("register/pre", {{"username", "cyd"}, {"email", email}, {"password", "pass word 1"},
                                   {"retypePass", "pass word 1"}}).status;
  };
  ASSERT_EQ(ask("cyd@example.org"), 200);
  ASSERT_EQ(s.outbox().size(), 1u);
  s.advance(1800);
  ASSERT_EQ(ask("dora@example.org"), 200);
  EXPECT_EQ(s.outbox().size(), 2u);
  s.advance(2000);  // the first is now past its hour, the second is not
  ASSERT_EQ(ask("eve@example.org"), 200);
  auto mails = s.outbox();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_NE(mails[0].find("To: dora@example.org"), std::string::npos);
  EXPECT_NE(mails[1].find("To: eve@example.org"), std::string::npos);
}

}  // namespace
}  // namespace pennox::test
