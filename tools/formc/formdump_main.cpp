// formdump: prints compiled forms back as source.
//   formdump SET [NAME...]   each named form with its continuation pages;
//                            without names the page names the set holds.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/formc/formsrc.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: formdump SET [NAME...]\n");
    return 2;
  }
  if (argc == 2) {
    std::vector<std::string> names;
    int st = fs_set_names(argv[1], names);
    if (st != 1) {
      std::fprintf(stderr, "formdump: cannot read %s (status %d)\n", argv[1], st);
      return 1;
    }
    for (const std::string &n : names) std::printf("%s\n", n.c_str());
    return 0;
  }
  int rc = 0;
  for (int i = 2; i < argc; i++) {
    FORMDEF *f = nullptr;
    int st = fs_load_from_set(argv[1], argv[i], &f, 0);
    if (st != 1) {
      std::fprintf(stderr, "formdump: %s: status %d\n", argv[i], st);
      rc = 1;
      continue;
    }
    if (i > 2) std::printf("\n");
    std::fputs(fs_print(f).c_str(), stdout);
    form_free(f);
  }
  return rc;
}
