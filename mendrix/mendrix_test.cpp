// Runs of the queue repair utility over small dictionaries: the queue it
// writes, and the exit code and line of each road out. The program is run as
// a process of its own, as users run it, and in-process (forked) where a
// file-layer fault picks the failing step.
#include "mendrix/mendrix.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "keyfile/kf.h"
#include "platform/sys.h"
#include "platform/pfile.h"
#include "platform/testdir.h"

extern char **environ;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct RunResult {
  int code = -1;
  std::string out;
};

// The copy of the build's system directory that a run in dir uses: the
// program writes its label file there, never into the shared build.
std::string sys_copy(const fs::path &dir) { return (dir / "sys").string() + "/"; }

// Runs a program in dir with the given environment additions and removals;
// standard input is /dev/null, standard output is captured.
// FORM names dir's copy of the system directory, or `form` when given.
RunResult run(const fs::path &dir, std::vector<std::string> args, bool with_form,
              const std::string &form = "") {
  RunResult r;
  fs::path outp = dir / "stdout.txt";
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e)
    if (std::strncmp(*e, "FORM=", 5) != 0) env.emplace_back(*e);
  if (with_form)
    env.push_back("FORM=" + (form.empty() ? sys_copy(dir) : form));
  std::vector<char *> argv, envp;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(200);
    FILE *in = std::freopen("/dev/null", "r", stdin);
    FILE *out = std::freopen(outp.c_str(), "w", stdout);
    if (!in || !out) _exit(201);
    execve(argv[0], argv.data(), envp.data());
    _exit(202);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = slurp(outp);
  return r;
}

class MendrixRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Below the build directory, so that a build that lies deep runs the
    // program on long host paths; its copy of the system directory is
    // named from it in the block's 39 characters.
    tmp_dir_.make("mx", false, fs::current_path());
    dir_ = tmp_dir_.path();
    fs::copy(std::string(std::getenv("SUITE_BINARY_DIR")) + "/sys", sys_copy(dir_));
  }
  void TearDown() override { tmp_dir_.leave(); }
  void build(const char *source) {
    RunResult b = run(dir_, {DICTBUILD_BIN, std::string(MENDRIX_TESTDATA) + "/" + source,
                       (dir_ / "pcqdd").string()}, true);
    ASSERT_EQ(b.code, 0) << b.out;
  }
  // Both files of the dictionary closed properly: update flags 0.
  void expect_closed() {
    for (const char *ext : {"pcqdd.dat", "pcqdd.idx"}) {
      std::string f = slurp(dir_ / ext);
      ASSERT_GT(f.size(), 16u);
      EXPECT_EQ(f[16], 0) << ext << " left marked as being changed";
    }
  }
  TestDir tmp_dir_;
  fs::path dir_;
};

std::string entry(const char *name11, int32_t id) {
  std::string e(name11, 11);
  for (int i = 0; i < 4; ++i) e += static_cast<char>((static_cast<uint32_t>(id) >> (8 * i)) & 0xFF);
  e += '\x02';
  return e;
}

TEST_F(MendrixRun, QueuesEveryDiagramInTypeThenKeyOrder) {
  build("diagrams.dict");
  std::ofstream(dir_ / "apqueue.bin", std::ios::binary) << "apqueue.binSTALEENTRY.X";
  RunResult r = run(dir_, {MENDRIX_BIN}, true);
  EXPECT_EQ(r.code, QR_OK);
  EXPECT_EQ(r.out, "\nMendrix\n\n");
  // Ids follow the source order: DMD 3 and 4, ERA 5, 6 and 7.
  std::string want = "apqueue.bin";
  want += entry("FIRSTMD.DMD", 4);                    // "#1 MODEL" sorts first
  want += entry("ORDMODL.DMD", 3);
  want += entry("CUSTENT.ERA", 6);
  want += entry("ORDENTS.ERA", 5);
  want += entry(std::string("SHORT.E\0\0\0\0", 11).c_str(), 7);  // zero-filled
  EXPECT_EQ(slurp(dir_ / "apqueue.bin"), want);
  expect_closed();
}

