#include "helpers/json_read.h"

#include <set>
#include <string>
#include <vector>

namespace pennox::json {

namespace {
struct DuplicateKey {
  std::string key;
};

// nlohmann's messages start with "[json.exception.parse_error.101] "; the id means nothing to users.
std::string strip_id(const char* what) {
  std::string s(what);
  if (s.starts_with("[json.exception.")) {
    auto close = s.find("] ");
    if (close != std::string::npos) s.erase(0, close + 2);
  }
  return s;
}
}  // namespace

Result<nlohmann::json> parse(std::string_view text) {
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return fail(AppError::json(strip_id(e.what())));
  }
}

Result<nlohmann::json> parse_strict(std::string_view text) {
  std::vector<std::set<std::string>> open;
  auto check = [&open](int, nlohmann::json::parse_event_t ev, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (ev == E::object_start) {
      open.emplace_back();
    } else if (ev == E::object_end) {
      if (!open.empty()) open.pop_back();
    } else if (ev == E::key && !open.empty()) {
      const auto& k = parsed.get_ref<const std::string&>();
      if (!open.back().insert(k).second) throw DuplicateKey{k};
    }
    return true;
  };
  try {
    return nlohmann::json::parse(text.begin(), text.end(), check);
  } catch (const DuplicateKey& d) {
    return fail(AppError::json("duplicate field `" + d.key + "`"));
  } catch (const nlohmann::json::exception& e) {
    return fail(AppError::json(strip_id(e.what())));
  }
}

}  // namespace pennox::json
