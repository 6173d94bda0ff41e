// Fuzz target: the input as a message source, read and checked, and when it
// passes, made into the message file's image (in memory).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/msgc/msgc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  MSGSRC m;
  std::vector<std::string> errors;
  msgc_parse(reinterpret_cast<const char *>(data), size, m, errors);
  msgc_check(m, errors);
  if (!errors.empty()) return 0;
  std::vector<uint8_t> img = msgc_image(m);
  return img.empty() ? 0 : 0;
}
