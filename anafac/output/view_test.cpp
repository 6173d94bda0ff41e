#include "anafac/output/view.h"

#include <gtest/gtest.h>

#include <string>

#include "anafac/output/out_testing.h"
#include "platform/input.h"

using namespace outtest;

namespace {

struct View : OutTest {
  void fill(int n) {
    char t[32];
    for (int i = 0; i < n; i++) {
      std::snprintf(t, sizeof t, "ITEM %d", i);
      vlist_append(output_list, t);
    }
  }
  // A key script as the viewer reads it (extended keys as 0 and the scan
  // code), stepped one key at a time; the first item shown after it.
  int keys(const char *script, bool begin = true) {
    if (begin) view_begin(output_list);
    int first = 0;
    scrtest_keys(script);
    while (scrtest_keys_left() > 0) {
      int k = pk_getch();
      int scan = k == 0 ? pk_getch() : 0;
      if (!view_key(output_list, first, k, scan)) break;
    }
    return first;
  }
  // The item numbers shown on screen rows 2 and 24 (list rows 1 and 23).
  static std::string shown_range() { return scrtest_text(2) + " .. " + scrtest_text(24); }
};

TEST_F(View, HundredItemsScroll) {
  fill(100);
  struct Case {
    const char *keys;
    int first;
    const char *range;
  } cases[] = {
      {"", 0, "ITEM 0 .. ITEM 22"},
      {"{End}", 77, "ITEM 77 .. ITEM 99"},
      {"{End}{PgUp}", 55, "ITEM 55 .. ITEM 77"},
      {"{PgDn}", 23, "ITEM 23 .. ITEM 45"},
      {"{Down}{Home}", 0, "ITEM 0 .. ITEM 22"},
      {"{Down}{Down}", 2, "ITEM 2 .. ITEM 24"},
      {"{Down}{Down}{Up}", 1, "ITEM 1 .. ITEM 23"},
      {"{Up}", 0, "ITEM 0 .. ITEM 22"},
      {"{End}{Down}{PgDn}", 77, "ITEM 77 .. ITEM 99"},
      {"{End}{Up}", 76, "ITEM 76 .. ITEM 98"},
      {"{PgDn}{PgDn}{PgDn}{PgDn}", 77, "ITEM 77 .. ITEM 99"},
      {"x{F1}{Left}", 0, "ITEM 0 .. ITEM 22"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(keys(c.keys), c.first) << c.keys;
    EXPECT_EQ(shown_range(), c.range) << c.keys;
  }
  // The whole viewer: keys until ESC, then every row blank.
  scrtest_keys("{End}{PgUp}{Esc}");
  EXPECT_EQ(view_list(output_list, 0), 55);
  for (int r = 1; r <= 25; r++) EXPECT_EQ(scrtest_text(r), "") << r;
}

TEST_F(View, TenItemsAndWhatThePageShows) {
  shared_blk.mono = 0;
  shared_blk.norm_bg = 1;
  shared_blk.fg = 7;
  shared_blk.hl_bg = 3;
  shared_blk.scr_colour = 0;
  vlist_append(output_list, "A\tB");
  vlist_append(output_list, (std::string(85, 'w') + "VWXYZ0").c_str());
  vlist_append(output_list, "1234567\tC\tD");
  for (int i = 3; i < 10; i++) vlist_append(output_list, ("LINE " + std::to_string(i)).c_str());
  // Down, PgDn and End do nothing; rows below the last item stay blank.
  EXPECT_EQ(keys("{Down}{PgDn}{End}"), 0);
  EXPECT_EQ(scrtest_text(1), "OUTPUT LIST");
  EXPECT_EQ(scrtest_attr(1, 1), 0x30);
  EXPECT_EQ(scrtest_attr(1, 80), 0x30);
  EXPECT_EQ(scrtest_row(2).substr(0, 10), "A       B ");
  EXPECT_EQ(scrtest_attr(2, 80), 0x17);
  EXPECT_EQ(scrtest_row(3), std::string(80, 'w'));
  EXPECT_EQ(scrtest_text(4), "1234567 C       D");
  EXPECT_EQ(scrtest_text(11), "LINE 9");
  for (int r = 12; r <= 24; r++) EXPECT_EQ(scrtest_text(r), "") << r;
  EXPECT_EQ(scrtest_attr(12, 1), 0x17);
  EXPECT_EQ(scrtest_text(25), "Press ESC to exit.                  Use arrow keys, PgUp, PgDn to scroll output.");
  EXPECT_EQ(scrtest_attr(25, 1), 0x30);
  // A page drawn (PgUp draws even at the top) keeps the rows below the last
  // item as they were.
  vid_put_text(15, 0, "UNDER", 0x07);
  EXPECT_EQ(keys("{PgUp}", false), 0);
  EXPECT_EQ(scrtest_text(16), "UNDER");
  // Monochrome attributes.
  shared_blk.mono = 1;
  keys("");
  EXPECT_EQ(scrtest_attr(1, 1), 0x70);
  EXPECT_EQ(scrtest_attr(2, 1), 0x07);
}

TEST_F(View, VideoTextStaysOnTheScreen) {
  vid_put_text(24, 78, "ABCD", 0x07);
  vid_put_text(25, 0, "X", 0x07);
  vid_put_text(-1, 0, "X", 0x07);
  EXPECT_EQ(scrtest_row(25).substr(78), "AB");
  vid_select_segment();
  EXPECT_EQ(vid_segment, 0xB800);
}

}  // namespace
