/*
 * Exercises the host file layer through its public calls and, in many tests, looks at the disk
 * again with stdio or std::filesystem, so that a wrong result cannot hide behind the layer itself.
 * The fault hook and its counters belong to the whole process: arming starts a count, the fault
 * fires on the chosen call, and clearing drops one that is still waiting. Where a process has to
 * die, a forked child does so, and the parent judges it by its exit status and by what a new
 * handle finds.
 */
#include "platform/pfile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/testdir.h"

namespace fs = std::filesystem;

namespace {

// Each test runs in a fresh temporary directory as its working directory.
class PfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_dir_.make("pfile_test", true);
    dir_ = tmp_dir_.path().string();
    pf_hook_clear();
    pf_stats_reset();
  }
  // Runs even when an ASSERT ends a test body early, so a fault that is still waiting cannot
  // strike the next test.
  void TearDown() override {
    pf_hook_clear();
    tmp_dir_.leave();
  }
  TestDir tmp_dir_;
  std::string dir_;
};

TEST_F(PfileTest, DosNamesMapToExistingHostFilesWhateverTheCase) {
  fs::create_directories("Quillon/Sys");
  { FILE *f = fopen("Quillon/Sys/PcqDD.dat", "w"); fputs("x", f); fclose(f); }
  struct Case { const char *dos; const char *host; };
  // Each component is matched on its own: one that exists takes the case found on the disk, one
  // that does not keeps the case given. So in quillon\NEWDIR\x.dat only the first part changes, to
  // Quillon.
  const Case cases[] = {
      {"QUILLON\\SYS\\PCQDD.DAT", "Quillon/Sys/PcqDD.dat"},
      {"C:quillon\\sys\\pcqdd.dat", "Quillon/Sys/PcqDD.dat"},
      {"a:QUILLON/sys/new.IDX", "Quillon/Sys/new.IDX"},   // missing: case kept
      {"quillon\\NEWDIR\\x.dat", "Quillon/NEWDIR/x.dat"},
      {".\\quillon\\sys\\PCQDD.dat", "./Quillon/Sys/PcqDD.dat"},
  };
  for (const Case &c : cases) {
    std::string host;
    ASSERT_TRUE(pf_host_name(c.dos, host)) << c.dos;
    EXPECT_EQ(host, c.host) << c.dos;
  }
  std::string host;
  EXPECT_FALSE(pf_host_name("", host));
  // Once the drive letter is dropped nothing is left, so this is as unusable as the empty name.
  EXPECT_FALSE(pf_host_name("C:", host));
  EXPECT_FALSE(pf_host_name(nullptr, host));
  EXPECT_FALSE(pf_host_name(std::string(5000, 'a').c_str(), host));
  EXPECT_TRUE(pf_exists("QUILLON\\SYS\\PCQDD.DAT"));
}

TEST_F(PfileTest, DeviceNamesAreNotHostFiles) {
  // A directory and an extension do not hide a device: C:\X\nul.txt is still NUL. The whole base
  // name has to match, so CONX and console.dat below are ordinary names.
  for (const char *d : {"CON", "prn", "LPT1", "lpt2", "COM1", "COM2", "AUX", "NUL", "C:\\X\\nul.txt"})
    EXPECT_TRUE(pf_is_device(d)) << d;
  for (const char *d : {"CONX", "LPT3", "console.dat", "pcqdd"}) EXPECT_FALSE(pf_is_device(d)) << d;
  // The refusal has to come before any create, or PF_CREATE would leave a host file called CON,
  // which the next check looks for.
  EXPECT_EQ(pf_open("CON", PF_RDWR | PF_CREATE), PF_ERR_NAME);
  EXPECT_FALSE(fs::exists("CON"));
  int h = pf_open("NUL", PF_WRITE);
  ASSERT_GE(h, 0);
  EXPECT_EQ(pf_write(h, "abc", 3), 3);
  EXPECT_EQ(pf_close(h), 0);
  // Printer ports open as the paths the environment names.
  unsetenv("LPT2");
  EXPECT_EQ(pf_open("LPT2", PF_WRITE | PF_CREATE), PF_ERR_NAME);
  setenv("LPT1", "printer.out", 1);
  setenv("COM2", "serial.out", 1);
  // PRN and LPT1 share one path, so their two opens append 3 bytes each and printer.out ends at 6;
  // COM2 alone writes the 3 bytes of serial.out. Without PF_APPEND the second open would write
  // over the first three bytes.
  for (const char *d : {"prn", "LPT1", "com2"}) {
    h = pf_open(d, PF_WRITE | PF_CREATE | PF_APPEND);
    ASSERT_GE(h, 0) << d;
    EXPECT_EQ(pf_write(h, d, 3), 3);
    EXPECT_EQ(pf_close(h), 0);
  }
  EXPECT_EQ(fs::file_size("printer.out"), 6u);
  EXPECT_EQ(fs::file_size("serial.out"), 3u);
  // The environment is shared by the whole process, so the ports are taken out again for the tests
  // that follow.
  unsetenv("LPT1");
  unsetenv("COM2");
}

