// The fair gate's bounds per author and per client address: a request counts from its turn until
// its answer has been sent (its asker ends), not only while it holds its place.
#include "service/core/fair_gate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pennox::service {
namespace {

using Who = std::pair<std::string, std::string>;  // author, address

// Each request of `held` takes its turn and leaves the gate, its answer still being sent; then
// `next` asks. Answers whether `next` was let in.
bool let_in(FairGate& gate, const std::vector<Who>& held, const Who& next) {
  std::vector<std::unique_ptr<FairGate::Asker>> sending;
  for (const auto& [author, address] : held) {
    sending.push_back(std::make_unique<FairGate::Asker>());
    sending.back()->name(author, address);
    FairGate::Held turn(gate);
  }
  bool in = true;
  {
    FairGate::Asker asker;
    asker.name(next.first, next.second);
    try {
      FairGate::Held turn(gate);
    } catch (const FairGate::Full&) {
      in = false;
    }
  }
  while (!sending.empty()) sending.pop_back();  // the last asker first, as they nest
  return in;
}

TEST(FairGate, OneAuthorAndOneAddressHoldOnlyTheirBound) {
  struct Case {
    const char* what;
    std::vector<Who> held;
    Who next;
    bool let_in;
  };
  const std::vector<Case> cases = {
      {"the author at its bound, from a new address", {{"ann", "10.0.0.1"}, {"ann", "10.0.0.2"}}, {"ann", "10.0.0.3"}, false},
      {"another author from the same addresses", {{"ann", "10.0.0.1"}, {"ann", "10.0.0.2"}}, {"bob", "10.0.0.1"}, true},
      {"the address at its bound, another author", {{"ann", "10.0.0.9"}, {"bob", "10.0.0.9"}, {"cid", "10.0.0.9"}},
       {"dan", "10.0.0.9"}, false},
      {"under both bounds", {{"ann", "10.0.0.1"}, {"bob", "10.0.0.9"}}, {"ann", "10.0.0.9"}, true},
      {"a request not named (no author, no address)", {{"ann", "10.0.0.1"}, {"ann", "10.0.0.2"}}, {"", ""}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FairGate gate(4);
    gate.bound(2, 3);
    EXPECT_EQ(let_in(gate, c.held, c.next), c.let_in);
    // Once their answers are sent, the places are back.
    EXPECT_TRUE(let_in(gate, {}, c.next));
  }
}

TEST(FairGate, ARequestThatTakesItsTurnTwiceCountsOnce) {
  FairGate gate(4);
  gate.bound(1, 1);
  FairGate::Asker asker;
  asker.name("ann", "10.0.0.1");
  { FairGate::Held first(gate); }
  EXPECT_NO_THROW(FairGate::Held again(gate));
}

}  // namespace
}  // namespace pennox::service
