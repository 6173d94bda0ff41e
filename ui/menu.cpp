// Menus: drawing the items of a menu record and choosing one by the arrow
// keys, hot letters or the mouse, in a stack of menus of which the last is
// active.
#include "ui/menu.h"

#include <cctype>
#include <cstring>

#include "platform/status.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/scr.h"

namespace {

// The two attributes of the choice running now (set by its flags).
int g_cur_attr = SA_NORMAL;
int g_other_attr = SA_HIGH;

// Has to run before a highlight is drawn: menu_move_highlight uses whatever attributes were set
// last.
void set_attrs(int flags) {
  g_cur_attr = (flags & MENU_SWAP) ? SA_HIGH : SA_NORMAL;
  g_other_attr = (flags & MENU_SWAP) ? SA_NORMAL : SA_HIGH;
}

bool empty_text(const char *t) { return !t || !*t; }

// The item list has no count; an item whose first two texts are empty ends it. Flags are not
// looked at, so even an MI_BLANK spacer needs some text there.
bool is_end(const MENUITEM &it) { return empty_text(it.text[0]) && empty_text(it.text[1]); }

int item_count(const MENU *m) {
  int n = 0;
  if (!m || !m->items) return 0;
  while (!is_end(m->items[n])) n++;
  return n;
}

// Used for clicks and hot letters, which can therefore reach hidden items. The arrow keys are
// stricter and stop only on items with no flags.
bool selectable(const MENUITEM &it) { return (it.flags & (MI_NOSEL | MI_BLANK)) == 0; }

void clear_msg() {
  if (msg_current) msg_show(nullptr);
}

}  // namespace

void menu_draw_item(const MENUITEM *it, const MENU *m, int attr) {
  if (!it || !m) return;
  // Clamped to 80 so that the text and its terminator fit in buf.
  int width = it->width < 0 ? 0 : (it->width > 80 ? 80 : it->width);
  int lines = it->lines < 1 ? 1 : (it->lines > 3 ? 3 : it->lines);
  int row = m->row + it->row_off;
  int col = m->col + it->col_off;
  for (int l = 0; l < lines; l++) {
    char buf[81];
    // Padding to the full width lets the highlight cover the whole item and overwrites what was
    // there.
    memset(buf, ' ', (size_t)width);
    buf[width] = '\0';
    const char *t = it->text[l];
    if (t && !(it->flags & MI_BLANK)) {
      size_t n = strnlen(t, (size_t)width);
      memcpy(buf, t, n);
    }
    if (width > 0) scr_puts(buf, row + l, col, attr);
  }
  scr_set_cursor(row, col - 1);
}

int menu_draw(MENU *m, int flags) {
  set_attrs(flags);
  // A null menu counts as 0 items, so the loop does not touch m.
  int n = item_count(m);
  for (int i = 0; i < n; i++) {
    if (m->items[i].flags & MI_HIDDEN) continue;
    menu_draw_item(&m->items[i], m, i == m->current ? g_cur_attr : g_other_attr);
  }
  return ST_OK;
}

// Returns the first selectable item covering the position. Without a hit the result is ST_ESC and
// *item is unchanged.
int menu_hit(const MENU *m, int row, int col, int *item) {
  int n = item_count(m);
  for (int i = 0; i < n; i++) {
    const MENUITEM &it = m->items[i];
    if (!selectable(it)) continue;
    int r0 = m->row + it.row_off, c0 = m->col + it.col_off;
    if (row >= r0 && row <= r0 + it.lines - 1 && col >= c0 && col <= c0 + it.width) {
      if (item) *item = i;
      return ST_OK;
    }
  }
  return ST_ESC;
}

// An index outside the menu is skipped, so a stale current value draws nothing.
void menu_move_highlight(MENU *m, int from, int to) {
  if (from == to || !m) return;
  int n = item_count(m);
  if (from >= 0 && from < n) menu_draw_item(&m->items[from], m, g_other_attr);
  if (to >= 0 && to < n) menu_draw_item(&m->items[to], m, g_cur_attr);
}

