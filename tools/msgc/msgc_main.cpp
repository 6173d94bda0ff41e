// msgc: compiles the message source into the message file (the usage
// text below).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/msgc/msgc.h"
#include "tools/toolio/toolio.h"

static const char k_usage[] =
    "usage: msgc SOURCE OUTPUT\n"
    "Compiles the message source (a number and a quoted text a line;\n"
    "suite/messages/qdd190.txt is the suite's) into the message file, checking\n"
    "the lengths and blanks the programs rely on.\n"
    "  SOURCE  the message source\n"
    "  OUTPUT  the message file to write (qdd190.msg of the system directory)\n"
    "  --help  this text\n"
    "The file is replaced only once its new contents are whole and on disk; a\n"
    "broken source writes nothing, naming each fault.\n"
    "Exit code: 0 compiled, 1 the source or the file failed, 2 a bad command line.\n";

// Reports a failure that belongs to no single source line and yields 1, so that main can return
// the call itself.
static int fail(const std::string &why) {
  fprintf(stderr, "msgc: %s\n", why.c_str());
  return 1;
}

int main(int argc, char **argv) {
  if (tool_help(argc, argv, k_usage)) return 0;
  if (argc != 3) {
    fputs(k_usage, stderr);
    return 2;
  }
  const char *src = argv[1], *dst = argv[2];
  std::vector<char> text;
  std::string why;
  if (tool_read_file(src, text, why) != 0) return fail(why);

  MSGSRC m;
  std::vector<std::string> errors;
  // Both results are dropped because errors gathers the faults of both calls. The layout check
  // runs even after a parse error, so one run can list faults of both kinds.
  msgc_parse(text.data(), text.size(), m, errors);
  msgc_check(m, errors);
  if (!errors.empty()) {
    for (const std::string &e : errors) fprintf(stderr, "%s: %s\n", src, e.c_str());
    return 1;
  }

  // dst is first touched after this point, so a source with errors leaves an older message file as
  // it was.
  std::vector<uint8_t> img = msgc_image(m);
  if (tool_write_file(dst, img, why) != 0) return fail(why);
  return 0;
}
