// The form engine in a real terminal: feditdemo shows the test form under
// tmux, keys are typed into it, and the record it writes back is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/harness/tmux.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct FormTerminal : ::testing::Test {
  std::string dir;
  TmuxRun t;
  void SetUp() override {
    if (!e2e_have_tmux()) GTEST_SKIP() << "tmux is not installed";
    dir = e2e_tempdir("fe");
    for (const char *f : {"formsys.dat", "formsys.idx"})
      fs::copy_file(e2e_binary(std::string("tests/e2e/formedit/sys/") + f), dir + "/" + f);
    fs::copy_file(e2e_binary("sys/qdd190.msg"), dir + "/qdd190.msg");
    ASSERT_TRUE(t.start({e2e_binary("tests/e2e/formedit/feditdemo"), dir + "/", dir + "/result.txt"}, dir));
    ASSERT_TRUE(t.wait_for("FORM EDIT FIXTURE")) << t.dump();
  }
  void TearDown() override {
    t.stop();
    if (!dir.empty()) e2e_rmdir(dir);
  }
  // The key and the record's bytes in hexadecimal, written when the
  // program ends its run normally.
  std::string result() {
    EXPECT_TRUE(t.wait_dead()) << t.dump();
    return slurp(dir + "/result.txt");
  }
};

TEST_F(FormTerminal, TypedFieldsReachTheRecordAndF3Accepts) {
  // The title may reach the pane before the rest of the page: wait for the
  // region's line itself.
  ASSERT_TRUE(t.wait_for("NONE 1     00/00/00 0.00")) << t.dump();
  EXPECT_EQ(t.row(12).substr(0, 24), "NONE 1     00/00/00 0.00") << "defaults shown in the region";
  t.text("Anna");
  t.keys({"Tab"});
  t.keys({"F1", "End"});  // the shown 0 goes
  t.raw("-5");            // text() would hand "-5" to tmux as an option
  t.keys({"Tab"});
  ASSERT_TRUE(t.wait_for("Byte: -5 ")) << t.dump();
  t.keys({"F1", "End"});
  t.text("12345");  // does not fit the picture S9(4)
  t.keys({"Tab"});
  ASSERT_TRUE(t.wait_for("Entry is inconsistent with the input format: S9(4)")) << t.dump();
  t.keys({"BSpace", "Tab"});
  t.keys({"F3"});
  std::string r = result();
  ASSERT_EQ(r.substr(0, 8), "key 316\n") << r;
  std::string hex = r.substr(8);
  EXPECT_EQ(hex.substr(0, 8), "416e6e61") << "Name: Anna";
  EXPECT_EQ(hex.substr(40, 2), "fb") << "Byte: -5 in one byte";
  EXPECT_EQ(hex.substr(42, 4), "d204") << "Word: 1234";
  EXPECT_EQ(hex.substr(2 * 149, 8), "4e4f4e45") << "Code: its default NONE";
}

TEST_F(FormTerminal, EscAsksBeforeLeaving) {
  t.text("Al");
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_for("Leave without saving your changes? (Y/N)")) << t.dump();
  t.text("n");
  ASSERT_TRUE(t.wait_gone("Leave without saving")) << t.dump();
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_for("Leave without saving your changes? (Y/N)")) << t.dump();
  t.text("y");
  std::string r = result();
  ASSERT_EQ(r.substr(0, 7), "key 26\n") << r;
  EXPECT_EQ(r.substr(7, 4), "416c") << "the typed text stays in the record";
}

TEST_F(FormTerminal, PgDnOpensTheContinuationPageAndShiftTabComesBack) {
  t.text("Anna");
  t.keys({"NPage"});
  ASSERT_TRUE(t.wait_for("FORM EDIT FIXTURE PAGE TWO")) << t.dump();
  t.text("two");
  t.keys({"BTab"});
  ASSERT_TRUE(t.wait_for("Code Qty   When     Price")) << t.dump();
  t.keys({"F3"});
  std::string r = result();
  ASSERT_EQ(r.substr(0, 8), "key 316\n") << r;
  EXPECT_EQ(r.substr(8 + 2 * 241, 6), "74776f") << "Remarks: two, behind the first page's 241 bytes";
}

}  // namespace
