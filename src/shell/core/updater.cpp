/*
 * Decides whether an update may be fetched and installed, and puts a package in place of the
 * program. The functions share no state. The checks return a reason for refusal, and an empty
 * optional means they passed; for the decoding and parsing functions an empty optional means
 * failure. An offer read from the feed has its address checked for transport and origin, then the
 * downloaded package is checked for version, signature and signed comment. Installing repeats none
 * of this, so the caller must check first.
 */
#include "shell/core/updater.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "helpers/file_replace.h"
#include "shell/core/url.h"

namespace pennox::shell {

namespace {

// Drops line breaks and spaces first, because the length test and the padding count below need the
// bare characters. Empty input gives an empty string, not a failure.
std::optional<std::string> base64_decode(std::string_view in) {
  std::string clean;
  for (char c : in)
    if (c != '\n' && c != '\r' && c != ' ') clean += c;
  if (clean.size() % 4 != 0) return std::nullopt;
  std::string out(clean.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(clean.data()),
                          static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as output bytes, so they are taken off here: "QUI=" decodes to
  // 3 bytes, and its one pad character leaves the 2 bytes "AB".
  size_t pad = 0;
  if (!clean.empty() && clean.back() == '=') ++pad;
  if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

// The lines of a minisign file, without their line ends.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // A final line end adds no empty line, but a blank line in the middle is kept, so the callers'
  // fixed line indexes still count every line of the file.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

// `sig` must point to 64 readable bytes; the callers check the decoded length first. A key or
// context that cannot be set up counts as a failed verification.
bool ed25519_verify(const std::array<uint8_t, 32>& pk, std::string_view msg,
                    const unsigned char* sig) {
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pk.data(), pk.size()), EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // No digest is named because Ed25519 hashes internally and takes the whole message in one call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  return EVP_DigestVerify(ctx.get(), sig, 64, reinterpret_cast<const unsigned char*>(msg.data()),
                          msg.size()) == 1;
}

// Returns the 64 raw digest bytes, not hex text, since these bytes are themselves the message that
// a prehashed signature covers.
std::optional<std::string> blake2b512(std::string_view data) {
  unsigned char out[64];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out, &len, EVP_blake2b512(), nullptr) != 1)
    return std::nullopt;
  return std::string(reinterpret_cast<char*>(out), len);
}

// Turns a version into numbers that compare part by part: "v0.12.0-rc1" gives {0, 12, 0}. A part
// that is not a number, or is too large for an int, counts as 0, and short versions are padded to
// three parts so that "0.12" equals "0.12.0".
std::vector<int> version_parts(std::string_view v) {
  if (!v.empty() && v.front() == 'v') v.remove_prefix(1);
  auto cut = v.find_first_of("-+");
  if (cut != std::string_view::npos) v = v.substr(0, cut);
  std::vector<int> out;
  size_t start = 0;
  while (start <= v.size()) {
    size_t dot = v.find('.', start);
    if (dot == std::string_view::npos) dot = v.size();
    try {
      out.push_back(std::stoi(std::string(v.substr(start, dot - start))));
    } catch (...) {
      out.push_back(0);
    }
    start = dot + 1;
  }
  while (out.size() < 3) out.push_back(0);
  return out;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8, written as the URL parser normalises it.
  if (!host.starts_with("127.")) return false;
  // The prefix alone is not enough: "127.0.0.1.example.com" also starts with "127.", and is turned
  // down at its first letter.
  int dots = 0;
  for (char c : host) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

std::string origin_of(const ParsedUrl& u) {
  return u.scheme + "://" + u.host + ":" + std::to_string(u.port);
}

// The last segment of the URL's path, percent-decoded ("app.deb" for ".../0.12.0/app.deb?x").
std::string file_name_of(std::string_view url) {
  size_t scheme_end = url.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
  // The query and fragment go first, so that a slash inside them is not taken for the last one of
  // the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  size_t path = rest.find('/');
  if (path == std::string_view::npos) return "";
  rest = rest.substr(rest.rfind('/') + 1);
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    // Two characters must follow the percent sign; otherwise it is copied as it stands. For "%2B"
    // a '+' is added, and the two digits are skipped here while the loop skips the sign.
    if (rest[i] == '%' && i + 2 < rest.size()) {
      try {
        out += static_cast<char>(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16));
        i += 2;
        continue;
      } catch (...) {
      }
    }
    out += rest[i];
  }
  return out;
}

