// Menus on the headless screen: drawing, arrows, hot letters, the mouse and
// ESC, and a stack of menus.
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/msg.h"
#include "ui/scrtest.h"

namespace {

// A colour display whose normal and highlight attributes differ, so that
// the attribute of each item tells which one is current.
void use_colours() {
  shared_blk.mono = 0;
  shared_blk.display = 0x2001;
  shared_blk.norm_bg = 1;
  shared_blk.hl_bg = 3;
  shared_blk.fg = 15;
  // A failed ASSERT leaves only this helper, so SetUp carries on. The check matters because with
  // equal attributes a test could not tell the current item from the others.
  ASSERT_NE(scr_attr_of(SA_NORMAL), scr_attr_of(SA_HIGH));
}

// Owns the item array that m points into. Item i lies on screen row row + i, so with the defaults
// item 3 is on row 8, columns 10 to 19. A copied Items would still have m.items pointing into the
// source's vector, and growing v later leaves m.items dangling.
struct Items {
  std::vector<MENUITEM> v;
  MENU m{};
  // texts, hot letters and flags; one line each, 10 wide, one row apart.
  Items(std::initializer_list<std::pair<const char *, uint16_t>> items, int row = 5, int col = 10) {
    for (auto &i : items) {
      MENUITEM it{};
      it.text[0] = i.first;
      it.width = 10;
      it.lines = 1;
      it.hot = i.first;
      it.help = nullptr;
      // The size before the push is the new item's index, which gives offsets 0, 1, 2 and so on.
      it.row_off = (uint8_t)v.size();
      it.col_off = 0;
      it.flags = i.second;
      v.push_back(it);
    }
    // The zeroed item has null text pointers and so ends the array.
    v.push_back(MENUITEM{});
    // The pointer is taken only after the last push_back, since a growing vector moves its buffer.
    m = MENU{v.data(), 0, (int16_t)col, (int16_t)row};
  }
};

struct Menus : ::testing::Test {
  SHAREDBLK saved_blk{};
  void SetUp() override {
    // Must come before use_colours, which overwrites fields of the shared block.
    saved_blk = shared_blk;
    scrtest_begin();
    use_colours();
    msg_line_off = false;
  }
  void TearDown() override {
    // Clears row 24 and msg_current while the headless screen is still up; msg_show writes to the
    // screen, so it has to precede scrtest_end.
    msg_show(nullptr);
    scrtest_end();
    shared_blk = saved_blk;
  }
};

using MenuChoose = Menus;
using MenuDraw = Menus;

}  // namespace

TEST_F(MenuDraw, CurrentNormalOthersHighlightedHiddenAndBlank) {
  Items a({{"Add", 0}, {"Modify", 0}, {"Hidden", MI_HIDDEN}, {"Grey", MI_BLANK}});
  a.m.current = 1;
  EXPECT_EQ(menu_draw(&a.m, 0), 1);
  // Screen columns count from 1 and string positions from 0, so substr(9, 10) reads columns 10 to
  // 19.
  EXPECT_EQ(scrtest_row(5).substr(9, 10), "Add       ");
  EXPECT_EQ(scrtest_attr(5, 10), scr_attr_of(SA_HIGH));
  EXPECT_EQ(scrtest_row(6).substr(9, 10), "Modify    ");
  EXPECT_EQ(scrtest_attr(6, 10), scr_attr_of(SA_NORMAL));
  EXPECT_EQ(scrtest_row(7).substr(9, 10), std::string(10, ' '));  // not drawn
  // The hidden item's cells keep the attribute they had before the draw, whereas the blank item on
  // row 8 is overwritten with highlighted blanks.
  EXPECT_EQ(scrtest_attr(7, 10), 0x07);
  EXPECT_EQ(scrtest_row(8).substr(9, 10), std::string(10, ' '));  // drawn blank
  EXPECT_EQ(scrtest_attr(8, 10), scr_attr_of(SA_HIGH));
  // Flag 4 swaps the two attributes.
  menu_draw(&a.m, MENU_SWAP);
  EXPECT_EQ(scrtest_attr(5, 10), scr_attr_of(SA_NORMAL));
  EXPECT_EQ(scrtest_attr(6, 10), scr_attr_of(SA_HIGH));
}

