// The analysis program's screen helpers (see ascr.h).
#include "anafac/access/ascr.h"

#include "anafac/access/ahelp.h"
#include "platform/status.h"
#include "ui/menu.h"
#include "ui/scr.h"

// Sets the screen's current fill word before each clear, since the clears take no word of their
// own, and puts the saved word back before a menu choice. Of the helpers here only ascr_set_fill
// changes the saved word, so clearing a row or rectangle with another word does not alter the fill
// of a later choice.
uint16_t ascr_saved_fill = SCR_FILL_START;

int ascr_set_fill(uint16_t fill) {
  ascr_saved_fill = fill;
  scr.fill = fill;
  scr_clear_eos(1, 1);
  return ST_OK;
}

int ascr_clear_eol(int row, int col, uint16_t fill) {
  // Tested before scr.fill is touched, so a refused call leaves the current word as it was.
  if (fill != ana_fill_word() && fill != ASCR_BLANK) return ASCR_BADPOS;
  if (row < 1 || row > 25 || col < 1 || col > 80) return ASCR_BADPOS;
  scr.fill = fill;
  scr_clear_eol(row, col);
  return ST_OK;
}

int ascr_clear_rect(int top, int bottom, int left, int right, uint16_t fill) {
  scr.fill = fill;
  if (scr_clear_rect(top, bottom, left, right) < 0) return ASCR_BADPOS;
  return ST_OK;
}

int ana_menu_draw(MENU *menu) {
  if (!menu) return ASCR_NULL;
  return menu_draw(menu, 0);
}

int ana_menu_choose(MENU *menu) {
  if (!menu) return ASCR_NULL;
  scr.fill = ascr_saved_fill;
  return menu_choose(menu, 0, nullptr);
}

int ana_menu_choose_stack(MENU **stack, int *index) {
  if (!stack || !index) return ASCR_NULL;
  scr.fill = ascr_saved_fill;
  return menu_choose_stack(stack, MENU_ESC, index);
}
