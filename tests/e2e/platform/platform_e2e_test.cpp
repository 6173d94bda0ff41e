// The platform layer in a real terminal: a screen program started through
// the launcher under tmux, and QORVIK and the launcher as processes.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys.h"
#include "tests/e2e/harness/tmux.h"
#include "tools/launcher/lconfig.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

// Reads in pieces of 512 bytes. The last short piece makes read() fail but leaves gcount() above
// zero, so it is still appended; a file of 600 bytes comes as 512 and then 88. A file that cannot
// be opened gives an empty string, so a caller that needs the file must check the content.
std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::string s, piece;
  char buf[512];
  while (f.read(buf, sizeof buf) || f.gcount() > 0) s.append(buf, static_cast<size_t>(f.gcount()));
  return s;
}

struct Terminal : ::testing::Test {
  std::string dir;
  TmuxRun t;
  // The skip leaves SetUp before dir is set, which is why TearDown tests dir for being empty. The
  // directory carries the test's name, so tests in one process do not share files.
  void SetUp() override {
    if (!e2e_have_tmux()) GTEST_SKIP() << "tmux is not installed";
    dir = e2e_tempdir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // The tmux server goes first, since its socket and configuration lie in dir.
  void TearDown() override {
    t.stop();
    if (!dir.empty()) e2e_rmdir(dir);
  }
  // The empty configuration name lets start_launched make one in dir, with its own copy of the
  // system directory. Waiting for the pid text means the program has drawn its screen before a
  // test types at it.
  bool start_demo(const std::string &saved = "") {
    return t.start_launched(e2e_binary("tests/e2e/platform/scrdemo"), {}, dir, "", saved) &&
           t.wait_for(" pid ");
  }
};

TEST_F(Terminal, CodePage437IsDrawnAndKeysArriveAsKeyCodes) {
  std::string saved = dir + "/block.out";
  ASSERT_TRUE(start_demo(saved)) << t.dump();
  std::vector<std::string> s = t.screen();
  // substr counts bytes, and each of these frame characters takes three in UTF-8: 3 * 5 = 15 bytes
  // are five characters.
  EXPECT_EQ(s[0].substr(0, 3 * 5), "╔════") << t.dump();
  EXPECT_NE(s[1].find("║ pid "), std::string::npos);
  EXPECT_EQ(s[3].substr(0, 12), "░▒▓█") << t.dump();
  EXPECT_NE(s[3].find("user ANALYST"), std::string::npos);
  EXPECT_NE(s[21].find("console line"), std::string::npos);
  EXPECT_NE(s[10].find("░░░░"), std::string::npos) << "the screen is cleared with the shade";
  // Attributes as colours: highlight 0x3F bright white on cyan, the shade
  // fill 0x10 black on blue.
  std::string attrs = t.screen_with_attributes();
  // rfind with start position 0 can match only at the very beginning, so the capture must open
  // with these attributes.
  EXPECT_EQ(attrs.rfind("\x1b[97m\x1b[46m╔", 0), 0u) << attrs.substr(0, 40);
  EXPECT_NE(attrs.find("\x1b[30m\x1b[44m░"), std::string::npos);

  // Texts of earlier keys may still be on the pane, so no two steps expect the same one. F1 yields
  // no key of its own: it shows as "f1 1" on the key after it, here Down.
  struct Step {
    std::vector<const char *> keys;
    const char *shown;
  } steps[] = {
      {{"Up"}, "key 327 f1 0"},   {{"F3"}, "key 316 f1 0"},  {{"BSpace"}, "key 8 f1 0"},
      {{"DC"}, "key 338 f1 0"},   {{"F1", "Down"}, "key 335 f1 1"},
      {{"BTab"}, "key 270 f1 0"}, {{"C-a"}, "key 1 at"},   {{"NPage"}, "key 336 f1 0"},
  };
  for (const Step &st : steps) {
    for (const char *k : st.keys) t.keys({k});
    EXPECT_TRUE(t.wait_for(st.shown)) << st.shown << "\n" << t.dump();
  }
  // é is 130 in code page 437, so the two UTF-8 bytes typed must arrive as one key.
  t.text("é");
  EXPECT_TRUE(t.wait_for("key 130 f1 0")) << t.dump();
  // A quick click: press and release arrive in one write.
  t.raw("\x1b[<0;20;10M\x1b[<0;20;10m");
  // The mouse report gives the column before the row (20;10), the program shows row before column
  // (10,20). Ctrl-A also came as key 1, so the position is what tells the click apart.
  EXPECT_TRUE(t.wait_for("key 1 at 10,20")) << t.dump();
  // Left (0) and right (2) are pressed with no release between them, and the pair counts as one
  // key, 3.
  t.raw("\x1b[<0;5;3M\x1b[<2;5;3M");
  EXPECT_TRUE(t.wait_for("key 3 at 3,5")) << t.dump();
  t.raw("\x1b[<0;5;3m\x1b[<2;5;3m");
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0) << t.pane("#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}") << t.history();

