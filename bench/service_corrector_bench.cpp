// The corrector as the editor uses it: a 5,000-word chapter sent paragraph by paragraph to
// "corrector/check" through real HTTP, beside Grammalecte's own checker on the same paragraphs
// (Debian's grammalecte module checking each paragraph in one Python process, as its
// command-line checker does). Both report the time per paragraph; the difference is what the
// service adds (HTTP, JSON, the pipe to its long-lived helper, the UTF-16 offsets).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service/support/tools_service.h"

namespace {

using nlohmann::json;

// About 100 words per paragraph, with the errors an author leaves (agreement, spelling,
// typography), 50 paragraphs.
const std::vector<std::string>& chapter() {
  static const std::vector<std::string> paragraphs = [] {
    const std::array<std::string, 10> sentences = {
        "Le matin se levait lentement sur la vallée encore couverte de brume et de silence.",
        "Les enfant couraient vers la rivière en criant des mots que personne ne comprenait.",
        "Marianne regardait la scène depuis la fenêtre de la cuisine, une tasse de café à la main.",
        "Elle pensait a son frère parti depuis trois ans pour une ville dont elle ignorait tout.",
        "Le vent portait l'odeur des pins et du pain chaud qui sortait du four de la boulangerie.",
        "Quelqu'un frappa à la porte ,deux coups secs qui firent sursauter le vieux chien.",
        "Il y avait dans l'air quelque chose de différent, une promesse ou peut-être une menace.",
        "Les voisins disaient que l'hiver serait rude et que les routes seraient bientôt coupées.",
        "Marianne posa sa tasse, essuya ses mains sur son tablier et alla ouvrir sans se presser.",
        "Sur le seuil se tenait un homme qu'elle ne reconnu pas tout de suite, tant il avait changé."};
    std::vector<std::string> out;
    for (size_t p = 0; p < 50; ++p) {
      std::string text;
      for (size_t s = 0; s < 7; ++s) {
        if (!text.empty()) text += ' ';
        text += sentences[(p + s * 3) % sentences.size()];
      }
      out.push_back(text);
    }
    return out;
  }();
  return paragraphs;
}

size_t word_count() {
  size_t words = 0;
  for (auto& p : chapter()) {
    bool in_word = false;
    for (char c : p) {
      bool blank = c == ' ';
      if (!blank && !in_word) ++words;
      in_word = !blank;
    }
  }
  return words;
}

void BM_ServiceCorrectorPerParagraph(benchmark::State& state) {
  auto& paragraphs = chapter();
  pennox::service::tools::tools_service();
  size_t i = 0;
  for (auto _ : state) {
    auto a = pennox::service::tools::call("POST", "corrector/check?lang=fr",
                                          json{{"text", paragraphs[i++ % paragraphs.size()]}}.dump());
    if (a.status != 200) state.SkipWithError("corrector failed");
    benchmark::DoNotOptimize(a.body);
  }
  state.counters["chapterWords"] = static_cast<double>(word_count());
}
BENCHMARK(BM_ServiceCorrectorPerParagraph)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Grammalecte alone: one Python process that loads the checker once, then checks every paragraph
// of the chapter `passes` times; its own clock, excluding the load, gives the time per paragraph.
double grammalecte_seconds_per_paragraph(int passes) {
  auto dir = std::filesystem::temp_directory_path() / ("pennox-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "chapter.json") << json(chapter()).dump();
  std::ofstream(dir / "check.py") << R"PY(
import json, sys, time
from grammalecte import grammar_checker
oChecker = grammar_checker.GrammarChecker("fr")
lParas = json.load(open(sys.argv[1], encoding="utf-8"))
nPasses = int(sys.argv[2])
for sPara in lParas:
    oChecker.getParagraphErrors(sPara)   # warm-up pass, as the service's helper is warm
t = time.perf_counter()
for _ in range(nPasses):
    for sPara in lParas:
        oChecker.getParagraphErrorsAsJSON(0, sPara)
print((time.perf_counter() - t) / (nPasses * len(lParas)))
)PY";
  std::string cmd = "/usr/bin/python3 -s " + (dir / "check.py").string() + " " +
                    (dir / "chapter.json").string() + " " + std::to_string(passes);
  FILE* p = popen(cmd.c_str(), "r");
  double seconds = -1;
  if (p) {
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    pclose(p);
  }
  std::filesystem::remove_all(dir);
  return seconds;
}

void BM_GrammalecteOwnCheckerPerParagraph(benchmark::State& state) {
  double per_paragraph = grammalecte_seconds_per_paragraph(4);
  if (per_paragraph <= 0) {
    state.SkipWithError("grammalecte not available");
    return;
  }
  for (auto _ : state) state.SetIterationTime(per_paragraph);
}
BENCHMARK(BM_GrammalecteOwnCheckerPerParagraph)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
