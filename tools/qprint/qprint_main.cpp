// qprint NAME: the print spooler (tools/qprint/qprint.h).
#include <cstdio>
#include <string>

#include "tools/qprint/qprint.h"

int main(int argc, char **argv) {
  std::string answer;
  int rc = qp_print(argc > 1 ? argv[1] : nullptr, answer);
  std::fwrite(answer.data(), 1, answer.size(), stdout);
  // When the answer cannot be flushed to standard output, 1 is returned even for a queued file.
  return std::fflush(stdout) == 0 ? rc : 1;
}
