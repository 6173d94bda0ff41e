// metac: compiles the metamodel source into "sld.cmp" and the label file
// "SLD.LST" (the usage text below).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/metac/metac.h"
#include "tools/toolio/toolio.h"

static const char k_usage[] =
    "usage: metac SOURCE SLDCMP SLDLST\n"
    "Compiles the metamodel source (entity types, verbs, relationship fields and\n"
    "types, diagram maps and Summary labels; the format is described in\n"
    "tools/metac/metac.h, suite/meta/sld.meta is the suite's) into the metamodel\n"
    "file and the label file.\n"
    "  SOURCE  the metamodel source\n"
    "  SLDCMP  the metamodel file to write (sld.cmp of the system directory)\n"
    "  SLDLST  the label file to write (SLD.LST)\n"
    "  --help  this text\n"
    "Each file is replaced only once its new contents are whole and on disk; a\n"
    "broken source writes nothing, naming each fault.\n"
    "Exit code: 0 compiled, 1 the source or a file failed, 2 a bad command line.\n";

// Returns 1, the exit code for a failed source or file, so a caller can print the reason and leave
// in one return.
static int fail(const std::string &why) {
  fprintf(stderr, "metac: %s\n", why.c_str());
  return 1;
}

// Writes the bytes under a new name and puts it in place.
static int write_file(const char *dst, const std::vector<uint8_t> &img) {
  std::string why;
  // Any result but 0 is printed with its reason and becomes 1, so main can use the value as its
  // exit code.
  return tool_write_file(dst, img, why) == 0 ? 0 : fail(why);
}

int main(int argc, char **argv) {
  if (tool_help(argc, argv, k_usage)) return 0;
  // The program name and the three paths make 4.
  if (argc != 4) {
    fputs(k_usage, stderr);
    return 2;
  }
  const char *src = argv[1];
  std::vector<char> text;
  std::string why;
  if (tool_read_file(src, text, why) != 0) return fail(why);

  METASRC m;
  std::vector<std::string> errors;
  // The check runs only on a source that parsed whole, since entries lost to a parse error would
  // raise further errors. Its result is not needed: the error list decides below.
  if (metac_parse(text.data(), text.size(), m, errors) == 1) metac_check(m, errors);
  if (!errors.empty()) {
    for (const std::string &e : errors) fprintf(stderr, "%s: %s\n", src, e.c_str());
    return 1;
  }
  // Both writes come after the error test. A failure here returns before the label file is
  // touched.
  if (write_file(argv[2], metac_image(m)) != 0) return 1;
  return write_file(argv[3], metac_labels(m));
}
