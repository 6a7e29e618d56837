// The embedded front end: one Brotli stream per file, looked up by exact path, decompressed on
// every request; the script digests that the content-security policy admits; and the serving rule
// with its path fallbacks, which lets every front-end route load the entry page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pennox::shell {

struct AssetFile {
  std::string_view path;    // "/" + the path inside the front end's build output
  std::string_view stored;  // one complete Brotli stream of the whole file
};

class AssetTable {
 public:
  AssetTable(std::vector<AssetFile> files, std::vector<std::string_view> script_digests,
             std::vector<std::pair<std::string_view, std::vector<std::string_view>>> page_digests);

  // The file's bytes, decompressed; nothing when the path is absent or its stream is damaged.
  std::optional<std::string> get(std::string_view path) const;
  // Every (path, stored bytes) pair, in path order.
  const std::vector<AssetFile>& files() const { return files_; }
  // The script digests followed by the page's own ("'sha256-…'" policy sources).
  std::vector<std::string> digests(std::string_view page_path) const;

 private:
  std::vector<AssetFile> files_;
  std::unordered_map<std::string_view, size_t> index_;
  std::vector<std::string_view> script_digests_;
  std::vector<std::pair<std::string_view, std::vector<std::string_view>>> page_digests_;
};

// A whole Brotli stream, or nothing when it does not decode completely (trailing bytes included).
std::optional<std::string> brotli_decompress(std::string_view stored);

struct ServedAsset {
  std::string path;  // the table path that was served, "/"-prefixed
  std::string body;
};

// The lookup of a request path (as in the address, possibly percent-encoded): the path unchanged,
// then + ".html", then + "/index.html", then "/index.html" itself unless the path names a file
// (its last segment has an extension), which is then not found; the root means "index.html".
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

// The Content-Type of a served file, from its extension.
std::string_view mime_type_for(std::string_view path);

// The table built into the program (generated from the front end's build output).
AssetTable embedded_assets();

}  // namespace pennox::shell