// The stack ends with a null pointer. Keys act on the last menu, while a click may choose from a
// lower one; *index tells which menu's current holds the choice.
int menu_choose_stack(MENU **stack, int flags, int *index) {
  int depth = 0;
  while (stack && stack[depth]) depth++;
  if (depth == 0) return ST_ESC;
  MENU *m = stack[depth - 1];
  if (index) *index = depth - 1;
  set_attrs(flags);
  scr_menu_hook();

  int n = item_count(m);
  if (n == 0) return ST_ESC;
  // The ends of the arrow keys' range, counting only items with no flags; -1 means there are none.
  int first = -1, last = -1;
  for (int i = 0; i < n; i++) {
    if (m->items[i].flags != 0) continue;
    if (first < 0) first = i;
    last = i;
  }
  // A current item beyond the list falls back to the first usable one, or to item 0. A hidden one
  // is likewise replaced when possible.
  int cur = m->current < n ? m->current : (first >= 0 ? first : 0);
  if ((m->items[cur].flags & MI_HIDDEN) && first >= 0) cur = first;

  // Browsing moves only the local cur. m->current changes when a choice is made, which lets ESC
  // restore the old highlight.
  for (;;) {
    MENUITEM *it = &m->items[cur];
    menu_draw_item(it, m, g_cur_attr);
    int row = 0, col = 0;
    int k = key_wait_event(&row, &col, 1);
    clear_msg();
    // Both buttons leave like ESC here, whereas key_wait turns them into F3.
    if (k == K_RIGHT_BUTTON || k == K_BOTH_BUTTONS) k = K_ESC;

    if (k == K_LEFT_BUTTON) {
      for (int s = 0; s < depth; s++) {
        int hit = 0;
        if (menu_hit(stack[s], row, col, &hit) != ST_OK) continue;
        if (stack[s] == m) {
          menu_move_highlight(m, cur, hit);
        } else {
          // The choice fell in another menu, so this one gets its old highlight back before the
          // highlight in the clicked menu moves.
          menu_move_highlight(m, cur, m->current);
          menu_move_highlight(stack[s], stack[s]->current, hit);
          if (index) *index = s;
        }
        stack[s]->current = (uint8_t)hit;
        return ST_OK;
      }
      continue;
    }

    int step = 0;
    if (k == K_SHIFT_TAB || k == K_UP || k == K_LEFT) step = -1;
    if (k == K_TAB || k == ' ' || k == K_RIGHT || k == K_DOWN) step = 1;
    if (step) {
      // A menu without a selectable item keeps its highlight where it is.
      if (first < 0) continue;
      menu_draw_item(it, m, g_other_attr);
      // Steps past flagged items and wraps at the ends: with items 1, 3 and 4 usable, down from 4
      // gives 1, and down from 1 skips 2. The guard bounds the walk.
      for (int guard = 0; guard <= n; guard++) {
        cur += step;
        if (step > 0 && cur > last) cur = first;
        if (step < 0 && cur < first) cur = last;
        if (m->items[cur].flags == 0) break;
      }
      clear_msg();
      continue;
    }

    if (k == K_F2) {
      msg_show(empty_text(it->help) ? "Please see your Reference Guide for help" : it->help);
      // Puts the cursor back to the left of the item, where menu_draw_item leaves it.
      scr_set_cursor(m->row + it->row_off, m->col + it->col_off - 1);
      continue;
    }

    if (k == K_ENTER || k == K_F3) {
      // Nothing to choose in a menu whose items are all grey.
      if (first < 0) {
        scr_beep();
        continue;
      }
      clear_msg();
      m->current = (uint8_t)cur;
      return ST_OK;
    }

    if (k == K_ESC) {
      clear_msg();
      // Without MENU_ESC the menu cannot be left this way, and the key is ignored.
      if (flags & MENU_ESC) {
        menu_move_highlight(m, cur, m->current);
        return ST_ESC;
      }
      continue;
    }

    int match = -1;
    if (k >= 0 && k <= 255) {
      int up = toupper(k);
      // Compares first letters without regard to case, and the lowest matching item wins. A space
      // never gets here, as it was taken as a step above.
      for (int i = 0; i < n && match < 0; i++) {
        const MENUITEM &c = m->items[i];
        if (!selectable(c) || empty_text(c.hot)) continue;
        if (toupper((unsigned char)c.hot[0]) == up) match = i;
      }
    }
    if (match < 0) {
      msg_show("This is not a known command");
      continue;
    }
    m->current = (uint8_t)match;
    clear_msg();
    if (match != cur) menu_draw_item(it, m, g_other_attr);
    const MENUITEM &c = m->items[match];
    // A hidden item chosen by its letter is drawn too, but without the highlight.
    menu_draw_item(&c, m, (c.flags & MI_HIDDEN) ? g_other_attr : g_cur_attr);
    return ST_OK;
  }
}

int menu_choose(MENU *m, int flags, const char **hot) {
  MENU *stack[2] = {m, nullptr};
  int index = 0;
  int r = menu_choose_stack(stack, flags, &index);
  // *hot is set only after a choice. A null m makes an empty stack, which returns ST_ESC, so m is
  // not dereferenced.
  if (r == ST_OK && hot) *hot = m->items[m->current].hot;
  return r;
}
