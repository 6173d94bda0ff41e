// The line editor and the text-block editor: the block's text operations as
// one table, then both editors on the headless screen with scripted keys.
#include "ui/edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/scrtest_colour.h"

namespace {

// The block operations run on plain strings that block() builds from short line lists; lines_of()
// and show() turn the result back into one readable string, so a table row states whole blocks
// before and after. The editor tests queue scripted keys, call the editor once and then check the
// ending key, the buffer, the cursor and the headless screen. A script has to hold a key that ends
// its run, and unread keys are cleared between runs. The insert-mode byte lives in the shared
// block and outlasts a run, so the tables set it before each case. The random tests compare
// against a simple model of the text instead of fixed results.
const char BR = TXT_BREAK;
const std::string br(1, TXT_BREAK);

// Pads each line to w columns, giving the flat layout the operations expect: line l starts at
// offset l * w. No line may be longer than w, because the unsigned subtraction would wrap and the
// string constructor throw.
std::string block(int w, const std::vector<std::string> &lines) {
  std::string b;
  for (const std::string &l : lines) b += l + std::string((size_t)w - l.size(), ' ');
  return b;
}

// Undoes block(), but loosely: NULs become blanks and trailing blanks are dropped, so a comparison
// through it can't tell a zero-filled tail from a blank one. A blank before a break survives,
// since the break is then the last character of the line.
std::vector<std::string> lines_of(const std::string &b, int w) {
  std::vector<std::string> v;
  for (size_t i = 0; i < b.size(); i += (size_t)w) {
    std::string l = b.substr(i, (size_t)w);
    for (char &c : l)
      if (c == '\0') c = ' ';
    while (!l.empty() && l.back() == ' ') l.pop_back();
    v.push_back(l);
  }
  return v;
}

// Brackets keep empty lines and line limits visible in a failure message: {"AB" + br, "CD", ""}
// gives "[AB|][CD][]". Each line is taken by value, so the caller's list keeps its breaks.
std::string show(const std::vector<std::string> &v) {
  std::string s;
  for (std::string l : v) {
    for (char &c : l)
      if (c == BR) c = '|';
    s += "[" + l + "]";
  }
  return s;
}

enum Op { INS, OVR, DEL, DELLINE, INSLINE };

// Only the two typing operations get the cursor by pointer; the deletions and line operations take
// a plain number, which is why their rows leave cursor at -1.
struct Case {
  const char *what;
  int width;
  std::vector<std::string> before;
  Op op;
  int at;      // cursor offset (line for the line operations)
  char ch;
  std::vector<std::string> after;
  int cursor;  // expected cursor afterwards (-1: not checked)
  int result;
};

}  // namespace