// A diagram entity stored at the longest length the store takes, longer
// than any reader's buffer: the queue walk reads only the records' heads
// and goes on past it; the dictionary's next-read loops do too when they
// ask for heads, and report the cut read when they want whole records.
TEST_F(MendrixRun, ALongRecordIsNoErrorForReadersOfHeads) {
  build("diagrams.dict");
  {
    KFHANDLE *h = nullptr;
    ASSERT_EQ(kf_handle_new(&h), KF_OK);
    const std::string set = (dir_ / "pcqdd").string();
    ASSERT_EQ(kf_open(h, set.c_str(), 15, 15, KF_KIND_VAR), KF_OK);
    std::vector<unsigned char> rec(6138, 0);
    const int n = static_cast<int>(rec.size());
    ASSERT_EQ(kf_read_key(h, rec.data(), n, "\x01", 1, 0, 4), KF_OK);
    while (std::memcmp(rec.data() + ENT_DATA_OFF, "ORDMODL.DMD", 11) != 0)
      ASSERT_EQ(kf_read_next(h, rec.data(), n, 0), KF_OK);
    std::memset(rec.data() + 200, 'x', rec.size() - 200);
    ASSERT_EQ(kf_rewrite(h, rec.data(), static_cast<int>(rec.size()), 0), KF_OK);
    ASSERT_EQ(kf_close(h), KF_OK);
    kf_handle_free(h);
  }
  RunResult r = run(dir_, {MENDRIX_BIN}, true);
  EXPECT_EQ(r.code, QR_OK) << r.out;
  EXPECT_EQ(r.out, "\nMendrix\n\n");
  EXPECT_EQ(slurp(dir_ / "apqueue.bin").size(), 11u + 5 * 16);
  expect_closed();

  // The store's loops over the type, whole records and heads.
  meta_loaded = 2;   // the built-in types suffice
  const std::string set = (dir_ / "pcqdd").string();
  ASSERT_EQ(dict_open(&dict_files[0], set.c_str(), 0, 15, 15), 1);
  std::vector<unsigned char> buf(RECBUF_LEN);
  for (bool heads : {false, true}) {
    DICTCUR cur;
    dict_cursor_init(&dict_files[0], &cur, type_by_code_or_name("DMD", 3), KEY_ENTITY);
    cur.head_only = heads;
    int n = 0, st = dict_read_ge(&cur, buf.data(), RECBUF_LEN, "", 0, 4);
    for (; st == 1; st = dict_read_next(&cur, buf.data(), RECBUF_LEN, 8)) ++n;
    if (heads) {
      EXPECT_EQ(st, DICT_END);
      EXPECT_EQ(n, 2);
    } else {
      EXPECT_EQ(st, KF_ERR_CUT);   // a whole-record reader is told
      EXPECT_EQ(n, 1);
    }
  }
  EXPECT_EQ(dict_close(&dict_files[0]), 1);
  meta_loaded = 0;
}

// One byte of a diagram's name damaged in the data file, so that the
// record's key sorts below its index entry: the walk over the type ends at
// that record with a read error instead of finding the same entry for ever,
// and the queue holds no more than the entries before it.
TEST_F(MendrixRun, DamagedNameEndsTheWalkWithAnError) {
  build("diagrams.dict");
  std::string dat = slurp(dir_ / "pcqdd.dat");
  size_t at = dat.find("ORDER MODEL");
  ASSERT_NE(at, std::string::npos);
  {
    std::fstream f(dir_ / "pcqdd.dat", std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(at));
    f.put('A');
  }
  // Run as a process of its own that must end by itself; a generous limit
  // only keeps a walk that goes round from holding up the test run.
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(200);
    FILE *in = std::freopen("/dev/null", "r", stdin);
    FILE *out = std::freopen("stdout.txt", "w", stdout);
    if (!in || !out) _exit(201);
    setenv("FORM", sys_copy(dir_).c_str(), 1);
    char name[] = MENDRIX_BIN;
    char *argv[] = {name, nullptr};
    execv(argv[0], argv);
    _exit(202);
  }
  int st = 0;
  bool ended = false;
  for (int i = 0; i < 1200 && !ended; ++i) {
    ended = waitpid(pid, &st, WNOHANG) == pid;
    if (!ended) usleep(100000);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
  }
  ASSERT_TRUE(ended) << "Mendrix did not end";
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), QR_NO_READ);
  EXPECT_NE(slurp(dir_ / "stdout.txt").find("ERROR: Reading PCQDD\n"), std::string::npos);
  // The header and at most the dictionary's five diagrams.
  EXPECT_LE(fs::file_size(dir_ / "apqueue.bin"), 11u + 5 * 16);
  expect_closed();
}

