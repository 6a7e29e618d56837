// ostrane-service: the writing service. Serves in the foreground until SIGTERM (or SIGINT);
// `ostrane-service account ...` is the operator's account command.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "helpers/file_clock.h"
#include "platform/allocator.h"
#include "service/core/context.h"
#include "service/core/fair_gate.h"
#include "service/core/operator.h"
#include "service/core/server.h"
#include "service/core/service.h"

namespace {

// Printed on standard output for --help, and on standard error after an unknown option or a
// missing --data. The raw string opens right at "Usage", so the output has no blank first line.
constexpr const char* kHelp = R"(Usage: ostrane-service [options]
       ostrane-service account --data DIR VERB ...   (see: ostrane-service account --help)
       ostrane-service backup --data DIR --to DEST   (see: ostrane-service backup --help)

Serves the writing service in the foreground until SIGTERM.

Options:
  --listen HOST:PORT  address to listen on (default 127.0.0.1:3001; port 0 picks a free port;
                      an IPv6 address in brackets, [::1]:3001)
  --data DIR          where everything is stored (required)
  --config FILE       configuration file (default DIR/service.json when it exists)
  --master-key FILE   master key file (default DIR/master.key, created 0600 at the first start)
  --tls-cert FILE     certificate chain (PEM); with --tls-key, serve HTTPS
  --tls-key FILE      private key (PEM)
  --test-clock FILE   tests only: "now" is the Unix seconds written in FILE, read at every use
  --help              this text

Prints "listening on http://HOST:PORT/" once it accepts requests. Without a mail relay (smtp.url)
mail is written to DIR/outbox: standard error says so at start, then names each message's
recipient and file.
)";

}  // namespace