TEST(TextBlock, InsertOverstrikeAndDeleteTable) {
  const Case cases[] = {
      {"room on the line", 10, {"AB", "", ""}, INS, 1, 'X', {"AXB", "", ""}, 2, TXT_LINE},
      {"typed at the start wraps the paragraph", 10, {"AAAA BBBBB", "CC DD", ""}, INS, 0, 'X',
       {"XAAAA", "BBBBB CC", "DD"}, 1, TXT_BLOCK},
      {"a full block refuses and stays", 10, {"AAAA BBBBB", "AAAA BBBBB", "AAAA BBBBB"}, INS, 0, 'X',
       {"AAAA BBBBB", "AAAA BBBBB", "AAAA BBBBB"}, 0, TXT_REFUSED},
      {"the cursor follows its word down", 10, {"AAAA BBBBB", "", ""}, INS, 7, 'X',
       {"AAAA", "BBXBBB", ""}, 13, TXT_BLOCK},
      {"typing behind the last column takes the word along", 10, {"AAAA BBBB", "", ""}, INS, 9, 'X',
       {"AAAA", "BBBBX", ""}, 15, TXT_BLOCK},
      {"a blank typed in the last column", 10, {"AAAA BBBB", "CC", ""}, INS, 9, ' ',
       {"AAAA BBBB", "CC", ""}, 10, TXT_LINE},
      {"a word longer than the line goes down alone", 10, {"ABCDEFGHIJ", "", ""}, INS, 0, 'X',
       {"XABCDEFGHI", "J", ""}, 1, TXT_BLOCK},
      {"the paragraph ends at a break", 10, {"AAAA BBBBB", "CC" + br, "DD"}, INS, 0, 'X',
       {"XAAAA", "BBBBB CC" + br, "DD"}, 1, TXT_BLOCK},
      {"a line gives up a word with its break; a new line when the last is blank", 10,
       {"AAAA BBBBB", "CCCC DD" + br, "EE", ""}, INS, 0, 'X',
       {"XAAAA", "BBBBB CCCC", "DD" + br, "EE"}, 1, TXT_BLOCK},
      {"no new line when the last line holds text", 10, {"AAAA BBBBB", "CCCC" + br, "EE"}, INS, 0, 'X',
       {"AAAA BBBBB", "CCCC" + br, "EE"}, 0, TXT_REFUSED},
      {"a break pushed off ends the paragraph on the cursor's line", 9,
       {"AAAA BBB" + br, "CC", ""}, INS, 0, 'X', {"XAAAA", "BBB" + br, "CC"}, 1, TXT_BLOCK},
      {"text leaving the block's last line is refused", 4, {"db g", " ead"}, INS, 6, 'h',
       {"db g", " ead"}, 6, TXT_REFUSED},
      {"enter moves the rest of the line down", 10, {"ABCD EFGH", "", ""}, INS, 5, BR,
       {"ABCD " + br, "EFGH", ""}, 10, TXT_BLOCK},
      {"enter reflows the rest of the paragraph", 10, {"AAAA BBBB", "CCCC DDDD", ""}, INS, 5, BR,
       {"AAAA " + br, "BBBB CCCC", "DDDD"}, 10, TXT_BLOCK},
      {"enter on the last line is refused", 10, {"", "", "AB"}, INS, 21, BR, {"", "", "AB"}, 21,
       TXT_REFUSED},
      {"last column of the last line, blank", 10, {"", "", "AB"}, INS, 29, 'X',
       {"", "", "AB       X"}, 29, TXT_LINE},
      {"last column of the last line, taken", 10, {"", "", "ABCDEFGHIJ"}, INS, 29, 'X',
       {"", "", "ABCDEFGHIJ"}, 29, TXT_REFUSED},
      {"overstrike in the last column takes the word over the next line", 10,
       {"AAAA BBBBB", "1234567890", ""}, OVR, 9, 'X', {"AAAA", "BBBBX67890", ""}, 15, TXT_BLOCK},
      {"overstrike in the last column without a blank", 10, {"ABCDEFGHIJ", "", ""}, OVR, 9, 'X',
       {"ABCDEFGHIX", "", ""}, 10, TXT_LINE},
      {"overstrike at the very end stays", 10, {"", "", "ABCDEFGHIJ"}, OVR, 29, 'X',
       {"", "", "ABCDEFGHIX"}, 29, TXT_LINE},
      {"delete pulls words up", 10, {"AAAA BBB", "CC DD EE", ""}, DEL, 0, 0,
       {"AAA BBB CC", "DD EE", ""}, -1, TXT_BLOCK},
      {"delete before a break on the line", 10, {"AB" + br, "CD", ""}, DEL, 0, 0,
       {"B" + br, "CD", ""}, -1, TXT_LINE},
      {"a word that does not fit stays", 10, {"AAAA BBBB", "CCCCCC", ""}, DEL, 0, 0,
       {"AAA BBBB", "CCCCCC", ""}, -1, TXT_LINE},
      {"pulling empties the paragraph's last line, which goes", 10, {"AAAA", "BB" + br, "DD"}, DEL, 0,
       0, {"AAA BB" + br, "DD", ""}, -1, TXT_BLOCK},
      {"a word that needs its separating blank stays", 6, {"AAAAA", "BB CC", "DD EE"}, DEL, 1, 0,
       {"AAAA", "BB CC", "DD EE"}, -1, TXT_LINE},
      {"pulling into a joined line", 6, {"AA", "BB CC", "DD EE"}, DEL, 1, 0,
       {"A BB", "CC DD", "EE"}, -1, TXT_BLOCK},
      {"delete line on the first line", 4, {"A", "B", "C"}, DELLINE, 0, 0, {"B", "C", ""}, -1,
       TXT_BLOCK},
      {"insert line when the last is blank", 4, {"A", "B", ""}, INSLINE, 0, 0, {"", "A", "B"}, -1,
       TXT_BLOCK},
      {"insert line refused when the last holds text", 4, {"A", "B", "C"}, INSLINE, 0, 0,
       {"A", "B", "C"}, -1, TXT_REFUSED},
  };
  for (const Case &c : cases) {
    std::string buf = block(c.width, c.before);
    // b points into buf's own storage and the operations write through it, so buf must not be
    // resized while b is in use.
    TXTBLK b{buf.data(), c.width, (int)c.before.size()};
    // -9 is none of the TXT_ results, so an operation that the switch doesn't handle can't pass as
    // a refusal.
    int cur = c.at, r = -9;
    switch (c.op) {
      case INS: r = txt_insert(b, &cur, c.ch); break;
      case OVR: r = txt_overstrike(b, &cur, c.ch); break;
      case DEL: r = txt_delete(b, c.at); break;
      case DELLINE: r = txt_delete_line(b, c.at); break;
      case INSLINE: r = txt_insert_line(b, c.at); break;
    }
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(show(lines_of(buf, c.width)), show(c.after)) << c.what;
    if (c.cursor >= 0) {
      EXPECT_EQ(cur, c.cursor) << c.what;
    }
    // A refusal is checked byte for byte as well, since the comparison above would miss a blank
    // that became a NUL or the reverse. This matters where words have already been moved before
    // the lack of room shows.
    if (r == TXT_REFUSED) {
      EXPECT_EQ(buf, block(c.width, c.before)) << c.what << ": not undone";
    }
  }
}