TEST_F(PfileTest, ExclusiveCreateNeverTruncates) {
  int h = pf_open("Data.DAT", PF_RDWR | PF_CREATE | PF_EXCL);
  ASSERT_GE(h, 0);
  EXPECT_EQ(pf_write_at(h, 0, "hello", 5), 5);
  EXPECT_EQ(pf_close(h), 0);
  // Another case of the same name is the same file.
  EXPECT_EQ(pf_open("data.dat", PF_RDWR | PF_CREATE | PF_EXCL), PF_ERR_EXISTS);
  // PF_CREATE without PF_TRUNC opens what is there: the five bytes must survive, under yet another
  // spelling of the name.
  h = pf_open("DATA.dat", PF_RDWR | PF_CREATE);
  ASSERT_GE(h, 0);
  EXPECT_EQ(pf_size(h), 5);
  // Zero-filled and longer than the file, so the five bytes read are followed by a terminator for
  // the string compare.
  char buf[8] = {};
  EXPECT_EQ(pf_read_at(h, 0, buf, sizeof buf), 5);  // short at the end: no error
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(pf_truncate(h, 2), 0);
  EXPECT_EQ(pf_size(h), 2);
  EXPECT_EQ(pf_sync(h), 0);
  EXPECT_EQ(pf_close(h), 0);
  EXPECT_EQ(pf_open("missing.dat", PF_READ), PF_ERR_NOTFOUND);
}

TEST_F(PfileTest, SequentialTransfersAndBadHandles) {
  int h = pf_open("seq.txt", PF_RDWR | PF_CREATE);
  ASSERT_GE(h, 0);
  EXPECT_EQ(pf_write(h, "abcdef", 6), 6);
  // The write left the position at 6; going back to 2 makes the next three bytes "cde".
  EXPECT_EQ(pf_seek(h, 2), 2);
  char b[4] = {};
  EXPECT_EQ(pf_read(h, b, 3), 3);
  EXPECT_EQ(std::string(b, 3), "cde");
  EXPECT_EQ(pf_close(h), 0);
  // Nothing is opened after the first close, so the number cannot have been handed out again and
  // must be reported as dead.
  EXPECT_EQ(pf_close(h), PF_ERR_BADF);
  EXPECT_EQ(pf_read_at(h, 0, b, 1), PF_ERR_BADF);
  EXPECT_EQ(pf_write_at(12345, 0, b, 1), PF_ERR_BADF);
  EXPECT_EQ(pf_sync(-1), PF_ERR_BADF);
}

TEST_F(PfileTest, RemoveRenameMkdir) {
  ASSERT_EQ(pf_mkdir("SUB"), 0);
  int h = pf_open("sub\\A.TXT", PF_RDWR | PF_CREATE);
  ASSERT_GE(h, 0);
  pf_close(h);
  EXPECT_TRUE(fs::exists("SUB/A.TXT"));
  // The source is found as A.TXT whatever its case, while the new name lands in the existing SUB
  // with the case given here.
  EXPECT_EQ(pf_rename("SUB\\a.txt", "sub\\b.txt"), 0);
  EXPECT_TRUE(fs::exists("SUB/b.txt"));
  h = pf_open("sub\\c.txt", PF_RDWR | PF_CREATE);
  pf_close(h);
  // A plain rename does not replace: c.txt is in the way in spite of the case, and b.txt must stay
  // for the remove below to succeed. pf_replace is the call that overwrites.
  EXPECT_EQ(pf_rename("SUB\\B.TXT", "sub\\C.TXT"), PF_ERR_EXISTS);
  EXPECT_EQ(pf_remove("sub\\B.TXT"), 0);
  EXPECT_EQ(pf_remove("sub\\B.TXT"), PF_ERR_NOTFOUND);
}

