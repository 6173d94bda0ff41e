// Menus drawn from static menu records and chosen by arrows, hot letters
// and the mouse.
#pragma once

#include <cstdint>

// Item flags.
enum : uint16_t {
  MI_NOSEL = 1,   // not selectable
  MI_HIDDEN = 2,  // not drawn
  MI_BLANK = 4,   // drawn blank and not selectable
};

// Choice flags of menu_draw / menu_choose / menu_choose_stack.
enum : int {
  MENU_ESC = 2,   // ESC and the right button cancel (26)
  MENU_SWAP = 4,  // current item highlighted, the others normal
};

struct MENUITEM {
  const char *text[3];  // the item's lines (null: blank)
  int16_t width;        // characters drawn per line (at most 80)
  int16_t lines;        // 1..3
  const char *hot;      // its first character chooses the item
  const char *help;     // F2 help (null or empty: none)
  uint8_t row_off;      // from the menu's base row
  uint8_t col_off;      // from the menu's base column
  uint16_t flags;       // MI_*
};
// An item array ends with an item whose first two text pointers are null or
// empty texts.

struct MENU {
  MENUITEM *items;
  uint8_t current;      // current item, kept between choices
  int16_t col;          // base column
  int16_t row;          // base row
};

// Draws every item but the hidden ones, the current one in the current-item
// attribute. Returns 1.
int menu_draw(MENU *m, int flags);
// Draws one item with the given attribute flags; the cursor goes to the
// first line's row, one column left of the item.
void menu_draw_item(const MENUITEM *it, const MENU *m, int attr);
// Chooses in the last menu of a null-terminated stack; a click can choose in
// any menu of it (*index gets that menu's position). 1 chosen (that menu's
// current item set), 26 cancelled (only with MENU_ESC).
int menu_choose_stack(MENU **stack, int flags, int *index);
// The same for one menu; *hot (when not null) gets the chosen item's
// hot-letter text.
int menu_choose(MENU *m, int flags, const char **hot);
// 1 with *item when (row, col) lies on a selectable item; 26 otherwise.
int menu_hit(const MENU *m, int row, int col, int *item);
// Moves the highlight from one item to another (redraws both when they
// differ).
void menu_move_highlight(MENU *m, int from, int to);
