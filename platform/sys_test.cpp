#include "platform/sys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cerrno>
#include <unistd.h>
#include <vector>

#include "platform/input.h"

namespace fs = std::filesystem;

namespace {

TEST(Clock, FixedClockSteps) {
  pt_set(PTIME{2027, 12, 31, 23, 59, 59, 99}, 1);
  PTIME t;
  pt_now(t);
  EXPECT_EQ(t.hundredths, 99);
  pt_now(t);
  EXPECT_EQ(t.year, 2028);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.hundredths, 0);
  pt_set(PTIME{2024, 2, 28, 23, 59, 59, 50}, 60);
  pt_now(t);
  pt_now(t);
  EXPECT_EQ(t.day, 29) << "leap day";
  EXPECT_TRUE(pt_is_fixed());
  pt_real();
  EXPECT_FALSE(pt_is_fixed());
}

TEST(Clock, DatesAndTimesAreReadWhole) {
  struct Case {
    const char *text;
    bool ok;
  } cases[] = {
      {"1987-03-05 10:20:30", true}, {"2024-02-29 00:00:00", true}, {"2099-12-31 23:59:59", true},
      {"2023-02-29 00:00:00", false}, {"1987-13-05 10:20:30", false}, {"1987-03-05 10:60:00", false},
      {"1987-03-05", false},          {"1987-03-05 10:20:30x", false}, {"1899-12-31 00:00:00", false},
      {"", false},
  };
  for (const Case &c : cases) {
    PTIME t{};
    EXPECT_EQ(pt_parse(c.text, t), c.ok) << c.text;
  }
  PTIME t{};
  ASSERT_TRUE(pt_parse("1987-03-05 10:20:30", t));
  EXPECT_EQ(t.year * 10000 + t.month * 100 + t.day, 19870305);
  EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 102030);
  EXPECT_FALSE(pt_parse(nullptr, t));
}

// A program's first reading of the clock takes QCLOCK from its environment:
// the run starts there and moves one hundredth per reading. (A fresh
// process: the environment is asked only before the first reading.)
void run_on_the_environments_clock() {
  ::setenv(PT_CLOCK_VARIABLE, "1987-03-05 10:20:30", 1);
  PTIME a{}, b{};
  pt_now(a);
  pt_now(b);
  const bool ok = pt_is_fixed() && a.year == 1987 && a.month == 3 && a.day == 5 && a.hour == 10 && a.minute == 20 &&
                  a.second == 30 && a.hundredths == 0 && b.hundredths == 1;
  std::_Exit(ok ? 0 : 1);
}

TEST(ClockDeath, AWholeRunTakesItsClockFromTheEnvironment) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_on_the_environments_clock(), ::testing::ExitedWithCode(0), "");
}