// A block that was never filled holds NULs, which have to count as free room just as blanks do.
TEST(TextBlock, ZeroFilledBlockTakesText) {
  std::string buf(30, '\0');
  TXTBLK b{buf.data(), 10, 3};
  int cur = 0;
  for (char ch : std::string("HELLO WORLD")) ASSERT_NE(txt_insert(b, &cur, ch), TXT_REFUSED);
  EXPECT_EQ(show(lines_of(buf, 10)), show({"HELLO", "WORLD", ""}));
  EXPECT_EQ(cur, 15);
}

// ---- the editors on the screen -------------------------------------------

namespace {

using Screen = ColourScreen;

using LineEditor = Screen;
using BlockEditor = Screen;

}  // namespace

TEST_F(LineEditor, InsertRefusedWhenFullThenOverstrikeStays) {
  char f[6];
  memcpy(f, "ABCDE", 5);
  scr_puts("ABCDE", 10, 20, SA_HIGH);
  // The field is full, so the first X is refused with a bell. After Ins the second X replaces the
  // A, where the cursor still stands.
  scrtest_keys("X{Ins}X{Enter}");
  EXPECT_EQ(fld_edit(f, 5, SA_HIGH, 10, 20, 0, 2), K_ENTER);
  EXPECT_EQ(std::string(f, 5), "XBCDE");
  EXPECT_EQ(shared_blk.insert_mode, 1);
  EXPECT_EQ(at(10, 20, 5), "XBCDE");
  EXPECT_EQ(scrtest_attr(10, 20), scr_attr_of(SA_HIGH));
  EXPECT_NE(ph_tones().find("bell"), std::string::npos);
  EXPECT_STREQ(msg_current, "Now in OVERSTRIKE mode");
  // The switch holds for the next field.
  char g[3] = {'1', '2', '3'};
  scrtest_keys("Z{Tab}");
  // This field is full too and would refuse Z in insert mode, so 1Z3 proves that overstrike
  // carried over.
  EXPECT_EQ(fld_edit(g, 3, 0, 11, 1, 1, 2), K_TAB);
  EXPECT_EQ(std::string(g, 3), "1Z3");
}

// X is refused and puts up a message, which must be gone when Esc ends the run. The insert
// switch's message is different: in the test before, it still stands after a further X and Enter.
TEST_F(LineEditor, FullFieldMessageLastsOneKey) {
  char f[3] = {'A', 'B', 'C'};
  scrtest_keys("X");
  scrtest_keys("{Right}");
  scrtest_keys("{Esc}");
  EXPECT_EQ(fld_edit(f, 3, 0, 5, 5, 0, 2), K_ESC);
  EXPECT_EQ(msg_current, nullptr);
}

