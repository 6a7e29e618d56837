// The encyclopedia: articles of a ZIM archive that the operator names. Without one, every
// search finds nothing. Searches use the archive's full-text index, else its titles.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zim {
class Archive;
}

namespace pennox::service::tools {

class Encyclopedia {
 public:
  struct Hit {
    std::string title, snippet;
  };
  struct Article {
    std::string title;
    std::string extract;  // plain lines, headings as "== Heading =="
    std::string url;
  };

  // path: the archive, or empty for none. url_base: where an article's page is ("" reads the
  // archive's "Source" metadata: "https://SOURCE/wiki/").
  Encyclopedia(const std::string& path, std::string url_base);
  ~Encyclopedia();
  bool available() const { return archive_ != nullptr; }
  const std::string& problem() const { return problem_; }

  std::vector<Hit> search(std::string_view query, size_t limit = 10) const;
  std::optional<Article> article(std::string_view title) const;

 private:
  std::unique_ptr<zim::Archive> archive_;
  std::string url_base_;
  std::string problem_;
};

// The readable text of an article's HTML: headings h2 to h4 as "==", "===", "====" lines,
// blocks on lines of their own, scripts, styles and tags removed, entities decoded.
std::string article_text(std::string_view html);

}  // namespace pennox::service::tools
