// The updater's rules: the feed address from the endpoint pattern, the feed's answer, and the
// minisign signature check (Ed25519, plain or BLAKE2b-prehashed, with the trusted comment) against
// the configured public key. An update whose signature does not verify is never installed.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pennox::shell {

// "{{target}}", "{{arch}}", "{{current_version}}" and "{{bundle_type}}" replaced.
std::string updater_endpoint(std::string_view pattern, std::string_view target,
                             std::string_view arch, std::string_view current_version,
                             std::string_view bundle_type);

struct MinisignKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> public_key{};
};

// The configured key: base64 of a minisign public-key file (comment line, key line).
std::optional<MinisignKey> decode_minisign_key(std::string_view base64_key_file);

// Nothing when `signature` (base64 of a minisign signature file, as update feeds carry it) is a
// valid signature of `data` by `key`; otherwise why not. On success `trusted_comment` (when given)
// receives the signed comment's content.
std::optional<std::string> verify_minisign(const MinisignKey& key, std::string_view data,
                                           std::string_view base64_signature_file,
                                           std::string* trusted_comment = nullptr);

struct UpdateInfo {
  std::string version;
  std::string date;
  std::string notes;
  std::string url;
  std::string signature;
};

// The feed's answer for `platform_key` ("linux-x86_64"): the static form with "platforms", or the
// dynamic form with "url" and "signature" at the top level. Nothing when it names no update for us.
std::optional<UpdateInfo> parse_update_feed(std::string_view json, std::string_view platform_key);

// Whether `candidate` is a later semantic version than `current` ("0.12.0" > "0.11.1").
bool is_newer_version(std::string_view candidate, std::string_view current);

// Nothing when the updater may fetch `url`: over https, or over plain http only to a loopback
// address (the local writing service). Otherwise why not.
std::optional<std::string> updater_transport_refusal(std::string_view url);

// The origins ("scheme://host:port") of the configured feed addresses: the only places a package
// may come from, whatever origin a feed names.
std::vector<std::string> update_origins(const std::vector<std::string>& endpoints);

// Nothing when the feed's package address may be fetched: a transport the updater takes, from one
// of `origins`. Otherwise why not.
std::optional<std::string> package_address_refusal(std::string_view url,
                                                   const std::vector<std::string>& origins);

// Nothing when `package` may be installed for `offer`: a later version than `current`, signed by
// `key`, and the signature's trusted comment (tab-separated "name:value" fields) names the offered
// version ("version:") and the package's file name ("file:"), so that a feed cannot pass off an
// older signed package, or another signed file, as the version it offers.
std::optional<std::string> verify_update_package(const MinisignKey& key, std::string_view package,
                                                 const UpdateInfo& offer, std::string_view current);

// Puts `package` in place of the program file at `program` (mode 0755), flushed to disk. Nothing:
// done. A text: "cannot write the update: …" or "cannot replace the program: …" (the system's
// reason), and the program file and its folder are as they were.
std::optional<std::string> install_package_file(const std::filesystem::path& program,
                                                std::string_view package);

}  // namespace pennox::shell
