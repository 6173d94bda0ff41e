// msgc SOURCE OUTPUT: compiles the message source into the message file.
// A broken source writes nothing and ends with exit code 1, naming each
// fault.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/msgc/msgc.h"
#include "tools/toolio/toolio.h"

static int fail(const std::string &why) {
  fprintf(stderr, "msgc: %s\n", why.c_str());
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: msgc SOURCE OUTPUT\n");
    return 2;
  }
  const char *src = argv[1], *dst = argv[2];
  std::vector<char> text;
  std::string why;
  if (tool_read_file(src, text, why) != 0) return fail(why);

  MSGSRC m;
  std::vector<std::string> errors;
  msgc_parse(text.data(), text.size(), m, errors);
  msgc_check(m, errors);
  if (!errors.empty()) {
    for (const std::string &e : errors) fprintf(stderr, "%s: %s\n", src, e.c_str());
    return 1;
  }

  std::vector<uint8_t> img = msgc_image(m);
  if (tool_write_file(dst, img, why) != 0) return fail(why);
  return 0;
}
