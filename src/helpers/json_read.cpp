/*
 * Turns JSON text into nlohmann values by two routes. parse uses the library's own parser;
 * parse_noting_repeats and parse_strict go through build, which feeds the library's SAX events to
 * a Builder that sees repeated keys and depth as they occur. Parse exceptions on both routes
 * become AppError results. nesting_within measures a value that is already built.
 */
#include "helpers/json_read.h"

#include <utility>

namespace pennox::json {

namespace {

using nlohmann::json;

// Thrown from inside the SAX callbacks to stop the parse at once. build catches it apart from the
// library's exceptions, as its text has no id to strip.
struct Refused {
  std::string message;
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

enum class Repeats { Keep, Note, Refuse };

// Builds the document as nlohmann's own builder does (a repeated key keeps its last value), and
// on the way notes or refuses repeated keys and holds the depth to a limit (0: none).
class Builder {
 public:
  Builder(json& root, Repeats repeats, size_t max_depth, Parsed* noted)
      : root_(root), repeats_(repeats), max_depth_(max_depth), noted_(noted) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(json::number_integer_t v) { return put(v); }
  bool number_unsigned(json::number_unsigned_t v) { return put(v); }
  bool number_float(json::number_float_t v, const std::string&) { return put(v); }
  bool string(std::string& v) { return put(std::move(v)); }
  bool binary(json::binary_t& v) { return put(std::move(v)); }

  bool start_object(size_t) { return open(json::value_t::object); }
  bool start_array(size_t) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& k) {
    auto& members = stack_.back()->get_ref<json::object_t&>();
    // try_emplace leaves an existing member untouched, so its old value can still be saved. For
    // {"a":1,"a":2} under Note, the second key finds 1, moves it to replaced, resets the member to
    // null, and place then stores 2.
    auto [it, fresh] = members.try_emplace(std::move(k));
    if (!fresh) {
      if (repeats_ == Repeats::Refuse) throw Refused{"duplicate field `" + it->first + "`"};
      if (repeats_ == Repeats::Note) {
        noted_->repeated.push_back({&members, it->first});
        noted_->replaced.push_back(std::move(it->second));
      }
      it->second = nullptr;
    }
    member_ = &it->second;
    return true;
  }

  template <class Exception>
  bool parse_error(size_t, const std::string&, const Exception& ex) {
    throw ex;
  }

 private:
  template <class V>
  bool put(V&& v) {
    place(json(std::forward<V>(v)));
    return true;
  }

  json* place(json&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& top = *stack_.back();
    if (top.is_array()) {
      auto& a = top.get_ref<json::array_t&>();
      // This may relocate the elements, yet no pointer on stack_ goes stale: a nested container is
      // closed and popped before its next sibling arrives.
      a.push_back(std::move(v));
      return &a.back();
    }
    *member_ = std::move(v);
    return member_;
  }

  bool open(json::value_t kind) {
    // stack_ counts the containers already open, so with a limit of 512 the 513th nested bracket
    // is refused before anything is stored for it.
    if (max_depth_ != 0 && stack_.size() >= max_depth_) throw Refused{too_deep_text()};
    stack_.push_back(place(json(kind)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  json& root_;
  Repeats repeats_;
  size_t max_depth_;
  Parsed* noted_;
  std::vector<json*> stack_;
  json* member_ = nullptr;
};

Result<json> build(std::string_view text, Repeats repeats, size_t max_depth, Parsed* noted) {
  json root;
  Builder builder(root, repeats, max_depth, noted);
  try {
    json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const Refused& r) {
    return fail(AppError::json(r.message));
  } catch (const json::exception& e) {
    return fail(AppError::json(strip_id(e.what())));
  }
  return root;
}

}  // namespace

std::string too_deep_text() {
  return "recursion limit exceeded: nested deeper than " + std::to_string(kMaxDepth) + " levels";
}

bool nesting_within(const json& v, size_t max_depth) {
  if (!v.is_structured()) return true;
  // Only arrays and objects are queued, each with its own level, the root being 1. For [[1]] and a
  // limit of 1, the inner array is queued at level 2 and fails when popped.
  std::vector<std::pair<const json*, size_t>> open{{&v, 1}};
  while (!open.empty()) {
    auto [node, depth] = open.back();
    open.pop_back();
    if (depth > max_depth) return false;
    if (node->is_array()) {
      for (const auto& e : node->get_ref<const json::array_t&>())
        if (e.is_structured()) open.emplace_back(&e, depth + 1);
    } else {
      for (const auto& [k, e] : node->get_ref<const json::object_t&>())
        if (e.is_structured()) open.emplace_back(&e, depth + 1);
    }
  }
  return true;
}

Result<json> parse(std::string_view text) {
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    return fail(AppError::json(strip_id(e.what())));
  }
}

Result<Parsed> parse_noting_repeats(std::string_view text) {
  Parsed out;
  // build fills the two lists in out while parsing, and the document comes back as its result. The
  // noted map addresses survive that move because a json owns its object map through a pointer.
  out.value = TRY(build(text, Repeats::Note, 0, &out));
  return out;
}

Result<json> parse_strict(std::string_view text) {
  // The null is never dereferenced: Builder touches noted_ under Repeats::Note alone.
  return build(text, Repeats::Refuse, kMaxDepth, nullptr);
}

}  // namespace pennox::json
