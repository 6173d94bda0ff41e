// Real-terminal runs for end-to-end tests: a program runs in a private tmux
// server on an 80x25 pane; the test types keys and reads the pane back.
//
//   TmuxRun t;
//   ASSERT_TRUE(t.start_launched(e2e_binary("dictfac/dictfac"), {}, dir));
//   ASSERT_TRUE(t.wait_for("Dictionary Classes"));
//   t.keys({"Down", "Enter"});
//   EXPECT_EQ(t.row(3).substr(0, 10), "...");
//   t.keys({"Escape"});
//   ASSERT_TRUE(t.wait_dead());
//   EXPECT_EQ(t.exit_status(), 0);
//
// Keys are sent one by one with a short pause; after Escape the next waits
// until the program has taken it as a lone ESC. Key names are tmux's (Up,
// Down, Left, Right, Home, End, PPage, NPage, IC, DC, BSpace, Tab, BTab,
// Enter, Escape, F1..F12, C-a, M-F1, ...); text()
// types characters as they stand. Waits poll the pane up to a limit
// (k_wait_ms by default: generous, for builds and test runs that share the
// machine) so that a broken run fails instead of hanging.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// Whether tmux can be run here.
bool e2e_have_tmux();
// A path below the build directory (SUITE_BINARY_DIR) or the source
// directory (SUITE_SOURCE_DIR).
std::string e2e_binary(const std::string &rel);
std::string e2e_source(const std::string &rel);
// Copies the files of a build directory (the sample project, the system
// directory) into `to`. A test runs its programs on such copies: a program
// may write into its system directory (the label file of the metamodel),
// and the build's own is shared by every test.
void e2e_copy_files(const std::string &from, const std::string &to);
// A fresh empty directory for one test (removed by e2e_rmdir).
std::string e2e_tempdir(const std::string &name);
// A launcher configuration file in dir whose system directory the shared
// block can hold however deep the build lies: "sys", a copy in dir of the
// build's own system directory, named from the directory the program runs
// in by `named` (by default dir itself).
std::string e2e_launch_config(const std::string &dir, const std::string &named = "sys/");
void e2e_rmdir(const std::string &dir);
// A copy of the build's sample project in a fresh directory of a short
// name (the stem, the process id, a serial number), a copy of its system
// directory at sys/ below it (short enough for the shared block) and a
// launcher configuration naming it; FORM names it too. The directory lies
// in the temporary directory that the first call found.
struct E2EPROJECT {
  std::string dir, sys, config;
};
E2EPROJECT e2e_sample_project(const std::string &stem);

// The default limit of the waits, in milliseconds.
constexpr int k_wait_ms = 30000;

class TmuxRun {
 public:
  TmuxRun();
  ~TmuxRun();
  TmuxRun(const TmuxRun &) = delete;
  TmuxRun &operator=(const TmuxRun &) = delete;

  // The pane size for the next start (80x25 unless set).
  void size(int cols, int rows);
  // Start argv (argv[0] the program path, at least one argument after it)
  // in `dir` on the pane.
  bool start(const std::vector<std::string> &argv, const std::string &dir);
  // Start a program through the launcher (qlaunch), with an optional
  // launcher configuration file (by default e2e_launch_config's) and a file
  // to save the returned block in.
  bool start_launched(const std::string &program, const std::vector<std::string> &args,
                      const std::string &dir, const std::string &config = "",
                      const std::string &saved_block = "");
  // Type tmux keys, or literal text.
  void keys(std::initializer_list<const char *> names);
  void text(const std::string &s);
  // Send raw bytes to the program (e.g. a mouse report), as one write.
  void raw(const std::string &bytes);
  // The pane as 25 rows of UTF-8 (each padded to 80 characters' worth).
  std::vector<std::string> screen();
  std::string row(int row);   // 1-based
  // The pane with its attributes as escape sequences (tmux capture -e).
  std::string screen_with_attributes();
  std::string dump();
  // Everything the pane showed, the lines scrolled off the top included.
  std::string history();
  // A tmux format value of the pane, e.g. "#{alternate_on}".
  std::string pane(const std::string &format);
  bool wait_for(const std::string &text, int limit_ms = k_wait_ms);
  // Until no row shows the text: a wait for a text that is shown again must
  // not be met by its earlier showing.
  bool wait_gone(const std::string &text, int limit_ms = k_wait_ms);
  bool wait_dead(int limit_ms = k_wait_ms);
  // Until the program has read everything typed so far.
  void wait_read(int limit_ms = k_wait_ms);
  // Until an ESC the program has read stands as a key of its own: its wait
  // for the rest of an escape sequence is over.
  void wait_esc_taken(int limit_ms = k_wait_ms);
  // The exit code of the program (through the launcher, from its exit
  // file) or of the pane's process once dead; -1 when there is none. tmux
  // (3.3) does not always keep a dead pane's code: a test that needs it
  // starts the program through the launcher.
  int exit_status();
  void stop();

 private:
  std::string dir_, sock_, exit_file_, tty_;
  bool running_ = false;
  int cols_ = 80, rows_ = 25;
  int tmux(const std::vector<std::string> &args, std::string *out = nullptr);
};