TEST_F(MendrixRun, NoDiagramsGiveTheHeaderOnly) {
  build("nodiagrams.dict");
  RunResult r = run(dir_, {MENDRIX_BIN}, true);
  EXPECT_EQ(r.code, QR_OK);
  EXPECT_EQ(slurp(dir_ / "apqueue.bin"), "apqueue.bin");
  expect_closed();
}

TEST_F(MendrixRun, EachFailingStepHasItsOwnCode) {
  // FORM not set: nothing is touched.
  build("nodiagrams.dict");
  std::ofstream(dir_ / "apqueue.bin", std::ios::binary) << "apqueue.bin";
  RunResult r = run(dir_, {MENDRIX_BIN}, false);
  EXPECT_EQ(r.code, QR_NO_FORM);
  EXPECT_EQ(r.out, "\nMendrix\n\nenvironment vector is not set\n");
  EXPECT_EQ(slurp(dir_ / "apqueue.bin"), "apqueue.bin");

  // The queue file cannot be made (a directory stands in its place).
  fs::remove(dir_ / "apqueue.bin");
  fs::create_directory(dir_ / "apqueue.bin");
  r = run(dir_, {MENDRIX_BIN}, true);
  EXPECT_EQ(r.code, QR_NO_CREATE);
  EXPECT_NE(r.out.find("ERROR: Could not create a new queue file.\n"), std::string::npos) << r.out;
  expect_closed();
  fs::remove(dir_ / "apqueue.bin");

  // No project dictionary: a code of its own, not the success code.
  fs::remove(dir_ / "pcqdd.dat");
  fs::remove(dir_ / "pcqdd.idx");
  r = run(dir_, {MENDRIX_BIN}, true);
  EXPECT_EQ(r.code, QR_NO_DICT);
  EXPECT_NE(r.code, QR_OK);
  EXPECT_NE(r.out.find("ERROR: Opening PCQDD\n"), std::string::npos) << r.out;
}

// FORM of any length: used (named from the current directory when it does
// not fit the block as it stands), or refused with a line that says why;
// a system directory without the system files is named as the culprit,
// not the project dictionary.
TEST_F(MendrixRun, TheSystemDirectoryIsUsedOrNamedWhenItFails) {
  build("diagrams.dict");
  std::string padded = (dir_ / "sys").string();
  while (padded.size() < 80) padded += "/.";
  RunResult r = run(dir_, {MENDRIX_BIN}, true, padded);
  EXPECT_EQ(r.code, QR_OK) << r.out;
  EXPECT_EQ(r.out, "\nMendrix\n\n");
  expect_closed();

  const std::string deep = (dir_ / std::string(45, 'd')).string();
  fs::create_directories(deep);
  r = run(dir_, {MENDRIX_BIN}, true, deep);
  EXPECT_EQ(r.code, QR_NO_FORM);
  EXPECT_EQ(r.out, "\nMendrix\n\nERROR: The system directory " + deep + " named by FORM does not fit the "
                   "program's 39 characters, not even as " + std::string(45, 'd') + "\\ from here.\n");
  r = run(dir_, {MENDRIX_BIN}, true, deep + "/missing");
  EXPECT_EQ(r.code, QR_NO_FORM);
  EXPECT_EQ(r.out, "\nMendrix\n\nERROR: The system directory " + deep + "/missing named by FORM does not exist.\n");

  const std::string nosys = (dir_ / "nosys").string();
  fs::create_directories(nosys);
  r = run(dir_, {MENDRIX_BIN}, true, nosys + "/");
  EXPECT_EQ(r.code, QR_NO_DICT);
  EXPECT_EQ(r.out, "\nMendrix\n\nERROR: The metamodel sld.cmp of the system directory " + nosys +
                   "/ (FORM) cannot be opened.\n");
  std::ofstream(fs::path(nosys) / "sld.cmp", std::ios::binary) << "not a metamodel";
  r = run(dir_, {MENDRIX_BIN}, true, nosys);
  EXPECT_EQ(r.code, QR_NO_DICT);
  EXPECT_EQ(r.out, "\nMendrix\n\nERROR: The metamodel sld.cmp of the system directory " + nosys +
                   " (FORM) is damaged.\n");
  expect_closed();
}

