// kfrecover: recovers keyed file sets left marked open by a program that
// did not close them (the files the programs refuse with "not closed
// properly").
//   kfrecover [-f] SET...
//     SET  the set's name without extension ("pcqdd", "C:\\DATA\\custfile")
//     -f   also rebuild a set that was closed properly but is damaged
// For each set: checks it, rebuilds its space and indexes from the data
// file when it was left open (or, with -f, when the check finds it
// damaged), checks it again and only then clears the marks. An index file
// whose headers are lost is made again from the set's definition. Records
// whose key another record already holds are written to "<SET>.dup".
// Prints what it found and what it did.
// Exit code: 0 every set sound, 1 problems remain, 2 a set unreadable.
#include <cstdio>
#include <cstring>

#include "keyfile/recover.h"

int main(int argc, char **argv) {
  bool force = false;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; first++) {
    if (std::strcmp(argv[first], "-f") != 0) {
      fprintf(stderr, "kfrecover: unknown option %s\n", argv[first]);
      first = argc;
      break;
    }
    force = true;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: kfrecover [-f] SET...\n");
    return 2;
  }
  int rc = 0;
  for (int i = first; i < argc; i++) {
    const char *name = argv[i];
    KFRECOVER r;
    int e = kf_recover_set(name, nullptr, r, force);
    if (e == KF_OK || e == 2) printf("%s: %s\n", name, r.marked ? "left open" : "closed properly");
    for (const std::string &s : r.found) printf("  found: %s\n", s.c_str());
    for (const std::string &s : r.done) printf("  done:  %s\n", s.c_str());
    if (e == KF_OK) {
      printf("%s: sound, %ld records\n", name, r.records);
    } else if (e == 2) {
      printf("%s: PROBLEMS REMAIN\n", name);
      if (rc < 1) rc = 1;
    } else {
      printf("%s: cannot be recovered (error %d)\n", name, e);
      rc = 2;
    }
  }
  return rc;
}
