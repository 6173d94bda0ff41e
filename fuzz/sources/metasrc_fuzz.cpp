// Fuzz target: the input as a metamodel source, read and checked, and when
// it passes, made into the images of "sld.cmp" and "SLD.LST" (in memory).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/metac/metac.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  METASRC m;
  std::vector<std::string> errors;
  if (metac_parse(reinterpret_cast<const char *>(data), size, m, errors) != 1) return 0;
  if (metac_check(m, errors) != 1 || !errors.empty()) return 0;
  std::vector<uint8_t> cmp = metac_image(m), lst = metac_labels(m);
  return cmp.empty() ? 0 : 0;
}
