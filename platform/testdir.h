// Test support: a temporary directory of one test's own. It is made fresh
// under the system's temporary directory with a unique name (so that two
// runs of the same test, from two builds at once, never share it), is the
// working directory while the test runs when asked, and goes with
// everything in it at the end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class TestDir {
 public:
  TestDir() = default;
  TestDir(const TestDir &) = delete;
  TestDir &operator=(const TestDir &) = delete;
  ~TestDir() { leave(); }

  // A fresh directory "<tag>-XXXXXX" (under `under`, by default the
  // system's temporary directory); with enter, the working directory until
  // leave(). A failure fails the test.
  void make(const std::string &tag, bool enter = false, const std::filesystem::path &under = {}) {
    leave();
    std::string name = tag;
    name.append("-XXXXXX");
    std::string tmpl =
        ((under.empty() ? std::filesystem::temp_directory_path() : under) / name).string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr) << tmpl;
    dir_ = tmpl;
    if (enter) {
      old_ = std::filesystem::current_path();
      std::filesystem::current_path(dir_);
    }
  }
  // Back to the working directory from before (when entered), and the
  // directory removed.
  void leave() {
    std::error_code ec;
    if (!old_.empty()) std::filesystem::current_path(old_, ec);
    old_.clear();
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    dir_.clear();
  }
  const std::filesystem::path &path() const { return dir_; }
  // The path with a trailing slash, as a system directory is given.
  std::string slashed() const { return dir_.string() + "/"; }

 private:
  std::filesystem::path dir_, old_;
};