TEST_F(MenuDraw, ItemLinesWidthAndCursor) {
  MENUITEM it{};
  it.text[0] = nullptr;
  it.text[1] = "  Exit and more text than fits";
  it.text[2] = "x";
  it.width = 8;
  it.lines = 3;
  it.row_off = 16;
  it.col_off = 1;
  MENUITEM items[2] = {it, MENUITEM{}};
  // The column comes before the row in MENU: base column 3 and base row 4 put the item at row 4 +
  // 16 = 20, column 3 + 1 = 4.
  MENU m{items, 0, 3, 4};
  menu_draw_item(&items[0], &m, SA_HIGH);
  EXPECT_EQ(scrtest_row(20).substr(3, 8), std::string(8, ' '));
  // Reads one character more than the width: eight are drawn, "  Exit a", and the ninth must still
  // be blank.
  EXPECT_EQ(scrtest_row(21).substr(3, 9), "  Exit a ");
  EXPECT_EQ(scrtest_row(22).substr(3, 8), "x       ");
  EXPECT_EQ(scrtest_attr(22, 4), scr_attr_of(SA_HIGH));
  EXPECT_EQ(scrtest_cursor_row(), 20);
  EXPECT_EQ(scrtest_cursor_col(), 3);
}

TEST_F(MenuChoose, KeysTable) {
  struct {
    const char *keys;
    int flags;
    int result;
    int current;
    const char *hot;
  } cases[] = {
      {"{Down}{Enter}", 0, 1, 1, "Modify"},
      {"{Tab}{Tab}{F3}", 0, 1, 3, "Delete"},
      {" {Right}{Enter}", 0, 1, 3, "Delete"},
      {"{Up}{Enter}", 0, 1, 4, "Zap"},         // wraps to the last selectable
      {"{Down}{Down}{Down}{Down}{Enter}", 0, 1, 0, "Add"},
      {"{ShiftTab}{Left}{Enter}", 0, 1, 3, "Delete"},
      {"m", 0, 1, 1, "Modify"},                // two items share M: the first wins
      {"d", 0, 1, 3, "Delete"},                // Mark: not the grey item, not the later one
      {"Z", 0, 1, 4, "Zap"},
      {"q{Enter}", 0, 1, 0, "Add"},            // no match: not a known command
      {"{PgDn}{F4}{Enter}", 0, 1, 0, "Add"},
      {"{Esc}{RClick 1 1}{Both 1 1}{Enter}", 0, 1, 0, "Add"},
      {"{Down}{Esc}", MENU_ESC, 26, 0, nullptr},
      {"{RClick 1 1}", MENU_ESC, 26, 0, nullptr},
      {"{Both 1 1}", MENU_ESC, 26, 0, nullptr},
      {"{Click 8 12}", 0, 1, 3, "Delete"},
      {"{Click 8 20}", 0, 1, 3, "Delete"},       // the column behind the width counts
      {"{Click 7 12}{Click 8 21}{Click 3 3}{Enter}", 0, 1, 0, "Add"},
      {"{F2}{Enter}", 0, 1, 0, "Add"},
  };
  for (const auto &c : cases) {
    // Built anew for each case so that the current item starts at 0. Items 0, 1, 3 and 4 are
    // selectable, on rows 5, 6, 8 and 9; two Tabs therefore go 0, 1, 3, and four Downs go 1, 3, 4
    // and back to 0.
    Items a({{"Add", 0}, {"Modify", 0}, {"Delete", MI_BLANK}, {"Mark", 0}, {"Zap", 0},
             {"Delete", 0}});
    a.v[3].hot = "Delete";  // Mark answers to D as well as the grey item
    a.v[5].flags = MI_NOSEL;
    const char *hot = nullptr;
    scrtest_keys(c.keys);
    EXPECT_EQ(menu_choose(&a.m, c.flags, &hot), c.result) << c.keys;
    EXPECT_EQ(a.m.current, c.current) << c.keys;
    if (c.hot) {
      ASSERT_NE(hot, nullptr) << c.keys;
      EXPECT_STREQ(hot, c.hot) << c.keys;
    }
    // A leftover key would mean that the choice ended before the script did.
    EXPECT_EQ(scrtest_keys_left(), 0u) << c.keys;
    EXPECT_EQ(msg_current, nullptr) << c.keys;
    // Keeps keys left by a failed case from feeding the next one.
    ph_keys_clear();
  }
}

