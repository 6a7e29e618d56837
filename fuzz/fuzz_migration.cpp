// The migration file reader: the earlier desktop version's file, read strictly into its record.
#include <cstdint>
#include <string_view>

#include "migration/migration_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)pennox::migration::parse_migration_file(text);
  return 0;
}
