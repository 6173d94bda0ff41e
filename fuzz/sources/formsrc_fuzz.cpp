// Fuzz target: the input as a form source, read, checked and encoded into
// forms-file records as the forms compiler does (nothing is written).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/formc/formsrc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<FSPAGE> pages;
  std::string err;
  if (!fs_parse(text, pages, err)) return 0;
  fs_check(pages, err);   // what the loader relies on; encoding must be safe either way
  std::vector<FSREC> recs;
  for (const FSPAGE &p : pages)
    if (!fs_encode(p, recs, err)) break;
  return 0;
}