TEST_F(LineEditor, KeysTable) {
  // The last column is 11 plus the final offset: typing CD at offset 2 stops at 4, so 15. End goes
  // behind the last character, or onto it when the field is full (offset 7, so 18). F1 changes the
  // next key: with BS or End it deletes to the field's start or end, with Left or Right it moves
  // by words, and with Home, Del or Ins it ends the run without touching the text.
  struct {
    const char *text;  // 8 characters
    int cursor;
    const char *keys;
    int attr;
    const char *after;
    int key;
    int last_col;  // screen column where it stopped (field at column 11)
  } cases[] = {
      {"AB      ", 2, "CD{Enter}", 0, "ABCD    ", K_ENTER, 15},
      {"ABCD    ", 2, "X{Tab}", 0, "ABXCD   ", K_TAB, 14},
      {"ABCD    ", 2, "{BS}{Esc}", 0, "ACD     ", K_ESC, 12},
      {"ABCD    ", 0, "{BS}{F3}", 0, "ABCD    ", K_F3, 11},
      {"ABCD    ", 1, "{Del}{F2}", 0, "ACD     ", K_F2, 12},
      {"ABCD EF ", 3, "{F1}{BS}{Up}", 0, "D EF    ", K_UP, 11},
      {"ABCD EF ", 2, "{F1}{End}{Down}", 0, "AB      ", K_DOWN, 13},
      {"ABCD    ", 0, "{End}{ShiftTab}", 0, "ABCD    ", 270, 15},
      {"ABCDEFGH", 0, "{End}{F4}", 0, "ABCDEFGH", K_F4, 18},
      {"ABCD    ", 3, "{Home}Z{Enter}", 0, "ZABCD   ", K_ENTER, 12},
      {"ABCD    ", 3, "{F1}{Home}", 0, "ABCD    ", K_HOME, 14},
      {"ABCD    ", 3, "{F1}{Del}", 0, "ABCD    ", K_DEL, 14},
      {"ABCD    ", 3, "{F1}{Ins}", 0, "ABCD    ", K_INS, 14},
      {"AB CD EF", 7, "{F1}{Left}{Enter}", 0, "AB CD EF", K_ENTER, 17},
      {"AB CD EF", 1, "{F1}{Right}{Enter}", 0, "AB CD EF", K_ENTER, 14},
      {"AB CD EF", 4, "{F1}{Left}{F1}{Left}{Enter}", 0, "AB CD EF", K_ENTER, 11},
      {"ABCD    ", 0, "{PgDn}", 0, "ABCD    ", K_PGDN, 11},
      {"ABCD    ", 0, "{^E}{Left}{Enter}", 0, "ABCD    ", K_ENTER, 11},
      {"ABCD    ", 7, "XY{Enter}", 0, "ABCD   X", K_ENTER, 18},
      {"ABCD    ", 6, "XY", FLD_AUTOTAB, "ABCD  XY", K_TAB, 18},
      {"ABCD    ", 0, "{RClick 1 1}", 0, "ABCD    ", K_ESC, 11},
      {"ABCD    ", 0, "{Both 1 1}", 0, "ABCD    ", K_F3, 11},
  };
  for (const auto &c : cases) {
    char f[8];
    memcpy(f, c.text, 8);
    // A row with Ins, or an earlier test, could have left overstrike on, and the expected texts
    // assume insertion.
    shared_blk.insert_mode = 0;
    scr_puts(std::string(c.text, 8).c_str(), 4, 11, 0);
    scrtest_keys(c.keys);
    int k = fld_edit(f, 8, c.attr, 4, 11, c.cursor, 2);
    EXPECT_EQ(k, c.key) << c.keys;
    // The length is given because f has no closing NUL.
    EXPECT_EQ(std::string(f, 8), c.after) << c.keys;
    EXPECT_EQ(at(4, 11, 8), c.after) << c.keys << " (screen)";
    EXPECT_EQ(edit_last_col, c.last_col) << c.keys;
    // A row that ends before its script does would otherwise feed its remaining keys to the next
    // row.
    ph_keys_clear();
  }
}

TEST_F(LineEditor, ClickEndsOnlyInMouseModes) {
  char f[4] = {'A', 'B', 'C', 'D'};
  // In mode 2 the click is passed over and Enter ends the run. In mode 3 the same click ends it
  // with 1 and leaves its position as the target.
  scrtest_keys("{Click 7 30}{Enter}");
  EXPECT_EQ(fld_edit(f, 4, 0, 3, 3, 0, 2), K_ENTER);
  scrtest_keys("{Click 7 30}");
  EXPECT_EQ(fld_edit(f, 4, 0, 3, 3, 0, 3), 1);
  EXPECT_EQ(edit_target_row, 7);
  EXPECT_EQ(edit_target_col, 30);
}

TEST_F(LineEditor, WideFieldStaysOnOneLine) {
  std::string f(100, 'a');
  // End puts the cursor on offset 79, the last of the 80. F1 with BS deletes the 79 characters
  // before it and pulls that last one to offset 0, so a single letter remains.
  scrtest_keys("{End}{F1}{BS}{Enter}");
  EXPECT_EQ(fld_edit(f.data(), 100, 0, 1, 1, 0, 2), K_ENTER);
  // Only the first 80 characters are the field.
  std::string first(80, ' ');
  first[0] = 'a';
  EXPECT_EQ(f.substr(0, 80), first);
  EXPECT_EQ(f.substr(80), std::string(20, 'a'));
}

