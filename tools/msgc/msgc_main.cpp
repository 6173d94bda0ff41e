// msgc SOURCE OUTPUT: compiles the message source into the message file.
// A broken source writes nothing and ends with exit code 1, naming each
// fault.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pfile.h"
#include "tools/msgc/msgc.h"

static int fail(const char *what, const char *name) {
  fprintf(stderr, "msgc: %s %s\n", what, name);
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: msgc SOURCE OUTPUT\n");
    return 2;
  }
  const char *src = argv[1], *dst = argv[2];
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

  MSGSRC m;
  std::vector<std::string> errors;
  msgc_parse(text.data(), text.size(), m, errors);
  msgc_check(m, errors);
  if (!errors.empty()) {
    for (const std::string &e : errors) fprintf(stderr, "%s: %s\n", src, e.c_str());
    return 1;
  }

  std::vector<uint8_t> img = msgc_image(m);
  std::string tmp = std::string(dst) + ".new";
  h = pf_open(tmp.c_str(), PF_RDWR | PF_CREATE | PF_TRUNC);
  if (h < 0) return fail("cannot create", tmp.c_str());
  long put = pf_write_at(h, 0, img.data(), img.size());
  int synced = pf_sync(h);
  int closed = pf_close(h);
  if (put != (long)img.size() || synced != 0 || closed < 0) {
    pf_remove(tmp.c_str());
    return fail("cannot write", tmp.c_str());
  }
  // The file layer, like DOS, renames only onto a free name.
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
