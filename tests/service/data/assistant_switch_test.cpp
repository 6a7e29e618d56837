// The book's assistant switch on the service: set through the tool-setting endpoint beside the
// five optional editors, kept by the service per author and book, and answered with the book.
#include <gtest/gtest.h>

#include "data_support.h"
#include "service/support/author_store.h"
#include "service/support/service_process.h"

namespace pennox::service::data {
namespace {

using nlohmann::json;
using pennox::testing::TestStore;
using testing::DataHarness;

// Base that tools_of overlays and the expected state of a new book. The assistant switch has no
// entry here because the book answers it apart, as lumoraEnabled.
const json kEditorsOff = {{"characters", false}, {"worlds", false}, {"locations", false},
                          {"spells", false}, {"notes", false}};

// Lays the book's own flags over the all-off base, so a missing or null "tools" compares as five
// false flags, and {"worlds": true} gives worlds on and the other four off. A flag name outside
// the five is added by update and makes the comparison fail.
json tools_of(const json& book) {
  json t = kEditorsOff;
  if (book.value("tools", json()).is_object()) t.update(book["tools"]);
  return t;
}

// enabled is json rather than bool so that the refusal table can send "yes" or null through the
// same builder.
std::string switch_body(const std::string& book, const std::string& tool, const json& enabled) {
  return json{{"bookId", book}, {"toolName", tool}, {"enabled", enabled}}.dump();
}

struct AssistantSwitch : ::testing::Test {
  TestStore store;
  DataHarness h{store};
  std::string book;
  void SetUp() override {
    test::sign_in_author(store);
    // The answer is a bare JSON string. A refusal would be an object, whose conversion to
    // std::string throws, so no test runs on with a bad id.
    book = json::parse(h.call("POST", "book/add", R"({"title":"Le Phare","subTitle":"","serie":0})").body);
  }
  // EXPECT is used because gtest's ASSERT macros need a function that returns void.
  json read() {
    auto r = h.call("GET", "book/basic-information", "", {{"id", book}});
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body, nullptr, false);
  }
  // An empty id stands for the fixture's book, so a request with an empty bookId must be written
  // as a raw body instead.
  DataResponse set(const std::string& tool, const json& enabled, const std::string& id = "") {
    return h.call("PATCH", "book/tool-setting", switch_body(id.empty() ? book : id, tool, enabled));
  }
};

TEST_F(AssistantSwitch, EachSwitchChangesOnlyItsOwnFlagAndReadsBack) {
  const json fresh = read();
  // The json() default is null, so an absent field fails the comparison instead of passing for
  // true or false.
  EXPECT_EQ(fresh.value("lumoraEnabled", json()), true) << "never set: on";
  EXPECT_EQ(tools_of(fresh), kEditorsOff);

  struct Case {
    std::string tool;
    bool enabled;
  };
  // The rows build on one another: each starts from the state the earlier ones left. The assistant
  // is switched back on while all five editors are on, and set to false twice in a row to show
  // that repeating a value is accepted.
  const std::vector<Case> cases = {
      {"lumora", false}, {"characters", true}, {"worlds", true},    {"locations", true},
      {"spells", true},  {"notes", true},      {"lumora", true},    {"worlds", false},
      {"lumora", false}, {"lumora", false},    {"notes", false},    {"characters", false},
  };
  bool lumora = true;
  json tools = kEditorsOff;
  for (const auto& c : cases) {
    auto r = set(c.tool, c.enabled);
    EXPECT_EQ(r.status, 200) << c.tool << ": " << r.body;
    EXPECT_EQ(r.body, "true") << c.tool;
    if (c.tool == "lumora") lumora = c.enabled;
    else tools[c.tool] = c.enabled;
    const json now = read();
    EXPECT_EQ(now.value("lumoraEnabled", json()), lumora) << "after " << c.tool << " " << c.enabled;
    EXPECT_EQ(tools_of(now), tools) << "after " << c.tool << " " << c.enabled;
  }
  // The store's own book record, shared with the desktop, never carries the assistant switch.
  const json own = json::parse(store.ok("get_book", json{{"bookId", book}}.dump()));
  EXPECT_FALSE(own.contains("lumoraEnabled")) << own.dump();
  // The rows end with locations and spells on and the other three off, so this is compared with a
  // mixed state, not with the defaults.
  EXPECT_EQ(tools_of(own), tools);
}

TEST_F(AssistantSwitch, UnknownBooksAndBadRequestsAreRefusedAndChangeNothing) {
  // A new book answers true, so the switch is first turned off. Any refused request below that
  // still wrote its true would show in the final read.
  ASSERT_EQ(set("lumora", false).status, 200);
  struct Case {
    std::string body;
    int status;
    std::string message;  // "" : any
  };
  const std::vector<Case> cases = {
      {switch_body("someone-elses-book", "lumora", true), 404, "Livre non trouvé."},
      {switch_body(book, "lumora", "yes"), 400, "Requête invalide."},
      {switch_body(book, "lumora", nullptr), 400, "Requête invalide."},
      {R"({"toolName":"lumora","enabled":true})", 400, "Requête invalide."},
      {switch_body(book, "export", true), 400, "Outil inconnu: export"},
  };
  for (const auto& c : cases) {
    auto r = h.call("PATCH", "book/tool-setting", c.body);
    EXPECT_EQ(r.status, c.status) << c.body << ": " << r.body;
    // Parsing without exceptions lets a body that is not JSON fail the assertion below, which
    // prints it.
    const json j = json::parse(r.body, nullptr, false);
    ASSERT_TRUE(j.is_object() && j.contains("message")) << r.body;
    if (!c.message.empty()) EXPECT_EQ(j["message"], c.message) << c.body;
  }
  // The editors refuse a book that is not the author's as well.
  for (const std::string tool : {"worlds", "locations", "characters", "spells", "notes"}) {
    // Only the error range is checked here, not an exact status or text.
    auto r = set(tool, true, "someone-elses-book");
    EXPECT_GE(r.status, 400) << tool << ": " << r.body;
  }
  const json now = read();
  EXPECT_EQ(now.value("lumoraEnabled", json()), false);
  EXPECT_EQ(tools_of(now), kEditorsOff);

  // The same refusal as the first row of the table, now with its English text.
  h.english = true;
  auto en = set("lumora", true, "someone-elses-book");
  EXPECT_EQ(json::parse(en.body)["message"], "Book not found.");
}

// Through the running service: the switch is the author's, kept on disk across a restart.
TEST(AssistantSwitchOverHttp, IsKeptPerAuthorAcrossARestart) {
  test::ServiceProcess service;
  ASSERT_TRUE(service.running());
  const std::string maelle = service.sign_up("maelle@example.org");
  const std::string yann = service.sign_up("yann@example.org");
  auto made = service.post("book/add?lang=fr", {{"title", "Le Phare"}, {"subTitle", ""}, {"serie", 0}}, maelle);
  ASSERT_EQ(made.status, 200) << made.body;
  const std::string book = made.json().get<std::string>();
  auto lumora = [&](const std::string& token) {
    return service.get("book/basic-information?lang=fr&id=" + book, token);
  };

  // False differs from the answer for a switch never set, so reading it after the restart proves
  // that it was stored.
  auto off = service.patch("book/tool-setting?lang=fr", json::parse(switch_body(book, "lumora", false)), maelle);
  EXPECT_EQ(off.status, 200) << off.body;
  EXPECT_EQ(off.body, "true");
  // Yann asks for the opposite value, so a write that reached Maëlle's book would turn her last
  // read to true.
  auto other = service.patch("book/tool-setting?lang=fr", json::parse(switch_body(book, "lumora", true)), yann);
  EXPECT_EQ(other.status, 404) << other.body;

  service.kill();
  ASSERT_TRUE(service.start()) << "restart on the same data";
  // The token was issued before the restart and has to be accepted after it as well.
  auto read = lumora(maelle);
  ASSERT_EQ(read.status, 200) << read.body;
  EXPECT_EQ(read.json().value("lumoraEnabled", json()), false);
  EXPECT_EQ(lumora(yann).status, 404);
}

}  // namespace
}  // namespace pennox::service::data
