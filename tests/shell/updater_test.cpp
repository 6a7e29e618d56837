#include "shell/core/updater.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>

#include "../platform/test_env.h"
#include "shell/core/context.h"

namespace pennox::shell {
namespace {

std::string b64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// A minisign key pair made for the test, with helpers that sign as minisign does.
struct Signer {
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{nullptr, EVP_PKEY_free};
  std::string key_id = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

  Signer() {
    EVP_PKEY* k = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &k);
    EVP_PKEY_CTX_free(ctx);
    key.reset(k);
  }

  std::string sign_raw(std::string_view msg) const {
    std::string sig(64, '\0');
    size_t len = 64;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.get());
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
    EVP_MD_CTX_free(ctx);
    return sig;
  }

  std::string public_key_file() const {
    std::string pk(32, '\0');
    size_t len = 32;
    EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(pk.data()), &len);
    std::string file = "untrusted comment: minisign public key 0807060504030201\n" +
                       b64("Ed" + key_id + pk) + "\n";
    return b64(file);
  }

  std::string signature_file(std::string_view data, bool prehashed,
                             std::string trusted = "timestamp:1700000000\tfile:app") const {
    std::string message(data);
    if (prehashed) {
      unsigned char h[64];
      unsigned int n = 0;
      EVP_Digest(data.data(), data.size(), h, &n, EVP_blake2b512(), nullptr);
      message.assign(reinterpret_cast<char*>(h), n);
    }
    std::string sig = sign_raw(message);
    std::string global = sign_raw(sig + trusted);
    std::string file = "untrusted comment: signature from minisign secret key\n" +
                       b64((prehashed ? "ED" : "Ed") + key_id + sig) +
                       "\ntrusted comment: " + trusted + "\n" + b64(global) + "\n";
    return b64(file);
  }
};

TEST(Updater, VerifiesMinisignSignaturesWithTheConfiguredKey) {
  Signer signer, other;
  auto key = decode_minisign_key(signer.public_key_file());
  ASSERT_TRUE(key);
  std::string package = "the update package\x01\x02";

  EXPECT_EQ(verify_minisign(*key, package, signer.signature_file(package, true)), std::nullopt);
  EXPECT_EQ(verify_minisign(*key, package, signer.signature_file(package, false)), std::nullopt);

  EXPECT_TRUE(verify_minisign(*key, package + "x", signer.signature_file(package, true)));
  EXPECT_TRUE(verify_minisign(*key, package, other.signature_file(package, true)))
      << "another key with the same id";
  Signer stranger;
  stranger.key_id = "zzzzzzzz";
  EXPECT_EQ(verify_minisign(*key, package, stranger.signature_file(package, true)),
            "the signature was made with another key");

  // The trusted comment is covered by the global signature.
  std::string good = signer.signature_file(package, true, "timestamp:1");
  auto file = std::string();
  {
    std::string raw(good.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                            reinterpret_cast<const unsigned char*>(good.data()),
                            static_cast<int>(good.size()));
    raw.resize(static_cast<size_t>(n));
    while (!raw.empty() && raw.back() == '\0') raw.pop_back();
    auto at = raw.find("timestamp:1");
    raw.replace(at, 11, "timestamp:2");
    file = b64(raw);
  }
  EXPECT_EQ(verify_minisign(*key, package, file), "the trusted comment does not verify");
  EXPECT_TRUE(verify_minisign(*key, package, "not base64!"));
  EXPECT_TRUE(verify_minisign(*key, package, b64("one line only\n")));
}

