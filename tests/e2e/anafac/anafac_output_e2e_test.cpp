// anafac's matrices end to end: a batch request from the launcher's block
// prints Record Content's one-level matrices as grids into output.dpf, in
// the bytes of the printer the launcher configures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "anafac/output/out_testing.h"
#include "platform/sys.h"
#include "tests/e2e/harness/tmux.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

using outtest::slurp;

// Taken at start, before any test of the program sets TMP.
const fs::path g_base = fs::temp_directory_path();

// The grid's date and time ("Mar 5 87 14:07:09") made constant.
std::string masked(std::string s) {
  // One pattern character a position: A upper, a lower, d digit, b blank or
  // digit; anything else stands for itself.
  static const char pattern[] = "Aaabd dd dd:dd:dd";
  const size_t n = sizeof pattern - 1;
  auto fits = [&](size_t at) {
    for (size_t k = 0; k < n; k++) {
      char c = s[at + k], p = pattern[k];
      bool ok = p == 'A' ? c >= 'A' && c <= 'Z'
              : p == 'a' ? c >= 'a' && c <= 'z'
              : p == 'd' ? c >= '0' && c <= '9'
              : p == 'b' ? c == ' ' || (c >= '0' && c <= '9')
              : c == p;
      if (!ok) return false;
    }
    return true;
  };
  for (size_t at = 0; at + n <= s.size(); at++)
    if (fits(at)) s.replace(at, n, "Mmm dd yy hh:mm:ss");
  return s;
}

struct AnafacOutput : ::testing::Test {
  std::string dir, sys;
  void SetUp() override {
    if (!e2e_have_tmux()) GTEST_SKIP() << "tmux is not installed";
    static int serial = 0;
    dir = (g_base / ("aoe" + std::to_string(psys_pid()) + "_" + std::to_string(serial++))).string();
    fs::remove_all(dir);
    fs::create_directories(dir);
    sys = dir + "/sys";
    fs::create_directories(sys);
    e2e_copy_files(e2e_binary("sys"), sys);
    for (const char *ext : {".dat", ".idx"})
      fs::copy_file(e2e_binary("tests/e2e/anafac/testdata/rca/pcqdd") + ext, dir + "/pcqdd" + ext);
    ASSERT_LT(sys.size() + 1, sizeof(SHAREDBLK::sysdir));
    ::setenv("FORM", (sys + "/").c_str(), 1);
    ::setenv("TMP", dir.c_str(), 1);
    ::unsetenv("SYS");
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  // Runs one request through the launcher with the printer settings given;
  // the output file with its date and time made constant.
  std::string run(const std::string &request, const std::string &printer) {
    const std::string cfg = dir + "/launch.cfg";
    std::ofstream(cfg) << "sysdir = " << sys << "/\nmode = 20\nbatch_output = output.dpf\n"
                       << "batch_code = " << request << "\n" << printer;
    TmuxRun t;
    EXPECT_TRUE(t.start_launched(e2e_binary("anafac/anafac"), {}, dir, cfg)) << t.dump();
    EXPECT_TRUE(t.wait_dead()) << t.dump();
    EXPECT_EQ(t.exit_status(), 0) << t.dump();
    return masked(slurp(dir + "/output.dpf"));
  }
};

TEST_F(AnafacOutput, RecordContentMatricesForEachPrinter) {
  struct Case {
    const char *request, *printer, *golden;
  } cases[] = {
      {"RCA-M1", "printer1 = 8 0 0 0\nprinter_kind = 0\n", "rca-m1-plain.dpf"},
      {"RCA-M1", "printer1 = 8 0 0 0\nprinter_kind = 3\n", "rca-m1-epson.dpf"},
      {"RCA-M1", "printer1 = 4 0 0 0\nprinter_kind = 4\n", "rca-m1-laserjet.dpf"},
      {"RCA-M2", "printer1 = 8 0 0 0\nprinter_kind = 0\n", "rca-m2-plain.dpf"},
  };
  for (const Case &c : cases) {
    fs::remove(dir + "/output.dpf");
    std::string got = run(c.request, c.printer);
    const fs::path golden = fs::path(std::getenv("SUITE_SOURCE_DIR")) / "tests/e2e/anafac/testdata" / c.golden;
    if (std::getenv("SUITE_WRITE_GOLDEN")) std::ofstream(golden, std::ios::binary) << outtest::shown(got);
    EXPECT_EQ(outtest::shown(got), slurp(golden)) << c.golden;
    EXPECT_FALSE(fs::exists(dir + "/virtual.vol"));
  }
}

}  // namespace
