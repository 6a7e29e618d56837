// When each step of a start was reached, in wall-clock milliseconds (the clock of the page's
// performance.timeOrigin), so that the start-up benchmark can split a start between the shell and
// the page. Handed to the main window's page only when WebDriver drives the program; a start the
// benchmark makes without the driver names a file (PENNOX_START_MARKS_FILE) that holds them.
#include <glib.h>
#include <time.h>

#include <cstdlib>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "helpers/json_writer.h"
#include "shell/shell.h"

namespace pennox::shell {

namespace {

std::vector<std::pair<const char*, double>>& marks() {
  static std::vector<std::pair<const char*, double>> all;
  return all;
}

}  // namespace

bool start_mark(const char* name) {
  // A step reached again (the window shown a second time, each request) keeps its first time.
  auto& all = marks();
  if (std::any_of(all.begin(), all.end(),
                  [&](const auto& m) { return std::string_view(m.first) == name; }))
    return false;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  all.emplace_back(name, static_cast<double>(now.tv_sec) * 1e3 + now.tv_nsec / 1e6);
  static const char* file = std::getenv("PENNOX_START_MARKS_FILE");
  if (file && *file) g_file_set_contents(file, start_marks_json().c_str(), -1, nullptr);
  return true;
}

std::string start_marks_json() {
  std::string out = "{";
  for (const auto& [name, ms] : marks()) {
    if (out.size() > 1) out += ",";
    json::write_string(out, name);
    out += ":" + std::to_string(ms);
  }
  return out + "}";
}

void Shell::note_start(const char* name) {
  if (start_mark(name)) tell_start_marks();
}

void Shell::tell_start_marks() {
  if (!options_.automation || !main_loaded_) return;
  Window* main = find_window("main");
  if (!main) return;
  std::string script = "window.__PENNOX_START_MARKS__=" + start_marks_json() + ";";
  webkit_web_view_evaluate_javascript(main->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace pennox::shell