// In-process runs with one file-layer call failing. The counts of calls
// before the failing step are measured by a clean run first.
constexpr int kPastEnd = 100;

class MendrixFault : public MendrixRun {
 protected:
  // Runs qr_main in a child in dir_, after arming the hook; returns the exit
  // code (kind and n as pf_hook_fail), or
  // code kPastEnd when the run made fewer than n such calls.
  int child(PfCall kind, long n, PfFault fault) {
    const int st = child_with([&] {
      if (n > 0) pf_hook_fail(kind, n, fault);
    });
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  // Runs qr_main in a child in dir_ once `arm` has set the test hook; the
  // child's wait status (its exit code kPastEnd when the hook never fired).
  int child_with(const std::function<void()> &arm) {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(200);
      FILE *out = std::freopen((dir_ / "stdout.txt").c_str(), "w", stdout);
      if (!out) _exit(201);
      setenv("FORM", sys_copy(dir_).c_str(), 1);
      arm();
      char name[] = "Mendrix";
      char *argv[] = {name, nullptr};
      int rc = qr_main(1, argv);
      std::fflush(stdout);
      _exit(pf_hook_armed() ? kPastEnd : rc);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return st;
  }
};

TEST_F(MendrixFault, OpenAndWriteFailuresOfTheNewQueue) {
  // Find the call numbers of the queue's own opens and writes: fail the
  // opens one after the other until the code names the queue's reopen.
  bool saw_open = false, saw_write = false;
  for (long n = 1; n < 200 && !saw_open; ++n) {
    fs::remove(dir_ / "apqueue.bin");
    fs::remove(dir_ / "pcqdd.dat");
    fs::remove(dir_ / "pcqdd.idx");
    build("diagrams.dict");
    int rc = child(PF_CALL_OPEN, n, PF_FAULT_IO);
    if (rc == QR_NO_OPEN_QUEUE) {
      saw_open = true;
      EXPECT_NE(slurp(dir_ / "stdout.txt").find("ERROR: Could not open the queue file.\n"),
                std::string::npos);
      EXPECT_EQ(slurp(dir_ / "apqueue.bin"), "apqueue.bin");
      expect_closed();
    }
    if (rc == kPastEnd) break;
  }
  EXPECT_TRUE(saw_open);
  for (long n = 1; n < 400 && !saw_write; ++n) {
    // A fresh dictionary each time: a fault inside the dictionary's own
    // writes is not what this test is about.
    fs::remove(dir_ / "pcqdd.dat");
    fs::remove(dir_ / "pcqdd.idx");
    build("diagrams.dict");
    int rc = child(PF_CALL_WRITE, n, PF_FAULT_SHORT);
    if (rc == QR_NO_WRITE) {
      saw_write = true;
      EXPECT_NE(slurp(dir_ / "stdout.txt").find("Error writing to queue file.\n"),
                std::string::npos);
      // The header and the entries written so far stay.
      std::string q = slurp(dir_ / "apqueue.bin");
      EXPECT_EQ(q.substr(0, 11), "apqueue.bin");
      EXPECT_EQ((q.size() - 11) % 16, 0u);
      expect_closed();
    }
    if (rc == kPastEnd) break;
  }
  EXPECT_TRUE(saw_write);
}

}  // namespace

