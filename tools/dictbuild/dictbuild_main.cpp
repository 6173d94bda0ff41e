// dictbuild: builds a dictionary set from its readable source (the usage
// text below; the source format in dictbuild.h).
#include <cstdio>
#include <string>

#include "platform/input.h"
#include "tools/dictbuild/dictbuild.h"
#include "tools/toolio/toolio.h"

namespace {
const char k_usage[] =
    "usage: dictbuild [--forms DIR] [--derive] SOURCE SET\n"
    "Builds a dictionary from its readable source (the statements are described\n"
    "in tools/dictbuild/dictbuild.h; suite/dict holds examples).\n"
    "  SOURCE       the source text\n"
    "  SET          the dictionary's path without \".dat\"/\".idx\"; its name is\n"
    "               pcqdd (a project dictionary) or sld (the system dictionary)\n"
    "  --forms DIR  the system directory whose forms file formsys names the fields\n"
    "               of \"field\" statements (build/sys); without it a source may\n"
    "               place data by offset only\n"
    "  --derive     (a project dictionary, with --forms) give it the relationship\n"
    "               records its entities' forms and the diagrams in its directory\n"
    "               imply, as the programs keep them\n"
    "  --help       this text\n"
    "A dictionary of that name is replaced only once the new one is whole and\n"
    "on disk; a failed or interrupted build leaves it as it was.\n"
    "Exit code: 0 built, 1 the source or the build failed, 2 a bad command line.\n";
}  // namespace

int main(int argc, char **argv) {
  if (tool_help(argc, argv, k_usage)) return 0;
  const char *forms = nullptr;
  bool derive = false;
  int i = 1;
  // Options are read up to the first argument that is not one, and i is then the index of SOURCE.
  // A "--forms" with nothing after it also stops the loop and leaves a single argument, which the
  // count below refuses.
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--forms" && i + 1 < argc)
      forms = argv[++i];
    else if (a == "--derive")
      derive = true;
    else
      break;
  }
  // SOURCE may not begin with '-', so a mistyped option as in "--x SET" ends here with code 2
  // instead of being opened as a file.
  if (argc - i != 2 || argv[i][0] == '-' || (derive && !forms)) {
    if (derive && !forms) std::fputs("dictbuild: --derive needs --forms (the system directory)\n", stderr);
    std::fputs(k_usage, stderr);
    return 2;
  }
  const char *source = argv[i], *set = argv[i + 1];
  std::string text, err;
  if (!db_read_file(source, text)) {
    std::fprintf(stderr, "dictbuild: cannot read the source %s\n", source);
    return 1;
  }
  DBSOURCE src;
  if (!db_parse(text, src, err, forms)) {
    std::fprintf(stderr, "%s:%s\n", source, err.c_str() + 4);
    return 1;
  }
  pk_set_batch(true);  // nothing here waits for a key
  // The relationship records are derived in the new set before it takes the
  // old one's place, from the diagrams beside the old one.
  const std::string dir = db_set_directory(set);
  // An empty function means db_write has no step to run before the swap.
  DBBEFORE before = nullptr;
  // The lambda holds references to locals of main, which outlive the db_write call that runs it.
  // db_derive puts its message into the same err that is printed below when the build fails.
  if (derive)
    before = [&](const char *built) { return db_derive(src, built, forms, err, dir.c_str()); };
  if (!db_write(src, set, err, before)) {
    std::fprintf(stderr, "dictbuild: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
