/*
 * Checks that wrapping a record in `Sorted` writes its keys in byte order at each level, including
 * records inside lists and single nested records, while the plain writer keeps the order of
 * `fields()`.
 */
#include "helpers/record_sorted.h"

#include <gtest/gtest.h>

namespace pennox::rec {
namespace {

// The fields are listed against byte order, so sorted and plain output cannot look alike.
struct Inner {
  std::string zeta, alpha;
  static constexpr std::string_view kRecordName = "Inner";
  static constexpr auto fields() {
    return std::tuple{field("zeta", &Inner::zeta), field("alpha", &Inner::alpha)};
  }
};

struct Outer {
  int64_t b = 0;
  std::optional<std::vector<Inner>> list;
  std::optional<Inner> none;
  Inner a;
  static constexpr std::string_view kRecordName = "Outer";
  static constexpr auto fields() {
    // The key `A` is listed last but must be written first, because upper-case letters have lower
    // byte values than lower-case ones.
    return std::tuple{field("b", &Outer::b), field("list", &Outer::list),
                      field("none", &Outer::none), field("A", &Outer::a)};
  }
};

TEST(SortedRecords, EveryObjectIsWrittenInByteOrderOfItsKeys) {
  Outer o{1, std::vector<Inner>{{"z1", "a1"}, {"z2", "a2"}}, std::nullopt, {"z", "a"}};
  EXPECT_EQ(to_json(Sorted<Outer>{o}),
            R"({"A":{"alpha":"a","zeta":"z"},"b":1,"list":[{"alpha":"a1","zeta":"z1"},)"
            R"({"alpha":"a2","zeta":"z2"}],"none":null})");
  // The plain writer keeps field order.
  EXPECT_EQ(to_json(o.a), R"({"zeta":"z","alpha":"a"})");
}

}  // namespace
}  // namespace pennox::rec
