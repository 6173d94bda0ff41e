/*
 * Runs the key readers and the mouse call against scripted input. The tests queue events with
 * scrtest_keys, then call key_read, key_get, key_wait, key_wait_event or mouse_call and compare
 * the codes, key_f1_flag and pointer positions. Events are consumed in script order, so the
 * sequence of calls in a test has to match its script. The fixture opens and closes the screen
 * harness around each test.
 */
#include "ui/key.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ui/scrtest.h"
#include "ui/shared.h"

namespace {

struct KeyTest : ::testing::Test {
  void SetUp() override {
    shared_blk = SHAREDBLK{};
    // One of the two display values for which key_wait_event picks its colour cursor shapes.
    shared_blk.display = 0x2001;
    scrtest_begin();
  }
  void TearDown() override { scrtest_end(); }
};

// Every key the programs name, as terminals send it, through key_read.
TEST_F(KeyTest, TerminalSequencesGiveTheirKeyCodes) {
  struct Row {
    const char *name;
    const char *bytes;   // in the {Term:...} notation
    KEYCODE code;
  } rows[] = {
      {"letter", "a", 'a'},
      {"Enter", "\\x0d", 13},
      {"Tab", "\\x09", 9},
      {"Backspace as 0x7F", "\\x7f", 8},
      {"Backspace as Ctrl-H", "\\x08", 8},
      {"Ctrl-A", "\\x01", 1},
      {"Ctrl-Z", "\\x1a", 26},
      {"lone ESC", "\\e", 26},
      {"Shift-Tab", "\\e[Z", 270},
      {"F2", "\\eOQ", 315},
      {"F3", "\\eOR", 316},
      {"F4", "\\eOS", 317},
      {"F3 vt220", "\\e[13~", 316},
      {"F5", "\\e[15~", 318},
      {"F10", "\\e[21~", 323},
      {"F2 linux", "\\e[[B", 315},
      {"Home", "\\e[H", 326},
      {"Home vt", "\\e[1~", 326},
      {"Home SS3", "\\eOH", 326},
      {"Up", "\\e[A", 327},
      {"Up SS3", "\\eOA", 327},
      {"PgUp", "\\e[5~", 328},
      {"Left", "\\e[D", 330},
      {"Right", "\\e[C", 332},
      {"End", "\\e[F", 334},
      {"End vt", "\\e[4~", 334},
      {"Down", "\\e[B", 335},
      {"PgDn", "\\e[6~", 336},
      {"Ins", "\\e[2~", 337},
      {"Del key", "\\e[3~", 338},
      {"Ctrl-Right", "\\e[1;5C", 255 + 116},
      {"Ctrl-PgDn", "\\e[6;5~", 255 + 118},
      {"Shift-F1", "\\e[1;2P", 255 + 84},
      {"Alt-X", "\\ex", 255 + 45},
      {"code page 437 e acute", "\\xc3\\xa9", 0x82},
      {"shade block", "\\xe2\\x96\\x91", 0xB0},
  };
  for (const Row &r : rows) {
    // The doubled backslashes in the table leave the escape as text, to be decoded by the script
    // reader: Enter becomes {Term:\x0d}.
    std::string script = std::string("{Term:") + r.bytes + "}";
    // A script that is not accepted ends the test here, since key_read would have no key to
    // return. The checks after it let the remaining rows run.
    ASSERT_TRUE(scrtest_keys(script.c_str())) << r.name;
    EXPECT_EQ(key_read(), r.code) << r.name;
    EXPECT_EQ(key_f1_flag, 0) << r.name;
    // The sequence has to be used up whole; a leftover byte would be read as the next row's key.
    EXPECT_EQ(scrtest_keys_left(), 0u) << r.name;
  }
}

TEST_F(KeyTest, EscapeDeleteAndTheDelKeyInEveryReader) {
  // One script feeds five calls across three readers. {Rub} is the DEL character, 255, while {Del}
  // is the extended key, 338.
  scrtest_keys("{Esc}{Esc}{Rub}{Del}{Rub}");
  EXPECT_EQ(key_read(), 26);
  EXPECT_EQ(key_get(), 26);
  EXPECT_EQ(key_read(), 255);
  EXPECT_EQ(key_read(), 338);
  EXPECT_EQ(key_wait(), 255);
  scrtest_keys("{Esc}");
  EXPECT_EQ(key_wait(), 26);
}

TEST_F(KeyTest, EscFollowedByAKeyQuicklyIsStillTwoKeys) {
  // ESC ESC then a sequence: two ESCs; ESC and a bare '[' at the end: ESC, '['.
  scrtest_keys("{Term:\\e\\e}{Term:\\e[}");
  // Three ESC bytes give three separate 26 codes. The last one starts an unfinished sequence, so
  // its '[' arrives as an ordinary key.
  EXPECT_EQ(key_read(), 26);
  EXPECT_EQ(key_read(), 26);
  EXPECT_EQ(key_read(), 26);
  EXPECT_EQ(key_read(), '[');
}

TEST_F(KeyTest, F1IsAPrefixForTheNextKey) {
  // The first call consumes F1 and Up together, and the second Up then shows that the flag is
  // cleared. The rest repeats the prefix with raw terminal sequences.
  scrtest_keys("{F1}{Up}{Up}{Term:\\eOP}{Term:\\e[3~}");
  EXPECT_EQ(key_read(), 327);
  EXPECT_EQ(key_f1_flag, 1);
  EXPECT_EQ(key_read(), 327);
  EXPECT_EQ(key_f1_flag, 0);
  EXPECT_EQ(key_read(), 338) << "F1 from the terminal, then Del";
  EXPECT_EQ(key_f1_flag, 1);
}

TEST_F(KeyTest, KeyGetReturnsZeroForF1AndKeepsTheFlag) {
  scrtest_keys("{F1}x");
  EXPECT_EQ(key_get(), 0);
  EXPECT_EQ(key_f1_flag, 1);
  EXPECT_EQ(key_get(), 'x');
  // key_get leaves the flag alone on an ordinary key, so it is still set from the F1 before.
  EXPECT_EQ(key_f1_flag, 1);
  // The wait clears the flag first, then the key after F1 comes with it set.
  scrtest_keys("{F1}{F4}");
  EXPECT_EQ(key_wait(), 317);
  EXPECT_EQ(key_f1_flag, 1);
}

TEST_F(KeyTest, AltF1TakesASnapshotAndIsNeverReturned) {
  // The process id keeps simultaneous runs apart. The snapshots are looked for in this directory,
  // hence the change of current path.
  auto dir = std::filesystem::temp_directory_path() / ("keytest-snap-" + std::to_string(psys_pid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  // A single key_read passes through both snapshots, which take the keys between them, and returns
  // only the final z.
  scrtest_keys("{AltF1}KQ{Term:\\e[1;3P}{Enter}{Enter}z");
  EXPECT_EQ(key_read(), 'z');
  // The old path is restored before the checks and the removal, so the directory is no longer
  // current when it is deleted.
  std::filesystem::current_path(old);
  EXPECT_TRUE(std::filesystem::exists(dir / "KQ.SCN"));
  EXPECT_TRUE(std::filesystem::exists(dir / "AA.SCN"));
  std::filesystem::remove_all(dir);
}

TEST_F(KeyTest, MouseButtonsInTheWaits) {
  scrtest_keys("{RClick 5 10}");
  EXPECT_EQ(key_wait(), 26) << "right button leaves like ESC";
  scrtest_keys("{Both 7 3}");
  EXPECT_EQ(key_wait(), 316) << "both buttons are F3";
  scrtest_keys("{Click 12 40}");
  int row = 0, col = 0;
  // key_wait_event returns the plain button code; the translation to ESC and F3 belongs to
  // key_wait alone.
  EXPECT_EQ(key_wait_event(&row, &col, 2), 1);
  EXPECT_EQ(row, 12);
  EXPECT_EQ(col, 40);
  scrtest_keys("{RClick 2 80}");
  EXPECT_EQ(key_wait_event(&row, &col, 2), 2);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 80);
  EXPECT_EQ(mouse_inited, 1);
  scrtest_keys("q");   // a key after the clicks, and the row and column of the pointer
  EXPECT_EQ(key_wait_event(&row, &col, 2), 'q');
}

TEST_F(KeyTest, BlinkingCursorCellIsRestored) {
  scr_puts("abc", 4, 1, SA_NORMAL);
  // The cell's attribute is noted before the wait, because mode 3 alters it while blinking.
  int before = scrtest_attr(4, 2);
  scr_set_cursor(4, 2);
  scrtest_keys("{Click 1 1}");
  EXPECT_EQ(key_wait_event(nullptr, nullptr, 3), 1);
  EXPECT_EQ(scrtest_attr(4, 2), before);
}

TEST_F(KeyTest, MouseDriverCallReportsPixels) {
  int bx = 0, cx = 0, dx = 0;
  EXPECT_EQ(mouse_call(0, &bx, &cx, &dx), -1);
  scrtest_keys("{Click 25 80}");
  EXPECT_FALSE(key_ready()) << "a mouse event is no key";
  mouse_call(3, &bx, &cx, &dx);
  // One click takes three state reads: up, down, up. The first lets the release loop in
  // key_wait_event finish before the press arrives.
  EXPECT_EQ(bx, 0);
  mouse_call(3, &bx, &cx, &dx);
  EXPECT_EQ(bx, 1);
  // Column 80 is (80 - 1) * 8 = 632, and row 25 is (25 - 1) * 8 = 192.
  EXPECT_EQ(cx, 632);
  EXPECT_EQ(dx, 192);
  mouse_call(3, &bx, &cx, &dx);
  EXPECT_EQ(bx, 0);
}

}  // namespace
