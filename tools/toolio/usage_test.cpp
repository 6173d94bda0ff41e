// The suite's own commands as a user meets them: --help gives a usage that
// names every option, a bad command line gives it too with exit code 2, and
// a missing file is said in words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sys.h"

namespace {

std::string bin(const std::string &rel) { return std::string(std::getenv("SUITE_BINARY_DIR")) + "/" + rel; }

// The program's exit code, its standard output (with and_errors its
// standard error too) in out.
int run(const std::string &prog, const std::vector<std::string> &args, std::string &out, bool and_errors = false) {
  std::vector<const char *> argv{prog.c_str()};
  for (const std::string &a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return pp_run_capture(prog.c_str(), argv.data(), out, 1 << 20, and_errors);
}

TEST(ToolUsage, HelpNamesEveryOptionAndTheExitCodes) {
  struct Case {
    const char *path;
    std::vector<const char *> words;   // options and arguments the usage explains
  } cases[] = {
      {"tools/kfcheck/kfcheck", {"SET", "-d", "-n", "-o", "--help", "Exit code"}},
      {"tools/kfrecover/kfrecover", {"SET", "-f", "--help", "Exit code"}},
      {"tools/dictbuild/dictbuild", {"SOURCE", "SET", "--forms", "pcqdd", "sld", "--help", "Exit code"}},
      {"tools/dictbuild/dictdump", {"SET", "--forms", "--help", "Exit code"}},
      {"tools/formc/formc", {"SET", "SOURCE", "--unchecked", "formsys", "formuser", "--help", "Exit code"}},
      {"tools/formc/formdump", {"SET", "NAME", "--help", "Exit code"}},
      {"tools/metac/metac", {"SOURCE", "SLDCMP", "SLDLST", "--help", "Exit code"}},
      {"tools/msgc/msgc", {"SOURCE", "OUTPUT", "--help", "Exit code"}},
      {"tools/launcher/qlaunch", {"-c", "-d", "-o", "-e", "-q", "-v", "--help", "Exit code"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    const std::string name = std::string(c.path).substr(std::string(c.path).rfind('/') + 1);
    std::string out;
    EXPECT_EQ(run(bin(c.path), {"--help"}, out), 0);
    EXPECT_EQ(out.rfind("usage: " + name + " ", 0), 0u) << out;
    for (const char *w : c.words) EXPECT_NE(out.find(w), std::string::npos) << w << " is not explained";
    EXPECT_EQ(run(bin(c.path), {"--no-such-option", "x", "y", "z", "w"}, out), 2) << "a bad command line";
  }
}

TEST(ToolUsage, MissingFilesAreSaidInWords) {
  struct Case {
    const char *path;
    std::vector<std::string> args;
    int code;
    const char *said;
  } cases[] = {
      {"tools/kfcheck/kfcheck", {"/nonexistent/nosuch"}, 2, "/nonexistent/nosuch.dat does not exist"},
      {"tools/kfrecover/kfrecover", {"/nonexistent/nosuch"}, 2, "/nonexistent/nosuch.dat does not exist"},
      {"tools/dictbuild/dictdump", {"/nonexistent/nosuch"}, 1, "/nonexistent/nosuch.dat does not exist"},
      {"tools/formc/formdump", {"/nonexistent/formsys"}, 1, "/nonexistent/formsys.dat does not exist"},
      {"tools/msgc/msgc", {"/nonexistent/src", "/nonexistent/out"}, 1, "/nonexistent/src does not exist"},
      {"tools/metac/metac", {"/nonexistent/src", "a", "b"}, 1, "/nonexistent/src does not exist"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // The words may go to standard output or to standard error.
    std::string out;
    EXPECT_EQ(run(bin(c.path), c.args, out, true), c.code) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_EQ(out.find("error 12"), std::string::npos) << out;
  }
}

}  // namespace