namespace {

// One run of the block editor in a scenario and what it must leave.
struct BlockStep {
  int cursor;                  // the cursor handed in; -1: as the run before left it
  int start;                   // added to it first
  const char *keys;
  int key;                     // the key that ends the run
  int cursor_after;
  std::vector<std::string> text;  // the block's lines afterwards; empty: not checked
  // Screen rows afterwards: (row, text at the block's column, as long as
  // the text).
  std::vector<std::pair<int, std::string>> screen;
  int last_row = 0, last_col = 0;  // edit_last_row / edit_last_col; 0: not checked
  // nullptr is a real expectation, namely that no message stands, so "not checked" needs a string
  // of its own.
  const char *message = "-";       // msg_current afterwards ("-": not checked)
  // false doesn't demand silence; it only leaves the tones unchecked.
  bool bell = false;               // a bell sounded
  int insert_mode = -1;            // the insert-mode byte afterwards; -1: not checked
};

// The steps run in order on one buffer, each starting from the text that the step before left.
struct BlockScenario {
  const char *what;
  int width, shown, row, col;
  std::vector<std::string> lines;  // the block before
  std::vector<BlockStep> steps;
};

}  // namespace

// The editor over small blocks: typing, refusal, breaks, the cursor on a
// break, the view following the cursor, the line keys and the insert switch.
TEST_F(BlockEditor, Scenarios) {
  const BlockScenario scenarios[] = {
      {"typing wraps on the screen", 10, 3, 5, 11, {"AAAA BBBBB", "CC DD", ""},
       {{0, 0, "X{Tab}", K_TAB, 1, {},
         {{5, "XAAAA     "}, {6, "BBBBB CC  "}, {7, "DD        "}}, 5, 12}}},
      // The refusal's message goes with the next key, which ends the run.
      {"a full block refuses: bell, block unchanged", 10, 3, 5, 11,
       {"AAAA BBBBB", "AAAA BBBBB", "AAAA BBBBB"},
       {{0, 0, "X{Esc}", K_ESC, 0, {"AAAA BBBBB", "AAAA BBBBB", "AAAA BBBBB"}, {{5, "AAAA BBBBB"}}, 0, 0,
         nullptr, true}}},
      {"Enter shows the break glyph; Backspace at the line start joins", 10, 3, 2, 1,
       {"ABCD EFGH", "", ""},
       {{0, 0, "{Right}{Right}{Right}{Right}{Right}{Enter}{F2}", K_F2, 10, {"ABCD " + br, "EFGH", ""},
         {{2, "ABCD " + br}}, 3},
        // Backspace at the line start goes to the break above and deletes it.
        {-1, 0, "{BS}{Tab}", K_TAB, 5, {"ABCD EFGH", "", ""}, {{2, "ABCD EFGH "}, {3, "          "}}}}},
      {"the cursor stays on a break", 10, 3, 2, 1, {"AB" + br, "CDEF", ""},
       {{0, 0, "{End}{Right}{Right}{Tab}", K_TAB, 2, {}, {}},
        // Up from column 4 of the second line lands past the break and is
        // moved back onto it.
        {13, 0, "{Up}{Tab}", K_TAB, 2, {}, {}}}},
      {"the view follows the cursor", 10, 2, 10, 1, {"L0", "L1", "L2", "L3", "L4"},
       {{0, 0, "{Down}{Down}{Down}{Tab}", K_TAB, 30, {}, {{10, "L2"}, {11, "L3"}}, 11},
        // The start offset is added first; the view starts at the cursor's line.
        {0, 41, "{Tab}", K_TAB, 41, {}, {{10, "L3"}, {11, "L4"}}}}},
      {"line keys and the insert switch", 10, 3, 2, 1, {"AAAA BBBB", "CC", "DDD"},
       {// F1+Ins refused (the last line holds text), F1+Del removes the line.
        {12, 0, "{F1}{Ins}{F1}{Del}{Tab}", K_TAB, 10, {"AAAA BBBB", "DDD", ""}, {{3, "DDD"}, {4, "   "}}},
        // F1+BS deletes from the line start; Ins switches to overstrike.
        {2, 0, "{F1}{BS}{Ins}Z{Tab}", K_TAB, 1, {"ZA BBBB", "DDD", ""}, {}, 0, 0, "Now in OVERSTRIKE mode",
         false, 1}}},
  };
  for (const BlockScenario &sc : scenarios) {
    SCOPED_TRACE(sc.what);
    // The insert mode and the message are reset per scenario, not per step, so a later step
    // inherits what an earlier one switched.
    shared_blk.insert_mode = 0;
    msg_show(nullptr);
    ph_tones();
    std::string buf = block(sc.width, sc.lines);
    const int size = sc.width * static_cast<int>(sc.lines.size());
    int cursor = 0;
    for (const BlockStep &st : sc.steps) {
      SCOPED_TRACE(st.keys);
      if (st.cursor >= 0) cursor = st.cursor;
      ph_keys_clear();
      scrtest_keys(st.keys);
      EXPECT_EQ(txt_edit(buf.data(), size, 0, sc.row, sc.col, sc.width, sc.shown, &cursor, st.start, 2),
                st.key);
      EXPECT_EQ(cursor, st.cursor_after);
      if (!st.text.empty()) {
        EXPECT_EQ(show(lines_of(buf, sc.width)), show(st.text));
      }
      // Only as many columns as the text has are compared, so "L2" checks two columns, while a
      // text of blanks checks that old characters were wiped.
      for (const auto &[row, text] : st.screen) {
        EXPECT_EQ(at(row, sc.col, (int)text.size()), text) << "row " << row;
      }
      if (st.last_row) {
        EXPECT_EQ(edit_last_row, st.last_row);
      }
      if (st.last_col) {
        EXPECT_EQ(edit_last_col, st.last_col);
      }
      // The null test has to come first, because a std::string can't be built from a null pointer.
      if (!st.message) {
        EXPECT_EQ(msg_current, nullptr);
      } else if (std::string(st.message) != "-") {
        EXPECT_STREQ(msg_current, st.message);
      }
      if (st.bell) {
        EXPECT_NE(ph_tones().find("bell"), std::string::npos);
      }
      if (st.insert_mode >= 0) {
        EXPECT_EQ(shared_blk.insert_mode, st.insert_mode);
      }
    }
  }
}