TEST_F(MenuChoose, EscRestoresTheHighlight) {
  Items a({{"Add", 0}, {"Modify", 0}, {"Copy", 0}});
  menu_draw(&a.m, 0);
  scrtest_keys("{Down}{Down}{Esc}");
  EXPECT_EQ(menu_choose(&a.m, MENU_ESC, nullptr), 26);
  // The two Downs had moved the highlight to row 7; cancelling moves it back to the stored item 0
  // on row 5.
  EXPECT_EQ(scrtest_attr(5, 10), scr_attr_of(SA_NORMAL));
  EXPECT_EQ(scrtest_attr(6, 10), scr_attr_of(SA_HIGH));
  EXPECT_EQ(scrtest_attr(7, 10), scr_attr_of(SA_HIGH));
}

TEST_F(MenuChoose, WrapSkipsNotSelectableEnds) {
  Items a({{"Top", MI_NOSEL}, {"One", 0}, {"Two", 0}, {"Bottom", MI_NOSEL}});
  a.m.current = 2;
  // From item 2, Down passes over item 3, wraps, passes over item 0 and stops at 1. The second
  // choice starts from that stored 1, and Up takes the same way back to 2.
  scrtest_keys("{Down}{Enter}");
  EXPECT_EQ(menu_choose(&a.m, 0, nullptr), 1);
  EXPECT_EQ(a.m.current, 1);
  scrtest_keys("{Up}{Enter}");
  EXPECT_EQ(menu_choose(&a.m, 0, nullptr), 1);
  EXPECT_EQ(a.m.current, 2);
}

TEST_F(MenuChoose, HiddenCurrentStartsOnFirstSelectable) {
  Items a({{"Hidden", MI_HIDDEN}, {"Grey", MI_BLANK}, {"One", 0}, {"Two", 0}});
  scrtest_keys("{Enter}");
  EXPECT_EQ(menu_choose(&a.m, 0, nullptr), 1);
  EXPECT_EQ(a.m.current, 2);
}

TEST_F(MenuChoose, NothingSelectableEnds) {
  // All grey, as the action menu of a type without actions.
  Items a({{"Add", MI_BLANK}, {"Modify", MI_BLANK}, {"Copy", MI_BLANK}});
  scrtest_keys("{Down}{Up}{Tab}{ShiftTab}{Enter}a{Click 5 10}{Esc}");
  EXPECT_EQ(menu_choose(&a.m, MENU_ESC, nullptr), 26);
  // Keys that find nothing to select are read and dropped, so only the final ESC ends the choice.
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(a.m.current, 0);
  // An empty menu cancels at once.
  MENUITEM none[1] = {};
  MENU e{none, 0, 1, 1};
  // The result is 26 even without MENU_ESC and with no key queued.
  EXPECT_EQ(menu_choose(&e, 0, nullptr), 26);
}