struct Spawn : ::testing::Test {
  fs::path dir, old;
  std::string old_path;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("plat-spawn-test-" + std::to_string(psys_pid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::create_symlink("/bin/false", dir / "bin" / "SYRVEN");   // exits with 1
    fs::create_symlink("/bin/true", dir / "Tool");
    old = fs::current_path();
    fs::current_path(dir);
    const char *p = std::getenv("PATH");
    old_path = p ? p : "";
  }
  void TearDown() override {
    ::setenv("PATH", old_path.c_str(), 1);
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

TEST_F(Spawn, DosNamesAlongPathAndWithADrive) {
  ::setenv("PATH", (dir / "bin").c_str(), 1);
  const char *argv[] = {"SYRVEN.EXE", "ZENTRAM", nullptr};
  EXPECT_EQ(pp_spawn("SYRVEN.EXE", argv), 1) << "found without the extension";
  EXPECT_EQ(pp_spawn("syrven", argv), 1) << "found in another letter case";
  EXPECT_EQ(pp_spawn("Tool", argv), -1) << "not on PATH";
  EXPECT_EQ(pp_spawn("A:TOOL.EXE", argv), 0) << "the drive names the current tree";
  EXPECT_EQ(pp_spawn("A:SYRVEN.EXE", argv), -1);
  EXPECT_EQ(pp_spawn("bin\\syrven.exe", argv), 1);
  EXPECT_EQ(pp_spawn("", argv), -1);
  fs::create_directory(dir / "NOTEXEC.EXE");
  EXPECT_EQ(pp_spawn("A:NOTEXEC.EXE", argv), -1);
}

TEST(SharedLinkPlatform, PrivateMemoryFileOnly) {
  uint8_t block[307];
  for (int i = 0; i < 307; ++i) block[i] = static_cast<uint8_t>(i);
  PSBADDR a{};
  ASSERT_EQ(psb_create(block, sizeof block, 16, a), 1);
  struct stat st {};
  ASSERT_EQ(::fstat(a.fd, &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "nobody else may read the block";
  PSBADDR b{};
  ASSERT_EQ(psb_resolve(std::to_string(a.fd).c_str(), "16", 307, b), 1);
  uint8_t got[307];
  ASSERT_EQ(psb_read(b, got, sizeof got), 1);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 307), std::vector<uint8_t>(block, block + 307));
  EXPECT_EQ(psb_resolve(std::to_string(a.fd).c_str(), "17", 307, b), -2) << "past the end";
  EXPECT_EQ(psb_resolve(std::to_string(a.fd).c_str(), "", 307, b), -2);
  EXPECT_EQ(psb_resolve("99999999999", "0", 307, b), -2);

  // A named file is refused even when it is the user's own and private.
  fs::path f = fs::temp_directory_path() / ("plat-sblink-file-" + std::to_string(psys_pid()));
  FILE *fp = std::fopen(f.c_str(), "wb");
  ASSERT_TRUE(fp);
  std::fwrite(block, 1, sizeof block, fp);
  std::fclose(fp);
  ::chmod(f.c_str(), 0600);
  int fd = ::open(f.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(psb_resolve(std::to_string(fd).c_str(), "0", 307, b), -2);
  ::close(fd);
  fs::remove(f);
  psb_close(a);
  EXPECT_EQ(a.fd, -1);
}

std::vector<int> g_order;
void h1() { g_order.push_back(1); }
void h2() { g_order.push_back(2); }
void h3() { g_order.push_back(3); }

TEST(ExitPath, HandlersRunOnceLastFirst) {
  g_order.clear();
  int a = px_register(h1);
  int b = px_register(h2);
  int c = px_register(h3);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  px_unregister(c);
  px_run();
  px_run();
  EXPECT_EQ(g_order, (std::vector<int>{2, 1}));
  // A freed place taken again: the order is still that of registration.
  g_order.clear();
  a = px_register(h1);
  b = px_register(h2);
  px_unregister(a);
  ASSERT_EQ(px_register(h3), a);
  px_run();
  EXPECT_EQ(g_order, (std::vector<int>{3, 2}));
}

// Whether the calling code runs inside a handler of SIGTERM (the signal is
// blocked there).
bool in_signal_handler() {
  sigset_t cur;
  sigprocmask(SIG_BLOCK, nullptr, &cur);
  return sigismember(&cur, SIGTERM) == 1;
}

// Another process sends the signal and has ended when this returns, so it
// has arrived.
void signal_from_outside(int sig) {
  pid_t me = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::kill(me, sig);
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

TEST(ExitPathDeath, SignalsFromOutsideAreTakenAtTheNextKeyPoll) {
  // The close handlers write files and free memory: they must not run inside
  // the signal handler, where the interrupted code may hold the allocator's
  // or the screen library's state. They run when the program next looks for
  // a key, and then the program ends with the signal.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_EXIT(
        {
          px_register([] {
            if (in_signal_handler()) ::write(2, "closed in the signal handler\n", 29);
            else ::write(2, "closed\n", 7);
          });
          signal_from_outside(sig);
          ::write(2, "went on\n", 8);
          pk_kbhit();
          ::write(2, "not reached\n", 12);
        },
        ::testing::KilledBySignal(sig), "went on\nclosed\n")
        << "signal " << sig;
  }
}

TEST(ExitPathDeath, FurtherSignalsWaitWhileTheProgramCloses) {
  // A hangup and then a termination (a closing terminal, `timeout`): the
  // program still takes the first at its next key poll and closes what it
  // has open; one arriving while the handlers run waits for them too.
  EXPECT_EXIT(
      {
        px_register([] {
          signal_from_outside(SIGTERM);
          signal_from_outside(SIGINT);
          ::write(2, "closed\n", 7);
        });
        signal_from_outside(SIGHUP);
        signal_from_outside(SIGTERM);
        signal_from_outside(SIGTERM);
        ::write(2, "went on\n", 8);
        pk_kbhit();
        ::write(2, "not reached\n", 12);
      },
      ::testing::KilledBySignal(SIGHUP), "went on\nclosed\n");
}

TEST(ExitPathDeath, AProgramThatNeverPollsEndsAtTheTimeLimit) {
  // Asked to end and never coming to a key poll, the program ends once the
  // time limit has run out, with the terminal restored and the handlers
  // left alone (the files stay marked open, for recovery).
  EXPECT_EXIT(
      {
        px_set_time_limit(1);
        px_register([] { ::_exit(7); });   // would end it with 7 instead
        signal_from_outside(SIGTERM);
        signal_from_outside(SIGHUP);
        for (;;) ::pause();
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST(ExitPathDeath, AFatalErrorClosesFirstAndEndsWithAFailure) {
  EXPECT_EXIT(
      {
        px_register([] { ::write(2, "closed\n", 7); });
        px_fatal("\nKestrix fatal error #232.", PX_EXIT_FATAL);
      },
      ::testing::ExitedWithCode(PX_EXIT_FATAL), "closed");
  EXPECT_NE(PX_EXIT_FATAL, 0);
}

TEST(ExitPathDeath, SignalsTheProgramRaisesAndExitRunTheHandlers) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_EXIT(
        {
          px_register([] { ::write(2, "closed\n", 7); });
          ::raise(sig);
          ::write(2, "not reached\n", 12);
        },
        ::testing::KilledBySignal(sig), "closed")
        << "signal " << sig;
  }
  EXPECT_EXIT(
      {
        px_register([] { ::write(2, "closed on exit\n", 15); });
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "closed on exit");
}

}  // namespace