TEST_F(BlockEditor, BackspaceAtALineStartRedrawsTheLineAbove) {
  // The joined line takes no word from below, so only the line above
  // changes: its last character, or its break, must go from the screen too.
  struct {
    std::vector<std::string> before, after;
    const char *above;
  } cases[] = {
      {{"ABCDE", "FGHIJ"}, {"ABCD", "FGHIJ"}, "ABCD "},
      {{"AB" + br, "FGHIJ"}, {"AB", "FGHIJ"}, "AB   "},
  };
  for (const auto &c : cases) {
    std::string buf = block(5, c.before);
    txt_show(buf.data(), 2, 1, 0, 2, 5, 0);
    // Offset 5 is column 0 of the second line. Backspace deletes the E at offset 4 in the first
    // case and the break at offset 2 in the second, so it doesn't simply step back one place.
    // FGHIJ fills all five columns and can't join either line.
    int cursor = 5;
    scrtest_keys("{BS}{Tab}");
    EXPECT_EQ(txt_edit(buf.data(), 10, 0, 2, 1, 5, 2, &cursor, 0, 2), K_TAB);
    EXPECT_EQ(show(lines_of(buf, 5)), show(c.after));
    EXPECT_EQ(at(2, 1, 5), c.above) << c.above;
    EXPECT_EQ(at(3, 1, 5), "FGHIJ");
  }
}

TEST_F(BlockEditor, EndingKeysAndPaging) {
  // The block has five lines of ten, three of them shown. Up on the first line and Down on the
  // last end the run, while F1 with either ends it anywhere. Paging with F1 moves by one line less
  // than the view, here two: 3 goes to 23 and 43 to 23. Word moves cross lines: from 0 to BBBB at
  // 5, then to CC at 10.
  struct {
    int cursor;
    const char *keys;
    int key;
    int after;
  } cases[] = {
      {0, "{Up}", K_UP, 0},
      {45, "{Down}", K_DOWN, 45},
      {15, "{F1}{Up}", K_UP, 15},
      {15, "{F1}{Down}", K_DOWN, 15},
      {15, "{Up}{Down}{Down}{Tab}", K_TAB, 25},
      {15, "{PgUp}", K_PGUP, 15},
      {15, "{PgDn}", K_PGDN, 15},
      {3, "{F1}{PgDn}{Tab}", K_TAB, 23},
      {43, "{F1}{PgUp}{Tab}", K_TAB, 23},
      {3, "{F1}{Home}", K_HOME, 3},
      {3, "{Esc}", K_ESC, 3},
      {3, "{ShiftTab}", 270, 3},
      {3, "{F3}", K_F3, 3},
      {3, "{RClick 1 1}", K_ESC, 3},
      {3, "{Both 1 1}", K_F3, 3},
      {3, "{Home}{F1}{Right}{F1}{Right}{Tab}", K_TAB, 10},
      {12, "{F1}{Left}{F1}{Left}{Tab}", K_TAB, 5},
  };
  for (const auto &c : cases) {
    std::string buf = block(10, {"AAAA BBBB", "CC", "DDD", "", "EE"});
    int cursor = c.cursor;
    scrtest_keys(c.keys);
    EXPECT_EQ(txt_edit(buf.data(), 50, 0, 2, 1, 10, 3, &cursor, 0, 2), c.key) << c.keys;
    EXPECT_EQ(cursor, c.after) << c.keys;
    ph_keys_clear();
  }
}