  // The block came back: only the exit status changed.
  std::string back = slurp(saved);
  ASSERT_EQ(back.size(), 307u);
  // The mask keeps the group and other bits; none may be set, so the saved block is open to its
  // owner alone.
  EXPECT_EQ(fs::status(saved).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  SHAREDBLK b;
  lc_defaults(b, "sys");   // as the harness's configuration names it
  // One for each key: eight from the steps (F1 not counted), then é, the click, the two-button
  // press and ESC make 12.
  b.exit_status = 12;
  uint8_t want[SHAREDBLK_SIZE];
  sb_encode(b, want);
  for (int i = 0; i < SHAREDBLK_SIZE; ++i)
    EXPECT_EQ(static_cast<uint8_t>(back[static_cast<size_t>(i)]), want[i]) << "offset " << i;
}

TEST_F(Terminal, TerminalIsRestoredAfterSigterm) {
  ASSERT_TRUE(start_demo()) << t.dump();
  // Both modes must be seen on here, or finding them off after the signal would prove nothing.
  EXPECT_EQ(t.pane("#{alternate_on}"), "1");
  EXPECT_EQ(t.pane("#{mouse_sgr_flag}"), "1");
  std::string r2 = t.row(2);
  // The pid is read from the screen because the pane's own process is the launcher, which must
  // survive to report the signal.
  int pid = std::atoi(r2.substr(r2.find("pid ") + 4).c_str());
  // atoi gives 0 where there are no digits, and a signal to pid 0 would hit the test's own process
  // group.
  ASSERT_GT(pid, 1) << r2;
  ASSERT_EQ(pp_terminate(pid), 0);
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.pane("#{alternate_on}"), "0") << "back from the full-screen mode";
  EXPECT_EQ(t.pane("#{mouse_any_flag}"), "0") << "mouse reports off";
  EXPECT_EQ(t.pane("#{mouse_sgr_flag}"), "0");
  EXPECT_EQ(slurp(dir + "/closed.mark"), "closed\n") << "the close-on-exit handler ran";
  EXPECT_EQ(t.exit_status(), 128 + 15) << "the launcher reports the signal";
}

TEST_F(Terminal, ABusyProgramAskedTwiceEndsAtTheTimeLimitWithTheTerminalRestored) {
  ASSERT_TRUE(start_demo()) << t.dump();
  std::string r2 = t.row(2);
  int pid = std::atoi(r2.substr(r2.find("pid ") + 4).c_str());
  ASSERT_GT(pid, 1) << r2;
  // This key makes the program stop polling for keys, so the signals below find it busy.
  t.text("%");
  ASSERT_TRUE(t.wait_for("busy")) << t.dump();
  // The signals wait for a key poll that never comes; the time limit after
  // the first ends the program, without the close handlers.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_EQ(::kill(pid, SIGHUP), 0);
  // The limit is in seconds and the wait in milliseconds; 20 seconds are added for a loaded
  // machine.
  ASSERT_TRUE(t.wait_dead((PX_CLOSE_LIMIT + 20) * 1000)) << t.dump();
  // By the first to arrive (the system may hand the two over in either
  // order).
  EXPECT_TRUE(t.exit_status() == 128 + SIGTERM || t.exit_status() == 128 + SIGHUP) << t.exit_status();
  EXPECT_EQ(t.pane("#{alternate_on}"), "0") << "back from the full-screen mode";
  EXPECT_EQ(t.pane("#{mouse_any_flag}"), "0") << "mouse reports off";
  EXPECT_EQ(t.pane("#{mouse_sgr_flag}"), "0");
  // The SIGTERM test finds this mark after an orderly close; its absence shows that the handlers
  // were skipped.
  EXPECT_FALSE(fs::exists(dir + "/closed.mark"));
}

TEST_F(Terminal, TerminalIsRestoredAfterACrash) {
  ASSERT_TRUE(start_demo()) << t.dump();
  EXPECT_EQ(t.pane("#{alternate_on}"), "1");
  t.text("#");
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.pane("#{alternate_on}"), "0") << "back from the full-screen mode";
  EXPECT_EQ(t.pane("#{mouse_any_flag}"), "0") << "mouse reports off";
  EXPECT_EQ(t.pane("#{mouse_sgr_flag}"), "0");
  EXPECT_EQ(t.exit_status(), 128 + SIGABRT) << "the launcher reports the crash";
}

