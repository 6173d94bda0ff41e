// Fuzz target: the input as a dictionary source, read as the dictionary
// builder reads it (without forms: field statements are refused), and the
// stored length of every record it makes.
#include <cstdint>
#include <string>

#include "tools/dictbuild/dictbuild.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  DBSOURCE src;
  std::string err;
  if (db_parse(text, src, err) != 1) return 0;
  long total = 0;
  for (const DBREC &r : src.recs) total += db_stored_length(r);
  return total < 0 ? 0 : 0;
}
