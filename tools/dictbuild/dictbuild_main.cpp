// dictbuild [--forms <dir>] [--derive] <source> <set>: builds a dictionary
// set from its source; field statements use the system forms file in <dir>.
// With --derive (a project dictionary; <dir> is then its system directory,
// holding the metamodel too) the set gets its relationship records.
#include <cstdio>
#include <string>

#include "platform/input.h"
#include "tools/dictbuild/dictbuild.h"

int main(int argc, char **argv) {
  const char *forms = nullptr;
  bool derive = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--forms" && i + 1 < argc)
      forms = argv[++i];
    else if (a == "--derive")
      derive = true;
    else
      break;
  }
  if (argc - i != 2 || (derive && !forms)) {
    std::fprintf(stderr,
                 "usage: dictbuild [--forms <dir>] [--derive] <source> <set path without extension>\n"
                 "       (--derive needs --forms: the system directory)\n");
    return 2;
  }
  const char *source = argv[i], *set = argv[i + 1];
  std::string text, err;
  if (!db_read_file(source, text)) {
    std::fprintf(stderr, "dictbuild: cannot read %s\n", source);
    return 1;
  }
  DBSOURCE src;
  if (!db_parse(text, src, err, forms)) {
    std::fprintf(stderr, "%s:%s\n", source, err.c_str() + 4);
    return 1;
  }
  if (!db_write(src, set, err)) {
    std::fprintf(stderr, "dictbuild: %s\n", err.c_str());
    return 1;
  }
  pk_set_batch(true);  // nothing here waits for a key
  if (derive && !db_derive(src, set, forms, err)) {
    std::fprintf(stderr, "dictbuild: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