TEST(TextShow, FirstLineFromItsColumnAndEmptyBlockBlank) {
  scrtest_begin();
  std::string buf = block(10, {"0123456789", "abcdefghij", "ABCDEFGHIJ"});
  // Column 5 is index 4 of a row string. With first at 4, the digits 0 to 3 are left out but 4
  // keeps its own column, so it stands at screen column 9, where the attribute is read. Two lines
  // are asked for, so the third row stays blank.
  txt_show(buf.data(), 3, 5, 4, 2, 10, SA_BLINK | SA_HIGH);
  EXPECT_EQ(ph_row(3).substr(4, 10), "    456789");
  EXPECT_EQ(ph_row(4).substr(4, 10), "abcdefghij");
  EXPECT_EQ(ph_row(5).substr(4, 10), "          ");
  EXPECT_EQ(ph_attr(3, 9), scr_attr_of(SA_HIGH));  // no blink
  std::string empty(20, '\0');
  // Emptiness is judged by the first byte alone, so this x must not appear, and the text drawn
  // before must be wiped.
  empty[5] = 'x';
  txt_show(empty.data(), 3, 5, 0, 2, 10, 0);
  EXPECT_EQ(ph_row(3).substr(4, 10), std::string(10, ' '));
  EXPECT_EQ(ph_row(4).substr(4, 10), std::string(10, ' '));
  scrtest_end();
}

namespace {

// The characters of a block other than blanks, in reading order.
std::string letters(const std::string &b) {
  // Breaks are kept, so a lost or doubled break counts as damage just like a letter.
  std::string s;
  for (char c : b)
    if (c != ' ' && c != '\0') s += c;
  return s;
}

// Turns a block offset into an index in letters(): for "AB CD" and offset 4 the part before is "AB
// C", so 3. That is where the model inserts or erases, wherever wrapping puts the character.
int letters_before(const std::string &b, int at) { return (int)letters(b.substr(0, (size_t)at)).size(); }

}  // namespace

// Random typing and deleting on random blocks (fixed seed): no text is lost,
// doubled or reordered, and a refused insertion leaves the block as it was.
TEST(TextBlock, RandomEditsKeepTheText) {
  unsigned seed = 12345;
  // Gives 0 to n - 1, so n must be positive. The unsigned product wraps by definition, and the
  // upper bits are used because the low bits of such a generator repeat after short cycles.
  auto rnd = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return (int)((seed >> 16) % (unsigned)n);
  };
  // The two blanks stand last: an index from rnd(10) gives a blank one time in five, one from
  // rnd(8) only letters.
  const char alphabet[] = "abcdefgh  ";
  for (int round = 0; round < 3000; round++) {
    int w = 3 + rnd(10), n = 1 + rnd(5);
    std::string buf((size_t)(w * n), ' ');
    for (char &c : buf) c = alphabet[rnd(10)];
    // About one line in four gets a break at any column, even with text behind it, so the
    // operations also meet blocks that typing alone might not produce.
    for (int l = 0; l < n; l++)
      if (rnd(4) == 0) buf[(size_t)(l * w + rnd(w))] = BR;
    TXTBLK b{buf.data(), w, n};
    for (int step = 0; step < 40; step++) {
      std::string before = buf;
      int at = rnd(w * n), cur = at, op = rnd(4);
      if (op == 0 || op == 1) {
        char c = op == 1 && rnd(3) == 0 ? BR : alphabet[rnd(10)];
        int r = txt_insert(b, &cur, c);
        ASSERT_EQ(buf.size(), (size_t)(w * n));
        if (r == TXT_REFUSED) {
          ASSERT_EQ(buf, before) << "refused but changed";
          continue;
        }
        std::string want = letters(before);
        // A typed blank may vanish in the wrapping and isn't counted; a break is.
        if (c != ' ') want.insert((size_t)letters_before(before, at), 1, c);
        ASSERT_EQ(letters(buf), want) << "insert " << (int)c << " at " << at << " w " << w
                                      << "\n" << show(lines_of(before, w)) << "\n" << show(lines_of(buf, w));
        ASSERT_GE(cur, 0);
        // Typing at the last offset must not push the cursor out of the block.
        ASSERT_LT(cur, w * n);
      } else if (op == 2) {
        txt_delete(b, at);
        std::string want = letters(before);
        if (before[(size_t)at] != ' ') want.erase((size_t)letters_before(before, at), 1);
        ASSERT_EQ(letters(buf), want) << "delete at " << at << " w " << w << "\n"
                                      << show(lines_of(before, w)) << "\n" << show(lines_of(buf, w));
      } else {
        // The text isn't compared here, because a word taken down by overstrike replaces what
        // stood on the next line, as in the table's BBBBX67890. Only the bounds are checked.
        char c = alphabet[rnd(8)];
        txt_overstrike(b, &cur, c);
        ASSERT_EQ(buf.size(), (size_t)(w * n));
        ASSERT_LT(cur, w * n);
      }
    }
  }
}

