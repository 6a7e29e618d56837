// The desktop program: start-up in its fixed order, then the shell's event loop.
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

#include "frame/app_state.h"
#include "helpers/credentials.h"
#include "lib/start_up.h"
#include "lib/crash_report.h"
#include "frame/panic.h"
#include "shell/core/painting.h"
#include "shell/core/script_engine.h"
#include "shell/shell.h"

namespace pennox::shell {

namespace {

constexpr size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
  std::optional<ApplicationContext> context;
  bool panicked = false;
};

void* build_context(void* p) {
  auto* job = static_cast<ContextJob*>(p);
  try {
    job->context.emplace(generated_context(embedded_assets()));
  } catch (...) {
    job->panicked = true;
  }
  return nullptr;
}

// The application context, built on a thread of its own with an 8 MiB stack.
ApplicationContext context_on_own_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    frame::panic(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (job.panicked || !job.context) {
    std::fputs("the generated application context panicked during creation\n", stderr);
    std::_Exit(101);
  }
  return std::move(*job.context);
}

int run(int argc, char** argv) {
  start_mark("main");
  // What GTK and the web processes read from the environment, set before any thread starts: a
  // setenv beside a thread that reads the environment (the early token read's D-Bus worker) can
  // crash the start.
  choose_painting();
  choose_script_tiers();
  lib::install_crash_report_hook();
  auto state = lib::start_up();
  start_mark("core");

  ShellOptions options;
  bool install = false;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (i > 0 && a == "--automation")
      options.automation = true;
    else if (i > 0 && a == "--install-desktop-entry")
      install = true;
  }
  if (install) return install_desktop_entry(argv[0]);
  // A program driven by WebDriver belongs to the driver that started it and ends with it.
  if (options.automation) {
    pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 0;
  }

  // Single instance first: a later start hands its command line to the running one and ends.
  // A WebDriver session runs an instance of its own.
  std::unique_ptr<SingleInstance> instance;
  if (!options.automation) {
    char cwd[4096];
    HandOver message{std::vector<std::string>(argv, argv + argc),
                     getcwd(cwd, sizeof cwd) ? cwd : ""};
    auto outcome = SingleInstance::acquire(single_instance_dir(), message);
    if (std::holds_alternative<SingleInstance::HandedOver>(outcome)) return 0;
    // Another instance holds the data folder: two programs on one store would overwrite each
    // other's saves, so this start ends.
    if (auto* refused = std::get_if<SingleInstance::Refused>(&outcome)) {
      std::cerr << kProductName
                << " is already running and did not take this start: " << refused->why << "\n";
      return 1;
    }
    if (auto* err = std::get_if<std::string>(&outcome)) {
      std::cerr << "single instance unavailable: " << *err << "\n";
    } else {
      instance = std::move(std::get<std::unique_ptr<SingleInstance>>(outcome));
      // Answered at once from here on, however long the rest of the start takes.
      instance->answer_in_background();
    }
  }

  start_mark("single-instance");
  // The page's first question is the sign-in token: read while the window and its page load.
  helpers::read_token_early();
  ApplicationContext context = context_on_own_thread();
  start_mark("context");

  if (!gtk_init_check(&argc, &argv))
    frame::panic("error while running the application: cannot open the display");
  start_mark("gtk");
  options.argv.assign(argv, argv + argc);
  options.webview_data_dir = frame::application_data_dir() / "webview";
  Shell shell(state, std::move(context), std::move(options));
  return shell.run(std::move(instance));
}

}  // namespace

}  // namespace pennox::shell

int main(int argc, char** argv) {
  try {
    return pennox::shell::run(argc, argv);
  } catch (const pennox::frame::Panic&) {
    return 101;
  }
}
