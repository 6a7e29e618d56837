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

// A 1x1 PNG as image writers make it.
inline std::string tiny_png() {
  static const unsigned char k[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,
      0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
      0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
      0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  return {reinterpret_cast<const char*>(k), sizeof k};
}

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
