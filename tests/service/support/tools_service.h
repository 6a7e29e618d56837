// The writing service in-process on a free loopback port, with the tools' routes, a signed-in
// author, the test encyclopedia archive and the assistant pointed at a fake chat upstream; and a
// small HTTP client for it. Started once per process, on first use.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "service/core/server.h"
#include "service/support/fake_chat_upstream.h"

namespace pennox::service::tools {

inline constexpr std::string_view kToolsServiceModelKey = "sk-test-key-never-shown";

struct Running {
  testing::FakeChatUpstream upstream;
  std::string base;
  std::string token;
  std::string author_id;
  Server server;
  std::thread thread;
};

Running& tools_service();

struct Http {
  long status = 0;
  std::string body;
};

// One request to the service; on_data sees the body as it arrives and may stop it by answering
// false (the client goes away).
Http call(const std::string& method, const std::string& path, const std::string& body = "",
          bool with_token = true, std::function<bool(const std::string&)> on_data = {});

}  // namespace pennox::service::tools
