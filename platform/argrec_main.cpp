// argrec: a stand-in program for tests of what starts other programs. It
// writes each of its arguments followed by a NUL byte into the file named by
// ARGREC_FILE, copies the file named by its last argument to ARGREC_FILE
// followed by ".data" (when that file can be read), writes "NAME=value"
// lines for the variables that ARGREC_VARS names (separated by blanks) to
// ARGREC_FILE followed by ".env", writes the text of ARGREC_ANSWER to its
// standard output and ends with the exit code in ARGREC_EXIT (0 when
// unset).
#include <cstdio>
#include <cstdlib>
#include <sstream>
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
    const char *vars = std::getenv("ARGREC_VARS");
    if (FILE *env = vars ? std::fopen((std::string(rec) + ".env").c_str(), "wb") : nullptr) {
      std::istringstream names(vars);
      for (std::string name; names >> name;) {
        const char *v = std::getenv(name.c_str());
        std::fprintf(env, "%s=%s\n", name.c_str(), v ? v : "(unset)");
      }
      std::fclose(env);
    }
  }
  if (const char *a = std::getenv("ARGREC_ANSWER")) std::fputs(a, stdout);
  const char *e = std::getenv("ARGREC_EXIT");
  return e ? std::atoi(e) : 0;
}
