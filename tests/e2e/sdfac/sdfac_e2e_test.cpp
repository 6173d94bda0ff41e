// sdfac in a real terminal, started through the launcher on a copy of the
// sample project: the Data File CUSTOMERS executed, two records added
// through its screen, listed and printed to a file, and the program left;
// then the data files are sound, the project dictionary is closed, the
// Data File holds its record length and the block comes back as it was
// given (the insert-mode byte aside). A start that fails ends with 254
// and leaves the dictionary closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "keyfile/kf.h"
#include "platform/sys.h"
#include "dict/dicttest.h"
#include "tests/e2e/harness/tmux.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

int run(const std::string &prog, const std::vector<std::string> &args, std::string &out) {
  std::vector<const char *> argv{prog.c_str()};
  for (const std::string &a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return pp_run_capture(prog.c_str(), argv.data(), out, 1 << 20, true);
}

struct Sdfac : ::testing::Test {
  std::string dir, sys, config, saved;
  TmuxRun t;
  void SetUp() override {
    if (!e2e_have_tmux()) GTEST_SKIP() << "tmux is not installed";
    const E2EPROJECT p = e2e_sample_project("sde");
    dir = p.dir;
    sys = p.sys;
    config = p.config;
    ASSERT_LT(sys.size() + 1, sizeof(SHAREDBLK::sysdir)) << "the system directory must fit the block";
    saved = dir + "/block.out";
  }
  void TearDown() override {
    t.stop();
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  // The block the launcher hands over, as a program that leaves it alone
  // gives it back.
  std::string given_block() {
    const std::string given = dir + "/given.out";
    std::string out;
    EXPECT_EQ(run(e2e_binary("tools/launcher/qlaunch"), {"-c", config, "-d", dir, "-o", given, "/bin/true"}, out),
              0)
        << out;
    return slurp(given);
  }
  void escape() {
    t.keys({"Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Starts sdfac through the launcher and executes the sample's Data File
  // CUSTOMERS, up to its records menu.
  void open_customers() {
    ASSERT_TRUE(t.start_launched(e2e_binary("sdfac/sdfac"), {}, dir, config, saved)) << t.dump();
    ASSERT_TRUE(t.wait_for("SCREEN DATA ENTRY")) << t.dump();
    ASSERT_TRUE(t.wait_for("Execute")) << t.dump();
    t.text("x");
    ASSERT_TRUE(t.wait_for("Data File")) << t.dump();
    t.text("CUSTOMERS");
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("CUSTOMERS RECORDS")) << t.dump();
  }
  void add(const std::string &key, const std::string &name) {
    t.text("a");
    ASSERT_TRUE(t.wait_for("SD record key")) << t.dump();
    t.text(key);
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("Customer Number")) << t.dump();
    t.keys({"Tab"});
    t.text(name);
    t.keys({"F3"});
    ASSERT_TRUE(t.wait_for("CUSTOMERS RECORDS")) << t.dump();
  }
};

TEST_F(Sdfac, RecordsOfCustomersAreAddedListedAndPrinted) {
  const std::string given = given_block();
  ASSERT_EQ(given.size(), static_cast<size_t>(SHAREDBLK_SIZE));
  open_customers();
  if (HasFatalFailure()) return;
  add("C001", "ACME TRADING");
  if (HasFatalFailure()) return;
  // The second record typed in overstrike mode (Insert toggles it).
  t.text("a");
  ASSERT_TRUE(t.wait_for("SD record key")) << t.dump();
  t.text("C002");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Customer Number")) << t.dump();
  t.keys({"Tab", "IC"});
  ASSERT_TRUE(t.wait_for("Now in OVERSTRIKE mode")) << t.dump();
  t.text("BOLT WORKS");
  t.keys({"F3"});
  ASSERT_TRUE(t.wait_for("CUSTOMERS RECORDS")) << t.dump();

  t.text("l");
  ASSERT_TRUE(t.wait_for("SD record key")) << t.dump();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Record Key")) << t.dump();
  EXPECT_EQ(t.row(6).substr(0, 7), "   C001") << t.dump();
  EXPECT_EQ(t.row(7).substr(0, 7), "   C002") << t.dump();
  ASSERT_TRUE(t.wait_for("Type any key when ready to proceed")) << t.dump();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("CUSTOMERS RECORDS")) << t.dump();

  t.text("o");
  ASSERT_TRUE(t.wait_for("SD record key")) << t.dump();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Where should output go?")) << t.dump();
  t.text("f");
  ASSERT_TRUE(t.wait_for("Enter file name")) << t.dump();
  t.keys({"F1", "End"});
  t.text("CUST.TXT");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Output is in the file")) << t.dump();
  escape();
  ASSERT_TRUE(t.wait_for("SCREEN DATA ENTRY")) << t.dump();
  ASSERT_TRUE(t.wait_for("Execute")) << t.dump();
  t.text("e");
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);

  const std::string printed = slurp(dir + "/CUST.TXT");
  EXPECT_EQ(printed.substr(0, 10), "\r\n\r\n\r\n\r\n\r\n");
  EXPECT_NE(printed.find("Customer Number: C001         Name: ACME TRADING\r\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Customer Number: C002         Name: BOLT WORKS\r\n"), std::string::npos) << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), 2);

  std::string out;
  EXPECT_EQ(run(e2e_binary("tools/kfcheck/kfcheck"), {dir + "/CUSTOMER"}, out), 0) << out;
  EXPECT_NE(out.find("2 records"), std::string::npos) << out;
  EXPECT_EQ(dict_log_status(dir + "/pcqdd"), 0);
  EXPECT_EQ(run(e2e_binary("tools/dictbuild/dictdump"), {"--forms", sys + "/", dir + "/pcqdd"}, out), 0) << out;
  const size_t at = out.find("SDE CUSTOMERS");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find("field \"Record Length\" 323", at), std::string::npos) << out.substr(at, 400);

  std::string back = slurp(saved);
  ASSERT_EQ(back.size(), given.size());
  EXPECT_EQ(back[304], 1) << "the insert-mode byte follows the last toggle";
  back[304] = given[304];
  EXPECT_EQ(back, given) << "the block comes back as given, its exit status unwritten";
}

