#include "shell/core/deep_link.h"

#include <gtest/gtest.h>

namespace pennox::shell {
namespace {

constexpr std::string_view kSchemes[] = {"ostranepennox"};

TEST(DeepLink, OnlyACommandLineOfTheProgramAndOneLinkOfOurSchemeCarriesALink) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> link;
  };
  std::vector<Case> cases = {
      {{"/usr/bin/ostrane-pennox", "ostranepennox://auth/callback?code=abc&state=x"},
       "ostranepennox://auth/callback?code=abc&state=x"},
      {{"ostrane-pennox", "OstranePennox://auth"}, "ostranepennox://auth/"},
      {{"ostrane-pennox"}, std::nullopt},
      {{}, std::nullopt},
      {{"ostrane-pennox", "ostranepennox://a", "ostranepennox://b"}, std::nullopt},
      {{"ostrane-pennox", "--flag", "ostranepennox://a"}, std::nullopt},
      {{"ostrane-pennox", "https://www.example.com/"}, std::nullopt},
      {{"ostrane-pennox", "ostranepennox-evil://a"}, std::nullopt},
      {{"ostrane-pennox", "not a url"}, std::nullopt},
      {{"ostrane-pennox", "/home/author/book.docx"}, std::nullopt},
      {{"ostrane-pennox", "--automation"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deep_link_from_args(c.args, kSchemes), c.link)
        << (c.args.size() > 1 ? c.args[1] : "(none)");
  }
}

TEST(DeepLink, PassesOnTheFirstLinkOfAWellFormedPayload) {
  struct Case {
    std::string payload;
    std::optional<std::string> link;
  };
  std::vector<Case> cases = {
      {R"(["ostranepennox://callback?code=1"])", "ostranepennox://callback/?code=1"},
      {R"(["ostranepennox://first","ostranepennox://second"])", "ostranepennox://first/"},
      {R"(["https://www.example.com/a b"])", std::nullopt},
      {R"(["ostranepennox://ok","relative/path"])", std::nullopt},
      {R"(["ostranepennox://ok",42])", std::nullopt},
      {R"([])", std::nullopt},
      {R"("ostranepennox://x")", std::nullopt},
      {R"({"url":"ostranepennox://x"})", std::nullopt},
      {R"(not json)", std::nullopt},
      {R"()", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(first_deep_link(c.payload), c.link) << c.payload;
}

}  // namespace
}  // namespace pennox::shell
