/*
 * Checks the screen functions against the cells of the headless screen: a test draws or moves the
 * cursor, then compares row text, attributes, cursor position and return codes. The fixture sets
 * the shared block's colours itself, since the attributes come from them, and scrtest_begin blanks
 * the screen. Scroll tests label the rows first so that a moved row shows where it came from. The
 * snapshot tests add a temporary directory and queue keys before the call that reads them.
 */
#include "ui/scr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testdir.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace {

struct ScrTest : ::testing::Test {
  void SetUp() override {
    // The block is cleared so that no setting of an earlier test carries over; the colours below
    // make normal 0x1F and highlight 0x3F.
    shared_blk = SHAREDBLK{};
    shared_blk.display = 0x2001;
    shared_blk.norm_bg = 1;
    shared_blk.hl_bg = 3;
    shared_blk.fg = 15;
    scrtest_begin();
  }
  void TearDown() override { scrtest_end(); }
};

// Fill rows with row-specific text so that moves are visible.
void label_rows() {
  for (int r = 1; r <= 25; ++r) {
    std::string s = "row" + std::to_string(r);
    scr_puts(s.c_str(), r, 1, SA_NORMAL);
  }
}

// Six characters take in the blank after "row10", so that "row1  " and "row10 " cannot be mistaken
// for each other.
std::string lead(int row, size_t n = 6) { return scrtest_row(row).substr(0, n); }

TEST_F(ScrTest, PutsClipsAtBothEdges) {
  scr_puts("ABCDE", 1, 78, SA_NORMAL);
  EXPECT_EQ(scrtest_row(1).substr(77), "ABC");
  scr_puts("ABCDEF", 2, -2, SA_NORMAL);
  EXPECT_EQ(lead(2, 4), "DEF ");
  scr_puts("XYZ", 3, 81, SA_NORMAL);
  EXPECT_EQ(scrtest_row(3), std::string(80, ' '));
  scr_puts("AB", 4, -5, SA_NORMAL);   // all of it left of column 1
  EXPECT_EQ(scrtest_row(4), std::string(80, ' '));
  std::string longer(100, 'x');
  scr_puts(longer.c_str(), 5, 1, SA_NORMAL);
  EXPECT_EQ(scrtest_row(5), std::string(80, 'x'));
  EXPECT_EQ(scrtest_row(6), std::string(80, ' ')) << "no spill into the next row";
  EXPECT_EQ(scr_puts("A", 26, 1, SA_NORMAL), -1);
  EXPECT_EQ(scr_puts("A", 0, 1, SA_NORMAL), -1);
}

TEST_F(ScrTest, PutsDoesNotMoveTheCursor) {
  scr_set_cursor(7, 9);
  scr_puts("hello", 3, 3, SA_HIGH);
  EXPECT_EQ(scrtest_cursor_row(), 7);
  EXPECT_EQ(scrtest_cursor_col(), 9);
}

TEST_F(ScrTest, AttributeFlagsColourAndMonochrome) {
  // Expected values are a base plus bits: 0x3F | 0x80 = 0xBF for blinking highlight. SA_BRIGHT
  // leaves the colour value at 0x1F because foreground 15 already has bit 0x08; monochrome shows
  // the bit, 0x07 becoming 0x0F.
  struct Case {
    int flags;
    uint8_t colour, mono;
  } cases[] = {
      {SA_NORMAL, 0x1F, 0x07},
      {SA_HIGH, 0x3F, 0x70},
      {SA_ONE, 0x01, 0x01},
      {SA_ONE | SA_HIGH, 0x01, 0x01},      // the writer lets 8 win
      {SA_BRIGHT, 0x1F, 0x0F},
      {SA_BLINK | SA_HIGH, 0xBF, 0xF0},
      {SA_BRIGHT | SA_ONE, 0x09, 0x09},
  };
  for (const Case &c : cases) {
    // Only mono changes between the two writes: the attribute is worked out from the shared block
    // on each call, not stored.
    shared_blk.mono = 0;
    scr_puts("a", 1, 1, c.flags);
    EXPECT_EQ(scrtest_attr(1, 1), c.colour) << "flags " << c.flags;
    shared_blk.mono = 1;
    scr_puts("a", 1, 1, c.flags);
    EXPECT_EQ(scrtest_attr(1, 1), c.mono) << "mono flags " << c.flags;
  }
  // The current-attribute setter applies 2 after 8: there 2 wins.
  shared_blk.mono = 0;
  scr_set_attr(SA_ONE | SA_HIGH);
  EXPECT_EQ(scr.attr, 0x3F);
  shared_blk.mono = 1;
  scr_set_attr(SA_ONE | SA_HIGH);
  EXPECT_EQ(scr.attr, 0x70);
}

