// graphc [--test-defects LIST] METAMODEL SOURCE OUTPUT: compiles a diagram
// source (graphsrc.h) into a diagram file, checking it against the
// metamodel source. A broken source writes nothing and ends with exit code
// 1, naming each fault.
//
// --test-defects is for the tests of the reader and renamer only: a
// comma-separated list of "unchecked" (no checks), "unpadded" (name lines
// not padded to 32) and "lf" (lines end with LF alone).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dict/graphfile.h"
#include "tools/graphc/graphsrc.h"
#include "tools/metac/metac.h"
#include "tools/toolio/toolio.h"

static int fail(const std::string &why) {
  fprintf(stderr, "graphc: %s\n", why.c_str());
  return 1;
}

static bool read_text(const char *name, std::string &text, std::string &why) {
  std::vector<char> bytes;
  if (tool_read_file(name, bytes, why) != 0) return false;
  text.assign(bytes.begin(), bytes.end());
  return true;
}

int main(int argc, char **argv) {
  GRWRITE how;
  bool checked = true;
  int a = 1;
  if (argc == 6 && !std::strcmp(argv[1], "--test-defects")) {
    std::string list = std::string(argv[2]) + ",";
    for (size_t i = 0, j; (j = list.find(',', i)) != std::string::npos; i = j + 1) {
      std::string d = list.substr(i, j - i);
      if (d == "unchecked") checked = false;
      else if (d == "unpadded") how.unpadded = true;
      else if (d == "lf") how.lf = true;
      else return fail("unknown defect " + d);
    }
    a = 3;
  }
  if (argc - a != 3) {
    fprintf(stderr, "usage: graphc [--test-defects LIST] METAMODEL SOURCE OUTPUT\n");
    return 2;
  }
  std::string why, metatext, text;
  if (!read_text(argv[a], metatext, why) || !read_text(argv[a + 1], text, why)) return fail(why);

  std::vector<std::string> errors;
  METASRC meta;
  if (metac_parse(metatext.data(), metatext.size(), meta, errors) != 1) {
    for (const std::string &e : errors) fprintf(stderr, "%s: %s\n", argv[a], e.c_str());
    return 1;
  }
  GRSOURCE src;
  if (graphsrc_parse(text, src, errors) == 1 && checked) graphsrc_check(src, meta, errors);
  if (!errors.empty()) {
    for (const std::string &e : errors) fprintf(stderr, "%s: %s\n", argv[a + 1], e.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes;
  if (graph_encode(src.doc, how, bytes, why) != 1) return fail(std::string(argv[a + 1]) + ": " + why);
  return tool_write_file(argv[a + 2], bytes, why) == 0 ? 0 : fail(why);
}
