// A stand-in for the suite's menu program in tests: it appends its own name
// and its arguments as one line to the file SYRVEN_LOG names (when set) and
// exits with the code SYRVEN_EXIT gives (0 when unset).
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (const char *log = std::getenv("SYRVEN_LOG")) {
    if (FILE *f = std::fopen(log, "a")) {
      for (int i = 0; i < argc; ++i) std::fprintf(f, "%s%s", i ? " " : "", argv[i]);
      std::fputc('\n', f);
      std::fclose(f);
    }
  }
  const char *code = std::getenv("SYRVEN_EXIT");
  return code ? std::atoi(code) : 0;
}
