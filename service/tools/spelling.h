// Spelling with Hunspell dictionaries. A Hunspell object is not safe for two threads at once, so
// each check borrows one from a small pool that grows to the number of concurrent checks.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class Hunspell;

namespace pennox::service::tools {

class Speller {
 public:
  struct Misspelling {
    uint32_t start = 0, end = 0;  // UTF-16 units in the paragraph
    std::string word;
  };

  // aff and dic: the dictionary's two files. available() is false when they are missing.
  Speller(std::string aff, std::string dic);
  ~Speller();
  Speller(const Speller&) = delete;
  Speller& operator=(const Speller&) = delete;

  bool available() const { return available_; }
  // The unknown words of a paragraph; words with digits are skipped.
  std::vector<Misspelling> check(std::string_view paragraph);
  bool known(std::string_view word);

 private:
  std::unique_ptr<Hunspell> take();
  void give_back(std::unique_ptr<Hunspell> h);

  std::string aff_, dic_;
  bool available_ = false;
  std::mutex pool_mutex_;  // guards the free list only, never held while checking
  std::vector<std::unique_ptr<Hunspell>> free_;
};

}  // namespace pennox::service::tools