// A whole file written in place of another: the new bytes or the old ones,
// never a mix; a failure on the way leaves the old file and no stray file;
// a link in the way is replaced, never written through.
TEST_F(PfileTest, WriteReplaceSwapsWholeFilesOrLeavesTheOldOne) {
  // Reads with stdio, so the hook neither counts nor fails it. A missing file reads as an empty
  // string.
  auto slurp = [](const char *p) {
    std::string s;
    if (FILE *f = fopen(p, "rb")) {
      int c;
      while ((c = fgetc(f)) != EOF) s += static_cast<char>(c);
      fclose(f);
    }
    return s;
  };
  // Counts what is in the directory: a temporary file left behind would make it 2 instead of 1.
  auto entries = [] {
    int n = 0;
    for (const auto &e : fs::directory_iterator(".")) n += e.path().filename() != "." ? 1 : 0;
    return n;
  };
  EXPECT_EQ(pf_write_replace("OUT.BIN", "first", 5), 0);
  EXPECT_EQ(slurp("OUT.BIN"), "first");
  EXPECT_EQ(pf_write_replace("out.bin", "second!", 7), 0);   // the same file, any case
  EXPECT_EQ(slurp("OUT.BIN"), "second!");
  EXPECT_EQ(entries(), 1);
  // Fails the first call of each kind in turn, so the write is broken off at different stages.
  // PF_CALL_OTHER is given without any_kind here and so means its own kind, not any call.
  for (PfCall call : {PF_CALL_OPEN, PF_CALL_WRITE, PF_CALL_SYNC, PF_CALL_CLOSE, PF_CALL_OTHER}) {
    pf_hook_fail(call, 1, PF_FAULT_IO);
    EXPECT_LT(pf_write_replace("OUT.BIN", "third", 5), 0) << call;
    pf_hook_clear();
    EXPECT_EQ(slurp("OUT.BIN"), "second!") << call;
    EXPECT_EQ(entries(), 1) << call;
  }
  { FILE *f = fopen("target.txt", "w"); fputs("keep", f); fclose(f); }
  fs::create_symlink("target.txt", "LINK.BIN");
  EXPECT_EQ(pf_write_replace("LINK.BIN", "new", 3), 0);
  EXPECT_FALSE(fs::is_symlink("LINK.BIN"));
  EXPECT_EQ(slurp("LINK.BIN"), "new");
  EXPECT_EQ(slurp("target.txt"), "keep");
  // Neither an exclusive create nor an open that refuses links goes through
  // one.
  fs::create_symlink("target.txt", "LINK2");
  EXPECT_EQ(pf_open("LINK2", PF_RDWR | PF_CREATE | PF_EXCL), PF_ERR_EXISTS);
  // Only the refusal is checked, not which PF_ERR code comes back.
  EXPECT_LT(pf_open("LINK2", PF_RDWR | PF_NOFOLLOW), 0);
  EXPECT_EQ(slurp("target.txt"), "keep");
}

TEST_F(PfileTest, RelativeNamesFromTheCurrentDirectory) {
  fs::create_directories("top/Sys");
  fs::create_directories("top/run/deep");
  fs::current_path("top/run/deep");
  std::string rel;
  // fs::absolute does not fold the dots, so this name is the full current directory followed by
  // ../../Sys. The result must still be the short form: two steps up from top/run/deep is top.
  ASSERT_TRUE(pf_relative_name(fs::absolute("../../Sys").c_str(), rel));
  EXPECT_EQ(rel, "../../Sys/");
  ASSERT_TRUE(pf_relative_name("..\\..\\sys\\", rel));   // DOS-style, any case
  EXPECT_EQ(rel, "../../Sys/");
  ASSERT_TRUE(pf_relative_name(".", rel));
  EXPECT_EQ(rel, "./");
  EXPECT_FALSE(pf_relative_name("../../missing", rel));
}

