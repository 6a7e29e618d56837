// The updater's operations: check the feed, download the package and verify its signature with
// the configured key, install it in place of the program. Registered and permitted, but nothing in
// the application calls them: the program never checks for updates by itself.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "helpers/json_writer.h"
#include "shell/core/updater.h"
#include "shell/core/url.h"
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

// One GET whose whole body is handed to `done` on the main loop.
void fetch_all(const std::string& url, const UrlScope& scope, Done done) {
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
  sink.on_done = [collected, done = std::move(done)](std::optional<std::string> err) {
    struct Post {
      std::shared_ptr<Collected> c;
      Done done;
      std::optional<std::string> err;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto* post = static_cast<Post*>(p);
          try {
            std::lock_guard<std::mutex> g(post->c->m);
            post->done(post->c->status, std::move(post->c->body), post->err);
          } catch (...) {
          }
          return G_SOURCE_REMOVE;
        },
        new Post{collected, done, std::move(err)},
        [](gpointer p) { delete static_cast<Post*>(p); });
  };
  FetchRequest req;
  req.url = url;
  FetchJob::start(std::move(req), scope, std::move(sink));
}

// The updater reaches its feed and its package, nothing else.
UrlScope scope_for(const std::string& url) {
  auto u = parse_absolute_url(url);
  std::string origin = u && !u->host.empty()
                           ? u->scheme + "://" + u->host + ":" + std::to_string(u->port)
                           : "http://invalid";
  return UrlScope({origin + "/**"});
}

std::optional<std::string> install_package(const std::string& bytes) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "cannot find the program file";
  auto tmp = exe;
  tmp += ".update";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return "cannot write the update";
  }
  std::filesystem::permissions(tmp, std::filesystem::perms(0755), ec);
  std::filesystem::rename(tmp, exe, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return "cannot replace the program";
  }
  return std::nullopt;
}

}  // namespace

void Shell::updater_operation(const std::string& op, const nlohmann::json& args, ReplyPtr reply) {
  const auto& settings = context_.plugins["updater"];
  if (op == "plugin:updater|check") {
    std::string pattern = settings["endpoints"][0].get<std::string>();
    std::string url = updater_endpoint(pattern, kTarget, kArch, kVersion, "deb");
    fetch_all(
        url, scope_for(url),
        [this, reply](int status, std::string body, std::optional<std::string> err) {
          if (err) return reply->reject_text(*err);
          if (status == 204) return reply->resolve("null");
          if (status != 200)
            return reply->reject_text("the update feed answered " + std::to_string(status));
          auto info = parse_update_feed(body, std::string(kTarget) + "-" + std::string(kArch));
          if (!info || !is_newer_version(info->version, kVersion)) return reply->resolve("null");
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
    fetch_all(url, scope_for(url),
              [pending, key = *key, reply, install_after](int status, std::string body,
                                                          std::optional<std::string> err) {
                if (err) return reply->reject_text(*err);
                if (status != 200)
                  return reply->reject_text("the download answered " + std::to_string(status));
                if (auto bad = verify_minisign(key, body, pending->info.signature))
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
