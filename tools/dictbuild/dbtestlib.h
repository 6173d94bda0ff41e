// Test support of the dictionary builder's tests: files of the build, whole
// files, the records of a dump, and golden files in tools/dictbuild/golden/ (rewritten when
// SUITE_UPDATE_GOLDEN is set).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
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

// The records of a dump by their head "class code name", each with the
// lines that follow it (the intent line and the audit lines left out).
inline std::map<std::string, std::string> db_records(const std::string &dump) {
  std::map<std::string, std::string> m;
  std::istringstream in(dump.substr(dump.find('\n') + 1));
  std::string line, key;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != ' ') {
      key = line.substr(0, line.find(" id "));
      while (!key.empty() && key.back() == ' ') key.pop_back();
      m[key] = line.substr(line.find(" id ") + 1) + "\n";
    } else if (line.find("    @") != 0) {
      m[key] += line + "\n";
    }
  }
  return m;
}