TEST_F(ScrTest, ClearsUseTheFillWord) {
  // Both bytes differ from the blank screen's 0x20 and 0x07, so a swapped or half-written fill
  // word shows.
  scr.fill = 0x1EB1;
  EXPECT_EQ(scr_clear_eol(2, 79), 1);
  EXPECT_EQ(scrtest_char(2, 78), ' ');
  EXPECT_EQ(scrtest_char(2, 79), 0xB1);
  EXPECT_EQ(scrtest_attr(2, 80), 0x1E);
  EXPECT_EQ(scr_clear_eol(26, 1), -1);
  EXPECT_EQ(scr_clear_eol(1, 81), -1);

  EXPECT_EQ(scr_clear_rect(5, 4, 1, 80), -1);
  EXPECT_EQ(scr_clear_rect(1, 26, 1, 80), -1);
  EXPECT_EQ(scr_clear_rect(1, 2, 5, 4), -1);
  EXPECT_EQ(scrtest_char(5, 1), ' ') << "a refused rectangle changes nothing";
  EXPECT_EQ(scr_clear_rect(3, 4, 10, 12), 4);
  EXPECT_EQ(scrtest_row(3).substr(8, 5), " \xB1\xB1\xB1 ");
  scr.fill = 0x07B0;
  EXPECT_EQ(scr_clear_rect(1, 25, 1, 80), 25);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(scrtest_row(r), std::string(80, '\xB0'));

  scr.fill = SCR_FILL_BLANK;
  scr_clear_eos(24, 70);
  EXPECT_EQ(scrtest_char(24, 69), 0xB0);
  EXPECT_EQ(scrtest_char(24, 70), ' ');
  EXPECT_EQ(scrtest_row(25), std::string(80, ' '));
  scr_clear_eos(-3, 0);   // below 1 taken as 1
  EXPECT_EQ(scrtest_row(1), std::string(80, ' '));
}

TEST_F(ScrTest, SetWindowStoresThenChecks) {
  EXPECT_EQ(scr_set_window(5, 10, 1, 80), 1);
  EXPECT_EQ(scr.top, 5);
  EXPECT_EQ(scr.bottom, 10);
  // A window needs at least two rows, so equal top and bottom are refused.
  EXPECT_EQ(scr_set_window(10, 10, 1, 80), -1);
  EXPECT_EQ(scr.top, 10) << "the refused values stay stored";
  EXPECT_EQ(scr_set_window(0, 40, -1, 99), 1);
  EXPECT_EQ(scr.top, 1);
  EXPECT_EQ(scr.bottom, 25);
  EXPECT_EQ(scr.left, 1);
  EXPECT_EQ(scr.right, 80);
}

TEST_F(ScrTest, LineFeedScrollsWhenReachingTheBottomRow) {
  label_rows();
  scr.fill = 0x07B0;
  scr_set_window(5, 10, 1, 80);
  // Row 9 is one above the bottom, so a single feed both moves the cursor and scrolls.
  scr_set_cursor(9, 1);
  scr_line_feed();
  EXPECT_EQ(scrtest_cursor_row(), 10);
  EXPECT_EQ(lead(4), "row4  ");
  EXPECT_EQ(lead(5), "row6  ");
  EXPECT_EQ(lead(9), "row10 ");
  EXPECT_EQ(scrtest_row(10), std::string(80, '\xB0')) << "the bottom row is cleared with the fill";
  EXPECT_EQ(lead(11), "row11 ");
  scr_line_feed();   // on the bottom row: stays, text moves up again
  EXPECT_EQ(scrtest_cursor_row(), 10);
  EXPECT_EQ(lead(5), "row7  ");
  EXPECT_EQ(lead(8), "row10 ");
  EXPECT_EQ(scrtest_row(9), std::string(80, '\xB0'));
}