TEST_F(MenuChoose, StackClickInAnOuterMenu) {
  Items outer({{"Entities", 0}, {"Reports", 0}}, 3, 1);
  Items inner({{"Add", 0}, {"Modify", 0}, {"Delete", 0}}, 3, 20);
  outer.m.current = 0;
  menu_draw(&outer.m, 0);
  menu_draw(&inner.m, 0);
  // The last menu before the null is the active one: arrows move in inner, at position 1, while
  // outer is at position 0.
  MENU *stack[3] = {&outer.m, &inner.m, nullptr};
  int index = -1;
  // Down moves only inner's highlight, to Modify. The click on row 4, column 2 then hits outer's
  // item 1, so inner's stored item stays 0.
  scrtest_keys("{Down}{Click 4 2}");
  EXPECT_EQ(menu_choose_stack(stack, MENU_ESC, &index), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(outer.m.current, 1);
  EXPECT_EQ(inner.m.current, 0);
  // The outer menu shows its new choice; the inner one its stored item.
  EXPECT_EQ(scrtest_attr(4, 1), scr_attr_of(SA_NORMAL));
  EXPECT_EQ(scrtest_attr(3, 1), scr_attr_of(SA_HIGH));
  EXPECT_EQ(scrtest_attr(3, 20), scr_attr_of(SA_NORMAL));
  EXPECT_EQ(scrtest_attr(4, 20), scr_attr_of(SA_HIGH));
  // A click in the active menu chooses there.
  scrtest_keys("{Click 5 21}");
  EXPECT_EQ(menu_choose_stack(stack, MENU_ESC, &index), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(inner.m.current, 2);
}

TEST(MenuHit, RowsColumnsAndSelectable) {
  // Zeroing also makes items[2] the end of the array.
  MENUITEM items[3] = {};
  items[0].text[0] = "Two";
  items[0].text[1] = "lines";
  items[0].width = 5;
  items[0].lines = 2;
  items[0].row_off = 1;
  items[0].col_off = 2;
  items[1] = items[0];
  items[1].col_off = 20;
  items[1].flags = MI_NOSEL;
  // Item 0 covers rows 11 and 12 and columns 12 to 16, and column 17 just behind the width still
  // counts. Item 1 starts at column 30 but is not selectable.
  MENU m{items, 0, 10, 10};
  struct {
    int row, col, result, item;
  } cases[] = {
      {11, 12, 1, 0}, {12, 17, 1, 0}, {10, 12, 26, -1}, {13, 12, 26, -1},
      {11, 11, 26, -1}, {11, 18, 26, -1}, {11, 30, 26, -1},
  };
  for (auto c : cases) {
    // A miss must leave the item untouched, hence the -1 expected with each 26.
    int it = -1;
    EXPECT_EQ(menu_hit(&m, c.row, c.col, &it), c.result) << c.row << "," << c.col;
    EXPECT_EQ(it, c.item) << c.row << "," << c.col;
  }
}

// Random menus (any mix of flags, any stored current item) and random keys
// (fixed seed): each choice ends, on a selectable item unless cancelled.
TEST_F(MenuChoose, RandomMenusEnd) {
  const char *keys[] = {"{Down}", "{Up}", "{Tab}", "{ShiftTab}", " ", "{Left}", "{Right}", "{F2}",
                        "q", "a", "b", "{Click 6 11}", "{Click 20 1}", "{PgDn}"};
  const char *texts[] = {"Alpha", "Beta", "Gamma", "Delta", "Apex", "Bravo", "Echo", "Golf"};
  unsigned seed = 4242;
  auto rnd = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    // Uses the upper bits because the low bits of such a generator repeat after short periods.
    return (int)((seed >> 16) % (unsigned)n);
  };
  for (int round = 0; round < 300; round++) {
    Items a({});
    // Gives 1 to 8 items, which keeps texts[i] within its eight entries.
    int n = 1 + rnd(8);
    a.v.clear();
    for (int i = 0; i < n; i++) {
      MENUITEM it{};
      it.text[0] = texts[i];
      it.width = 8;
      it.lines = 1;
      it.hot = texts[i];
      it.row_off = (uint8_t)i;
      // Half of the draws give no flags, the other half a value from 0 to 7, that is, any
      // combination of the three flags.
      it.flags = (uint16_t)(rnd(2) ? 0 : rnd(8));
      a.v.push_back(it);
    }
    a.v.push_back(MENUITEM{});
    // The stored current item ranges from 0 to n + 1, so it may be the end item or lie past the
    // array; menu_choose has to cope with both.
    a.m = MENU{a.v.data(), (uint8_t)rnd(n + 2), 10, 5};
    std::string script;
    for (int i = 0; i < 12; i++) script += keys[rnd((int)(sizeof keys / sizeof keys[0]))];
    // Each script ends with ESC, so a menu in which Enter chooses nothing can still be left.
    script += rnd(2) ? "{Enter}{Esc}" : "{Esc}";
    // A hot letter or click may end a choice early and leave the rest of the previous script
    // queued.
    ph_keys_clear();
    ASSERT_TRUE(scrtest_keys(script.c_str()));
    int r = menu_choose(&a.m, MENU_ESC, nullptr);
    ASSERT_TRUE(r == 1 || r == 26) << script;
    if (r == 1) {
      bool any = false;
      for (int i = 0; i < n; i++) any = any || (a.v[(size_t)i].flags & (MI_NOSEL | MI_BLANK)) == 0;
      // A menu with nothing selectable chooses nothing.
      EXPECT_TRUE(any) << script;
      EXPECT_LT(a.m.current, n) << script;
    }
  }
  ph_keys_clear();
}
