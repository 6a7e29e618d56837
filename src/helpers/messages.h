// A message meant for the author, in both languages; the session's flag picks one.
#pragma once

#include <string>
#include <string_view>

namespace pennox {

struct Msg {
  std::string_view fr;
  std::string_view en;

  std::string_view pick(bool is_english) const { return is_english ? en : fr; }
  std::string str(bool is_english) const { return std::string(pick(is_english)); }
};

}  // namespace pennox
