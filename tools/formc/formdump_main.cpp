// formdump: prints compiled forms back as source.
//   formdump SET [NAME...]   each named form with its continuation pages;
//                            without names the page names the set holds.
#include <cstdio>
#include <string>
#include <vector>

#include "keyfile/kferr.h"
#include "tools/formc/formsrc.h"
#include "tools/toolio/toolio.h"

namespace {
const char k_usage[] =
    "usage: formdump SET [NAME...]\n"
    "Prints compiled forms back as source.\n"
    "  SET     a forms file set's path without \".dat\"/\".idx\"\n"
    "  NAME    a form to print, with its continuation pages; without names the\n"
    "          names of the pages the set holds are listed\n"
    "  --help  this text\n"
    "Exit code: 0 printed, 1 a form or the set cannot be read, 2 a bad command line.\n";
}  // namespace

int main(int argc, char **argv) {
  if (tool_help(argc, argv, k_usage)) return 0;
  if (argc < 2 || argv[1][0] == '-') {
    std::fputs(k_usage, stderr);
    return 2;
  }
  if (argc == 2) {
    std::vector<std::string> names;
    // 1 is success for the set functions; any other status is put into words with the set's path.
    int st = fs_set_names(argv[1], names);
    if (st != 1) {
      std::fprintf(stderr, "formdump: %s\n", kf_error_words(argv[1], st).c_str());
      return 1;
    }
    for (const std::string &n : names) std::printf("%s\n", n.c_str());
    return 0;
  }
  // One name that fails does not stop the others: its message goes to stderr, the loop goes on,
  // and rc keeps the 1 until the end.
  int rc = 0;
  for (int i = 2; i < argc; i++) {
    FORMDEF *f = nullptr;
    // The set is opened and closed again for each name. The loaded form belongs to this loop,
    // which frees it once it is printed.
    int st = fs_load_from_set(argv[1], argv[i], &f, 0);
    if (st != 1) {
      // 101 has words of its own because the fault lies in the name asked for and not in the set.
      std::fprintf(stderr, "formdump: %s: %s\n", argv[i],
                   st == 101 ? "no such form in the set" : kf_error_words(argv[1], st).c_str());
      rc = 1;
      continue;
    }
    if (i > 2) std::printf("\n");
    std::fputs(fs_print(f).c_str(), stdout);
    form_free(f);
  }
  return rc;
}
