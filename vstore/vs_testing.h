// Test fixture of the store: a private directory as TMP, a failure
// recorder, and the raw bytes of the page file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pfile.h"
#include "platform/sys.h"
#include "vstore/vstore.h"

struct VsFailure {
  int module, func, code, nonfatal;
  bool operator==(const VsFailure &o) const = default;
};

inline std::vector<VsFailure> &vs_failures() {
  static std::vector<VsFailure> v;
  return v;
}

inline int vs_record_failure(int16_t m, int16_t f, int16_t c, int16_t nf) {
  vs_failures().push_back({m, f, c, nf});
  return 0;
}

// Where the tests make their directories: the build tree when the test
// runner says where it is, else /tmp (never what TMP says: the tests set it).
inline std::filesystem::path vs_test_base() {
  static const std::filesystem::path base = [] {
    const char *b = std::getenv("SUITE_BINARY_DIR");
    return std::filesystem::path(b && *b ? b : "/tmp") / "test_tmp";
  }();
  return base;
}

class VsTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    auto *ti = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = vs_test_base() /
          (std::string("vstore_") + ti->test_suite_name() + "_" + ti->name() + "-" +
           std::to_string(psys_pid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ::setenv("TMP", dir.string().c_str(), 1);
    vs_failures().clear();
    vs_set_fail(vs_record_failure);
    arena_reset();
  }
  void TearDown() override {
    if (VOLDESC *d = vol_desc(0); d && d->handle >= 0) vol_close("virtual");
    vm_handle = -1;
    vs_set_fail(nullptr);
    std::filesystem::remove_all(dir);
  }
  std::string file() const { return (dir / "virtual.vol").string(); }
  // The bytes of page p as they are in the file now.
  std::vector<uint8_t> raw_page(uint32_t p) const {
    std::vector<uint8_t> b(512, 0xEE);
    int h = pf_open(file().c_str(), PF_READ);
    EXPECT_GE(h, 0);
    if (h >= 0) {
      EXPECT_EQ(pf_read_at(h, int64_t(p) * 512, b.data(), 512), 512);
      pf_close(h);
    }
    return b;
  }
  int64_t raw_size() const {
    int h = pf_open(file().c_str(), PF_READ);
    int64_t n = h >= 0 ? pf_size(h) : -1;
    if (h >= 0) pf_close(h);
    return n;
  }
};

// Run f and return the fatal failure it ended with (module -1 for none).
template <class F>
VS_FATAL vs_expect_fatal(F &&f) {
  try {
    f();
  } catch (const VS_FATAL &e) {
    return e;
  }
  return VS_FATAL{-1, -1, -1};
}

inline bool operator==(const VS_FATAL &a, const VS_FATAL &b) {
  return a.module == b.module && a.func == b.func && a.code == b.code;
}
