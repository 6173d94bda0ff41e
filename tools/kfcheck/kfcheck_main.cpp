// kfcheck: inspects keyed file sets.
//   kfcheck [-d] [-n] [-o] SET...
//     SET  the set's name without extension ("pcqdd", "C:\\DATA\\custfile")
//     -d   dump the headers;  -n  dump the records, nodes and keys too
//     -o   accept a set left marked open (update flag set)
// Checks every invariant of each set (see kfcheck.h) and prints what it
// finds. Exit code: 0 every set sound, 1 problems found, 2 a set unreadable.
#include <cstdio>
#include <cstring>

#include "keyfile/kfcheck.h"

int main(int argc, char **argv) {
  bool dump = false, nodes = false, allow_open = false;
  int rc = 0, sets = 0;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (std::strcmp(a, "-d") == 0) { dump = true; continue; }
    if (std::strcmp(a, "-n") == 0) { dump = nodes = true; continue; }
    if (std::strcmp(a, "-o") == 0) { allow_open = true; continue; }
    if (a[0] == '-') {
      fprintf(stderr, "kfcheck: unknown option %s\nusage: kfcheck [-d] [-n] [-o] SET...\n", a);
      return 2;
    }
    sets++;
    if (dump) kf_dump_set(a, stdout, nodes);
    KFCHECK c;
    int r = kf_check_set(a, nullptr, allow_open, c);
    if (r != KF_OK && r != 2) {
      printf("%s: cannot be read (error %d)\n", a, r);
      rc = 2;
      continue;
    }
    printf("%s: %ld records, %ld free, %ld nodes", a, c.records, c.free_blocks, c.nodes);
    for (size_t k = 0; k < c.keys.size(); k++) printf(", index %zu: %ld keys", k, c.keys[k]);
    printf("\n");
    for (const std::string &p : c.problems) printf("  %s\n", p.c_str());
    printf("%s: %s\n", a, c.problems.empty() ? "sound" : "PROBLEMS FOUND");
    if (!c.problems.empty() && rc == 0) rc = 1;
  }
  if (!sets) {
    fprintf(stderr, "usage: kfcheck [-d] [-n] [-o] SET...\n");
    return 2;
  }
  return rc;
}
