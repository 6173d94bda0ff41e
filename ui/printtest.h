// Test harness for printing: each test runs in a directory of its own
// (where "outfile" and "kill.lst" go), with the printer's and the
// spooler's environment cleared, and the argument recorder
// (platform/argrec) writing into "args" there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys.h"

namespace printtest {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return "<missing>";
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void spit(const fs::path &p, const std::string &s) { std::ofstream(p, std::ios::binary) << s; }

// A program of the build, by its path under the build directory.
inline std::string bin(const char *rel) { return std::string(std::getenv("SUITE_BINARY_DIR")) + "/" + rel; }

struct PrintDir : ::testing::Test {
  fs::path dir, old;
  void SetUp() override {
    old = fs::current_path();
    dir = fs::temp_directory_path() /
          ("printtest-" + std::to_string(psys_pid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    for (const char *v : {"LPT1", "LPT2", "COM1", "COM2", "PRINT", "SPOOL", "LP", "ARGREC_ANSWER", "ARGREC_EXIT"})
      unsetenv(v);
    setenv("ARGREC_FILE", (dir / "args").c_str(), 1);
  }
  void TearDown() override {
    fs::current_path(old);
    fs::remove_all(dir);
    unsetenv("ARGREC_FILE");
  }
  // The arguments the recorder was last started with.
  std::vector<std::string> args() const {
    std::string s = slurp(dir / "args");
    std::vector<std::string> out;
    for (size_t p = 0; p < s.size();) {
      size_t z = s.find('\0', p);
      out.push_back(s.substr(p, z - p));
      p = z + 1;
    }
    return out;
  }
};

}  // namespace printtest
