// Test support of the dictionary builder's tests: files of the build, whole
// files, and golden files in tools/dictbuild/golden/ (rewritten when
// SUITE_UPDATE_GOLDEN is set).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline std::string db_built(const std::string &rel) { return std::string(std::getenv("SUITE_BINARY_DIR")) + "/" + rel; }

inline std::string db_slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void db_golden(const std::string &name, const std::string &got) {
  const std::string path = std::string(std::getenv("SUITE_SOURCE_DIR")) + "/tools/dictbuild/golden/" + name + ".txt";
  if (std::getenv("SUITE_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << got;
    return;
  }
  EXPECT_EQ(got, db_slurp(path)) << name;
}
