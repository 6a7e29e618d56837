// Readers of the packaged language data that we read ourselves: MyThes thesauri and WordNet.
// Both keep their index in memory and read entries with pread, so lookups from many threads run
// without a lock (the libraries' own readers share one file position).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pennox::service::tools {

// A data file read at offsets, safe from any thread.
class DataFile {
 public:
  explicit DataFile(const std::string& path);
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  bool open() const { return fd_ >= 0; }
  // The line that starts at offset (without its line feed); nullopt past the end.
  std::optional<std::string> line_at(uint64_t offset) const;

 private:
  int fd_ = -1;
};

class Thesaurus {
 public:
  struct Meaning {
    std::string pos;                // as the thesaurus writes it: "noun", "Nom", ...
    std::vector<std::string> terms; // with their annotations, "(antonym)", "(similar term)"
  };
  // idx and dat: a MyThes pair (UTF-8).
  Thesaurus(const std::string& idx, const std::string& dat);
  bool available() const { return !index_.empty() && dat_.open(); }
  // The meanings of a word (looked up as given, then lower-cased); empty when unknown.
  std::vector<Meaning> lookup(std::string_view word) const;

 private:
  std::unordered_map<std::string, uint64_t> index_;
  DataFile dat_;
};

class WordNet {
 public:
  enum class Pos { Noun, Verb, Adjective, Adverb };
  struct Sense {
    Pos pos;
    std::string definition;
    std::vector<std::string> examples;
    std::vector<std::string> synonyms;  // the other words of the synset
  };
  // dir: the folder of index.noun, data.noun, noun.exc and the others.
  explicit WordNet(const std::string& dir);
  bool available() const { return available_; }
  // Every sense of the word in WordNet's order (nouns, verbs, adjectives, adverbs), after
  // WordNet's own reduction of inflected forms ("houses" → "house").
  std::vector<Sense> senses(std::string_view word) const;
  std::vector<std::string> antonyms(std::string_view word) const;

 private:
  struct Part {
    std::string index_text;                 // the whole index file
    std::vector<std::string_view> lines;    // its entry lines, sorted
    std::unordered_map<std::string, std::vector<std::string>> exceptions;
    std::unique_ptr<DataFile> data;
  };
  const std::string_view* find_line(const Part& part, std::string_view lemma) const;
  std::vector<std::string> lemmas(Pos pos, const std::string& word) const;
  std::vector<uint64_t> offsets(Pos pos, const std::string& lemma) const;
  Part parts_[4];
  bool available_ = false;
};

}  // namespace pennox::service::tools