// Random key scripts through both editors (fixed seed): every run ends on
// its ending key with the cursor inside the buffer, and no key reaches
// outside it.
TEST_F(BlockEditor, RandomKeyScriptsStayInside) {
  const char *keys[] = {"a", "b", " ", "{Enter}", "{BS}", "{Del}", "{Left}", "{Right}", "{Up}",
                        "{Down}", "{Home}", "{End}", "{Ins}", "{F1}{BS}", "{F1}{Del}", "{F1}{Ins}",
                        "{F1}{Left}", "{F1}{Right}", "{F1}{End}", "{F1}{PgUp}", "{F1}{PgDn}",
                        "{^E}", "{Rub}"};
  unsigned seed = 777;
  auto rnd = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return (int)((seed >> 16) % (unsigned)n);
  };
  for (int round = 0; round < 200; round++) {
    int w = 2 + rnd(12), n = 1 + rnd(6), shown = 1 + rnd(n);
    std::string buf((size_t)(w * n), ' ');
    // The written \0 is index 4, so NULs turn up among letters and blanks, and also as the first
    // byte.
    for (char &c : buf) c = "xy  \0"[rnd(5)];
    std::string script;
    for (int i = 0; i < 30; i++) script += keys[rnd((int)(sizeof keys / sizeof keys[0]))];
    // No other key in the list is sure to end the run, so each script needs this Tab.
    script += "{Tab}";
    ph_keys_clear();
    shared_blk.insert_mode = (uint8_t)rnd(2);
    ASSERT_TRUE(scrtest_keys(script.c_str()));
    int cursor = rnd(w * n);
    int k = txt_edit(buf.data(), w * n, SA_HIGH, 3, 5, w, shown, &cursor, 0, 2);
    // Up, Down and F1 paging may end the run early; the script's Tab ends it
    // otherwise.
    EXPECT_TRUE(k == K_TAB || k == K_UP || k == K_DOWN || k == K_HOME) << script;
    EXPECT_GE(cursor, 0);
    EXPECT_LT(cursor, w * n);
    EXPECT_EQ(buf.size(), (size_t)(w * n));
    // The screen shows the block as it now stands.
    int top = cursor / w - (edit_last_row - 3);
    for (int l = 0; l < shown; l++) {
      std::string want = buf.substr((size_t)((top + l) * w), (size_t)w);
      for (char &c : want)
        if (c == '\0') c = ' ';
      EXPECT_EQ(at(3 + l, 5, w), want) << script << " line " << top + l;
    }
    // The same keys through the line editor.
    ph_keys_clear();
    ASSERT_TRUE(scrtest_keys(script.c_str()));
    std::string f = buf.substr(0, (size_t)w);
    // From column 75 only six columns are left up to column 80, so wider fields test the right
    // edge. The insert mode is whatever the block editor's run left. More ending keys are allowed
    // than above, since Enter and F1 with Ins or Del end a line field but edit a block.
    k = fld_edit(f.data(), w, rnd(2) ? FLD_AUTOTAB : 0, 3, 75, rnd(w), 2);
    EXPECT_TRUE(k == K_TAB || k == K_UP || k == K_DOWN || k == K_ENTER || k == K_HOME ||
                k == K_INS || k == K_DEL || k == K_PGUP || k == K_PGDN)
        << script << " " << k;
  }
  ph_keys_clear();
}
