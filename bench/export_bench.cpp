// Exporting a long novel (150,000 words in 60 chapters) to PDF, DOCX and EPUB, beside pandoc
// converting the same text, as HTML, to DOCX and EPUB in the same run. Each iteration times our
// writer, then runs pandoc as a process; the counters give both times and the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "export/writers.h"

namespace {

using namespace pennox::export_;
using nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// With 2,500 words a chapter and 100 a paragraph, make_novel() writes 25 paragraphs a chapter. The
// division is whole, so a paragraph size that doesn't divide the chapter size would shorten the
// novel.
constexpr int kChapters = 60;
constexpr int kWordsPerChapter = 2500;
constexpr int kWordsPerParagraph = 100;

// The words go into the HTML unescaped, so none may hold <, > or &. Accents, ligatures and curly
// apostrophes take several bytes each in UTF-8.
const std::vector<std::string> kWords = {
    "le",      "la",      "les",     "un",      "une",      "des",        "et",
    "mais",    "où",      "été",     "déjà",    "très",     "après",      "forêt",
    "château", "rivière", "lumière", "hélène",  "cœur",     "naïve",      "ça",
    "l’ombre", "qu’il",   "fenêtre", "écrivit", "marchait", "silencieux", "lentement",
    "soudain", "pierre",  "chemin",  "nuit",    "matin",    "voix",       "regard",
    "mémoire", "oubli",   "à",       "vers",    "sous",     "dans",       "sur",
    "avec",    "sans",    "encore",  "jamais",  "toujours", "peut-être",  "là-bas"};

struct Novel {
  ExportDocument doc;
  std::string html;  // the same text for pandoc
};

// Chapters of paragraphs of words, with some italics, bold and dialogue, the same in both forms.
Novel make_novel() {
  // A fixed seed and plain remainders give the same novel on every run and with every standard
  // library; the results of std::uniform_int_distribution may differ between libraries.
  std::mt19937 random(42);
  Novel novel;
  novel.doc.book_id = "7d0c3a3e-5b1f-4e3a-9d4b-2f6a8c1e0b9d";
  novel.doc.title = "Les Heures de la forêt";
  novel.doc.sub_title = "Roman";
  novel.doc.summary = "Une longue histoire où l’on marche, la nuit, vers le château.";
  novel.html = "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\"/><title>" +
               novel.doc.title + "</title></head><body>\n";
  for (int c = 1; c <= kChapters; ++c) {
    const std::string title = "Chapitre " + std::to_string(c);
    json blocks = json::array();
    novel.html += "<h1>" + title + "</h1>\n";
    for (int p = 0; p < kWordsPerChapter / kWordsPerParagraph; ++p) {
      json runs = json::array();
      std::string plain;
      std::string html = "<p>";
      // Paragraphs 1, 5, 9, 13, 17 and 21 of the 25 are dialogue.
      const bool dialogue = p % 4 == 1;
      if (dialogue) {
        plain += "«\u00A0";
        html += "«\u00A0";
      }
      for (int w = 0; w < kWordsPerParagraph; ++w) {
        const std::string& word = kWords[random() % kWords.size()];
        // A comma follows words 16, 33, 50, 67 and 84, counted from 0; the last word gets no
        // separator, as the closing punctuation comes straight after it.
        const std::string sep = w + 1 < kWordsPerParagraph ? (w % 17 == 16 ? ", " : " ") : "";
        const int style = random() % 40;
        if (style == 0 || style == 1) {
          // The pending plain text must go out before the marked word, or the runs would change
          // order. It is empty when a narrative paragraph opens with a marked word, and no empty
          // run is written then.
          if (!plain.empty()) runs.push_back({{"type", "text"}, {"text", plain}});
          plain.clear();
          const char* mark = style == 0 ? "italic" : "bold";
          const char* tag = style == 0 ? "em" : "strong";
          runs.push_back({{"type", "text"}, {"text", word}, {"marks", {{{"type", mark}}}}});
          html += std::string("<") + tag + ">" + word + "</" + tag + ">";
          // The separator stays outside the mark and opens the next plain run, matching its place
          // after the closing tag in the HTML.
          plain += sep;
          html += sep;
        } else {
          plain += word + sep;
          html += word + sep;
        }
      }
      plain += dialogue ? "\u00A0»." : ".";
      html += dialogue ? "\u00A0»." : ".";
      runs.push_back({{"type", "text"}, {"text", plain}});
      blocks.push_back({{"type", "paragraph"}, {"content", runs}});
      novel.html += html + "</p>\n";
    }
    // The chapter's content is handed over as JSON text, so whatever reading of it a writer does
    // falls inside the timed call.
    novel.doc.chapters.push_back(
        {"", title, json{{"type", "doc"}, {"content", blocks}}.dump(), static_cast<int64_t>(c)});
  }
  novel.html += "</body></html>\n";
  return novel;
}

const Novel& novel() {
  static const Novel n = make_novel();
  return n;
}

struct Workspace {
  fs::path dir;
  fs::path html;
  Workspace() {
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer; the
    // directory's real name is in pattern only after the call.
    std::string pattern = (fs::temp_directory_path() / "pennox-export-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    html = dir / "novel.html";
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // pandoc opens it.
    std::ofstream(html, std::ios::binary) << novel().html;
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const Workspace& workspace() {
  static const Workspace w;
  return w;
}

// pandoc from the HTML file to the given format; the paths are our own temporary ones.
bool run_pandoc(const std::string& format) {
  const Workspace& w = workspace();
  // Title and paths stand between single quotes for the shell, so none of them may contain an
  // ASCII apostrophe.
  const std::string command = "pandoc --quiet -f html -t " + format + " --metadata title='" +
                              novel().doc.title + "' -o '" + (w.dir / ("out." + format)).string() +
                              "' '" + w.html.string() + "'";
  return std::system(command.c_str()) == 0;
}

double seconds_of(const std::function<bool()>& f, bool& ok) {
  const auto start = Clock::now();
  ok = f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void compare(benchmark::State& state,
             pennox::Result<std::vector<uint8_t>> (*writer)(const ExportDocument&),
             const char* pandoc_format) {
  const ExportDocument& doc = novel().doc;
  double ours = 0;
  double pandoc = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    bool ok = false;
    const double t = seconds_of(
        [&] {
          // The result is freed when the lambda returns, so releasing the file's bytes counts in
          // our time; only the size is kept.
          auto out = writer(doc);
          if (out) bytes = out->size();
          return out.has_value();
        },
        ok);
    if (!ok) {
      state.SkipWithError("export failed");
      return;
    }
    // Under UseManualTime the library counts just this value, so the pandoc run below stays out of
    // the reported time.
    state.SetIterationTime(t);
    ours += t;
    pandoc += seconds_of([&] { return run_pandoc(pandoc_format); }, ok);
    if (!ok) {
      state.SkipWithError("pandoc failed (is it installed?)");
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  // Three iterations totalling 1.5 s for us and 6 s for pandoc give 500 ms, 2000 ms and a ratio of
  // 4; above 1, our writer is the faster.
  state.counters["ours_ms"] = ours / n * 1000;
  state.counters["pandoc_ms"] = pandoc / n * 1000;
  state.counters["pandoc_over_ours"] = pandoc / ours;
  state.counters["file_kB"] = static_cast<double>(bytes) / 1000;
}

void BM_ExportDocx(benchmark::State& state) {
  compare(state, ExportService::export_docx, "docx");
}
void BM_ExportEpub(benchmark::State& state) {
  compare(state, ExportService::export_epub, "epub");
}
// The PDF against pandoc's DOCX: pandoc itself has no PDF writer without a TeX installation.
void BM_ExportPdf(benchmark::State& state) {
  compare(state, ExportService::export_pdf, "docx");
}

// The count is fixed because the library would otherwise choose it from the manual time, which
// doesn't include the pandoc process started in each iteration.
BENCHMARK(BM_ExportDocx)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportEpub)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportPdf)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