// The process of the program running in `dir` (found by its name and its
// working directory), or 0.
int program_pid(const std::string &name, const std::string &dir) {
  for (const auto &e : fs::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string comm = slurp(e.path().string() + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    std::error_code ec;
    if (comm == name && fs::equivalent(fs::read_symlink(e.path() / "cwd", ec), dir, ec)) return std::stoi(pid);
  }
  return 0;
}

// The update flag (header byte 16) of a keyed file: 0 once it is closed.
int update_flag(const std::string &file) {
  const std::string s = slurp(file);
  return s.size() >= 64 ? static_cast<unsigned char>(s[16]) : -1;
}

// Ended by a signal in the records menu: the data file and the dictionary
// are closed all the same.
TEST_F(Sdfac, ASignalInTheRecordsMenuClosesTheDataFileAndTheDictionary) {
  open_customers();
  if (HasFatalFailure()) return;
  add("C001", "ACME TRADING");
  if (HasFatalFailure()) return;
  const int pid = program_pid("sdfac", dir);
  ASSERT_GT(pid, 1);
  ASSERT_EQ(pp_terminate(pid), 0);
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.exit_status(), 128 + 15);
  for (const char *f : {"/CUSTOMER.dat", "/CUSTOMER.idx", "/pcqdd.dat", "/pcqdd.idx"})
    EXPECT_EQ(update_flag(dir + f), 0) << f;
  EXPECT_EQ(dict_log_status(dir + "/pcqdd"), 0);
  std::string out;
  EXPECT_EQ(run(e2e_binary("tools/kfcheck/kfcheck"), {dir + "/CUSTOMER"}, out), 0) << out;
  EXPECT_NE(out.find("1 records"), std::string::npos) << out;
}

// A damaged metamodel: the project dictionary does not open, and the run
// ends with 254, the dictionary closed. (The launcher always sets FORM; a
// run without it is the facility's own test.)
TEST_F(Sdfac, AStartThatFailsEndsWith254) {
  std::ofstream(sys + "/sld.cmp", std::ios::binary | std::ios::trunc) << "not a metamodel";
  ASSERT_TRUE(t.start_launched(e2e_binary("sdfac/sdfac"), {}, dir, config, saved)) << t.dump();
  // The metamodel's own error, then the dictionary's, each waiting for a
  // key.
  ASSERT_TRUE(t.wait_for("System Error QND 23.")) << t.dump();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("System Error QND  1.")) << t.dump();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.exit_status(), 254);
  EXPECT_EQ(dict_log_status(dir + "/pcqdd"), 0);
}

}  // namespace
