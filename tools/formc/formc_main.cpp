// formc: compiles form sources into a forms file set (the usage text below).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/formc/formsrc.h"
#include "tools/toolio/toolio.h"

namespace {

const char k_usage[] =
    "usage: formc [--unchecked] SET SOURCE...\n"
    "Compiles form sources (the format is described in tools/formc/formsrc.h;\n"
    "suite/forms holds the suite's) into a forms file set.\n"
    "  SET          the set's path without \".dat\"/\".idx\"; its name is formsys or\n"
    "               formuser\n"
    "  SOURCE       a form source, one form each\n"
    "  --unchecked  skip the form checks (for test fixtures defective on purpose)\n"
    "  --help       this text\n"
    "An old set of that name is replaced only once the new one is whole and on\n"
    "disk; a broken source writes nothing, naming each fault.\n"
    "Exit code: 0 compiled, 1 a source or the set failed, 2 a bad command line.\n";

}  // namespace

// Sources are read, parsed, checked and encoded one after another into recs, and fs_write_set runs
// only after the last one has passed, so a fault in a later source cannot leave a set with only
// the earlier ones in it.
int main(int argc, char **argv) {
  if (tool_help(argc, argv, k_usage)) return 0;
  const bool unchecked = argc > 1 && std::string(argv[1]) == "--unchecked";
  // Index of SET. For "formc --unchecked formuser a.src" it is 2 and argc is 4, the least the test
  // below lets through; --unchecked counts only as the first argument.
  const int first = unchecked ? 2 : 1;
  if (argc < first + 2 || argv[first][0] == '-') {
    std::fputs(k_usage, stderr);
    return 2;
  }
  std::vector<FSREC> recs;
  for (int i = first + 1; i < argc; i++) {
    std::vector<char> bytes;
    std::string err;
    if (tool_read_file(argv[i], bytes, err) != 0) {
      std::fprintf(stderr, "formc: %s\n", err.c_str());
      return 1;
    }
    const std::string text(bytes.begin(), bytes.end());
    std::vector<FSPAGE> pages;
    // --unchecked leaves out fs_check alone: fs_encode still refuses fields that overlap or run
    // off the screen. Each source is checked by itself, so a page name used in two sources comes
    // out only when fs_write_set adds the second.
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
