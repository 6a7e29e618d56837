/*
 * The service runs inside the test process and is reached over real HTTP through libcurl. Each
 * request goes through tools_service(), whose first call writes the key file, starts the service,
 * creates an account with a token and runs the server on its own thread. Later requests reuse that
 * one instance, so accounts and stored data carry over from one test to the next.
 */
#include "service/support/tools_service.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "service/core/accounts.h"
#include "service/core/auth.h"
#include "service/core/config.h"
#include "service/core/service.h"
#include "service/support/tools_fixture.h"

namespace pennox::service::tools {

using nlohmann::json;

Running& tools_service() {
  // The instance is never deleted, because the detached server thread goes on using it until the
  // process ends.
  static Running* r = [] {
    auto* run = new Running;
    auto dir = std::filesystem::temp_directory_path() / ("pennox-tools-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "model.key") << kToolsServiceModelKey << "\n";
    Config c;
    c.data_dir = dir / "data";
    c.master_key_file = c.data_dir / "master.key";
    c.areas = json{{"assistant",
                    {{"url", run->upstream.url()},
                     {"model", "test-model"},
                     {"keyFile", (dir / "model.key").string()}}},
                   {"tools", {{"encyclopedia", test_archive().string()}}}};
    auto started = start_service(c);
    if (!started) {
      std::fprintf(stderr, "service did not start: %s\n", started.error().message().c_str());
      std::abort();
    }
    auto account = accounts::create("tools@example.com", "tools", std::nullopt);
    run->author_id = account->id;
    run->token = *auth::issue_token(account->id, auth::TokenKind::Access, 3600);
    ServerOptions o;
    // Port 0 lets the system pick a free port; bind returns the one it picked.
    o.port = 0;
    o.threads = 8;
    int port = *run->server.bind(o);
    // The base ends in a slash, so callers pass paths without a leading one.
    run->base = "http://127.0.0.1:" + std::to_string(port) + "/";
    run->thread = std::thread([run] { run->server.run(); });
    run->thread.detach();
    return run;
  }();
  return *r;
}

// One request; on_data sees the body as it arrives and may stop it by answering false.
Http call(const std::string& method, const std::string& path, const std::string& body,
          bool with_token, std::function<bool(const std::string&)> on_data) {
  Running& run = tools_service();
  Http out;
  CURL* c = curl_easy_init();
  std::string url = run.base + path;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // The method is set by name because POSTFIELDS alone would turn the request into a POST.
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  if (with_token) headers = curl_slist_append(headers, ("Authorization: Bearer " + run.token).c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps only the pointer here, so body has to outlive curl_easy_perform.
  if (!body.empty()) curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  struct Sink {
    Http* out;
    std::function<bool(const std::string&)>* on_data;
  } sink{&out, &on_data};
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION,
                   +[](char* d, size_t s, size_t n, void* u) -> size_t {
                     auto* k = static_cast<Sink*>(u);
                     k->out->body.append(d, s * n);
                     // on_data gets the whole body so far, not just the new piece. Returning 0 for
                     // a non-empty piece makes libcurl end the transfer.
                     if (*k->on_data && !(*k->on_data)(k->out->body)) return 0;
                     return s * n;
                   });
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  // The result is not looked at: a request that got no response shows as status 0, and one stopped
  // by on_data keeps the status and body received until then.
  curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  return out;
}

}  // namespace pennox::service::tools
