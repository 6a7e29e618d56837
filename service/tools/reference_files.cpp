/*
 * Looks words up in large text files by byte offset. The constructors load the indexes into
 * memory, and lookups then fetch single lines of the data files through DataFile::line_at. A
 * thesaurus lookup follows one offset and walks the lines after it, while a WordNet lookup goes
 * from the word to its lemmas, from each lemma to synset offsets, and from each offset to a parsed
 * synset line. The const lookups change no member, and a synset line that is missing or malformed
 * is passed over, so damaged data shortens an answer.
 */
#include "service/tools/reference_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <fstream>
#include <sstream>

#include "service/tools/text_units.h"

namespace pennox::service::tools {

DataFile::DataFile(const std::string& path) { fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
DataFile::~DataFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> DataFile::line_at(uint64_t offset) const {
  if (fd_ < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  while (true) {
    // The bytes gathered so far are exactly those already read, so offset + out.size() is the next
    // unread byte: after one full block without a line feed, the second read starts at offset +
    // 4096.
    ssize_t n = pread(fd_, buf, sizeof buf, static_cast<off_t>(offset + out.size()));
    // At the end of the file or on a read error, text already gathered is returned as a last line
    // without a line feed. An empty line gives an empty string instead, because its line feed is
    // found below.
    if (n <= 0) return out.empty() ? std::nullopt : std::optional<std::string>(out);
    std::string_view chunk(buf, static_cast<size_t>(n));
    size_t nl = chunk.find('\n');
    if (nl != std::string_view::npos) {
      out.append(chunk.substr(0, nl));
      return out;
    }
    out.append(chunk);
  }
}

namespace {

// Keeps empty fields and returns at least one, so callers may use front() and begin() + 1 without
// a check: "a||b" gives "a", "" and "b", and an empty string gives one empty field.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t p = s.find(sep, start);
    out.emplace_back(s.substr(start, p == std::string_view::npos ? p : p - start));
    if (p == std::string_view::npos) return out;
    start = p + 1;
  }
}

// A file that cannot be opened gives the same empty string as an empty file; the WordNet
// constructor counts both as missing data.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// ---- MyThes ------------------------------------------------------------------------------

Thesaurus::Thesaurus(const std::string& idx, const std::string& dat) : dat_(dat) {
  std::ifstream in(idx);
  std::string line;
  // A MyThes index starts with its encoding and its number of entries, which are not words.
  for (int header = 0; header < 2 && std::getline(in, line); ++header) {
  }
  while (std::getline(in, line)) {
    size_t bar = line.rfind('|');
    if (bar == std::string::npos) continue;
    uint64_t offset = 0;
    // stoull throws when there is no number or it is too large; that line is dropped and the rest
    // of the index still loads.
    try {
      offset = std::stoull(line.substr(bar + 1));
    } catch (...) {
      continue;
    }
    // emplace keeps the first offset when a word occurs twice.
    index_.emplace(line.substr(0, bar), offset);
  }
}

std::vector<Thesaurus::Meaning> Thesaurus::lookup(std::string_view word) const {
  std::vector<Meaning> out;
  auto it = index_.find(std::string(trim_ascii(word)));
  if (it == index_.end()) it = index_.find(lower_trimmed(word));
  if (it == index_.end()) return out;
  auto head = dat_.line_at(it->second);
  if (!head) return out;
  // The head line is "word|count", and the count tells how many meaning lines follow. Without a
  // bar the count is 0 and the result is empty.
  size_t bar = head->rfind('|');
  int count = 0;
  try {
    count = bar == std::string::npos ? 0 : std::stoi(head->substr(bar + 1));
  } catch (...) {
    return out;
  }
  // line_at leaves out the line feed, so 1 is added to step over it: a head "house|2" at offset
  // 100 takes 7 bytes, and the first meaning starts at 108.
  uint64_t offset = it->second + head->size() + 1;
  // The limit of 200 bounds the reads when the count is wrong; a negative count reads nothing.
  for (int i = 0; i < count && i < 200; ++i) {
    auto line = dat_.line_at(offset);
    if (!line) break;
    offset += line->size() + 1;
    auto fields = split(*line, '|');
    Meaning m;
    std::string_view pos = fields.front();
    // "(noun)" becomes "noun"; a label without both parentheses is kept as it is.
    if (pos.size() >= 2 && pos.front() == '(' && pos.back() == ')')
      pos = pos.substr(1, pos.size() - 2);
    m.pos = std::string(pos);
    m.terms.assign(fields.begin() + 1, fields.end());
    out.push_back(std::move(m));
  }
  return out;
}

// ---- WordNet -----------------------------------------------------------------------------

namespace {
// The order must match Pos and part_index(), since all three index parts_. The names are also the
// file suffixes.
constexpr std::string_view kPartNames[4] = {"noun", "verb", "adj", "adv"};

// WordNet's detachment rules for inflected forms, per part of speech.
struct Rule {
  // An inflected word that ends in suffix has it replaced by ending: {"ies", "y"} turns "cities"
  // into "city".
  std::string_view suffix, ending;
};
// Order matters in these tables, because lemmas() stops at the first rule whose result is in the
// index. "boxes" is tried as "boxe" and then, if that is not found, as "box".
constexpr Rule kNounRules[] = {{"s", ""},     {"ses", "s"}, {"xes", "x"}, {"zes", "z"},
                               {"ches", "ch"}, {"shes", "sh"}, {"men", "man"}, {"ies", "y"}};
// The "e" endings come before the bare ones, so "hoped" is tried as "hope" before "hop".
constexpr Rule kVerbRules[] = {{"s", ""},  {"ies", "y"}, {"es", "e"},  {"es", ""},
                               {"ed", "e"}, {"ed", ""},   {"ing", "e"}, {"ing", ""}};
constexpr Rule kAdjRules[] = {{"er", ""}, {"est", ""}, {"er", "e"}, {"est", "e"}};

std::string_view lemma_of(std::string_view line) { return line.substr(0, line.find(' ')); }

std::string words_to_text(std::string w) {
  std::replace(w.begin(), w.end(), '_', ' ');
  // Adjective markers such as "(a)" or "(p)" after a word.
  if (size_t p = w.find('('); p != std::string::npos) w.erase(p);
  return w;
}

// One parsed line of a data file. The source and target of a pointer are word numbers that start
// at 1; 0 stands for the whole synset.
struct Synset {
  char type = 0;  // n v a s r
  std::vector<std::string> words;
  struct Pointer {
    std::string symbol;
    uint64_t offset;
    char pos;
    int source, target;
  };
  std::vector<Pointer> pointers;
  std::string gloss;
};

// Reads the fields in file order: offset, file number, type, words, pointers. The number
// conversions can throw, so callers go through parse_synset().
std::optional<Synset> parse_synset_unchecked(const std::string& line) {
  // The gloss is cut off first, so that its free text is not read as fields.
  std::istringstream in(line.substr(0, line.find(" | ")));
  Synset s;
  std::string offset, lex, type, count_hex;
  if (!(in >> offset >> lex >> type >> count_hex)) return std::nullopt;
  s.type = type.empty() ? 0 : type[0];
  // The word count is hexadecimal, so "0a" means ten words, while the pointer count further down
  // is decimal.
  int count = std::stoi(count_hex, nullptr, 16);
  for (int i = 0; i < count; ++i) {
    std::string word, lex_id;
    if (!(in >> word >> lex_id)) return std::nullopt;
    s.words.push_back(words_to_text(word));
  }
  int pointers = 0;
  if (!(in >> pointers)) return std::nullopt;
  for (int i = 0; i < pointers; ++i) {
    std::string sym, off, pos, st;
    if (!(in >> sym >> off >> pos >> st) || st.size() != 4) return std::nullopt;
    // The last field holds two hexadecimal numbers of two digits: "0102" links word 1 of this
    // synset to word 2 of the target. The length check above guarantees both halves.
    s.pointers.push_back({sym, std::stoull(off), pos.empty() ? 'n' : pos[0],
                          std::stoi(st.substr(0, 2), nullptr, 16),
                          std::stoi(st.substr(2, 2), nullptr, 16)});
  }
  if (size_t bar = line.find(" | "); bar != std::string::npos)
    s.gloss = std::string(trim_ascii(std::string_view(line).substr(bar + 3)));
  return s;
}

// A line that does not read as a synset is skipped, never fatal.
std::optional<Synset> parse_synset(const std::string& line) {
  try {
    return parse_synset_unchecked(line);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Satellite adjectives ('s') are stored in the adjective files, so they share index 2 with 'a'.
// Any other letter gives -1, which must be checked before indexing parts_.
int part_index(char pos) {
  switch (pos) {
    case 'n': return 0;
    case 'v': return 1;
    case 'a':
    case 's': return 2;
    case 'r': return 3;
  }
  return -1;
}

}  // namespace

WordNet::WordNet(const std::string& dir) {
  bool all = true;
  for (int i = 0; i < 4; ++i) {
    Part& p = parts_[i];
    std::string name(kPartNames[i]);
    p.index_text = read_file(dir + "/index." + name);
    p.data = std::make_unique<DataFile>(dir + "/data." + name);
    // All four parts must have an index and an open data file; a missing exception file is
    // tolerated and only leaves irregular forms unresolved.
    all = all && !p.index_text.empty() && p.data->open();
    // The entries in p.lines are views into p.index_text, which must not change after this point.
    std::string_view text = p.index_text;
    for (size_t start = 0; start < text.size();) {
      size_t nl = text.find('\n', start);
      if (nl == std::string_view::npos) nl = text.size();
      std::string_view line = text.substr(start, nl - start);
      // The licence text at the top of the file is indented by spaces; it is left out because
      // find_line() needs sorted entries only.
      if (!line.empty() && line[0] != ' ') p.lines.push_back(line);
      start = nl + 1;
    }
    std::ifstream exc(dir + "/" + name + ".exc");
    std::string line;
    while (std::getline(exc, line)) {
      auto f = split(line, ' ');
      // A line "geese goose" maps the inflected form to its lemmas; a later line for the same form
      // replaces the earlier one.
      if (f.size() >= 2) p.exceptions[f[0]].assign(f.begin() + 1, f.end());
    }
  }
  available_ = all;
}

// Binary search that compares only the lemma at the start of each line, so the lines must be in
// byte order of their lemmas. The pointer refers into part.lines; null means the lemma is absent.
const std::string_view* WordNet::find_line(const Part& part, std::string_view lemma) const {
  auto it = std::lower_bound(part.lines.begin(), part.lines.end(), lemma,
                             [](std::string_view line, std::string_view l) {
                               return lemma_of(line) < l;
                             });
  if (it == part.lines.end() || lemma_of(*it) != lemma) return nullptr;
  return &*it;
}

std::vector<std::string> WordNet::lemmas(Pos pos, const std::string& word) const {
  const Part& part = parts_[static_cast<int>(pos)];
  std::vector<std::string> out;
  if (find_line(part, word)) out.push_back(word);
  if (auto e = part.exceptions.find(word); e != part.exceptions.end())
    for (auto& l : e->second)
      if (find_line(part, l) && std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
  // The suffix rules are a last resort, used only when neither the word itself nor its exceptions
  // are in the index.
  if (!out.empty()) return out;
  std::span<const Rule> rules;
  if (pos == Pos::Noun) rules = kNounRules;
  else if (pos == Pos::Verb) rules = kVerbRules;
  else if (pos == Pos::Adjective) rules = kAdjRules;
  for (auto& r : rules) {
    // The word must be longer than the suffix, so that "s" alone is not reduced to nothing.
    if (word.size() <= r.suffix.size() || !std::string_view(word).ends_with(r.suffix)) continue;
    std::string base = word.substr(0, word.size() - r.suffix.size()) + std::string(r.ending);
    if (find_line(part, base) && std::find(out.begin(), out.end(), base) == out.end()) {
      out.push_back(base);
      break;
    }
  }
  return out;
}

// An index line holds the lemma, part, synset count, pointer count, pointer symbols, two sense
// counts and then the offsets. In "cat n 2 1 @ 2 1 00000010 00000020" one symbol is skipped and
// the offsets are 10 and 20.
std::vector<uint64_t> WordNet::offsets(Pos pos, const std::string& lemma) const {
  std::vector<uint64_t> out;
  const std::string_view* line = find_line(parts_[static_cast<int>(pos)], lemma);
  if (!line) return out;
  std::istringstream in{std::string(*line)};
  std::string l, p;
  int synsets = 0, pointers = 0;
  in >> l >> p >> synsets >> pointers;
  std::string skip;
  for (int i = 0; i < pointers; ++i) in >> skip;
  int senses = 0, tagged = 0;
  in >> senses >> tagged;
  for (int i = 0; i < synsets; ++i) {
    std::string off;
    if (!(in >> off) || off.find_first_not_of("0123456789") != std::string::npos) break;
    out.push_back(std::stoull(off));
  }
  return out;
}

namespace {
// Index lemmas are in lower case with underscores between words, so "Ice Cream" is looked up as
// "ice_cream".
std::string key_of(std::string_view word) {
  std::string k = lower_trimmed(word);
  std::replace(k.begin(), k.end(), ' ', '_');
  return k;
}
}  // namespace

std::vector<WordNet::Sense> WordNet::senses(std::string_view word) const {
  std::vector<Sense> out;
  if (!available_) return out;
  std::string key = key_of(word);
  if (key.empty()) return out;
  for (int i = 0; i < 4; ++i) {
    Pos pos = static_cast<Pos>(i);
    for (auto& lemma : lemmas(pos, key)) {
      std::string lemma_text = words_to_text(lemma);
      for (uint64_t off : offsets(pos, lemma)) {
        auto line = parts_[i].data->line_at(off);
        if (!line) continue;
        auto synset = parse_synset(*line);
        if (!synset) continue;
        Sense s{pos, {}, {}, {}};
        // The gloss: definitions, then examples in double quotes, separated by "; ".
        std::string_view gloss = synset->gloss;
        size_t q = gloss.find('"');
        // Without a quote, q is npos and the whole gloss is the definition. Otherwise the text
        // before the first example ends in ";", which the next loop removes.
        s.definition = std::string(trim_ascii(gloss.substr(0, q)));
        while (!s.definition.empty() && s.definition.back() == ';') s.definition.pop_back();
        while (q != std::string_view::npos) {
          size_t end = gloss.find('"', q + 1);
          // A quote that is never closed ends the search, and its text is not taken as an example.
          if (end == std::string_view::npos) break;
          s.examples.emplace_back(gloss.substr(q + 1, end - q - 1));
          q = gloss.find('"', end + 1);
        }
        for (auto& w : synset->words)
          if (lower_trimmed(w) != lower_trimmed(lemma_text)) s.synonyms.push_back(w);
        out.push_back(std::move(s));
      }
    }
  }
  return out;
}

std::vector<std::string> WordNet::antonyms(std::string_view word) const {
  std::vector<std::string> out;
  if (!available_) return out;
  std::string key = key_of(word);
  auto add_from = [&](const Synset& s, int source_word) {
    for (auto& p : s.pointers) {
      // "!" marks an antonym. A source_word above 0 accepts only the pointers of that word; 0
      // accepts those of every word in the synset.
      if (p.symbol != "!" || (source_word > 0 && p.source != source_word)) continue;
      int part = part_index(p.pos);
      if (part < 0) continue;
      auto line = parts_[part].data->line_at(p.offset);
      if (!line) continue;
      auto target = parse_synset(*line);
      // Target numbers start at 1, so 0 and numbers beyond the word list name no single word and
      // are dropped.
      if (!target || p.target < 1 || p.target > static_cast<int>(target->words.size())) continue;
      const std::string& w = target->words[static_cast<size_t>(p.target - 1)];
      if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
    }
  };
  for (int i = 0; i < 4; ++i) {
    Pos pos = static_cast<Pos>(i);
    for (auto& lemma : lemmas(pos, key)) {
      std::string lemma_text = words_to_text(lemma);
      for (uint64_t off : offsets(pos, lemma)) {
        auto line = parts_[i].data->line_at(off);
        if (!line) continue;
        auto synset = parse_synset(*line);
        if (!synset) continue;
        // Stays 0 when no word of the synset matches the lemma, and add_from() then takes all its
        // antonyms.
        int source = 0;
        for (size_t w = 0; w < synset->words.size(); ++w)
          if (lower_trimmed(synset->words[w]) == lower_trimmed(lemma_text))
            source = static_cast<int>(w + 1);
        add_from(*synset, source);
        // A satellite adjective has its antonyms through the head it is similar to.
        if (synset->type == 's')
          for (auto& p : synset->pointers) {
            // "&" is the similar-to pointer. The head's pointers are numbered by the head's own
            // words, so the source number found above does not apply and 0 is passed.
            if (p.symbol != "&") continue;
            auto head = parts_[2].data->line_at(p.offset);
            if (auto h = head ? parse_synset(*head) : std::nullopt) add_from(*h, 0);
          }
      }
    }
  }
  return out;
}

}  // namespace pennox::service::tools