TEST_F(PfileTest, LockIsExclusiveAndDiesWithItsHolder) {
  int h = pf_open("lock.dat", PF_RDWR | PF_CREATE);
  ASSERT_GE(h, 0);
  int h2 = pf_open("lock.dat", PF_RDWR);
  ASSERT_GE(h2, 0);
  EXPECT_EQ(pf_lock(h), 0);
  // The lock belongs to the open handle, not to the process: h2 is refused although the same
  // process holds h. Classic fcntl record locks would let it through.
  EXPECT_EQ(pf_lock(h2), PF_ERR_EXISTS);
  EXPECT_EQ(pf_unlock(h), 0);
  EXPECT_EQ(pf_lock(h2), 0);
  pf_close(h2);
  pf_close(h);

  // A child takes the lock and dies without releasing it.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int c = pf_open("lock.dat", PF_RDWR);
    // _exit skips the exit handlers and the test framework's shutdown, which are the parent's
    // business. Status 0 tells the parent that the child did hold the lock; without that the last
    // check would prove nothing.
    _exit(c >= 0 && pf_lock(c) == 0 ? 0 : 1);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  h = pf_open("lock.dat", PF_RDWR);
  EXPECT_EQ(pf_lock(h), 0);
  pf_close(h);
}

TEST_F(PfileTest, HookFailsTheNthCallOfAKind) {
  int h = pf_open("hook.dat", PF_RDWR | PF_CREATE);
  ASSERT_GE(h, 0);
  struct Case { PfFault fault; long expect; const char *on_disk; };
  const Case cases[] = {
      {PF_FAULT_IO, PF_ERR_IO, "1111"},
      {PF_FAULT_NOSPACE, PF_ERR_NOSPACE, "1111"},
      {PF_FAULT_SHORT, 2, "2211"},
  };
  // A short write of four bytes moves two, hence the expected 2; the other faults come back as
  // their own error codes.
  for (const Case &c : cases) {
    ASSERT_EQ(pf_write_at(h, 0, "1111", 4), 4);
    // The count starts here, so the write above is not part of it: with n = 2 the next write
    // passes and the one after it fails.
    pf_hook_fail(PF_CALL_WRITE, 2, c.fault);
    EXPECT_EQ(pf_write_at(h, 0, "1111", 4), 4);       // the first passes
    EXPECT_TRUE(pf_hook_armed());
    EXPECT_EQ(pf_write_at(h, 0, "2222", 4), c.expect);  // the second fails
    EXPECT_FALSE(pf_hook_armed());
    EXPECT_EQ(pf_write_at(h, 0, "3333", 4), 4);       // and only once
    ASSERT_EQ(pf_write_at(h, 0, "1111", 4), 4);
  }
  // A short read moves half; faults on the read kind leave writes alone.
  char b[4];
  pf_hook_fail(PF_CALL_READ, 1, PF_FAULT_SHORT);
  EXPECT_EQ(pf_write_at(h, 0, "abcd", 4), 4);
  EXPECT_EQ(pf_read_at(h, 0, b, 4), 2);
  // Any kind: the third call whatever it is.
  pf_hook_fail(PF_CALL_OTHER, 3, PF_FAULT_IO, true);
  // Every call counts now: this read is the first, pf_size the second, and the sync is the third,
  // which fails.
  EXPECT_EQ(pf_read_at(h, 0, b, 4), 4);
  EXPECT_GE(pf_size(h), 0);
  EXPECT_EQ(pf_sync(h), PF_ERR_IO);
  pf_close(h);
}

TEST_F(PfileTest, HookShortWriteLeavesTheRestUnwritten) {
  int h = pf_open("short.dat", PF_RDWR | PF_CREATE);
  pf_hook_fail(PF_CALL_WRITE, 1, PF_FAULT_SHORT);
  // Half of six: the call returns 3 and the file ends at 3, so the result agrees with what reached
  // the disk.
  EXPECT_EQ(pf_write_at(h, 0, "abcdef", 6), 3);
  EXPECT_EQ(pf_size(h), 3);
  pf_close(h);
}

