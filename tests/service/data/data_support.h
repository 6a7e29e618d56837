// The data area's handlers on a TestStore: commands through the dispatcher, exactly as the
// service runs them for one author, and the author's state for the cover's row.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/dispatch.h"
#include "service/data/endpoints.h"
#include "support/test_store.h"

namespace pennox::service::data::testing {

struct DataHarness {
  pennox::testing::TestStore& store;
  bool english = false;

  Runner runner() {
    return [this](std::string_view name, nlohmann::json args) {
      lib::Invocation inv{name, &args, false};
      lib::Answer a;
      if (!lib::dispatch_command(store.state(), inv, a)) {
        a.ok = false;
        a.json = pennox::testing::q(lib::unknown_command_text(name));
      }
      return a;
    };
  }
  WithState with_state() {
    return [this](const std::function<void(frame::AppState&)>& fn) {
      fn(store.state());
      return true;
    };
  }
  DataResponse call(const std::string& method, const std::string& path, const std::string& body = "",
                    std::map<std::string, std::string> query = {}, std::vector<FilePart> parts = {}) {
    DataRequest r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.query = std::move(query);
    r.parts = std::move(parts);
    r.is_english = english;
    r.author_id = "u1";
    return handle_data_request(r, runner(), with_state());
  }
};

}  // namespace pennox::service::data::testing
