// kfrecover: recovers keyed file sets left marked open by a program that
// did not close them (the usage text below says how). Prints what it found
// and what it did.
#include <cstdio>
#include <cstring>

#include "keyfile/kferr.h"
#include "keyfile/recover.h"
#include "keyfile/setlock.h"
#include "tools/toolio/toolio.h"

namespace {
const char k_usage[] =
    "usage: kfrecover [-f] SET...\n"
    "Repairs keyed-file sets that a program left marked open when it did not end\n"
    "(the sets the programs refuse as not closed properly): checks the set,\n"
    "rebuilds its free space and indexes from the data file, keeping every record\n"
    "(one whose key another record holds already goes to SET.dup), makes an index\n"
    "file whose headers are lost again, checks the set again and only then marks\n"
    "it closed. A set whose repair fails is left as it was. A set that a running\n"
    "program has open is not touched; no program may open one while it is repaired.\n"
    "  SET     a set's name without \".dat\"/\".idx\" (build/sample/pcqdd)\n"
    "  -f      also rebuild a set that was closed properly but is damaged\n"
    "  --help  this text\n"
    "Exit code: 0 every set sound, 1 problems remain, 2 a set cannot be read or\n"
    "is in use.\n";
}  // namespace

int main(int argc, char **argv) {
  if (tool_help(argc, argv, k_usage)) return 0;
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
    fputs(k_usage, stderr);
    return 2;
  }
  int rc = 0;
  for (int i = first; i < argc; i++) {
    const char *name = argv[i];
    // The set's lock, held for the whole repair: refused while a live
    // program has the set open, and no program opens it under our feet.
    int held = -1;
    if (int e = kf_hold_set(name, held); e != KF_OK) {
      printf("%s: not recovered: %s\n", name, kf_error_words(name, e).c_str());
      rc = 2;
      continue;
    }
    KFRECOVER r;
    int e = kf_recover_set(name, nullptr, r, force);
    kf_release_set(held);
    if (e == KF_OK || e == 2) printf("%s: %s\n", name, r.marked ? "left open" : "closed properly");
    for (const std::string &s : r.found) printf("  found: %s\n", s.c_str());
    for (const std::string &s : r.done) printf("  done:  %s\n", s.c_str());
    if (e == KF_OK) {
      printf("%s: sound, %ld records\n", name, r.records);
    } else if (e == 2) {
      printf("%s: PROBLEMS REMAIN\n", name);
      if (rc < 1) rc = 1;
    } else {
      printf("%s: cannot be recovered: %s\n", name, kf_error_words(name, e).c_str());
      rc = 2;
    }
  }
  return rc;
}