TEST_F(PfileTest, HookCountsCallsAndSyncs) {
  pf_stats_reset();
  int h = pf_open("count.dat", PF_RDWR | PF_CREATE);
  char b[2];
  pf_write_at(h, 0, "ab", 2);
  pf_write(h, "cd", 2);
  pf_read_at(h, 0, b, 2);
  pf_sync(h);
  pf_sync(h);
  pf_size(h);
  pf_close(h);
  // Taken after the close so that it is counted too. Positioned and sequential writes share one
  // counter, which makes 2, and pf_size falls under others.
  PfStats s = pf_stats();
  EXPECT_EQ(s.opens, 1);
  EXPECT_EQ(s.writes, 2);
  EXPECT_EQ(s.reads, 1);
  EXPECT_EQ(s.syncs, 2);
  EXPECT_EQ(s.closes, 1);
  EXPECT_EQ(s.others, 1);
}

TEST_F(PfileTest, HookKillEndsTheProcessBeforeTheCall) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int h = pf_open("kill.dat", PF_RDWR | PF_CREATE);
    pf_write_at(h, 0, "A", 1);
    // Armed after the first write, so "A" is in the file and the write of "B" is call 1. Reaching
    // _exit(0) would mean the kill did not fire.
    pf_hook_fail(PF_CALL_WRITE, 1, PF_FAULT_KILL);
    pf_write_at(h, 0, "B", 1);
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 137);
  int h = pf_open("kill.dat", PF_READ);
  char c = 0;
  // Still finding "A" shows that the process ended before the second write moved anything.
  EXPECT_EQ(pf_read_at(h, 0, &c, 1), 1);
  EXPECT_EQ(c, 'A');
  pf_close(h);
}

TEST_F(PfileTest, HookLogsEveryCall) {
  pf_hook_log(true);
  testing::internal::CaptureStderr();
  int h = pf_open("log.dat", PF_RDWR | PF_CREATE);
  pf_write_at(h, 7, "abc", 3);
  pf_hook_fail(PF_CALL_SYNC, 1, PF_FAULT_IO);
  pf_sync(h);
  pf_close(h);
  std::string log = testing::internal::GetCapturedStderr();
  pf_hook_log(false);
  EXPECT_NE(log.find("open"), std::string::npos);
  // Pins the exact layout of a log line, with handle, position, count and result; the other checks
  // look for a single word.
  EXPECT_NE(log.find("write_at h=" + std::to_string(h) + " pos=7 n=3 -> 3"), std::string::npos) << log;
  EXPECT_NE(log.find("fault"), std::string::npos);
  EXPECT_NE(log.find("close"), std::string::npos);
}

TEST_F(PfileTest, AppendWritesGoToTheEnd) {
  int h = pf_open("app.txt", PF_WRITE | PF_CREATE | PF_APPEND);
  ASSERT_GE(h, 0);
  EXPECT_EQ(pf_write(h, "ab", 2), 2);
  pf_close(h);
  h = pf_open("app.txt", PF_WRITE | PF_APPEND);
  EXPECT_EQ(pf_write(h, "cd", 2), 2);
  pf_close(h);
  // There is no PF_CREATE, so if the name in capitals did not match, the open would fail rather
  // than make a new empty file. A size of 0 therefore means that the existing file was emptied.
  h = pf_open("APP.TXT", PF_RDWR | PF_TRUNC);   // an explicit truncate
  EXPECT_EQ(pf_size(h), 0);
  pf_close(h);
}

TEST_F(PfileTest, DosVersionIsAtLeastTheCommitOne) {
  int ma = 0, mi = 0;
  pf_dos_version(ma, mi);
  // DOS 3.30 brought the commit call that pf_sync stands for. The major number is compared first,
  // so 4.0 passes although its minor is below 30.
  EXPECT_TRUE(ma > 3 || (ma == 3 && mi >= 30));
}

}  // namespace