namespace {

// A read of the dictionary that fails at any point never ends in the
// success code with a queue that lacks diagrams.
TEST_F(MendrixFault, FailedDictionaryReadIsNoSuccess) {
  build("diagrams.dict");
  ASSERT_EQ(child(PF_CALL_READ, 0, PF_FAULT_IO), QR_OK);
  const std::string whole = slurp(dir_ / "apqueue.bin");
  ASSERT_EQ(whole.size(), 11u + 5 * 16);
  int failed_runs = 0;
  for (long n = 1; n < 400; ++n) {
    fs::remove(dir_ / "apqueue.bin");
    fs::remove(dir_ / "pcqdd.dat");
    fs::remove(dir_ / "pcqdd.idx");
    build("diagrams.dict");
    const int rc = child(PF_CALL_READ, n, PF_FAULT_IO);
    if (rc == kPastEnd) break;
    SCOPED_TRACE(n);
    if (rc == QR_OK) {
      EXPECT_EQ(slurp(dir_ / "apqueue.bin"), whole);
    } else {
      failed_runs++;
      if (rc == QR_NO_READ) {
        EXPECT_NE(slurp(dir_ / "stdout.txt").find("ERROR: Reading PCQDD\n"), std::string::npos);
        expect_closed();
      }
    }
  }
  EXPECT_GT(failed_runs, 0);
}

// What `timeout` sends, a termination to the program and again to its
// process group, or a closing terminal's hangup and then a termination,
// while the walk is under way: the program closes the dictionary and ends by the
// first signal, the dictionary marked closed on disk.
TEST_F(MendrixFault, SignalsTwiceInARowStillCloseTheDictionary) {
  std::string src = "stamp \"T\" 261226\n";
  for (int i = 0; i < 3000; ++i)
    src += "entity DMD \"MODEL-" + std::to_string(10000 + i) + "\"\ntext 120 \"M" + std::to_string(i) + ".DMD\"\n";
  std::ofstream(dir_ / "big.dict") << src;
  RunResult b = run(dir_, {DICTBUILD_BIN, (dir_ / "big.dict").string(), (dir_ / "pcqdd").string()}, true);
  ASSERT_EQ(b.code, 0) << b.out;
  for (int first : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(first);
    static int first_sig;
    first_sig = first;
    const int st = child_with([] {
      // Well into the walk, from another process, so that they come as from
      // outside.
      pf_hook_at(PF_CALL_WRITE, 1000, [] {
        const pid_t me = getpid();
        const pid_t sender = fork();
        if (sender == 0) {
          kill(me, first_sig);
          kill(me, SIGTERM);
          _exit(0);
        }
        waitpid(sender, nullptr, 0);
      });
    });
    ASSERT_TRUE(WIFSIGNALED(st)) << "ended by itself with " << (WIFEXITED(st) ? WEXITSTATUS(st) : -1);
    EXPECT_TRUE(WTERMSIG(st) == first || WTERMSIG(st) == SIGTERM) << WTERMSIG(st);
    expect_closed();
    KFHANDLE *h = nullptr;
    ASSERT_EQ(kf_handle_new(&h), KF_OK);
    ASSERT_EQ(kf_open_readonly(h, (dir_ / "pcqdd").c_str(), KF_KIND_VAR), KF_OK);
    unsigned char key[ENT_KEY_LEN] = {KEY_CONTROL, 0};
    std::memset(key + 2, ' ', ENT_NAME_LEN);
    std::memcpy(key + 2, "LOG", 3);
    unsigned char log[LOGREC_LEN] = {};
    ASSERT_EQ(kf_read_key(h, log, LOGREC_LEN, key, ENT_KEY_LEN, 0, 0), KF_OK);
    EXPECT_EQ(log[LOG_STATUS_OFF], 0) << "the LOG record marked closed";
    kf_close(h);
    kf_handle_free(h);
    // The queue was cut short where the signals came.
    EXPECT_GT(fs::file_size(dir_ / "apqueue.bin"), 11u + 500 * 16);
    EXPECT_LT(fs::file_size(dir_ / "apqueue.bin"), 11u + 3000 * 16);
  }
}

}  // namespace
