// TLS handshakes against the service over HTTPS on loopback: a flood of one recorded ClientHello
// replayed from one address leaves every other author served, and new TLS connections are held
// to their limits per client address (on the service's clock, which the test moves).
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "service/core/tls_probe.h"
#include "service/support/service_process.h"

namespace pennox::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using service::TlsProbe;

// The service's certificate and key, and the service's configuration with them.
struct Certificate : service::SelfSignedFiles {
  json config(json extra = json::object()) const {
    extra["tlsCert"] = cert.string();
    extra["tlsKey"] = key.string();
    return extra;
  }
};

TEST(ServiceTls, AReplayedClientHelloFloodLeavesOtherAuthorsServed) {
  ::signal(SIGPIPE, SIG_IGN);
  Certificate cert;
  ASSERT_TRUE(cert.made);
  ServiceProcess s(cert.config());
  ASSERT_TRUE(s.running());
  const std::string token = s.sign_up("reader@example.org");
  const std::string hello = service::record_client_hello();
  ASSERT_GT(hello.size(), 100u);

  // Another author's connection, kept alive from before the flood.
  TlsProbe kept(s.port(), "127.0.0.2", std::chrono::seconds(10));
  ASSERT_TRUE(kept.open());
  ASSERT_EQ(kept.get("user/infos", token), 200);

  // The flood: the recorded hello sent again and again from 127.0.0.1, each on a new connection
  // closed at once, some thousand a second.
  service::HelloFlood flood(s.port(), "127.0.0.1", hello, std::chrono::microseconds(2000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Clock::duration worst_kept{}, worst_new{};
  int kept_ok = 0, new_ok = 0, rounds = 0;
  for (auto end = Clock::now() + std::chrono::seconds(3); Clock::now() < end; ++rounds) {
    auto t0 = Clock::now();
    if (kept.get("user/infos", token) == 200) ++kept_ok;
    worst_kept = std::max(worst_kept, Clock::now() - t0);
    t0 = Clock::now();
    TlsProbe fresh(s.port(), "127.0.0.2", std::chrono::seconds(10));
    if (fresh.get("user/infos", token) == 200) ++new_ok;
    worst_new = std::max(worst_new, Clock::now() - t0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GT(flood.stop(), 1000);
  EXPECT_EQ(kept_ok, rounds);
  EXPECT_EQ(new_ok, rounds);
  using std::chrono::milliseconds;
  EXPECT_LT(worst_kept, std::chrono::seconds(1)) << std::chrono::duration_cast<milliseconds>(worst_kept).count() << " ms";
  EXPECT_LT(worst_new, std::chrono::seconds(1)) << std::chrono::duration_cast<milliseconds>(worst_new).count() << " ms";
}

// This thread, and what it starts, on two of the processors it may run on while the object
// lives: a machine as small as the service's smallest.
struct OnTwoProcessors {
  cpu_set_t before;
  OnTwoProcessors() {
    CPU_ZERO(&before);
    ::sched_getaffinity(0, sizeof before, &before);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
      if (CPU_ISSET(cpu, &before)) CPU_SET(cpu, &two), ++taken;
    ::sched_setaffinity(0, sizeof two, &two);
  }
  ~OnTwoProcessors() { ::sched_setaffinity(0, sizeof before, &before); }
};

// The same hello replayed as fast as threads can send it, from several addresses at once, on a
// machine of two processors: the service refuses those addresses before any work of a
// handshake, so that another author's new connections are all made and answered, each within a
// second.
TEST(ServiceTls, FullRateHelloFloodsFromSeveralAddressesFailNoOtherNewConnection) {
  ::signal(SIGPIPE, SIG_IGN);
  Certificate cert;
  ASSERT_TRUE(cert.made);
  OnTwoProcessors small;
  ServiceProcess s(cert.config());
  ASSERT_TRUE(s.running());
  const std::string token = s.sign_up("reader@example.org");
  const std::string hello = service::record_client_hello();
  std::vector<std::unique_ptr<service::HelloFlood>> floods;
  for (const char* from : {"127.0.0.3", "127.0.0.4", "127.0.0.5"})
    floods.push_back(std::make_unique<service::HelloFlood>(s.port(), from, hello, std::chrono::microseconds(0)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int failed = 0, rounds = 0;
  Clock::duration worst{};
  for (auto end = Clock::now() + std::chrono::seconds(3); Clock::now() < end; ++rounds) {
    auto t0 = Clock::now();
    TlsProbe fresh(s.port(), "127.0.0.2", std::chrono::seconds(2));
    if (fresh.get("user/infos", token) != 200) ++failed;
    worst = std::max(worst, Clock::now() - t0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // within its own address's rate
  }
  int tried = 0;
  for (auto& f : floods) tried += f->stop();
  EXPECT_GT(tried, 2000);
  EXPECT_EQ(failed, 0) << "of " << rounds;
  EXPECT_LT(worst, std::chrono::seconds(1)) << std::chrono::duration_cast<std::chrono::milliseconds>(worst).count() << " ms";
}

// A hundred windows behind one office address come back at once: those past the address's
// limits are refused, and so many refusals have the kernel drop the address. The drop ends after
// its two seconds (the service's clock), and each window, trying again as the window does (five
// seconds after a failure), is served within a minute.
TEST(ServiceTls, AnOfficeDroppedForItsBurstIsServedAgainAfterTheDrop) {
  ::signal(SIGPIPE, SIG_IGN);
  Certificate cert;
  ASSERT_TRUE(cert.made);
  ServiceProcess s(cert.config(), int64_t{1'800'000'000});
  ASSERT_TRUE(s.running());
  const std::string token = s.sign_up("office@example.org");
  const char* office = "127.0.0.7";
  constexpr int kWindows = 100;
  std::vector<char> served(kWindows, 0);
  // Every window not yet served, all at once; a connection not made within a second is given up.
  auto come_back = [&] {
    std::vector<std::thread> windows;
    for (int w = 0; w < kWindows; ++w) {
      if (served[w]) continue;
      windows.emplace_back([&, w] {
        TlsProbe window(s.port(), office, std::chrono::seconds(1));
        served[w] = window.get("user/infos", token) == 200;
      });
    }
    for (auto& t : windows) t.join();
    return std::count(served.begin(), served.end(), 1);
  };
  auto connects = [&](const char* from, std::chrono::milliseconds within) {
    int fd = -1;
    for (auto end = Clock::now() + within; fd < 0 && Clock::now() < end;) fd = service::connect_loopback(s.port(), from, 200);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  };

  long first = come_back();
  EXPECT_GT(first, 0);
  EXPECT_LT(first, kWindows);
  // The office is dropped (its connections are never made), another address is not.
  EXPECT_FALSE(connects(office, std::chrono::milliseconds(300)));
  EXPECT_TRUE(connects("127.0.0.8", std::chrono::seconds(2)));
  // Past the drop's time, the office's connections are made again.
  s.advance(3);
  EXPECT_TRUE(connects(office, std::chrono::seconds(5))) << "the office is still dropped";
  long reached = first;
  for (int round = 1; round <= 12 && reached < kWindows; ++round) {
    s.advance(5);
    reached = come_back();
  }
  EXPECT_EQ(reached, kWindows) << "windows served within a minute of the service's clock";
}

// A hundred addresses' flood of handshakes that stall, every address within its limits, turns
// the service's places over faster than a slow network's round trip: ninety addresses send the
// first bytes of a hello, ten a whole recorded one, more often. A writer whose flights are
// 350 ms apart still connects every time: the places go first from unfinished hellos, then from
// the addresses that hold the most.
TEST(ServiceTls, ASlowNetworksHandshakeOutlastsAFloodOfStalledOnes) {
  ::signal(SIGPIPE, SIG_IGN);
  Certificate cert;
  ASSERT_TRUE(cert.made);
  ServiceProcess s(cert.config({{"tlsHandshakesMax", 64}}));
  ASSERT_TRUE(s.running());
  const std::string token = s.sign_up("slow@example.org");
  std::vector<std::string> partial, whole;
  for (int a = 1; a <= 100; ++a) (a <= 90 ? partial : whole).push_back("127.0.2." + std::to_string(a));
  // 460 a second for 64 places, each stalled for 0.8 s at most.
  service::StalledHandshakes cut(s.port(), partial, 4, "\x16\x03\x01", std::chrono::milliseconds(800));
  service::StalledHandshakes replayed(s.port(), whole, 10, service::record_client_hello(), std::chrono::milliseconds(800));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int connected = 0;
  for (int i = 0; i < 8; ++i) {
    TlsProbe slow(s.port(), "127.0.0.2", std::chrono::seconds(5), std::chrono::milliseconds(350));
    connected += slow.get("user/infos", token) == 200;
  }
  EXPECT_GT(cut.stop() + replayed.stop(), 800);
  EXPECT_EQ(connected, 8);
}

TEST(ServiceTls, NewTlsConnectionsAreLimitedPerClientAddress) {
  ::signal(SIGPIPE, SIG_IGN);  // a handshake refused: its hello meets a closed connection
  Certificate cert;
  ASSERT_TRUE(cert.made);
  // The service's clock stands still until the test moves it: no allowance comes back meanwhile.
  ServiceProcess s(cert.config({{"tlsHandshakesPerAddressPerSecond", 5}, {"tlsHandshakesPerAddress", 3}}),
                   int64_t{1'800'000'000});
  ASSERT_TRUE(s.running());
  auto handshakes = [&](const char* from, int tries) {
    int done = 0;
    for (int i = 0; i < tries; ++i) done += TlsProbe(s.port(), from, std::chrono::seconds(10)).open();
    return done;
  };
  // Five a second from one address; the rest are closed before their handshake.
  EXPECT_EQ(handshakes("127.0.0.3", 8), 5);
  // Another address has its own.
  EXPECT_EQ(handshakes("127.0.0.4", 1), 1);
  // A second later, five more.
  s.advance(1);
  EXPECT_EQ(handshakes("127.0.0.3", 8), 5);

  // Three at once in their handshake per address: connections that never send their hello hold
  // their places, and a fourth is closed, until one of them goes.
  std::vector<int> silent;
  for (int i = 0; i < 3; ++i) silent.push_back(service::connect_loopback(s.port(), "127.0.0.5"));
  EXPECT_EQ(handshakes("127.0.0.5", 1), 0);
  ::close(silent.back());
  silent.pop_back();
  bool taken = false;
  for (int i = 0; i < 40 && !taken; ++i) {
    taken = handshakes("127.0.0.5", 1) == 1;
    if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(taken);
  for (int fd : silent) ::close(fd);
}

}  // namespace
}  // namespace pennox::test
