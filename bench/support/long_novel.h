// A long novel as a CompleteBook, for the record benchmarks: chapters with several versions of
// editor documents, and characters with many attribute entries. Deterministic.
#pragma once

#include <cstddef>

#include "exchange/complete_book.h"

namespace pennox::bench {

struct NovelShape {
  size_t chapters = 100;
  size_t versions = 5;
  size_t words_per_version = 5000;
  size_t characters = 200;
  size_t attribute_lists = 18;
  size_t entries_per_list = 2;
};

exchange::CompleteBook long_novel(const NovelShape& shape = {});

}  // namespace pennox::bench
