// dictbuild: builds a dictionary set from its readable source (the usage
// text below; the source format in dictbuild.h).
#include <cstdio>
#include <string>

#include "tools/dictbuild/dictbuild.h"
#include "tools/toolio/toolio.h"

namespace {
const char k_usage[] =
    "usage: dictbuild [--forms DIR] SOURCE SET\n"
    "Builds a dictionary from its readable source (the statements are described\n"
    "in tools/dictbuild/dictbuild.h; suite/dict holds examples).\n"
    "  SOURCE       the source text\n"
    "  SET          the dictionary's path without \".dat\"/\".idx\"; its name is\n"
    "               pcqdd (a project dictionary) or sld (the system dictionary)\n"
    "  --forms DIR  the system directory whose forms file formsys names the fields\n"
    "               of \"field\" statements (build/sys); without it a source may\n"
    "               place data by offset only\n"
    "  --help       this text\n"
    "A dictionary of that name is replaced only once the new one is whole and\n"
    "on disk; a failed or interrupted build leaves it as it was.\n"
    "Exit code: 0 built, 1 the source or the build failed, 2 a bad command line.\n";
}  // namespace

int main(int argc, char **argv) {
  if (tool_help(argc, argv, k_usage)) return 0;
  const char *forms = nullptr;
  if (argc == 5 && std::string(argv[1]) == "--forms") {
    forms = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    std::fputs(k_usage, stderr);
    return 2;
  }
  std::string text, err;
  if (!db_read_file(argv[1], text)) {
    std::fprintf(stderr, "dictbuild: cannot read the source %s\n", argv[1]);
    return 1;
  }
  DBSOURCE src;
  if (!db_parse(text, src, err, forms)) {
    std::fprintf(stderr, "%s:%s\n", argv[1], err.c_str() + 4);
    return 1;
  }
  if (!db_write(src, argv[2], err)) {
    std::fprintf(stderr, "dictbuild: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
