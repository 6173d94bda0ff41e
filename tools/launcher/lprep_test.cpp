// Analysis preparation by the launcher: the queue is emptied to its header,
// and anything that is not a queue file is left alone.
#include "tools/launcher/lprep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LaunchPrep, EmptiesTheQueueToItsHeader) {
  fs::path old = fs::current_path();
  fs::path dir = fs::temp_directory_path() / "lprep_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::current_path(dir);

  EXPECT_EQ(lc_analysis_prep(), 101);
  EXPECT_FALSE(fs::exists("apqueue.bin"));

  std::ofstream("apqueue.bin", std::ios::binary) << "apqueue.bin" << std::string(32, 'e');
  EXPECT_EQ(lc_analysis_prep(), 1);
  EXPECT_EQ(slurp("apqueue.bin"), "apqueue.bin");
  EXPECT_EQ(lc_analysis_prep(), 1);
  EXPECT_EQ(slurp("apqueue.bin"), "apqueue.bin");

  std::ofstream("apqueue.bin", std::ios::binary) << "not a queue, keep me";
  EXPECT_EQ(lc_analysis_prep(), -2);
  EXPECT_EQ(slurp("apqueue.bin"), "not a queue, keep me");

  fs::current_path(old);
  fs::remove_all(dir);
}

}  // namespace
