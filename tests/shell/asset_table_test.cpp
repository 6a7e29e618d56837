#include "shell/core/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <deque>

#include "shell/core/context.h"

namespace pennox::shell {
namespace {

std::string compress(const std::string& in) {
  size_t size = BrotliEncoderMaxCompressedSize(in.size()) + 64;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                                    reinterpret_cast<const uint8_t*>(in.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

std::string sha256_source(const std::string& in) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(in.data()), in.size(), d);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, d, sizeof d);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

// A small table whose stored streams stay alive with it.
struct Fixture {
  std::deque<std::string> streams;
  AssetTable table{{}, {}, {}};

  explicit Fixture(std::vector<std::pair<std::string_view, std::string>> files,
                   std::vector<std::pair<std::string_view, std::string>> raw_streams = {}) {
    std::vector<AssetFile> entries;
    for (auto& [path, content] : files)
      entries.push_back({path, streams.emplace_back(compress(content))});
    for (auto& [path, stream] : raw_streams)
      entries.push_back({path, streams.emplace_back(stream)});
    table = AssetTable(entries, {"'sha256-a'"}, {{"/index.html", {}}});
  }
};

TEST(AssetTable, ServesPathsWithTheirFallbacks) {
  std::string whole = compress("console.log(1)");
  Fixture f({{"/index.html", "ENTRY"},
             {"/assets/app.js", "APP"},
             {"/about.html", "ABOUT"},
             {"/guide/index.html", "GUIDE"},
             {"/favicon.ico", "ICON"},
             {"/file name.txt", "SPACED"}},
            {{"/assets/broken.js", whole.substr(0, whole.size() / 2)},
             {"/assets/trailing.js", whole + "xx"},
             {"/notbrotli.css", "plain text is no brotli stream"}});
  struct Case {
    std::string request, served_path, body;
  };
  std::vector<Case> cases = {
      {"/", "/index.html", "ENTRY"},
      {"", "/index.html", "ENTRY"},
      {"/index.html", "/index.html", "ENTRY"},
      {"/assets/app.js", "/assets/app.js", "APP"},
      {"/about", "/about.html", "ABOUT"},
      {"/guide", "/guide/index.html", "GUIDE"},
      {"/favicon.ico", "/favicon.ico", "ICON"},
      {"/file%20name.txt", "/file name.txt", "SPACED"},
      // Front-end routes name no file: the entry page.
      {"/books/42/chapters", "/index.html", "ENTRY"},
      {"/settings", "/index.html", "ENTRY"},
      {"/login/login/", "/index.html", "ENTRY"},
      {"/book/7f3a-42", "/index.html", "ENTRY"},
  };
  for (const auto& c : cases) {
    auto served = serve_asset(f.table, c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->path, c.served_path) << c.request;
    EXPECT_EQ(served->body, c.body) << c.request;
  }
  // A path that names a file is served only as that file: a missing one, or one whose stream is
  // damaged, is not found rather than the entry page under its name.
  for (std::string missing : {"/assets/broken.js", "/assets/trailing.js", "/notbrotli.css",
                              "/betaapp.png", "/assets/gone-Ab12.js", "/books/42/cover.jpg"})
    EXPECT_FALSE(serve_asset(f.table, missing)) << missing;
  EXPECT_FALSE(f.table.get("/assets/broken.js"));
  EXPECT_EQ(f.table.get("/assets/app.js"), "APP");
  EXPECT_FALSE(f.table.get("/ASSETS/app.js")) << "lookup is exact";
}

TEST(AssetTable, WithoutAnEntryPageAnUnknownPathIsNotFound) {
  Fixture f(std::vector<std::pair<std::string_view, std::string>>{{"/assets/app.js", "APP"}});
  EXPECT_FALSE(serve_asset(f.table, "/settings"));
  EXPECT_TRUE(serve_asset(f.table, "/assets/app.js"));
}

TEST(AssetTable, LargeFilesRoundTrip) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += std::to_string(i * 7919 % 1000) + ",";
  Fixture f(std::vector<std::pair<std::string_view, std::string>>{{"/index.html", big}});
  EXPECT_EQ(f.table.get("/index.html"), big);
}

TEST(AssetTable, PageDigestsFollowTheScriptDigests) {
  std::deque<std::string> streams;
  AssetTable t({{"/index.html", streams.emplace_back(compress("x"))}}, {"'sha256-a'", "'sha256-b'"},
               {{"/index.html", {}}, {"/other.html", {"'sha256-c'"}}});
  EXPECT_EQ(t.digests("/index.html"), (std::vector<std::string>{"'sha256-a'", "'sha256-b'"}));
  EXPECT_EQ(t.digests("/other.html"),
            (std::vector<std::string>{"'sha256-a'", "'sha256-b'", "'sha256-c'"}));
}

// The table built into the program: every script has its digest, and only scripts do.
TEST(EmbeddedAssets, EveryScriptDigestIsTheHashOfItsDecompressedFile) {
  AssetTable t = embedded_assets();
  ASSERT_TRUE(t.get("/index.html")) << "the entry page is embedded";
  std::vector<std::string> expected;
  for (const auto& f : t.files()) {
    auto body = t.get(f.path);
    ASSERT_TRUE(body) << f.path << " does not decompress";
    if (f.path.ends_with(".js")) expected.push_back(sha256_source(*body));
  }
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> actual = t.digests("/index.html");
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(actual, expected);
}

// The two images no page names are embedded all the same: PNG data of the stated sizes.
TEST(EmbeddedAssets, CarriesTheIconAndTheEditorPicture) {
  AssetTable t = embedded_assets();
  struct Image {
    std::string path;
    uint32_t width, height;
  };
  for (const Image& image : {Image{"/favicon.ico", 256, 256}, Image{"/betaapp.png", 1911, 943}}) {
    auto body = t.get(image.path);
    ASSERT_TRUE(body) << image.path << " is embedded";
    ASSERT_GT(body->size(), 24u);
    EXPECT_EQ(body->substr(0, 8), "\x89PNG\r\n\x1a\n") << image.path;
    auto be32 = [&](size_t at) {
      const auto* b = reinterpret_cast<const unsigned char*>(body->data() + at);
      return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    };
    EXPECT_EQ(be32(16), image.width) << image.path;
    EXPECT_EQ(be32(20), image.height) << image.path;
  }
}

TEST(ContentSecurityPolicy, HasItsDirectivesInOrderAndTakesTheDigestsInScriptSrc) {
  Origins o{"https://api.example.com", "https://www.example.com", "https://app.example.com",
            "http://localhost:3001"};
  std::string policy = content_security_policy(o);
  // Directive by directive: base-uri and form-action keep injected markup from re-basing the
  // page's relative addresses or posting a form anywhere.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"default-src", "'self'"},
      {"script-src", "'self' 'unsafe-eval'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"img-src", "'self' data: blob: https://app.example.com"},
      {"connect-src",
       "'self' ipc: http://ipc.localhost http://localhost:3001 https://api.example.com "
       "https://app.example.com"},
      {"font-src", "'self' data:"},
      {"base-uri", "'none'"},
      {"form-action", "'none'"},
  };
  std::vector<std::pair<std::string, std::string>> got;
  for (size_t start = 0; start <= policy.size();) {
    size_t end = policy.find("; ", start);
    if (end == std::string::npos) end = policy.size();
    std::string directive = policy.substr(start, end - start);
    size_t blank = directive.find(' ');
    got.emplace_back(directive.substr(0, blank),
                     blank == std::string::npos ? "" : directive.substr(blank + 1));
    start = end + 2;
  }
  EXPECT_EQ(got, expected) << policy;
  EXPECT_FALSE(policy.ends_with(";"));
  EXPECT_EQ(policy.find("www.example.com"), std::string::npos) << "the web base is not reachable";
  std::string with = policy_with_digests(policy, {"'sha256-A'", "'sha256-B'"});
  EXPECT_NE(with.find("script-src 'self' 'unsafe-eval' 'sha256-A' 'sha256-B'; style-src"),
            std::string::npos);
  EXPECT_EQ(policy_with_digests(policy, {}), policy);
}

TEST(ApplicationContext, MainWindowAndPluginSettings) {
  ApplicationContext c = generated_context(AssetTable({}, {}, {}));
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Ostrane Pennox");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1200, 800));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(900, 600));
  EXPECT_TRUE(w.resizable && w.maximizable && w.visible && w.focus && !w.center);
  EXPECT_EQ(c.plugins["deep-link"],
            nlohmann::json::parse(R"({"desktop":{"schemes":["ostranepennox"]}})"));
  ASSERT_EQ(c.plugins["updater"]["endpoints"].size(), 1u);
  EXPECT_TRUE(c.plugins["updater"]["endpoints"][0].get<std::string>().ends_with(
      "/download/app/desktop/update/{{target}}/{{current_version}}"));
  EXPECT_EQ(c.plugins.size(), 2u);
}

}  // namespace
}  // namespace pennox::shell
