// Helpers shared by the keyed-file tests: a private temporary directory as
// working directory, a fresh handler for each test, fatal errors turned
// into exceptions, and a fixture that owns one access-layer handle.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "keyfile/isam.h"
#include "keyfile/kf.h"
#include "platform/pfile.h"
#include "platform/testdir.h"

struct KfFatal : std::runtime_error {
  int code;
  explicit KfFatal(int c) : std::runtime_error("fatal " + std::to_string(c)), code(c) {}
};

inline void kf_test_fatal(int n) { throw KfFatal(n); }

// Spoils an index file on disk: its root node's count of used bytes made
// larger than a node holds, so that the first search meets a fatal error
// (232).
inline void kf_test_spoil_root(const std::string &idx) {
  std::fstream f(idx, std::ios::binary | std::ios::in | std::ios::out);
  unsigned char root[4] = {};
  f.seekg(H_ROOT);
  f.read(reinterpret_cast<char *>(root), 4);
  f.seekp(static_cast<std::streamoff>(get32(root)) + 10);
  f.write("\xff\x7f", 2);
}

class KfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.make("kf_test", true);
    dir_ = tmp_.path().string();
    isam_reset();
    pf_hook_clear();
    isam_set_fatal_hook(kf_test_fatal);
  }
  void TearDown() override {
    pf_hook_clear();
    isam_reset();
    isam_set_fatal_hook(nullptr);
    tmp_.leave();
  }
  static std::vector<uint8_t> file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void patch(const std::string &path, long pos, std::vector<uint8_t> bytes) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(pos);
    f.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
  }
  static uint16_t le16(const std::vector<uint8_t> &b, size_t off) { return (uint16_t)(b[off] | b[off + 1] << 8); }
  static uint32_t le32(const std::vector<uint8_t> &b, size_t off) {
    return (uint32_t)b[off] | (uint32_t)b[off + 1] << 8 | (uint32_t)b[off + 2] << 16 | (uint32_t)b[off + 3] << 24;
  }
  TestDir tmp_;
  std::string dir_;
};

// A keyed-file test with one handle of the access layer, freed at the end.
class KfHandleTest : public KfTest {
 protected:
  KFHANDLE *h = nullptr;
  void TearDown() override {
    if (h) kf_handle_free(h);
    h = nullptr;
    KfTest::TearDown();
  }
};

// A 34-byte blank-padded key from a short text.
inline std::vector<uint8_t> key34(const std::string &s, size_t len = 34) {
  std::vector<uint8_t> k(len, ' ');
  for (size_t i = 0; i < s.size() && i < len; i++) k[i] = (uint8_t)s[i];
  return k;
}
