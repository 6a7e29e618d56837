// Records written the way a generic JSON value is written: the members of every object, at any
// depth, in byte order of their keys instead of field order. For answers that the front end
// receives as one assembled JSON document. Write-only: such records are read in field order.
//
//   Result<rec::Sorted<BookStory>> get_book_story(...);   // the adapter writes it sorted
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "helpers/record.h"

namespace pennox::rec {

// A value to be written with sorted keys.
template <class T>
struct Sorted {
  T value;
};

namespace detail {

// The field indices of T in byte order of their keys.
template <class T>
constexpr auto sorted_field_order() {
  constexpr auto fs = T::fields();
  constexpr size_t n = std::tuple_size_v<decltype(fs)>;
  auto keys = std::apply([](auto... f) { return std::array<std::string_view, n>{f.key...}; }, fs);
  std::array<size_t, n> order{};
  for (size_t i = 0; i < n; ++i) order[i] = i;
  for (size_t i = 1; i < n; ++i)
    for (size_t j = i; j > 0 && keys[order[j]] < keys[order[j - 1]]; --j)
      std::swap(order[j], order[j - 1]);
  return order;
}

}  // namespace detail

template <class V>
struct SortedWriter {
  static void write(std::string& o, const V& v) { Codec<V>::write(o, v); }
};

template <Record T>
struct SortedWriter<T> {
  static void write(std::string& o, const T& v) {
    write_fields(o, v, std::make_index_sequence<detail::field_count<T>()>{});
  }

 private:
  template <size_t... K>
  static void write_fields(std::string& o, const T& v, std::index_sequence<K...>) {
    constexpr auto fs = T::fields();
    constexpr auto order = detail::sorted_field_order<T>();
    o.push_back('{');
    ((o += (K == 0 ? "\"" : ",\""), o += std::get<order[K]>(fs).key, o += "\":",
      SortedWriter<std::remove_cvref_t<decltype(v.*(std::get<order[K]>(fs).member))>>::write(
          o, v.*(std::get<order[K]>(fs).member))),
     ...);
    o.push_back('}');
  }
};

template <class V>
struct SortedWriter<std::optional<V>> {
  static void write(std::string& o, const std::optional<V>& v) {
    if (v)
      SortedWriter<V>::write(o, *v);
    else
      json::write_null(o);
  }
};

template <class V>
struct SortedWriter<std::vector<V>> {
  static void write(std::string& o, const std::vector<V>& v) {
    o.push_back('[');
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) o.push_back(',');
      SortedWriter<V>::write(o, v[i]);
    }
    o.push_back(']');
  }
};

template <class T>
struct Codec<Sorted<T>> {
  static void write(std::string& o, const Sorted<T>& v) { SortedWriter<T>::write(o, v.value); }
};

}  // namespace pennox::rec
