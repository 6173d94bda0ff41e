// metac SOURCE SLDCMP SLDLST: compiles the metamodel source into "sld.cmp"
// and the label file "SLD.LST". A broken source writes nothing and ends with
// exit code 1, naming each fault.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pfile.h"
#include "tools/metac/metac.h"

static int fail(const char *what, const char *name) {
  fprintf(stderr, "metac: %s %s\n", what, name);
  return 1;
}

// Writes the bytes under a new name and puts it in place.
static int write_file(const char *dst, const std::vector<uint8_t> &img) {
  std::string tmp = std::string(dst) + ".new";
  int h = pf_open(tmp.c_str(), PF_RDWR | PF_CREATE | PF_TRUNC);
  if (h < 0) return fail("cannot create", tmp.c_str());
  long put = img.empty() ? 0 : pf_write_at(h, 0, img.data(), img.size());
  int synced = pf_sync(h);
  int closed = pf_close(h);
  if (put != (long)img.size() || synced != 0 || closed < 0) {
    pf_remove(tmp.c_str());
    return fail("cannot write", tmp.c_str());
  }
  if (pf_exists(dst) && pf_remove(dst) != 0) {
    pf_remove(tmp.c_str());
    return fail("cannot replace", dst);
  }
  if (pf_rename(tmp.c_str(), dst) != 0) {
    pf_remove(tmp.c_str());
    return fail("cannot rename to", dst);
  }
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: metac SOURCE SLDCMP SLDLST\n");
    return 2;
  }
  const char *src = argv[1];
  int h = pf_open(src, PF_READ);
  if (h < 0) return fail("cannot open", src);
  int64_t size = pf_size(h);
  if (size < 0 || size > (1 << 20)) {
    pf_close(h);
    return fail("cannot read (or too large)", src);
  }
  std::vector<char> text((size_t)size);
  long got = size ? pf_read_at(h, 0, text.data(), text.size()) : 0;
  pf_close(h);
  if (got != size) return fail("cannot read", src);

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
