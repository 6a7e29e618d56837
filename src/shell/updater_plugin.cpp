// The updater's operations: check the feed, download the package and verify its signature with
// the configured key, install it in place of the program. Feeds and packages travel over https
// (plain http only to a loopback address) and packages come only from the configured update
// origins. Registered and permitted, but nothing in
// the application calls them: the program never checks for updates by itself.
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "helpers/json_writer.h"
#include "shell/core/updater.h"
#include "shell/shell.h"

namespace pennox::shell {

struct Shell::PendingUpdate {
  UpdateInfo info;
  std::optional<std::string> verified_package;
};

namespace {

struct Collected {
  std::mutex m;
  int status = 0;
  std::string body;
};

using Done = std::function<void(int status, std::string body, std::optional<std::string> error)>;

// One GET whose whole body is handed to `done` on the main loop, while the shell exists. It ends
// within a transfer's bounds: a stalled feed or package is a failed download, never a wait.
void fetch_all(const Shell& shell, const std::string& url, const UrlScope& scope, Done done) {
  const std::shared_ptr<Shell*>& alive = shell.alive();
  auto collected = std::make_shared<Collected>();
  FetchSink sink;
  sink.on_head = [collected](FetchHead h) {
    std::lock_guard<std::mutex> g(collected->m);
    collected->status = h.status;
  };
  sink.on_chunk = [collected](std::string c) {
    std::lock_guard<std::mutex> g(collected->m);
    collected->body += c;
  };
  // Moved, not copied, to the main loop: what `done` holds (the page's reply) must not be let go
  // on this worker thread.
  sink.on_done = [collected, alive, done = std::move(done)](std::optional<std::string> err) mutable {
    post_to_shell(alive, [collected, done = std::move(done), err = std::move(err)](Shell&) {
      std::lock_guard<std::mutex> g(collected->m);
      done(collected->status, std::move(collected->body), err);
    });
  };
  FetchRequest req;
  req.url = url;
  shell.bound_request(req, "transfer");
  FetchJob::start(std::move(req), scope, std::move(sink));
}

// The updater reaches its feed and the update origins, nothing else (redirects included).
UrlScope scope_of(const std::vector<std::string>& origins) {
  std::vector<std::string> patterns;
  for (const auto& o : origins) patterns.push_back(o + "/**");
  return UrlScope(patterns);
}

// The configured feed addresses, filled in for this program.
std::vector<std::string> feed_addresses(const nlohmann::json& settings) {
  std::vector<std::string> out;
  if (settings.contains("endpoints") && settings["endpoints"].is_array())
    for (const auto& e : settings["endpoints"])
      if (e.is_string())
        out.push_back(updater_endpoint(e.get<std::string>(), kTarget, kArch, kVersion, "deb"));
  return out;
}

std::optional<std::string> install_package(const std::string& bytes) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "cannot find the program file";
  return install_package_file(exe, bytes);
}

}  // namespace

void Shell::updater_operation(const std::string& op, const nlohmann::json& args, ReplyPtr reply) {
  const auto& settings = context_.plugins["updater"];
  auto feeds = feed_addresses(settings);
  auto origins = update_origins(feeds);
  if (op == "plugin:updater|check") {
    if (feeds.empty()) return reply->reject_text("no update feed is configured");
    std::string url = feeds[0];
    if (auto refused = updater_transport_refusal(url)) return reply->reject_text(*refused);
    fetch_all(
        *this, url, scope_of(origins),
        [this, reply, origins](int status, std::string body, std::optional<std::string> err) {
          if (err) return reply->reject_text(*err);
          if (status == 204) return reply->resolve("null");
          if (status != 200)
            return reply->reject_text("the update feed answered " + std::to_string(status));
          auto info = parse_update_feed(body, std::string(kTarget) + "-" + std::string(kArch));
          if (!info || !is_newer_version(info->version, kVersion)) return reply->resolve("null");
          if (auto refused = package_address_refusal(info->url, origins))
            return reply->reject_text(*refused);
          pending_update = std::make_shared<PendingUpdate>(PendingUpdate{*info, std::nullopt});
          nlohmann::json out = {{"rid", 1},
                                {"currentVersion", std::string(kVersion)},
                                {"version", info->version},
                                {"date", info->date},
                                {"body", info->notes}};
          reply->resolve(json::dump(out));
        });
    return;
  }
  if (!pending_update) return reply->reject_text("no update has been found");
  auto pending = pending_update;
  bool install_after = op == "plugin:updater|download_and_install";
  if (op == "plugin:updater|download" || install_after) {
    auto key = decode_minisign_key(settings["pubkey"].get<std::string>());
    if (!key) return reply->reject_text("the update key is not valid");
    std::string url = pending->info.url;
    if (auto refused = package_address_refusal(url, origins)) return reply->reject_text(*refused);
    fetch_all(*this, url, scope_of(origins),
              [pending, key = *key, reply, install_after](int status, std::string body,
                                                          std::optional<std::string> err) {
                if (err) return reply->reject_text(*err);
                if (status != 200)
                  return reply->reject_text("the download answered " + std::to_string(status));
                if (auto bad = verify_update_package(key, body, pending->info, kVersion))
                  return reply->reject_text("signature verification failed: " + *bad);
                if (install_after) {
                  if (auto e = install_package(body)) return reply->reject_text(*e);
                  return reply->resolve("null");
                }
                pending->verified_package = std::move(body);
                reply->resolve("null");
              });
    return;
  }
  if (op == "plugin:updater|install") {
    if (!pending->verified_package) return reply->reject_text("the update has not been downloaded");
    if (auto e = install_package(*pending->verified_package)) return reply->reject_text(*e);
    return reply->resolve("null");
  }
  (void)args;
  reply->reject_text("Command " + op + " is not supported by this shell");
}

}  // namespace pennox::shell
