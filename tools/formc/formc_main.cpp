// formc: compiles form sources into a forms file set.
//   formc [--unchecked] SET SOURCE...
//                           SET is the set's path without extension, ending
//                           in formsys or formuser; it is created anew.
//                           --unchecked (for test fixtures that are
//                           defective on purpose) skips the form checks.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pfile.h"
#include "tools/formc/formsrc.h"

namespace {

bool read_file(const char *name, std::string &text) {
  int h = pf_open(name, PF_READ);
  if (h < 0) return false;
  int64_t n = pf_size(h);
  bool ok = n >= 0;
  if (ok) {
    text.resize(static_cast<size_t>(n));
    ok = pf_read_at(h, 0, text.data(), text.size()) == n;
  }
  pf_close(h);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  const bool unchecked = argc > 1 && std::string(argv[1]) == "--unchecked";
  const int first = unchecked ? 2 : 1;
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: formc [--unchecked] SET SOURCE...\n");
    return 2;
  }
  std::vector<FSREC> recs;
  for (int i = first + 1; i < argc; i++) {
    std::string text, err;
    if (!read_file(argv[i], text)) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      return 1;
    }
    std::vector<FSPAGE> pages;
    if (!fs_parse(text, pages, err) || (!unchecked && !fs_check(pages, err))) {
      std::fprintf(stderr, "%s: %s\n", argv[i], err.c_str());
      return 1;
    }
    for (const FSPAGE &p : pages) {
      if (!fs_encode(p, recs, err)) {
        std::fprintf(stderr, "%s: %s\n", argv[i], err.c_str());
        return 1;
      }
    }
  }
  std::string err;
  if (fs_write_set(argv[first], recs, err) != 1) {
    std::fprintf(stderr, "formc: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