TEST_F(ScrTest, LineFeedOutsideTheWindowAndInItsColumns) {
  label_rows();
  // Three columns wide, so a scroll must leave columns 1-2 and 6-80 alone.
  scr_set_window(5, 10, 3, 5);
  scr_set_cursor(2, 1);   // above the window: nothing moves
  scr_line_feed();
  EXPECT_EQ(scrtest_cursor_row(), 2);
  scr_set_cursor(12, 1);  // below: moves down, no scroll
  scr_line_feed();
  EXPECT_EQ(scrtest_cursor_row(), 13);
  EXPECT_EQ(lead(5), "row5  ");
  scr_set_cursor(25, 1);
  scr_line_feed();
  EXPECT_EQ(scrtest_cursor_row(), 25);
  scr_set_cursor(10, 1);  // bottom row: column clipped into the window
  scr_line_feed();
  EXPECT_EQ(scrtest_cursor_col(), 3);
  // Columns 3-5 now hold "w6 " from row 6 behind row 5's own "ro", which together read "row6".
  EXPECT_EQ(lead(5), "row6  ");
  // Columns 1-2 lie outside the window and keep the "ro" of "row10", while its "w10" went up to
  // row 9.
  EXPECT_EQ(scrtest_row(10).substr(0, 6), std::string("ro") + "\xB0\xB0\xB0" + " ");
}

TEST_F(ScrTest, ReverseLineFeed) {
  label_rows();
  scr_set_window(5, 10, 1, 80);
  scr_set_cursor(7, 4);
  scr_reverse_line_feed();
  EXPECT_EQ(scrtest_cursor_row(), 6);
  scr_set_cursor(5, 4);   // top row: text moves down, top row filled
  scr_reverse_line_feed();
  EXPECT_EQ(scrtest_cursor_row(), 5);
  EXPECT_EQ(scrtest_row(5), std::string(80, '\xB0'));
  EXPECT_EQ(lead(6), "row5  ");
  // The old text of row 10 is pushed out of the window; row 11, outside it, stays.
  EXPECT_EQ(lead(10), "row9  ");
  EXPECT_EQ(lead(11), "row11 ");
  scr_set_cursor(12, 1);  // below the window: nothing
  scr_reverse_line_feed();
  EXPECT_EQ(scrtest_cursor_row(), 12);
  scr_set_cursor(1, 1);   // above: up, but not above row 1
  scr_reverse_line_feed();
  EXPECT_EQ(scrtest_cursor_row(), 1);
}

TEST_F(ScrTest, CursorWritersAndHardwareCursor) {
  scr_set_cursor(30, 0);
  int r, c;
  scrtest_hw_cursor(r, c);
  EXPECT_EQ(r, 25);
  EXPECT_EQ(c, 1);
  int s, e;
  pv_cursor_shape_get(s, e);
  EXPECT_EQ(s, 0) << "display 0x2001 takes the tall cursor";
  EXPECT_EQ(e, 8);
  // The shape is chosen from the display type each time the cursor is placed, so the change shows
  // at the next scr_set_cursor.
  shared_blk.display = 0x0100;
  scr_set_cursor(3, 78);
  pv_cursor_shape_get(s, e);
  EXPECT_EQ(s, 12);
  EXPECT_EQ(e, 13);

  scr_set_attr(SA_HIGH);
  scr_putc('Q');
  EXPECT_EQ(scrtest_char(3, 78), 'Q');
  EXPECT_EQ(scrtest_attr(3, 78), 0x3F);
  EXPECT_EQ(scrtest_cursor_col(), 79);
  // Two columns remain, so Z and W are dropped rather than wrapped to row 4.
  scr_put_run("XYZW", 4);
  EXPECT_EQ(scrtest_row(3).substr(77), "QXY");
  EXPECT_EQ(scrtest_cursor_col(), 80);
  scrtest_hw_cursor(r, c);
  EXPECT_EQ(c, 80);
  scr_putc('E');   // at column 80 it stays there
  EXPECT_EQ(scrtest_cursor_col(), 80);
  scr_cursor_right();
  EXPECT_EQ(scrtest_cursor_col(), 80);
  scr_set_cursor(3, 1);
  scr_cursor_left();
  EXPECT_EQ(scrtest_cursor_col(), 1);
}