TEST_F(Terminal, AChildProgramGetsTheTerminalAndGivesItBack) {
  ::setenv("SCRDEMO_CHILD", e2e_binary("tools/syrven_stub/SYRVEN").c_str(), 1);
  ::setenv("SYRVEN_EXIT", "4", 1);
  // The variables must be set before this call, as the tmux server it starts inherits them. The
  // result is kept and checked after they are unset, so a failed start does not leave them to
  // later tests.
  bool started = start_demo();
  ::unsetenv("SCRDEMO_CHILD");
  ::unsetenv("SYRVEN_EXIT");
  ASSERT_TRUE(started) << t.dump();
  t.text("!");
  ASSERT_TRUE(t.wait_for("child ended with 4")) << t.dump();
  EXPECT_EQ(t.row(1).substr(0, 3 * 5), "╔════") << "the screen is drawn again";
  EXPECT_EQ(t.pane("#{mouse_sgr_flag}"), "1");
  // A key after the child has ended shows that input reaches the parent again, not just that its
  // screen is back.
  t.keys({"Up"});
  EXPECT_TRUE(t.wait_for("key 327 f1 0")) << t.dump();
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_dead());
  EXPECT_EQ(t.exit_status(), 0);
}

TEST_F(Terminal, AMonochromeDisplayIsDrawnWithoutColours) {
  std::string cfg = e2e_launch_config(dir);
  // Opened for appending, to keep the sysdir line that e2e_launch_config wrote.
  std::ofstream(cfg, std::ios::app) << "display = 0x0100\nmono = 1\nuser = MONO\n";
  ASSERT_TRUE(t.start_launched(e2e_binary("tests/e2e/platform/scrdemo"), {}, dir, cfg));
  ASSERT_TRUE(t.wait_for("user MONO")) << t.dump();
  std::string attrs = t.screen_with_attributes();
  // Highlight 0x70 is reverse video; no colour but white on black anywhere.
  EXPECT_EQ(attrs.rfind("\x1b[7m", 0), 0u) << attrs.substr(0, 40);
  // Each of these sequences is five bytes long, hence erase(at, 5). With white and black removed,
  // a remaining "[3" or "[4" would be some other colour.
  for (const char *plain : {"\x1b[37m", "\x1b[40m"})
    for (size_t at; (at = attrs.find(plain)) != std::string::npos;) attrs.erase(at, 5);
  EXPECT_EQ(attrs.find("\x1b[3"), std::string::npos);
  EXPECT_EQ(attrs.find("\x1b[4"), std::string::npos);
  EXPECT_NE(t.row(5).find("▒▒▒▒"), std::string::npos) << "the monochrome fill 0x07B1";
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_dead());
}

TEST_F(Terminal, ASmallTerminalIsRefused) {
  // The size takes effect at the next start, so it must be set first.
  t.size(70, 20);
  // Not started through start_demo, which would wait for a pid that a refused program does not
  // show.
  ASSERT_TRUE(t.start_launched(e2e_binary("tests/e2e/platform/scrdemo"), {}, dir));
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.exit_status(), 3);
  EXPECT_NE(t.history().find("The terminal is 70x20; 80 columns and 25 rows are needed."), std::string::npos)
      << t.history();
}

// QORVIK and the launcher as plain processes.
struct Processes : ::testing::Test {
  std::string dir, old_path;
  void SetUp() override {
    dir = e2e_tempdir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir + "/bin");
    const char *p = std::getenv("PATH");
    old_path = p ? p : "";
    ::setenv("SYRVEN_LOG", (dir + "/log").c_str(), 1);
  }
  // Environment changes outlive a test within the process. This runs even after a failed ASSERT,
  // so the tests need not restore these variables themselves.
  void TearDown() override {
    ::setenv("PATH", old_path.c_str(), 1);
    ::unsetenv("SYRVEN_LOG");
    ::unsetenv("SYRVEN_EXIT");
    e2e_rmdir(dir);
  }
  // The pointers refer to the strings in argv, which must hold at least the program; the closing
  // null ends the list.
  int run(const std::vector<std::string> &argv, std::string &out) {
    std::vector<const char *> a;
    for (const std::string &s : argv) a.push_back(s.c_str());
    a.push_back(nullptr);
    return pp_run_capture(a[0], a.data(), out);
  }
};

TEST_F(Processes, QorvikWithAndWithoutSyrven) {
  std::string qorvik = e2e_binary("qorvik/QORVIK"), out;
  ::setenv("PATH", (dir + "/bin").c_str(), 1);
  // PATH now names only the empty bin directory, so SYRVEN cannot be found until it is copied
  // there below.
  EXPECT_EQ(run({qorvik}, out), 1);
  EXPECT_EQ(out, "\n\n  Problem spawning to SYRVEN.EXE from QORVIK.");
  fs::copy_file(e2e_binary("tools/syrven_stub/SYRVEN"), dir + "/bin/SYRVEN");
  ::setenv("SYRVEN_EXIT", "9", 1);
  EXPECT_EQ(run({qorvik}, out), 1) << "the child's code is not passed on";
  EXPECT_EQ(out, "");
  EXPECT_EQ(slurp(dir + "/log"), "SYRVEN.EXE ZENTRAM\n");
}

