// dictbuild [--forms <dir>] <source> <set>: builds a dictionary set from its
// source; field statements use the system forms file in <dir>.
#include <cstdio>
#include <string>

#include "tools/dictbuild/dictbuild.h"

int main(int argc, char **argv) {
  const char *forms = nullptr;
  if (argc == 5 && std::string(argv[1]) == "--forms") {
    forms = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: dictbuild [--forms <dir>] <source> <set path without extension>\n");
    return 2;
  }
  std::string text, err;
  if (!db_read_file(argv[1], text)) {
    std::fprintf(stderr, "dictbuild: cannot read %s\n", argv[1]);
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
