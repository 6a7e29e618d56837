// The manuscript import's parse of a 240,000-word novel (60 chapters, paragraphs written the way
// Word writes them: paragraph ids, spacing, indents, several formatted runs, a footnote now and
// then), beside pandoc reading the same file to plain text, in the same run. The figure is the
// ratio of our parse to pandoc's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "service/data/docx_import.h"
#include "service/support/docx_fixture.h"

namespace {

// These two give the 240,000 words: 60 × 4,000. It is a floor, because a chapter ends only on a
// whole paragraph and so runs over by less than one paragraph.
constexpr int kChapters = 60;
constexpr int kWordsPerChapter = 4000;

// Built on the first call and kept for the life of the process, so pandoc and our parser read
// identical bytes and the building cost falls outside both timings, provided a call comes before
// the clocks start.
const std::string& novel() {
  static const std::string bytes = [] {
    static const char* kSentences[] = {
        "Le matin se levait lentement sur la vallée encore couverte de brume et de silence.",
        "« Peut-être, dit-elle, qu’il reviendra avant l’aube\u202F? »",
        "Les enfants couraient vers la rivière en criant des mots que personne ne comprenait.",
        "Marianne regardait la scène depuis la fenêtre, une tasse de café à la main.",
        "Le vent portait l’odeur des pins et du pain chaud qui sortait du four.",
        "Il y avait dans l’air quelque chose de différent, une promesse ou une menace.",
    };
    const std::string run_props = R"(<w:rPr><w:rFonts w:ascii="Garamond" w:hAnsi="Garamond"/><w:sz w:val="24"/><w:szCs w:val="24"/></w:rPr>)";
    std::string body, notes;
    // Neither counter restarts with a chapter: s keeps the sentence cycle and the footnote spacing
    // running through the whole book, and note keeps footnote ids unique across it.
    int note = 0, s = 0;
    for (int c = 0; c < kChapters; ++c) {
      body += R"(<w:p w14:paraId="0A1B2C3D" w14:textId="77777777" w:rsidR="00C1D2E3" w:rsidRDefault="00C1D2E3">)"
              R"(<w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Chapitre )" +
              std::to_string(c + 1) + "</w:t></w:r></w:p>";
      // The loop advances only by what count_words returns, so a count of zero for every sentence
      // would never let it end.
      for (int words = 0; words < kWordsPerChapter;) {
        body += R"(<w:p w14:paraId="1A2B3C4D" w14:textId="77777777" w:rsidR="00C1D2E3" w:rsidRDefault="00C1D2E3" )"
                R"(w:rsidP="00F4E5D6"><w:pPr><w:spacing w:after="0" w:line="360" w:lineRule="auto"/>)"
                R"(<w:ind w:firstLine="567"/><w:jc w:val="both"/></w:pPr>)";
        // Four runs per paragraph, each repeating its own properties. With six sentences in the
        // cycle, successive paragraphs start at sentence 0, 4, 2, then 0 again.
        for (int k = 0; k < 4; ++k, ++s) {
          const std::string sentence = kSentences[s % 6];
          // The trailing space separates this sentence from the next run's; xml:space="preserve"
          // marks it as significant.
          body += R"(<w:r w:rsidRPr="00A7B8C9">)" + run_props + R"(<w:t xml:space="preserve">)" + sentence + " </w:t></w:r>";
          words += static_cast<int>(pennox::service::data::count_words(sentence));
        }
        // s is a multiple of 4 here, so this holds once every 24 paragraphs: first at s = 96,
        // never on the opening paragraph, where s is already 4.
        if (s % 96 == 0) {
          ++note;
          // The reference and the note's body must carry the same id. The first pair gets 2, since
          // note has just become 1.
          body += R"(<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id=")" +
                  std::to_string(note + 1) + R"("/></w:r>)";
          notes += R"(<w:footnote w:id=")" + std::to_string(note + 1) +
                   R"("><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> Une note.</w:t></w:r></w:p></w:footnote>)";
        }
        body += "</w:p>";
      }
    }
    // Both prefixes must be bound on the root element, w14 for the paragraph ids; a
    // namespace-aware XML parser rejects an unbound prefix.
    const std::string ns =
        R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
        R"(xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml")";
    const std::string rels_ns = R"(xmlns="http://schemas.openxmlformats.org/package/2006/relationships")";
    // A reader finds the parts by following relationships: the package's point to
    // word/document.xml, whose own point to the styles and footnotes. The Heading1 id used by the
    // chapter titles is defined in the styles part.
    return pennox::test::zip_of({
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
         R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
         R"(<Override PartName="/word/footnotes.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"/>)"
         R"(</Types>)"},
        {"_rels/.rels",
         "<Relationships " + rels_ns +
             R"(><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)"},
        {"word/_rels/document.xml.rels",
         "<Relationships " + rels_ns +
             R"(><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
             R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target="footnotes.xml"/></Relationships>)"},
        {"word/document.xml", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document )" + ns + "><w:body>" +
                                  body + "<w:sectPr/></w:body></w:document>"},
        {"word/styles.xml", "<w:styles " + ns +
                                R"(><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style></w:styles>)"},
        {"word/footnotes.xml", "<w:footnotes " + ns + ">" +
                                   R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)" +
                                   notes + "</w:footnotes>"},
    });
  }();
  return bytes;
}

// pandoc's own reading of the file to plain text, the fastest of three runs.
double pandoc_seconds() {
  // The process id keeps two benchmark runs at the same time from writing into, or deleting, each
  // other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("pennox-bench-import-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "novel.docx";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before pandoc opens it.
  std::ofstream(file, std::ios::binary) << novel();
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    // The time covers the shell and pandoc's start-up as well as its reading and plain-text
    // writing.
    const int status = std::system(("pandoc -f docx -t plain -o /dev/null '" + file.string() + "'").c_str());
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One failed run discards the earlier times too, and -1 tells the caller there is no figure.
    // Leaving by break still reaches the removal of the directory.
    if (status != 0) {
      best = -1;
      break;
    }
    if (best < 0 || took < best) best = took;
  }
  std::filesystem::remove_all(dir);
  return best;
}

void BM_ServiceImportParseBesidePandoc(benchmark::State& state) {
  const std::string& bytes = novel();
  const double pandoc = pandoc_seconds();
  if (pandoc <= 0) {
    state.SkipWithError("pandoc not available");
    return;
  }
  int64_t words = 0;
  double best = -1;
  // Each pass is also timed by hand: the harness's own time includes the word sum and the
  // manuscript's destruction, while took covers the parse alone.
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto m = pennox::service::data::read_docx_manuscript(bytes, "Chapitre 1");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!m) {
      state.SkipWithError(m.error().why.c_str());
      return;
    }
    // Reset on each pass, so the counter shows the words of one parse and not the sum of five.
    words = 0;
    for (const auto& c : m->chapters) words += c.word_count;
    benchmark::DoNotOptimize(m);
    if (best < 0 || took < best) best = took;
  }
  state.counters["words"] = static_cast<double>(words);
  state.counters["fileMB"] = static_cast<double>(bytes.size()) / (1 << 20);
  state.counters["parseMs"] = best * 1000;
  state.counters["pandocMs"] = pandoc * 1000;
  // Fastest parse over fastest pandoc run, so below 1 means ours is quicker: 150 ms against 600 ms
  // gives 0.25.
  state.counters["ratioToPandoc"] = best / pandoc;
}
BENCHMARK(BM_ServiceImportParseBesidePandoc)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
