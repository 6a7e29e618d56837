// How the export command grows with the book: a 50,000-word and a 500,000-word book (chapters of
// 2,500 words in four versions each, the export choosing the last), exported through
// dispatch_command as the front end calls it, in alternated pairs. Beside it, pandoc converting
// the same text as HTML at both sizes, alternated the same way: the peer's growth for ×10 words.
// Prints, per format, the median and range of the growth over the pairs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "support/bench_store.h"

namespace {

using nlohmann::json;
using pennox::bench::BenchStore;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// At this size the two books have 20 and 200 chapters, of 25 paragraphs each.
constexpr int kWordsPerChapter = 2500;
constexpr int kWordsPerParagraph = 100;
// An odd number, so that the median of the ratios is a measured pair: the third of five.
constexpr int kPairs = 5;

const std::vector<std::string> kWords = {
    "le",      "la",      "les",     "un",      "une",     "des",      "et",         "mais",
    "où",      "été",     "déjà",    "très",    "après",   "forêt",    "château",    "rivière",
    "lumière", "hélène",  "cœur",    "naïve",   "ça",      "l’ombre",  "qu’il",      "fenêtre",
    "écrivit", "marchait", "silencieux", "lentement", "soudain", "pierre", "chemin", "nuit"};

struct Chapter {
  json doc;
  std::string html;
};

// The generator is the caller's and moves on with each call, so successive versions of a chapter
// get different text.
Chapter make_chapter(std::mt19937& random, int number) {
  Chapter ch;
  json blocks = json::array();
  ch.html = "<h1>Chapitre " + std::to_string(number) + "</h1>\n";
  for (int p = 0; p < kWordsPerChapter / kWordsPerParagraph; ++p) {
    std::string text;
    json runs = json::array();
    for (int w = 0; w < kWordsPerParagraph; ++w) {
      const std::string& word = kWords[random() % kWords.size()];
      if (random() % 40 == 0) {
        // Plain text gathered so far goes out first to keep the runs in reading order; it is empty
        // when the paragraph opens with an italic word.
        if (!text.empty()) runs.push_back({{"type", "text"}, {"text", text}});
        text.clear();
        runs.push_back({{"type", "text"}, {"text", word}, {"marks", {{{"type", "italic"}}}}});
        ch.html += "<em>" + word + "</em> ";
        // The space after an italic word starts the next plain run, since the italic run holds the
        // word alone.
        text += " ";
      } else {
        text += word + " ";
        ch.html += word + " ";
      }
    }
    text += ".";
    runs.push_back({{"type", "text"}, {"text", text}});
    blocks.push_back({{"type", "paragraph"}, {"content", runs}});
    ch.html += ".</p>\n";
  }
  ch.doc = {{"type", "doc"}, {"content", blocks}};
  return ch;
}

// What an export needs on either side: id and selections for the command, the HTML file for
// pandoc.
struct Book {
  std::string id;
  json selections = json::array();
  fs::path html;
};

// Any failed command ends the program, so no time is ever taken on a half-built book. On failure
// the answer's json carries the error text.
std::string must(const pennox::lib::Answer& a) {
  if (!a.ok) {
    std::fprintf(stderr, "failed: %s\n", a.json.c_str());
    std::abort();
  }
  return a.json;
}

Book make_book(BenchStore& store, const std::string& name, int chapters, const fs::path& dir) {
  Book book;
  // The command answers with a JSON string; parsing it takes off the quotes, which the id must not
  // carry in later calls.
  book.id = json::parse(must(store.call("create_book", {{"data", {{"title", name}}}}))).get<std::string>();
  // Both books start from the same seed, so the long one opens with the same 20 chapters of text
  // as the short one.
  std::mt19937 random(42);
  std::string html = "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\"/><title>" +
                     name + "</title></head><body>\n";
  for (int c = 1; c <= chapters; ++c) {
    // The book's name is part of the id, as in court-1 and long-1, so the two books don't share
    // chapter ids in the one store.
    const std::string id = name + "-" + std::to_string(c);
    must(store.call("add_chapter", {{"data", {book.id, "Chapitre " + std::to_string(c), c, id}}}));
    // Four versions are saved, 2 to 5. Just version 5 goes into the HTML and the selections, so
    // both sides convert the same words while the other three add weight to the store.
    for (int v = 2; v <= 5; ++v) {
      Chapter ch = make_chapter(random, c);
      must(store.call("save_chapter_content", {{"data",
                                                {{"chapterId", id},
                                                 {"version", v},
                                                 {"content", ch.doc},
                                                 {"totalWordCount", kWordsPerChapter}}}}));
      if (v == 5) html += ch.html;
    }
    book.selections.push_back({{"chapterId", id}, {"version", 5}});
  }
  book.html = dir / (name + ".html");
  std::ofstream(book.html, std::ios::binary) << html << "</body></html>\n";
  return book;
}

// The arguments, 200 selections for the long book, are built before the clock starts. The time
// covers the whole command and the copy of its answer made by must().
double export_seconds(BenchStore& store, const Book& book, const std::string& format) {
  json args = {{"data", {{"bookId", book.id}, {"format", format}, {"selections", book.selections}}}};
  const auto start = Clock::now();
  std::string out = must(store.call("export_book", std::move(args)));
  const double t = std::chrono::duration<double>(Clock::now() - start).count();
  // An answer this short can't hold a book, so the run stops instead of reporting its time.
  if (out.size() < 100) std::abort();
  return t;
}

double pandoc_seconds(const Book& book, const std::string& format) {
  const fs::path out = book.html.parent_path() / ("out." + format);
  const std::string command = "pandoc --quiet -f html -t " + format + " -o '" + out.string() + "' '" +
                              book.html.string() + "'";
  const auto start = Clock::now();
  // A negative time tells growth() that the run failed, and it then gives up the whole comparison.
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Spread {
  double median, low, high;
};

// Sorts its own copy and needs at least one value. With an even count it takes the upper of the
// two middle values: the fourth of six.
Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

// Alternated pairs of the two sizes; the growth of each pair.
Spread growth(const std::function<double(bool large)>& run) {
  std::vector<double> ratios;
  // Both results are dropped, so first-run costs such as cold caches stay out of the ratios.
  run(false);  // warm both once
  run(true);
  // Running the sizes in turn lets a slow drift of the machine touch both halves of a pair. Times
  // of 0.2 s and 2.1 s give a growth of 10.5, where strictly linear cost would give 10.
  for (int i = 0; i < kPairs; ++i) {
    const double small = run(false);
    const double large = run(true);
    if (small <= 0 || large <= 0) return {-1, -1, -1};
    ratios.push_back(large / small);
  }
  return spread(ratios);
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/pennox-export-growth-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const bool pandoc = std::system("pandoc --version > /dev/null 2>&1") == 0;
  {
    BenchStore store("u1");
    must(store.call("sync_user", {{"data", {{"userId", "u1"}, {"username", "Élodie"}, {"email", "e@x"}}}}));
    const Book small = make_book(store, "court", 50000 / kWordsPerChapter, dir);
    const Book large = make_book(store, "long", 500000 / kWordsPerChapter, dir);
    std::printf("export growth for x10 words (50,000 -> 500,000), median [range] of %d alternated pairs\n",
                kPairs);
    std::printf("%-6s %-22s %-22s %s\n", "format", "ours", pandoc ? "pandoc (same HTML)" : "pandoc: missing",
                "ours, median ms");
    // The loop variable is a std::string, so the comparison with "pdf" below compares text and not
    // pointers.
    for (const std::string format : {"docx", "epub", "pdf"}) {
      // The lambda adds a value on each call, the warm-up included, so these hold six times per
      // size while the growth rests on five pairs.
      std::vector<double> small_ms, large_ms;
      const Spread ours = growth([&](bool big) {
        const double t = export_seconds(store, big ? large : small, format);
        (big ? large_ms : small_ms).push_back(t * 1000);
        return t;
      });
      // Stays negative for PDF, without pandoc or after a failed run; the peer column then shows
      // "-".
      Spread peer{-1, -1, -1};
      if (pandoc && format != "pdf")
        peer = growth([&](bool big) { return pandoc_seconds(big ? large : small, format); });
      char peer_text[64] = "-";
      if (peer.median > 0)
        std::snprintf(peer_text, sizeof peer_text, "x%.2f [%.2f-%.2f]", peer.median, peer.low, peer.high);
      char ours_text[64];
      std::snprintf(ours_text, sizeof ours_text, "x%.2f [%.2f-%.2f]", ours.median, ours.low, ours.high);
      std::printf("%-6s %-22s %-22s %.0f -> %.0f\n", format.c_str(), ours_text, peer_text,
                  spread(small_ms).median, spread(large_ms).median);
    }
  }
  // Errors go to ec and are ignored, so a failed clean-up doesn't end the program after the
  // results are printed.
  std::error_code ec;
  fs::remove_all(dir, ec);
}
