// The surroundings of the report tests: a run's directory with the report
// fixture dictionary (testdata/rpt.dict, or another the test names, or the
// sample project) open as the project dictionary, an
// empty queue file, the report title "TEST PROJECT", a frozen clock at
// 5-MAR-87 14:07, printer type 4 on LPT1 (the file "lpt1.out" there), and
// helpers to run reports and compare their files with golden files in
// reports/golden (rewritten when SUITE_UPDATE_GOLDEN is set).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dict/dicttest.h"
#include "dict/queue.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "ui/msg.h"
#include "ui/outdest.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace rpttest {

namespace fs = std::filesystem;

inline std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "<missing>";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The lines of a text with CR LF line ends.
inline std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < text.size()) {
    size_t e = text.find("\r\n", p);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(p, e - p));
    p = e + 2;
  }
  return out;
}

// A name blank-padded to 32 characters.
inline std::string name32(const std::string &n) { return n + std::string(n.size() < 32 ? 32 - n.size() : 0, ' '); }

// Text against reports/golden/<name>.txt, byte for byte.
inline void golden(const std::string &name, const std::string &got) {
  const std::string path = std::string(std::getenv("SUITE_SOURCE_DIR")) + "/reports/golden/" + name + ".txt";
  if (std::getenv("SUITE_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << got;
    return;
  }
  const std::string want = slurp(path);
  EXPECT_EQ(got, want) << name;
}

// Keys that choose the File destination with the given name.
inline std::string file_keys(const std::string &name) { return "f{F1}{End}" + name + "{Enter}"; }

struct ReportDir : ::testing::Test {
  DictTestDir env;
  std::string &dir = env.dir;
  // The project dictionary: a fixture of reports/testdata, or the build's
  // sample project ("sample").
  const char *fixture = "rpt";

  void SetUp() override {
    env.begin("rpt");
    if (HasFatalFailure()) return;
    pt_set(PTIME{1987, 3, 5, 14, 7, 9, 0}, 0);
    if (std::string(fixture) == "sample") {
      for (const char *ext : {".dat", ".idx"})
        fs::copy_file(std::string(std::getenv("SUITE_BINARY_DIR")) + "/sample/pcqdd" + ext, dir + "/pcqdd" + ext,
                      fs::copy_options::overwrite_existing);
    } else {
      DictTestDir::install(dir + "/pcqdd", "reports", fixture);
    }
    ASSERT_EQ(dict_open(&dict_files[0], "pcqdd", 0, 15, 15), 1);
    write_queue(0);
    std::memcpy(shared_blk.title, "TEST PROJECT      ", 18);
    shared_blk.prt[0] = PRTCFG{4, 0, 0, 0, 0};
    shared_blk.prt_select = 0;
    shared_blk.spooler = 0;
    for (const char *v : {"LPT1", "LPT2", "COM1", "COM2", "PRINT", "SPOOL", "LP"}) unsetenv(v);
    setenv("LPT1", (dir + "/lpt1.out").c_str(), 1);
    outdest = OUTDEST{OUT_NONE, ""};
    msg_show(nullptr);
  }
  void TearDown() override {
    for (const char *v : {"LPT1", "PRINT", "SPOOL"}) unsetenv(v);
    env.end();
  }

  // The queue file with n entries (-1: none).
  void write_queue(int n) {
    pf_remove(QUEUE_FILE);
    if (n < 0) return;
    std::string q = "apqueue.bin";
    for (int i = 0; i < n; i++) q += std::string("ORDMODL.DMD") + std::string("\x03\0\0\0\x02", 5);
    std::ofstream(dir + "/" + QUEUE_FILE, std::ios::binary) << q;
  }
  std::string file(const std::string &name) const { return slurp(dir + "/" + name); }
  // The ".PRN" files of the directory.
  int printer_files() const {
    int n = 0;
    for (const auto &e : fs::directory_iterator(dir))
      if (e.path().extension() == ".PRN") n++;
    return n;
  }
  static std::string row24() { return scrtest_line(24); }
};

}  // namespace rpttest
