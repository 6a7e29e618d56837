// The generic command adapter. A command is declared by one line in the table:
//
//   cmd<"get_book", &book::commands::get_book, "bookId">()
//
// The adapter deduces the argument types from the body's signature: first one parameter per JSON
// key (read with the record reader), then the shared state the body takes (DbState&,
// SessionState&, in that order). It writes the body's result as JSON, turns an AppError into its
// bare message, and a panic into the rejection of this one call.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "helpers/json_writer.h"
#include "helpers/record.h"
#include "frame/app_state.h"
#include "lib/dispatch.h"

namespace pennox::lib {

template <size_t N>
struct FixedString {
  char s[N];
  constexpr FixedString(const char (&v)[N]) { std::copy_n(v, N, s); }
  constexpr std::string_view view() const { return {s, N - 1}; }
};

using Handler = void (*)(frame::AppState&, const Invocation&, Answer&);

struct CommandEntry {
  std::string_view name;
  Handler handler;
};

namespace detail {

template <class F>
struct fn_traits;
template <class R, class... A>
struct fn_traits<R (*)(A...)> {
  using result = R;
  using args = std::tuple<A...>;
};

template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

template <class T>
T& state_arg(frame::AppState& st) {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, frame::DbState>) return st.db;
  else if constexpr (std::is_same_v<U, frame::SessionState>) return st.session;
  else static_assert(sizeof(U) == 0, "a body takes its JSON arguments first, then DbState&, SessionState&");
}

void reject(Answer& ans, std::string_view message);
void reject_argument(Answer& ans, std::string_view command, std::string_view key,
                     std::string_view cause);
// The member under key, or null after rejecting the call with the fixed argument texts.
nlohmann::json* argument(const Invocation& call, std::string_view command,
                               std::string_view key, Answer& ans);
// Runs a body, rejecting the call with the panic's message when it panics.
void run_guarded(Answer& ans, void (*thunk)(void*, Answer&), void* ctx);

// The argument's cause of refusal before it is read: nesting deeper than json::kMaxDepth, or
// (for a record that refuses them, `strict_keys`) a key of the record given twice.
std::optional<std::string> refuse_argument(const Invocation& call, const nlohmann::json& v,
                                           std::span<const std::string_view> strict_keys);

template <class T>
constexpr auto strict_keys() {
  if constexpr (requires { T::kRefusesRepeatedKeys; }) {
    return std::apply([](auto... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
                      T::fields());
  } else {
    return std::array<std::string_view, 0>{};
  }
}

template <class T>
bool read_arg(const Invocation& call, std::string_view command, std::string_view key, T& out,
              Answer& ans) {
  nlohmann::json* v = argument(call, command, key, ans);
  if (!v) return false;
  static constexpr auto kStrict = strict_keys<T>();
  if (auto refused = refuse_argument(call, *v, kStrict)) {
    reject_argument(ans, command, key, *refused);
    return false;
  }
  std::string cause;
  if (rec::Codec<T>::read(*v, out, cause)) return true;
  reject_argument(ans, command, key, cause);
  return false;
}

template <class R>
void answer_with(Answer& ans, R&& r) {
  using T = std::remove_cvref_t<R>;
  if constexpr (is_expected<T>::value) {
    if (!r) {
      ans.ok = false;
      ans.json = r.error().to_json();
      ans.error_kind = r.error().kind();
      return;
    }
    ans.ok = true;
    ans.error_kind.reset();
    ans.json.clear();
    if constexpr (std::is_void_v<typename T::value_type>) ans.json = "null";
    // An answer already written (a whole book) is handed over, not copied.
    else if constexpr (std::is_same_v<typename T::value_type, rec::JsonText>) ans.json = std::move(r->text);
    else rec::Codec<std::remove_cvref_t<typename T::value_type>>::write(ans.json, *r);
  } else {
    ans.ok = true;
    ans.error_kind.reset();
    ans.json.clear();
    rec::Codec<T>::write(ans.json, r);
  }
}

template <FixedString Name, auto Body, FixedString... Keys>
void handle(frame::AppState& st, const Invocation& call, Answer& ans) {
  using Args = typename fn_traits<decltype(Body)>::args;
  constexpr size_t kJson = sizeof...(Keys);
  constexpr size_t kAll = std::tuple_size_v<Args>;
  static_assert(kJson <= kAll, "more JSON keys than body parameters");
  constexpr std::array<std::string_view, kJson> keys{Keys.view()...};

  [&]<size_t... I, size_t... J>(std::index_sequence<I...>, std::index_sequence<J...>) {
    using Values = std::tuple<std::remove_cvref_t<std::tuple_element_t<I, Args>>...>;
    Values vals;
    bool ok = (read_arg(call, Name.view(), keys[I], std::get<I>(vals), ans) && ...);
    if (!ok) return;
    struct Ctx {
      frame::AppState& st;
      Values& vals;
    } ctx{st, vals};
    run_guarded(
        ans,
        [](void* p, Answer& a) {
          auto& c = *static_cast<Ctx*>(p);
          answer_with(a, Body(std::move(std::get<I>(c.vals))...,
                              state_arg<std::remove_reference_t<std::tuple_element_t<kJson + J, Args>>>(
                                  c.st)...));
        },
        &ctx);
  }(std::make_index_sequence<kJson>{}, std::make_index_sequence<kAll - kJson>{});
}

std::string not_implemented_message(std::string_view name);

// A command whose body lands with a later change: its keys are checked, then it answers
// "Not implemented yet: {name}".
template <FixedString Name, FixedString... Keys>
void handle_pending(frame::AppState&, const Invocation& call, Answer& ans) {
  constexpr std::array<std::string_view, sizeof...(Keys)> keys{Keys.view()...};
  for (auto key : keys)
    if (!argument(call, Name.view(), key, ans)) return;
  reject(ans, not_implemented_message(Name.view()));
}

}  // namespace detail

template <FixedString Name, auto Body, FixedString... Keys>
constexpr CommandEntry cmd() {
  return {Name.view(), &detail::handle<Name, Body, Keys...>};
}

template <FixedString Name, FixedString... Keys>
constexpr CommandEntry pending() {
  return {Name.view(), &detail::handle_pending<Name, Keys...>};
}

}  // namespace pennox::lib