TEST(Updater, InstallsAPackageOnlyForTheLaterVersionAndTheFileItsSignatureNames) {
  Signer signer;
  auto key = decode_minisign_key(signer.public_key_file());
  ASSERT_TRUE(key);
  const std::string package = "the package of some release";
  const std::string url = "https://api.example.com/download/ostrane-pennox_0.12.0.deb";
  struct Case {
    std::string what;
    std::string feed_version;
    std::string feed_url;
    std::string trusted;  // the signed comment of the package's signature
    bool prehashed;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases = {
      {"signed for the offered version and file", "0.12.0", url,
       "timestamp:1700000000\tfile:ostrane-pennox_0.12.0.deb\tversion:0.12.0", false, std::nullopt},
      {"prehashed, fields in another order", "0.12.0", url + "?from=feed",
       "version:0.12.0\tfile:ostrane-pennox_0.12.0.deb\thashed", true, std::nullopt},
      {"a bigger version in the feed over an older signed package", "99.0.0", url,
       "timestamp:1600000000\tfile:ostrane-pennox_0.12.0.deb\tversion:0.10.0", true,
       "the signature is not for version 99.0.0"},
      {"a signature that names no version", "99.0.0", url,
       "timestamp:1600000000\tfile:ostrane-pennox_0.12.0.deb", true,
       "the signature is not for version 99.0.0"},
      {"a version that only begins like the offered one", "0.12.0", url,
       "file:ostrane-pennox_0.12.0.deb\tversion:0.12.0.1", true,
       "the signature is not for version 0.12.0"},
      {"the signature of another file", "0.12.0",
       "https://api.example.com/download/ostrane-pennox_0.12.0-debug.deb",
       "file:ostrane-pennox_0.12.0.deb\tversion:0.12.0", true,
       "the signature is not for the file ostrane-pennox_0.12.0-debug.deb"},
      {"an older release, signed as such", "0.10.0", url,
       "file:ostrane-pennox_0.12.0.deb\tversion:0.10.0", true,
       "the offered version 0.10.0 is not later than 0.11.1"},
      {"the running version again", "0.11.1", url, "file:ostrane-pennox_0.12.0.deb\tversion:0.11.1",
       true, "the offered version 0.11.1 is not later than 0.11.1"},
  };
  for (const auto& c : cases) {
    UpdateInfo offer{c.feed_version, "", "", c.feed_url,
                     signer.signature_file(package, c.prehashed, c.trusted)};
    EXPECT_EQ(verify_update_package(*key, package, offer, "0.11.1"), c.refusal) << c.what;
  }
  UpdateInfo tampered{
      "0.12.0", "", "", url,
      signer.signature_file(package, true, "file:ostrane-pennox_0.12.0.deb\tversion:0.12.0")};
  EXPECT_EQ(verify_update_package(*key, package + "!", tampered, "0.11.1"),
            "the signature does not verify");
}

TEST(Updater, FetchesOverHttpsOrLoopbackHttpAndPackagesOnlyFromTheUpdateOrigins) {
  const std::vector<std::pair<std::string, bool>> transports = {
      {"https://api.example.com/download/app/desktop/update/linux/0.11.1", true},
      {"http://api.example.com/download/app/desktop/update/linux/0.11.1", false},
      {"http://localhost:3001/download/app/desktop/update/linux/0.11.1", true},
      {"http://127.0.0.1:3001/update", true},
      {"http://127.45.0.9/update", true},
      {"http://[::1]:3001/update", true},
      {"http://localhost.evil.example/update", false},
      {"http://127.0.0.1.evil.example/update", false},
      {"http://10.0.0.1/update", false},
      {"https://user:secret@api.example.com/update", false},
      {"ftp://api.example.com/update", false},
      {"file:///tmp/update", false},
      {"not a url", false},
  };
  for (const auto& [url, allowed] : transports)
    EXPECT_EQ(!updater_transport_refusal(url), allowed) << url;

  auto origins =
      update_origins({"https://api.example.com/download/app/desktop/update/linux/0.11.1",
                      "http://mirror.example.com/update", "http://localhost:3001/update"});
  EXPECT_EQ(origins,
            (std::vector<std::string>{"https://api.example.com:443", "http://localhost:3001"}));
  const std::vector<std::pair<std::string, std::optional<std::string>>> packages = {
      {"https://api.example.com/download/a.deb", std::nullopt},
      {"https://API.example.com:443/download/a.deb", std::nullopt},
      {"http://localhost:3001/a.deb", std::nullopt},
      {"https://evil.example/a.deb",
       "the update package is not on an update origin: https://evil.example/a.deb"},
      {"https://api.example.com:8443/a.deb",
       "the update package is not on an update origin: https://api.example.com:8443/a.deb"},
      {"http://api.example.com/a.deb",
       "updates are fetched only over https: http://api.example.com/a.deb"},
      {"http://mirror.example.com/a.deb",
       "updates are fetched only over https: http://mirror.example.com/a.deb"},
  };
  for (const auto& [url, refusal] : packages)
    EXPECT_EQ(package_address_refusal(url, origins), refusal) << url;
}

TEST(Updater, TheBuiltInKeyIsAWellFormedMinisignKey) {
  ApplicationContext c = generated_context(AssetTable({}, {}, {}));
  EXPECT_TRUE(decode_minisign_key(c.plugins["updater"]["pubkey"].get<std::string>()));
  EXPECT_FALSE(decode_minisign_key("bm90IGEga2V5"));
}

TEST(Updater, FillsTheEndpointPatternAndReadsTheFeed) {
  EXPECT_EQ(
      updater_endpoint(
          "https://api.example.com/download/app/desktop/update/{{target}}/{{current_version}}",
          "linux", "x86_64", "0.11.1", "deb"),
      "https://api.example.com/download/app/desktop/update/linux/0.11.1");
  EXPECT_EQ(updater_endpoint("{{arch}}-{{bundle_type}}-{{target}}", "linux", "x86_64", "1", "deb"),
            "x86_64-deb-linux");

  auto stat = parse_update_feed(
      R"({"version":"0.12.0","notes":"n","pub_date":"2026-01-01T00:00:00Z","platforms":{"linux-x86_64":{"url":"https://x/a","signature":"sig"},"windows-x86_64":{"url":"w","signature":"s"}}})",
      "linux-x86_64");
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->url, "https://x/a");
  EXPECT_EQ(stat->signature, "sig");
  EXPECT_EQ(stat->version, "0.12.0");
  EXPECT_FALSE(parse_update_feed(
      R"({"version":"1","platforms":{"windows-x86_64":{"url":"w","signature":"s"}}})",
      "linux-x86_64"));
  auto dyn = parse_update_feed(R"({"version":"v0.12.0","url":"https://x/b","signature":"s2"})",
                               "linux-x86_64");
  ASSERT_TRUE(dyn);
  EXPECT_EQ(dyn->url, "https://x/b");
  EXPECT_FALSE(parse_update_feed("[]", "linux-x86_64"));
  EXPECT_FALSE(parse_update_feed(R"({"version":"1","url":"u"})", "linux-x86_64")) << "unsigned";

  EXPECT_TRUE(is_newer_version("0.12.0", "0.11.1"));
  EXPECT_TRUE(is_newer_version("v0.11.10", "0.11.9"));
  EXPECT_TRUE(is_newer_version("1.0.0", "0.11.1"));
  EXPECT_FALSE(is_newer_version("0.11.1", "0.11.1"));
  EXPECT_FALSE(is_newer_version("0.9.9", "0.11.1"));
}

