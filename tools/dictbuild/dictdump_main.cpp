// dictdump <set>: lists a dictionary's records by key.
#include <cstdio>
#include <string>

#include "tools/dictbuild/dictbuild.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dictdump <set path without extension>\n");
    return 2;
  }
  std::string out, err;
  const int ok = db_dump(argv[1], out, err);
  std::fputs(out.c_str(), stdout);
  if (!ok) {
    std::fprintf(stderr, "dictdump: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
