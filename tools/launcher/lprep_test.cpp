// Analysis preparation by the launcher: the queue is emptied to its header,
// and anything that is not a queue file is left alone.
#include "tools/launcher/lprep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testdir.h"

namespace fs = std::filesystem;

namespace {

// Binary mode, so the bytes compared are those on disk.
std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LaunchPrep, EmptiesTheQueueToItsHeader) {
  TestDir dir;
  dir.make("lprep", true);

  // A missing queue is reported, not created.
  EXPECT_EQ(lc_analysis_prep(), 101);
  EXPECT_FALSE(fs::exists("apqueue.bin"));

  char line[120];
  EXPECT_STREQ(lc_analysis_prep_text(101, 0, line, sizeof line),
               "analysis preparation: no queue file apqueue.bin here, nothing to prepare");

  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the call. The 32 bytes after the header count as two entries.
  std::ofstream("apqueue.bin", std::ios::binary) << "apqueue.bin" << std::string(32, 'e');
  // Starts at -1 to show that the call really writes the count.
  long taken = -1;
  EXPECT_EQ(lc_analysis_prep(&taken), 1);
  EXPECT_EQ(taken, 2);
  EXPECT_STREQ(lc_analysis_prep_text(1, taken, line, sizeof line),
               "analysis preparation: 2 diagrams taken off the queue apqueue.bin");
  EXPECT_EQ(slurp("apqueue.bin"), "apqueue.bin");
  // A second run finds just the header and still succeeds, with 0 taken.
  EXPECT_EQ(lc_analysis_prep(&taken), 1);
  EXPECT_EQ(taken, 0);
  EXPECT_STREQ(lc_analysis_prep_text(1, taken, line, sizeof line),
               "analysis preparation: the queue apqueue.bin held no diagram");
  EXPECT_EQ(slurp("apqueue.bin"), "apqueue.bin");

  // Longer than the header, so it is the comparison that fails, not the read.
  std::ofstream("apqueue.bin", std::ios::binary) << "not a queue, keep me";
  EXPECT_EQ(lc_analysis_prep(), -2);
  EXPECT_EQ(slurp("apqueue.bin"), "not a queue, keep me");
  EXPECT_STREQ(lc_analysis_prep_text(-2, 0, line, sizeof line),
               "analysis preparation: apqueue.bin is not a queue file; left as it is");

}

}  // namespace
