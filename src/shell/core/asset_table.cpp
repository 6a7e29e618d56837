/*
 * Serves the embedded files by path. A request is percent-decoded and stripped of leading slashes,
 * then tried against a few table paths in turn; the first that yields a body wins, and its table
 * path is returned with it. The table finds a file through an index into a sorted vector and
 * decompresses it anew for each lookup. It holds views only, so the bytes and digests behind them
 * must outlive it.
 */
#include "shell/core/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace pennox::shell {

AssetTable::AssetTable(
    std::vector<AssetFile> files, std::vector<std::string_view> script_digests,
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> page_digests)
    : files_(std::move(files)),
      script_digests_(std::move(script_digests)),
      page_digests_(std::move(page_digests)) {
  // Sorting has to come before indexing, because the index stores positions in the vector;
  // reordering the files later would make it point at the wrong ones.
  std::sort(files_.begin(), files_.end(),
            [](const AssetFile& a, const AssetFile& b) { return a.path < b.path; });
  for (size_t i = 0; i < files_.size(); ++i) index_.emplace(files_[i].path, i);
}

std::optional<std::string> AssetTable::get(std::string_view path) const {
  auto it = index_.find(path);
  if (it == index_.end()) return std::nullopt;
  return brotli_decompress(files_[it->second].stored);
}

std::vector<std::string> AssetTable::digests(std::string_view page_path) const {
  std::vector<std::string> out(script_digests_.begin(), script_digests_.end());
  for (const auto& [page, extra] : page_digests_)
    if (page == page_path) out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

std::optional<std::string> brotli_decompress(std::string_view stored) {
  // The unique_ptr destroys the decoder on each of the returns below.
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> st(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!st) return std::nullopt;
  std::string out;
  size_t avail_in = stored.size();
  const uint8_t* next_in = reinterpret_cast<const uint8_t*>(stored.data());
  uint8_t buf[16384];
  for (;;) {
    // Output space is renewed on each pass, while avail_in and next_in carry on from the last one.
    // A 40,000-byte file comes out as 16,384, 16,384 and 7,232 bytes.
    size_t avail_out = sizeof buf;
    uint8_t* next_out = buf;
    BrotliDecoderResult r = BrotliDecoderDecompressStream(st.get(), &avail_in, &next_in, &avail_out,
                                                          &next_out, nullptr);
    // Appending comes before the result is examined, since the final pass can deliver bytes
    // together with success.
    out.append(reinterpret_cast<char*>(buf), sizeof buf - avail_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      if (avail_in != 0) return std::nullopt;  // bytes after the end of the stream
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // error, or the stream ends before it is complete
  }
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Two characters must follow the percent sign. "%2F" becomes 2 * 16 + 15 = 47, a slash; "%4"
    // at the end or "%zz" is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      int h = hex_value(s[i + 1]), l = hex_value(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<char>(h * 16 + l);
        // With the loop's own step this passes all three characters, so decoded text is not
        // decoded again: "%2541" gives "%41".
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// The last segment has an extension: "favicon.ico", "assets/app.js"; not "login/login/", ".well".
bool names_a_file(std::string_view path) {
  auto slash = path.find_last_of('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = last.rfind('.');
  // The dot may be neither first nor last in the segment, so "notes." counts as a route, not a
  // file.
  return dot != std::string_view::npos && dot > 0 && dot + 1 < last.size();
}

}  // namespace

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  // Decoding comes before the slashes are stripped, so an encoded leading slash is removed too.
  std::string path = percent_decode(request_path);
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  if (path.empty()) path = "index.html";
  // For "login" these are "/login", "/login.html" and "/login/index.html".
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html"};
  for (const auto& c : candidates) {
    if (auto body = table.get(c)) return ServedAsset{c, std::move(*body)};
  }
  // A route of the front end names no file; a missing file (an image, a module) is not found,
  // never the entry page under its name.
  if (names_a_file(path)) return std::nullopt;
  if (auto body = table.get("/index.html")) return ServedAsset{"/index.html", std::move(*body)};
  return std::nullopt;
}

std::string_view mime_type_for(std::string_view path) {
  struct Type {
    std::string_view ext, mime;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"},       {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},         {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},        {".ico", "image/x-icon"},      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},      {".webp", "image/webp"},       {".gif", "image/gif"},
      {".ttf", "font/ttf"},         {".otf", "font/otf"},          {".woff", "font/woff"},
      {".woff2", "font/woff2"},     {".txt", "text/plain"},        {".wasm", "application/wasm"},
      {".map", "application/json"},
  };
  // The comparison is case-sensitive, so "A.PNG" gets the fallback type. Each extension includes
  // its dot, which keeps "app.mjs" from matching ".js".
  for (const auto& t : kTypes)
    if (path.ends_with(t.ext)) return t.mime;
  return "application/octet-stream";
}

}  // namespace pennox::shell
