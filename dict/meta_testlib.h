// Test support of the metamodel tests: a temporary system directory with a
// compiled metamodel, the headless screen, and the row-24 text. The
// metamodels come compiled by the build: the bundled one and the fixtures
// of dict/testdata.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dict/meta.h"
#include "dict/rel.h"
#include "platform/input.h"
#include "platform/pfile.h"
#include "platform/testdir.h"
#include "ui/msg.h"
#include "ui/scr.h"
#include "ui/shared.h"

namespace metatest {

inline std::string read_file(const std::string &name) {
  int h = pf_open(name.c_str(), PF_READ);
  if (h < 0) return {};
  int64_t n = pf_size(h);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0 && pf_read_at(h, 0, s.data(), s.size()) != n) s.clear();
  pf_close(h);
  return s;
}

inline bool write_file(const std::string &name, const std::vector<uint8_t> &b) {
  int h = pf_open(name.c_str(), PF_RDWR | PF_CREATE | PF_TRUNC);
  if (h < 0) return false;
  long put = b.empty() ? 0 : pf_write_at(h, 0, b.data(), b.size());
  pf_close(h);
  return put == static_cast<long>(b.size());
}

inline std::string source_dir() {
  const char *d = std::getenv("SUITE_SOURCE_DIR");
  return d ? d : ".";
}
// The build directory.
inline std::string binary_dir() { return std::getenv("SUITE_BINARY_DIR"); }

inline std::vector<uint8_t> bytes_of(const std::string &name) {
  const std::string s = read_file(name);
  return std::vector<uint8_t>(s.begin(), s.end());
}
// The build's metamodel, compiled from suite/meta/sld.meta.
inline std::vector<uint8_t> bundled() { return bytes_of(binary_dir() + "/sys/sld.cmp"); }
// A metamodel fixture of the tests: dict/testdata/NAME.meta as the build
// compiles it.
inline std::vector<uint8_t> fixture(const std::string &name) {
  std::vector<uint8_t> b = bytes_of(binary_dir() + "/dict/testdata/" + name + ".cmp");
  EXPECT_FALSE(b.empty()) << name << ".cmp is built with the tests";
  return b;
}

// Row 24 of the screen, trailing blanks cut.
inline std::string row24() {
  const uint8_t *v = scr_video();
  std::string s;
  // The fill character of a cleared line counts as a blank.
  const char fill = static_cast<char>(scr.fill & 0xFF);
  for (int c = 0; c < 80; c++) {
    char ch = static_cast<char>(v[(23 * 80 + c) * 2]);
    s += ch == fill ? ' ' : ch;
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A temporary directory that serves as system directory and FORM
// directory, holding a copy of the message file.
class MetaDir : public ::testing::Test {
 protected:
  TestDir tmp_dir;
  std::string dir;

  void SetUp() override {
    tmp_dir.make("metatest");
    dir = tmp_dir.path().string();
    setenv("SUITE_HEADLESS", "1", 1);
    setenv("FORM", dir.c_str(), 1);
    static bool screen = false;
    if (!screen) {
      ASSERT_EQ(scr_start(), 1);
      screen = true;
    }
    ph_set_exhaust_limit(1000);
    std::string sys = dir + "\\";
    std::memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
    ASSERT_LT(sys.size(), sizeof shared_blk.sysdir);
    std::memcpy(shared_blk.sysdir, sys.c_str(), sys.size());
    std::string msgs = read_file(binary_dir() + "/sys/qdd190.msg");
    ASSERT_FALSE(msgs.empty()) << "the message file is built with the suite";
    ASSERT_TRUE(write_file(dir + "/qdd190.msg", std::vector<uint8_t>(msgs.begin(), msgs.end())));
    if (msg_handle >= 0) msg_file_close();
    ASSERT_EQ(msg_file_open(), 1);
    sb_load_mode = 'A';
    msg_show(nullptr);
  }
  void TearDown() override {
    if (meta_loaded) meta_free();
    meta_loaded = 0;
    sb_load_mode = 'A';
    meta_reset_types();
    msg_file_close();
    ph_keys_clear();
    tmp_dir.leave();
  }
  std::string cmp() const { return dir + "/sld.cmp"; }
  // Writes the image and loads it in the given mode, with keys for the
  // key waits of a failure.
  int load(const std::vector<uint8_t> &img, char mode = 'A') {
    EXPECT_TRUE(write_file(cmp(), img));
    sb_load_mode = mode;
    ph_keys_clear();
    ph_keys("    ");
    msg_show(nullptr);
    return meta_load();
  }
};

}  // namespace metatest
