// The tools against a dictionary that a running program has open (it holds
// the lock of the set's data file) and against one a program left open when
// it died (marked open, no lock): the first is refused by every tool that
// writes and said to be in use by those that read, and nothing is written;
// the second is still recovered.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dict/entity.h"
#include "keyfile/kf.h"
#include "keyfile/setlock.h"
#include "platform/sys.h"
#include "platform/testdir.h"
#include "tools/dictbuild/dbtestlib.h"
#include "tools/dictbuild/dictbuild.h"

namespace {

class InUse : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.make("inuse");
    set = dir.path().string() + "/pcqdd";
    source = dir.path().string() + "/src.txt";
    std::ofstream(source) << "entity ELE \"REPLACEMENT\"\n";
    DBSOURCE src;
    std::string err;
    ASSERT_EQ(db_parse("entity ELE \"FIRST\"\nentity ELE \"SECOND\"\n", src, err), 1) << err;
    ASSERT_EQ(db_write(src, set.c_str(), err), 1) << err;
  }
  void TearDown() override {
    if (child > 0) finish_child();
  }

  // A child that opens the set as a program does (its lock, then the set),
  // adds an entity and commits, so that the set on disk is marked open.
  // With die it ends there without a close (a crash: the lock goes with
  // it); else it keeps the set open until finish_child().
  void open_in_child(bool die) {
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int held = -1;
      KFHANDLE *h = nullptr;
      if (kf_hold_set(set.c_str(), held) != KF_OK || kf_handle_new(&h) != KF_OK ||
          kf_open(h, set.c_str(), 15, 15, KF_KIND_VAR) != KF_OK)
        _exit(2);
      unsigned char rec[ENT_DATA_OFF] = {};
      rec[0] = KEY_ENTITY;
      rec[1] = 1;
      ent_pad_name(rec + 2, "ADDED", 5);
      ent_put32(rec + ENT_ID_OFF, 77);
      if (kf_add(h, rec, sizeof rec) != KF_OK || kf_commit(h) != KF_OK)
        _exit(3);
      char c = 0;
      if (write(go[1], &c, 1) != 1)
        _exit(4);
      if (die)
        _exit(0);
      if (read(done[0], &c, 1) != 1)
        _exit(5);
      _exit(kf_close(h) == KF_OK ? 0 : 6);
    }
    char c = 0;
    ASSERT_EQ(read(go[0], &c, 1), 1);
    if (die) finish_child();
  }
  void finish_child() {
    char c = 0;
    EXPECT_EQ(write(done[1], &c, 1), 1);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {go[0], go[1], done[0], done[1]}) close(fd);
    child = -1;
  }

  // Runs a tool of the build; its standard output and error in out.
  int tool(const char *rel, const std::vector<std::string> &args, std::string &out) {
    const std::string prog = db_built(rel);
    std::vector<const char *> argv{prog.c_str()};
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return pp_run_capture(prog.c_str(), argv.data(), out, 1 << 20, true);
  }
  std::string files() { return db_slurp(set + ".dat") + "|" + db_slurp(set + ".idx"); }

  TestDir dir;
  std::string set, source;
  pid_t child = -1;
  int go[2] = {-1, -1}, done[2] = {-1, -1};
};

TEST_F(InUse, ToolsRefuseOrWarnAndWriteNothing) {
  open_in_child(false);
  const std::string before = files();
  const std::string sys = db_built("sys");
  struct Case {
    const char *tool;
    std::vector<std::string> args;
    int code;
    const char *said;
  } cases[] = {
      {"tools/kfrecover/kfrecover", {set}, 2, "not recovered: "},
      {"tools/kfrecover/kfrecover", {"-f", set}, 2, "not recovered: "},
      {"tools/kfcheck/kfcheck", {set}, 2, "not checked: "},
      {"tools/dictbuild/dictdump", {set}, 1, "dictdump: "},
      {"tools/dictbuild/dictbuild", {source, set}, 1, "dictbuild: "},
      {"tools/dictbuild/dictbuild", {"--forms", sys, "--derive", source, set}, 1, "dictbuild: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args.front());
    std::string out;
    EXPECT_EQ(tool(c.tool, c.args, out), c.code) << out;
    EXPECT_NE(out.find(std::string(c.said) + set + " is in use by a running program"), std::string::npos) << out;
    EXPECT_EQ(out.find("did not end"), std::string::npos) << out;
    EXPECT_EQ(out.find("kfrecover"), std::string::npos) << out;
    EXPECT_EQ(files(), before) << "the set was written";
  }
  // Nothing was left beside the set by the refused builds.
  for (const auto &e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".pcqdd.build"), std::string::npos) << e.path();
  // Asked to check it as it stands, kfcheck does, and writes nothing.
  std::string out;
  EXPECT_EQ(tool("tools/kfcheck/kfcheck", {"-o", set}, out), 0) << out;
  EXPECT_EQ(files(), before);

  // The program closes the set: it is sound, with the program's change.
  finish_child();
  EXPECT_EQ(tool("tools/kfcheck/kfcheck", {set}, out), 0) << out;
  EXPECT_NE(out.find(": 4 records"), std::string::npos) << out;
}

TEST_F(InUse, LeftOpenByADeadProgramIsStillRecovered) {
  open_in_child(true);
  std::string out;
  EXPECT_EQ(tool("tools/dictbuild/dictdump", {set}, out), 1);
  EXPECT_NE(out.find(set + " was left open by a program that did not end; kfrecover repairs it"), std::string::npos)
      << out;
  EXPECT_EQ(tool("tools/kfrecover/kfrecover", {set}, out), 0) << out;
  EXPECT_NE(out.find(set + ": left open"), std::string::npos) << out;
  EXPECT_EQ(tool("tools/kfcheck/kfcheck", {set}, out), 0) << out;
  EXPECT_NE(out.find(": 4 records"), std::string::npos) << out;
  // And it may be held again: the recovery kept no lock.
  int held = -1;
  EXPECT_EQ(kf_hold_set(set.c_str(), held), KF_OK);
  EXPECT_GE(held, 0);
  kf_release_set(held);
}

}  // namespace