// Files may grow no larger than `bytes` while it lives (a write past it fails, as on a full disk).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_signal_);
  }

 private:
  rlimit old_{};
  void (*old_signal_)(int) = nullptr;
};

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
  return out;
}

TEST(Updater, AnInstalledPackageIsThereWholeOrNotAtAll) {
  const std::string old_program(1000, 'o');
  const std::string package(200000, 'n');
  struct Case {
    const char* what;
    std::optional<rlim_t> size_limit;
    std::optional<std::string> error_start;
  };
  std::vector<Case> cases = {
      {"the write succeeds", std::nullopt, std::nullopt},
      {"the disk fills up halfway", package.size() / 2, "cannot write the update"},
      {"not a byte can be written", 0, "cannot write the update"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    auto program = dir.path() / "ostrane-pennox";
    std::ofstream(program, std::ios::binary) << old_program;
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    std::optional<std::string> error;
    {
      std::optional<FileSizeLimit> limit;
      if (c.size_limit) limit.emplace(*c.size_limit);
      error = install_package_file(program, package);
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"ostrane-pennox"}) << c.what;
    if (!c.error_start) {
      EXPECT_FALSE(error) << c.what << ": " << *error;
      EXPECT_EQ(read_file(program), package) << c.what;
      auto perms = std::filesystem::status(program).permissions();
      EXPECT_EQ(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::owner_exec);
      continue;
    }
    ASSERT_TRUE(error) << c.what;
    EXPECT_TRUE(error->starts_with(*c.error_start)) << c.what << ": " << *error;
    EXPECT_EQ(read_file(program), old_program) << c.what;
  }
}

}  // namespace
}  // namespace pennox::shell