TEST_F(Processes, LauncherPassesTheBlockAddressAndTheExitCode) {
  std::string ql = e2e_binary("tools/launcher/qlaunch"), stub = e2e_binary("tools/syrven_stub/SYRVEN"), out;
  ::setenv("SYRVEN_EXIT", "5", 1);
  EXPECT_EQ(run({ql, stub, "ALONE"}, out), 5);
  std::string log = slurp(dir + "/log");
  // program, descriptor, offset 0, then the further arguments
  ASSERT_EQ(log.rfind(stub + " ", 0), 0u) << log;
  // With a log of "<stub> 3 0 ALONE", rest is "3 0 ALONE" and sp is 1: the descriptor is 3 and the
  // tail " 0 ALONE". Above 2 means it is none of the standard streams.
  std::string rest = log.substr(stub.size() + 1);
  size_t sp = rest.find(' ');
  ASSERT_NE(sp, std::string::npos);
  EXPECT_GT(std::atoi(rest.substr(0, sp).c_str()), 2);
  EXPECT_EQ(rest.substr(sp), " 0 ALONE\n");
  // The launcher's own failures have codes of their own: 127 for a program that is not there, 2
  // for a bad configuration or no program named.
  EXPECT_EQ(run({ql, dir + "/nothing-here"}, out), 127);
  std::ofstream(dir + "/bad.cfg") << "colour = 3\n";
  EXPECT_EQ(run({ql, "-c", dir + "/bad.cfg", stub}, out), 2);
  EXPECT_EQ(run({ql}, out), 2);
}

TEST_F(Processes, LauncherPathsAreTakenFromWhereItWasStarted) {
  // -d changes the directory the program runs in; the program, the saved
  // block and the exit file named relative to where the launcher started
  // are still found and written there.
  std::string ql = e2e_binary("tools/launcher/qlaunch"), out;
  fs::copy_file(e2e_binary("tools/syrven_stub/SYRVEN"), dir + "/bin/SYRVEN");
  fs::create_directories(dir + "/work");
  ::setenv("SYRVEN_EXIT", "6", 1);
  std::string old = psys_cwd();
  ASSERT_EQ(psys_chdir(dir.c_str()), 0);
  // The program runs in work, so its system directory is one level up.
  const std::string cfg = e2e_launch_config(dir, "../sys/");
  int rc = run({ql, "-c", cfg, "-d", "work", "-o", "block.out", "-e", "exit.txt", "bin/SYRVEN", "X"}, out);
  // The working directory belongs to the whole test process, so it is put back before the results
  // are checked.
  ASSERT_EQ(psys_chdir(old.c_str()), 0);
  EXPECT_EQ(rc, 6);
  EXPECT_EQ(slurp(dir + "/exit.txt"), "6\n");
  EXPECT_EQ(slurp(dir + "/block.out").size(), 307u);
  EXPECT_FALSE(fs::exists(dir + "/work/exit.txt"));
}

TEST_F(Processes, AScreenProgramRunsHeadlessFromAKeyScript) {
  std::string ql = e2e_binary("tools/launcher/qlaunch"), demo = e2e_binary("tests/e2e/platform/scrdemo"), out;
  std::string dump = dir + "/screen.txt", saved = dir + "/block.out";
  ::setenv("SUITE_HEADLESS", "1", 1);
  ::setenv("SUITE_KEYS", "{F1}{Up}{Click 9 33}{Esc}", 1);
  ::setenv("SUITE_SCREEN_DUMP", dump.c_str(), 1);
  int rc = run({ql, "-d", dir, "-o", saved, demo}, out);
  ::unsetenv("SUITE_HEADLESS");
  ::unsetenv("SUITE_KEYS");
  ::unsetenv("SUITE_SCREEN_DUMP");
  EXPECT_EQ(rc, 0);
  std::string s = slurp(dump);
  EXPECT_NE(s.find(" 1|╔════"), std::string::npos) << s;
  EXPECT_NE(s.find(" 6|key 327 f1 1"), std::string::npos) << s;
  EXPECT_NE(s.find(" 7|key 1 at 9,33"), std::string::npos) << s;
  EXPECT_NE(s.find(" 8|key 26 f1 0"), std::string::npos) << s;
  std::string b = slurp(saved);
  ASSERT_EQ(b.size(), 307u);
  // Up, the click and Esc make three; F1 only marks the Up that follows it.
  EXPECT_EQ(static_cast<uint8_t>(b[286]), 3) << "three keys counted into the exit status";
}

}  // namespace