TEST_F(ScrTest, ConsoleOutputSharesTheScreen) {
  scr_puts("menu line", 1, 1, SA_HIGH);
  // Console output starts at the hardware cursor, which scr_set_cursor places; setting scr.row
  // alone would not move it.
  scr_set_cursor(25, 1);
  con_puts("first\r\nsecond\r\n");
  // Each line feed on row 25 moved the whole screen up one row.
  EXPECT_EQ(scrtest_row(23).substr(0, 6), "first ");
  EXPECT_EQ(scrtest_row(24).substr(0, 7), "second ");
  EXPECT_EQ(scrtest_row(25), std::string(80, ' '));
  EXPECT_EQ(scrtest_row(1).substr(0, 9), std::string(9, ' ')) << "the menu line scrolled away";
  int r, c;
  scrtest_hw_cursor(r, c);
  EXPECT_EQ(r, 25);
  EXPECT_EQ(c, 1);
  // "42" takes columns 1-2, the tab goes on to column 9, x lands there and the cursor ends at 10.
  con_printf("%d\tx", 42);
  EXPECT_EQ(scrtest_row(25).substr(0, 10), "42      x ");
  scrtest_hw_cursor(r, c);
  EXPECT_EQ(c, 10);
}

TEST_F(ScrTest, FarMemoryHelpers) {
  uint8_t b[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  farmem_move(b, b + 2, 6);   // forwards byte by byte: the start repeats
  // memmove would have given 1 2 1 2 3 4 5 6 9 10.
  EXPECT_EQ(std::vector<uint8_t>(b, b + 10), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2, 1, 2, 9, 10}));
  uint8_t w[6] = {};
  farmem_fillw(0x07B0, w, 3);
  EXPECT_EQ(std::vector<uint8_t>(w, w + 6), (std::vector<uint8_t>{0xB0, 7, 0xB0, 7, 0xB0, 7}));
}

// scr_snapshot opens a bare file name, so each test has a temporary directory of its own, and dir
// is where the file is then looked for.
struct SnapshotTest : ScrTest {
  TestDir tmp_dir;
  std::filesystem::path dir;
  void SetUp() override {
    ScrTest::SetUp();
    tmp_dir.make("scrsnap", true);
    dir = tmp_dir.path();
  }
  void TearDown() override {
    tmp_dir.leave();
    ScrTest::TearDown();
  }
  std::string read(const char *name) {
    std::string out;
    FILE *f = std::fopen((dir / name).c_str(), "rb");
    // A file that cannot be opened reads as empty, so it is the caller's size check that fails.
    if (!f) return out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
  }
};

TEST_F(SnapshotTest, WritesTheScreenCellsNamedByTwoKeys) {
  scr_puts("snap", 1, 1, SA_HIGH);
  scrtest_keys("QZ");
  EXPECT_EQ(scr_snapshot(), 1);
  std::string img = read("QZ.SCN");
  ASSERT_EQ(img.size(), 4000u);
  // 0x3F is the highlight attribute, background 3 on foreground 15; the order shows that the
  // character byte comes first.
  EXPECT_EQ(img.substr(0, 4), std::string("s\x3Fn\x3F", 4));
  EXPECT_EQ(img.compare(0, 4000, reinterpret_cast<const char *>(pv_mem()), 4000), 0);
  EXPECT_EQ(ph_tones(), "100/10 100/10");
}

TEST_F(SnapshotTest, ControlAndUnsafeCharactersBecomeA) {
  scrtest_keys("{^B}{Enter}");
  EXPECT_EQ(scr_snapshot(), 1);
  EXPECT_EQ(read("AA.SCN").size(), 4000u);
  scrtest_keys("./");   // no path can be formed from the keys
  EXPECT_EQ(scr_snapshot(), 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "AA.SCN"));
  // Both runs made the same name, so the second overwrote the first and one entry remains.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(SnapshotTest, AnUnwritableFileSoundsTheErrorTone) {
  std::filesystem::create_directory(dir / "XY.SCN");   // a directory in the way
  scrtest_keys("XY");
  ph_tones();
  EXPECT_EQ(scr_snapshot(), -2);
  // The opening tone sounds before the keys are read, so a failed open adds the 2000 tone after
  // it.
  EXPECT_EQ(ph_tones(), "100/10 2000/10");
}

}  // namespace
