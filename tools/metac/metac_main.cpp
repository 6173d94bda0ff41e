// metac SOURCE SLDCMP SLDLST: compiles the metamodel source into "sld.cmp"
// and the label file "SLD.LST". A broken source writes nothing and ends with
// exit code 1, naming each fault.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/metac/metac.h"
#include "tools/toolio/toolio.h"

static int fail(const std::string &why) {
  fprintf(stderr, "metac: %s\n", why.c_str());
  return 1;
}

// Writes the bytes under a new name and puts it in place.
static int write_file(const char *dst, const std::vector<uint8_t> &img) {
  std::string why;
  return tool_write_file(dst, img, why) == 0 ? 0 : fail(why);
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: metac SOURCE SLDCMP SLDLST\n");
    return 2;
  }
  const char *src = argv[1];
  std::vector<char> text;
  std::string why;
  if (tool_read_file(src, text, why) != 0) return fail(why);

  METASRC m;
  std::vector<std::string> errors;
  if (metac_parse(text.data(), text.size(), m, errors) == 1) metac_check(m, errors);
  if (!errors.empty()) {
    for (const std::string &e : errors) fprintf(stderr, "%s: %s\n", src, e.c_str());
    return 1;
  }
  if (write_file(argv[2], metac_image(m)) != 0) return 1;
  return write_file(argv[3], metac_labels(m));
}
