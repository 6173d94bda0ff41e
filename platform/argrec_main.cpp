// argrec: a stand-in program for tests of what starts other programs. It
// writes each of its arguments followed by a NUL byte into the file named by
// ARGREC_FILE, copies the file named by its last argument to ARGREC_FILE
// followed by ".data" (when that file can be read), writes the text of
// ARGREC_ANSWER to its standard output and ends with the exit code in
// ARGREC_EXIT (0 when unset).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
  const char *rec = std::getenv("ARGREC_FILE");
  if (rec && *rec) {
    if (FILE *f = std::fopen(rec, "wb")) {
      for (int i = 0; i < argc; ++i) std::fwrite(argv[i], 1, std::string(argv[i]).size() + 1, f);
      std::fclose(f);
    }
    FILE *in = argc > 1 ? std::fopen(argv[argc - 1], "rb") : nullptr;
    if (in) {
      if (FILE *out = std::fopen((std::string(rec) + ".data").c_str(), "wb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
        std::fclose(out);
      }
      std::fclose(in);
    }
  }
  if (const char *a = std::getenv("ARGREC_ANSWER")) std::fputs(a, stdout);
  const char *e = std::getenv("ARGREC_EXIT");
  return e ? std::atoi(e) : 0;
}
