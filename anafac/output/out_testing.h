// Test fixture of the output folder: a directory of its own as the current
// directory and TMP, the printer's environment cleared, the page store open
// with "OUTPUT LIST" and "Entity List ", the page writer's line output
// registered, the device and the page writer as at the start of a run, a
// headless screen with the fixed clock and a key script, and golden files
// under anafac/output/testdata.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "anafac/access/ahelp.h"
#include "anafac/output/dev.h"
#include "anafac/output/rpage.h"
#include "platform/sys.h"
#include "ui/scrtest.h"
#include "ui/shared.h"
#include "vstore/vlist.h"
#include "vstore/vstore.h"

namespace outtest {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return "<missing>";
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void spit(const fs::path &p, const std::string &s) { std::ofstream(p, std::ios::binary) << s; }

// Bytes made readable: printable ASCII as it is, a line feed as "<0A>" and
// a line end, every other byte as <hh>.
inline std::string shown(const std::string &bytes) {
  std::string out;
  char b[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '<') {
      out += char(c);
    } else {
      std::snprintf(b, sizeof b, "<%02X>", c);
      out += b;
      if (c == '\n') out += '\n';
    }
  }
  return out;
}

inline fs::path golden_path(const std::string &name) {
  return fs::path(std::getenv("SUITE_SOURCE_DIR")) / "anafac" / "output" / "testdata" / name;
}

// Compares with a golden file; SUITE_WRITE_GOLDEN=1 writes it anew (to be
// read over before it is committed).
inline void expect_golden(const std::string &name, const std::string &actual) {
  if (std::getenv("SUITE_WRITE_GOLDEN")) {
    fs::create_directories(golden_path(name).parent_path());
    spit(golden_path(name), actual);
  }
  EXPECT_EQ(actual, slurp(golden_path(name))) << "golden " << name;
}

struct OutTest : ::testing::Test {
  fs::path dir, old;
  std::string old_tmp;
  bool had_tmp = false;
  VLIST *output_list = nullptr, *entity_list = nullptr;

  void SetUp() override {
    old = fs::current_path();
    auto *ti = ::testing::UnitTest::GetInstance()->current_test_info();
    static const fs::path base = fs::temp_directory_path();
    dir = base /
          ("outtest-" + std::to_string(psys_pid()) + "-" + ti->test_suite_name() + "-" + ti->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    for (const char *v : {"LPT1", "LPT2", "COM1", "COM2", "PRINT", "SPOOL", "LP", "QTF", "TFL", "SYS"})
      unsetenv(v);
    setenv("TMP", dir.c_str(), 1);
    setenv("LPT1", (dir / "lpt1.out").c_str(), 1);
    setenv("COM1", (dir / "com1.out").c_str(), 1);
    shared_blk = SHAREDBLK{};
    shared_blk.prt_kind = 0;
    shared_blk.prt[0].type = 8;
    // The system directory is the current one (font files of the tests).
    std::memcpy(shared_blk.title, "QUILLON TEST      ", sizeof shared_blk.title);
    std::snprintf(shared_blk.project, sizeof shared_blk.project, "%s", "SAMPLE PROJECT");
    ana_batch = 0;
    scrtest_begin("");
    ASSERT_EQ(vm_store_open("virtual.vol", 0), 1);
    output_list = vlist_create("OUTPUT LIST");
    entity_list = vlist_create("Entity List ");
    rpage_reset();
    rpage_set_lists(output_list, entity_list);
    util_set_line_output(rpage_output);
    dev_reset();
    std::snprintf(ana_output_name, sizeof ana_output_name, "%s", "qnoutput.prn");
  }

  void TearDown() override {
    dev_reset();
    rpage_set_lists(nullptr, nullptr);
    vm_store_close(0);
    scrtest_end();
    fs::current_path(old);
    fs::remove_all(dir);
    if (had_tmp) setenv("TMP", old_tmp.c_str(), 1);
    else unsetenv("TMP");
  }

  // The items of a list, each followed by a line end.
  static std::string items(VLIST *l) {
    std::string s;
    for (int i = 0; i < vlist_count(l); i++) {
      s += vlist_item(l, i);
      s += '\n';
    }
    return s;
  }

  // Whether the body ended through a fatal report (the jump to the error
  // point).
  template <class F>
  static bool fatal(F &&body) {
    try {
      body();
    } catch (const ANA_JUMP &) {
      return true;
    }
    return false;
  }
};

}  // namespace outtest
