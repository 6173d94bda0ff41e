// dictdump: lists a dictionary's records by key (the usage text below).
#include <cstdio>
#include <string>

#include "tools/dictbuild/dictbuild.h"
#include "tools/toolio/toolio.h"

namespace {
const char k_usage[] =
    "usage: dictdump [--forms DIR] SET\n"
    "Lists a dictionary's records in key order: the LOG record, each entity with\n"
    "its audit fields and data, each relationship record with its entries, and\n"
    "the intent record. The set is only read.\n"
    "  SET          the dictionary's path without \".dat\"/\".idx\"\n"
    "  --forms DIR  the system directory whose forms file formsys gives each\n"
    "               type's fields (build/sys): the data is then shown field by\n"
    "               field as dictbuild's field statements write it, binary\n"
    "               fields as numbers; without it, as text and hex runs at\n"
    "               their record offsets\n"
    "  --help       this text\n"
    "Exit code: 0 listed, 1 the set cannot be read whole, 2 a bad command line.\n";
}  // namespace

int main(int argc, char **argv) {
  if (tool_help(argc, argv, k_usage)) return 0;
  const char *forms = nullptr;
  // The option is recognised only ahead of SET and with exactly four arguments; "dictdump SET
  // --forms DIR" keeps argc at 4 and ends in the usage text with exit code 2.
  if (argc == 4 && std::string(argv[1]) == "--forms") {
    forms = argv[2];
    // Shifting by two lets both forms share the code below: for "dictdump --forms build/sys
    // pcqdd", argv[1] becomes pcqdd and argc 2. argv[0] is then the directory, no longer the
    // program name.
    argv += 2;
    argc -= 2;
  }
  if (argc != 2) {
    std::fputs(k_usage, stderr);
    return 2;
  }
  std::string out, err;
  // A null forms means the option was not given; a zero result means failure, with err holding the
  // reason.
  const int ok = db_dump(argv[1], out, err, forms);
  // Printed before the result is tested, so any text db_dump put in out before failing still
  // reaches stdout, while the message goes to stderr.
  std::fputs(out.c_str(), stdout);
  if (!ok) {
    std::fprintf(stderr, "dictdump: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