// The "name:value" fields of a trusted comment, split at tabs.
std::optional<std::string> comment_field(std::string_view comment, std::string_view name) {
  while (true) {
    size_t tab = comment.find('\t');
    std::string_view field = comment.substr(0, tab);
    // Requiring the colon right after the name keeps "version" from matching a field such as
    // "version2:x". The first match wins, and "file:" gives an empty string rather than nothing.
    if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == ':')
      return std::string(field.substr(name.size() + 1));
    if (tab == std::string_view::npos) return std::nullopt;
    comment.remove_prefix(tab + 1);
  }
}

}  // namespace

std::string updater_endpoint(std::string_view pattern, std::string_view target,
                             std::string_view arch, std::string_view current_version,
                             std::string_view bundle_type) {
  std::string out(pattern);
  auto replace = [&](std::string_view key, std::string_view value) {
    // The search resumes after the inserted value, so a value that contains its own placeholder
    // cannot make the loop run forever.
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
      out.replace(at, key.size(), value);
  };
  replace("{{target}}", target);
  replace("{{arch}}", arch);
  replace("{{current_version}}", current_version);
  replace("{{bundle_type}}", bundle_type);
  return out;
}

std::optional<MinisignKey> decode_minisign_key(std::string_view base64_key_file) {
  auto file = base64_decode(base64_key_file);
  if (!file) return std::nullopt;
  auto lines = lines_of(*file);
  if (lines.size() < 2) return std::nullopt;
  auto raw = base64_decode(lines[1]);
  // The key line holds 2 bytes of algorithm, 8 of key id and 32 of public key, 42 in all; the
  // copies below rely on that exact length.
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return std::nullopt;
  MinisignKey k;
  std::copy(raw->begin() + 2, raw->begin() + 10, k.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), k.public_key.begin());
  return k;
}

std::optional<std::string> verify_minisign(const MinisignKey& key, std::string_view data,
                                           std::string_view base64_signature_file,
                                           std::string* trusted_comment) {
  auto file = base64_decode(base64_signature_file);
  if (!file) return "the signature is not valid base64";
  auto lines = lines_of(*file);
  if (lines.size() < 4) return "the signature file is incomplete";
  auto sig = base64_decode(lines[1]);
  // 2 bytes of algorithm, 8 of key id and 64 of signature make 74, so the reads at offsets 2 and
  // 10 below stay inside the buffer.
  if (!sig || sig->size() != 74) return "the signature line is malformed";
  std::string algo = sig->substr(0, 2);
  if (algo != "Ed" && algo != "ED") return "unknown signature algorithm";
  if (!std::equal(key.key_id.begin(), key.key_id.end(),
                  reinterpret_cast<const uint8_t*>(sig->data() + 2)))
    return "the signature was made with another key";
  std::string message(data);
  // With "ED" the signature covers the BLAKE2b hash of the data; with "Ed" it covers the data
  // itself.
  if (algo == "ED") {
    auto h = blake2b512(data);
    if (!h) return "hashing failed";
    message = *h;
  }
  auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  if (!ed25519_verify(key.public_key, message, sig_bytes)) return "the signature does not verify";
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (!lines[2].starts_with(kTrusted)) return "the trusted comment is missing";
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return "the global signature is malformed";
  // The second signature covers the first signature's 64 bytes followed by the comment text, which
  // ties the comment to this signature: one copied from another file fails here.
  std::string signed_comment = sig->substr(10, 64) + lines[2].substr(kTrusted.size());
  if (!ed25519_verify(key.public_key, signed_comment,
                      reinterpret_cast<const unsigned char*>(global->data())))
    return "the trusted comment does not verify";
  // Written only after both signatures have verified, so a caller never receives an unverified
  // comment.
  if (trusted_comment) *trusted_comment = lines[2].substr(kTrusted.size());
  return std::nullopt;
}