// The order of the steps matters: options are parsed, the configuration is loaded, the command
// line overrides it, signals are blocked, then the service starts, the port is bound and requests
// are served. Exit status 2 means a bad command line or listen address, 1 a failed configuration,
// start or bind, and 0 a help request or a finished run.
int main(int argc, char** argv) {
  using namespace pennox::service;
  // The subcommand becomes argument zero of its own parser: "ostrane-service account --data D"
  // (four arguments) arrives there as three, beginning with "account".
  if (argc >= 2 && std::strcmp(argv[1], "account") == 0) return run_account_command(argc - 1, argv + 1);
  if (argc >= 2 && std::strcmp(argv[1], "backup") == 0) return run_backup_command(argc - 1, argv + 1);
  // The workers mostly wait; one arena per core serves them without each growing its own.
  pennox::platform::tune_allocator(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  // Empty means "not given", so that only options really present replace what the configuration
  // file says.
  std::optional<std::string> listen, data, config_file, master, cert, key, test_clock;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Steps i past the value, so the loop goes on with the next option. The next argument is taken
    // whatever it looks like: "--data --listen" stores "--listen" as the folder.
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= argc) {
        std::cerr << a << " needs a value\n";
        std::exit(2);
      }
      into = argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return 0;
    } else if (a == "--listen") {
      value(listen);
    } else if (a == "--data") {
      value(data);
    } else if (a == "--config") {
      value(config_file);
    } else if (a == "--master-key") {
      value(master);
    } else if (a == "--tls-cert") {
      value(cert);
    } else if (a == "--tls-key") {
      value(key);
    } else if (a == "--test-clock") {
      value(test_clock);
    } else {
      std::cerr << "unknown option " << a << "\n" << kHelp;
      return 2;
    }
  }
  if (!data) {
    std::cerr << "--data DIR is required\n" << kHelp;
    return 2;
  }
  static std::optional<pennox::helpers::FileClock> clock;  // outlives every request thread
  if (test_clock) {
    clock.emplace(*test_clock);
    // The pointer stays registered for the rest of the process. Set before the configuration is
    // loaded, so that everything from there on sees the same clock.
    pennox::helpers::set_clock(&*clock);
  }
  auto cfg = load_config(*data, config_file ? std::optional<std::filesystem::path>(*config_file)
                                            : std::nullopt);
  if (!cfg) {
    std::cerr << cfg.error().message() << "\n";
    return 1;
  }
  // After loading, so the command line wins, and before the address is parsed and the
  // configuration is handed to the service.
  if (listen) cfg->listen = *listen;
  if (master) cfg->master_key_file = *master;
  if (cert) cfg->tls_cert = *cert;
  if (key) cfg->tls_key = *key;
  auto options = parse_listen(cfg->listen);
  if (!options) {
    std::cerr << options.error().message() << "\n";
    return 2;
  }
  options->tls_cert = cfg->tls_cert;
  options->tls_key = cfg->tls_key;
  options->threads = cfg->threads;
  // Bounded while still 64 bits wide, then narrowed: 5,000,000,000 becomes 1,048,576 instead of
  // wrapping in an int.
  options->request_seconds = static_cast<int>(std::min<int64_t>(cfg->request_seconds, 1 << 20));
  options->idle_seconds = static_cast<int>(std::min<int64_t>(cfg->idle_seconds, 1 << 20));
  options->max_connections_per_address = cfg->max_connections_per_address;
  options->min_upload_bytes_per_second = cfg->min_upload_bytes_per_second;
  options->max_uploads_per_author = cfg->max_uploads_per_author;
  options->max_uploads_per_address = cfg->max_uploads_per_address;
  options->upload_idle_seconds = static_cast<int>(std::min<int64_t>(cfg->upload_idle_seconds, 1 << 20));
  options->trusted_proxies = cfg->trusted_proxies;
  options->header_max_bytes = cfg->header_max_bytes;
  options->header_max_lines = cfg->header_max_lines;
  options->tls_handshake_threads = cfg->tls_handshake_threads;
  options->tls_handshakes_per_address_per_second = cfg->tls_handshakes_per_address_per_second;
  options->tls_handshakes_per_address = cfg->tls_handshakes_per_address;
  options->tls_handshakes_max = cfg->tls_handshakes_max;
  options->tls_handshake_seconds = static_cast<int>(cfg->tls_handshake_seconds);
  whole_records().bound(static_cast<size_t>(cfg->max_whole_records_per_author),
                        static_cast<size_t>(cfg->max_whole_records_per_address));

  // Signals go to one waiting thread, which stops the server outside any signal handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // A thread inherits the mask of the one that creates it, so this comes before the service, the
  // server and the waiter start theirs. A thread left with SIGTERM unblocked could take it, and
  // the default action would end the process with no orderly stop.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a connection the peer has closed then fails with EPIPE instead of killing the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  // Without a relay the codes of new accounts are in files: said once, where the log starts (on
  // standard error: the first line of standard output is the address, which callers read).
  if (cfg->smtp.url.empty()) {
    std::error_code ec;
    std::cerr << "no mail relay: messages are written to "
              << std::filesystem::absolute(cfg->data_dir / "outbox", ec).string() << std::endl;
  }
  // The configuration is moved away here: whatever main needs from it must be read above this
  // line.
  if (auto ok = start_service(std::move(*cfg)); !ok) {
    std::cerr << ok.error().message() << "\n";
    return 1;
  }
  Server server;
  auto port = server.bind(*options);
  if (!port) {
    std::cerr << port.error().message() << "\n";
    return 1;
  }
  // Started after the last early return, since destroying a thread that was not joined terminates
  // the process. It borrows server and signals, which outlive it because main joins it.
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
  });
  // An IPv6 address is written in brackets, as in a URL.
  const bool v6 = options->host.find(':') != std::string::npos;
  // Shows the port bind() returned, so with port 0 the caller learns the real one. std::endl
  // flushes, or a caller reading through a pipe could wait for the line.
  std::cout << "listening on " << (server.is_tls() ? "https" : "http") << "://" << (v6 ? "[" : "")
            << options->host << (v6 ? "]" : "") << ":" << *port << "/" << std::endl;
  server.run();
  // run() also ends when the server fails; wake the waiter so the process can leave.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  count_open_stores_writes();
  return 0;
}
