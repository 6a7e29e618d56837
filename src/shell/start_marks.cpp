// When each step of a start was reached, in wall-clock milliseconds (the clock of the page's
// performance.timeOrigin), so that the start-up benchmark can split a start between the shell and
// the page. Handed to the main window's page only when WebDriver drives the program.
#include <time.h>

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

void start_mark(const char* name) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  marks().emplace_back(name, static_cast<double>(now.tv_sec) * 1e3 + now.tv_nsec / 1e6);
}

std::string start_marks_json() {
  std::string out = "{";
  std::vector<std::string_view> seen;
  for (const auto& [name, ms] : marks()) {
    // A step reached again (the window shown a second time) keeps its first time.
    if (std::find(seen.begin(), seen.end(), std::string_view(name)) != seen.end()) continue;
    seen.emplace_back(name);
    if (out.size() > 1) out += ",";
    json::write_string(out, name);
    out += ":" + std::to_string(ms);
  }
  return out + "}";
}

void Shell::note_start(const char* name) {
  start_mark(name);
  if (!options_.automation || !main_loaded_) return;
  Window* main = find_window("main");
  if (!main) return;
  std::string script = "window.__PENNOX_START_MARKS__=" + start_marks_json() + ";";
  webkit_web_view_evaluate_javascript(main->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace pennox::shell