std::optional<UpdateInfo> parse_update_feed(std::string_view json, std::string_view platform_key) {
  // With exceptions switched off, malformed JSON comes back as a discarded value, which the next
  // line turns into an empty result.
  nlohmann::json v = nlohmann::json::parse(json, nullptr, false);
  if (v.is_discarded() || !v.is_object()) return std::nullopt;
  auto text = [](const nlohmann::json& o, const char* k) {
    return o.contains(k) && o[k].is_string() ? o[k].get<std::string>() : std::string();
  };
  UpdateInfo u;
  u.version = text(v, "version");
  u.date = text(v, "pub_date");
  u.notes = text(v, "notes");
  // A "platforms" object settles the form: when it lacks our platform there is no fallback to a
  // top-level "url".
  if (v.contains("platforms") && v["platforms"].is_object()) {
    const auto& p = v["platforms"];
    std::string key(platform_key);
    if (!p.contains(key) || !p[key].is_object()) return std::nullopt;
    u.url = text(p[key], "url");
    u.signature = text(p[key], "signature");
  } else {
    u.url = text(v, "url");
    u.signature = text(v, "signature");
  }
  // Fields that are absent or not strings were read as empty, so this one test covers both cases.
  // The date and notes may stay empty.
  if (u.version.empty() || u.url.empty() || u.signature.empty()) return std::nullopt;
  return u;
}

// Compares numbers from left to right, so 0.12.0 is later than 0.9.0 although it sorts earlier as
// text. Equal versions are not newer.
bool is_newer_version(std::string_view candidate, std::string_view current) {
  return version_parts(candidate) > version_parts(current);
}

}  // namespace pennox::shell

namespace pennox::shell {

std::optional<std::string> updater_transport_refusal(std::string_view url) {
  auto u = parse_absolute_url(url);
  if (!u || u->host.empty()) return "the update address is not valid: " + std::string(url);
  // Tested before the scheme, so credentials are refused over https as well.
  if (u->has_user_info) return "the update address carries credentials: " + std::string(url);
  if (u->scheme == "https") return std::nullopt;
  if (u->scheme == "http" && is_loopback_host(u->host)) return std::nullopt;
  return "updates are fetched only over https: " + std::string(url);
}

// Feed addresses that the transport rule refuses are left out without an error; if none remains,
// package_address_refusal turns down every package.
std::vector<std::string> update_origins(const std::vector<std::string>& endpoints) {
  std::vector<std::string> out;
  for (const auto& e : endpoints)
    if (auto u = parse_absolute_url(e); u && !u->host.empty() && !updater_transport_refusal(e))
      out.push_back(origin_of(*u));
  return out;
}

std::optional<std::string> package_address_refusal(std::string_view url,
                                                   const std::vector<std::string>& origins) {
  if (auto refused = updater_transport_refusal(url)) return refused;
  // The transport check has already parsed this same text with success, so `u` holds a value when
  // it is dereferenced below.
  auto u = parse_absolute_url(url);
  std::string origin = origin_of(*u);
  for (const auto& o : origins)
    if (o == origin) return std::nullopt;
  return "the update package is not on an update origin: " + std::string(url);
}

std::optional<std::string> verify_update_package(const MinisignKey& key, std::string_view package,
                                                 const UpdateInfo& offer,
                                                 std::string_view current) {
  if (!is_newer_version(offer.version, current))
    return "the offered version " + offer.version + " is not later than " + std::string(current);
  std::string comment;
  if (auto bad = verify_minisign(key, package, offer.signature, &comment)) return bad;
  // A missing field is an empty optional, which never equals the offered version, so a comment
  // without "version:" is refused too.
  if (comment_field(comment, "version") != offer.version)
    return "the signature is not for version " + offer.version;
  // The name is percent-decoded, so for ".../my%20app.deb" the signed comment must say "file:my
  // app.deb".
  std::string file = file_name_of(offer.url);
  // An address without a file name is refused outright; otherwise a comment with a bare "file:"
  // would match it.
  if (file.empty() || comment_field(comment, "file") != file)
    return "the signature is not for the file " + file;
  return std::nullopt;
}

std::optional<std::string> install_package_file(const std::filesystem::path& program,
                                                std::string_view package) {
  // Written whole beside the program, then renamed over it: the program file is always either the
  // old one or the new one, and a failed write leaves nothing behind.
  auto failed = helpers::replace_file_whole(program, package, 0755);
  if (!failed) return std::nullopt;
  return std::string(failed->renaming ? "cannot replace the program" : "cannot write the update") +
         ": " + failed->cause;
}

}  // namespace pennox::shell
