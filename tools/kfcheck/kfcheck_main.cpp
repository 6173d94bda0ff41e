// kfcheck: inspects keyed file sets (the usage text below). Checks every
// invariant of each set (see kfcheck.h) and prints what it finds.
#include <cstdio>
#include <cstring>

#include "keyfile/kferr.h"
#include "keyfile/kfcheck.h"
#include "keyfile/setlock.h"
#include "tools/toolio/toolio.h"

namespace {
const char k_usage[] =
    "usage: kfcheck [-d] [-n] [-o] SET...\n"
    "Checks keyed-file sets (dictionaries, forms files, data files): every record,\n"
    "the free space, and every key of every index against the records. The files\n"
    "are only read.\n"
    "  SET     a set's name without \".dat\"/\".idx\" (build/sample/pcqdd)\n"
    "  -d      print the headers of its files too\n"
    "  -n      print its records, nodes and keys too (with the headers)\n"
    "  -o      check a set marked open as it stands (one a running program has\n"
    "          open is otherwise not checked)\n"
    "  --help  this text\n"
    "Exit code: 0 every set sound, 1 problems found, 2 a set cannot be read or\n"
    "is in use (without -o).\n";
}  // namespace

int main(int argc, char **argv) {
  if (tool_help(argc, argv, k_usage)) return 0;
  bool dump = false, nodes = false, allow_open = false;
  int rc = 0, sets = 0;
  // Options and sets are taken in one pass, so an option affects only the sets after it: "kfcheck
  // A -d B" prints headers for B alone. An unknown option ends the run at once, after the sets
  // before it were checked.
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (std::strcmp(a, "-d") == 0) { dump = true; continue; }
    // Sets dump as well, since the dump that prints nodes is made only when dump is set.
    if (std::strcmp(a, "-n") == 0) { dump = nodes = true; continue; }
    if (std::strcmp(a, "-o") == 0) { allow_open = true; continue; }
    if (a[0] == '-') {
      fprintf(stderr, "kfcheck: unknown option %s\n%s", a, k_usage);
      return 2;
    }
    sets++;
    // Comes before the check, so the dump is printed even for a set that is then refused as in
    // use.
    if (dump) kf_dump_set(a, stdout, nodes);
    KFCHECK c;
    int r = kf_check_set(a, nullptr, allow_open, c);
    // A result of 2 is not a read failure: the counts and problems in c are still reported below,
    // unless the set is in use and -o was not given.
    if (r != KF_OK && r != 2) {
      printf("%s: cannot be read: %s\n", a, kf_error_words(a, r).c_str());
      rc = 2;
      continue;
    }
    // A set marked open is a running program's when it holds the set's
    // lock: not left open, and nothing to repair.
    const bool in_use = r == 2 && kf_set_in_use(a);
    if (in_use && !allow_open) {
      printf("%s: not checked: %s\n", a, kf_error_words(a, KF_ERR_INUSE).c_str());
      rc = 2;
      continue;
    }
    printf("%s: %ld records, %ld free, %ld nodes", a, c.records, c.free_blocks, c.nodes);
    for (size_t k = 0; k < c.keys.size(); k++) printf(", index %zu: %ld keys", k, c.keys[k]);
    printf("\n");
    if (in_use) printf("  in use by a running program: checked as it stands, without what it has not written yet\n");
    for (const std::string &p : c.problems) printf("  %s\n", p.c_str());
    printf("%s: %s\n", a, c.problems.empty() ? "sound" : "PROBLEMS FOUND");
    // The exit code keeps the worst result: 1 never replaces a 2 from an earlier set, while a
    // later 2 replaces a 1.
    if (!c.problems.empty() && rc == 0) rc = 1;
  }
  // Reached with options alone, such as "kfcheck -d".
  if (!sets) {
    fputs(k_usage, stderr);
    return 2;
  }
  return rc;
}
