/*
 * Draws a list into the text screen's cells and scrolls it by key. view_list draws the first page,
 * then hands each key to view_key until ESC ends the loop. The position is one number, the index
 * of the first item shown, which view_key changes in its caller's variable; screen rows 1 to 23
 * stand for items first to first + 22. A move by one line shifts the cells and draws one item,
 * larger moves draw the page again.
 */
#include "anafac/output/view.h"

#include <cstring>
#include <string>

#include "platform/input.h"
#include "ui/scr.h"
#include "ui/shared.h"
#include "vstore/vlist.h"

uint16_t vid_segment = 0xB800;

namespace {

// The BIOS equipment word of this machine: a colour display (bits 4-5 = 10).
constexpr uint16_t EQUIPMENT_WORD = 0x0020;
constexpr int ROWS = 25, COLS = 80;
constexpr int KEY_ESC = 27;

const char kHelp[] = "Press ESC to exit.                  Use arrow keys, PgUp, PgDn to scroll output.";

// A cell is two bytes, character then attribute, so row 1 starts at byte 160. Nothing is checked
// here: callers have to stay within 25 rows and 80 columns.
uint8_t *cell(int row, int col) { return scr_video() + (row * COLS + col) * 2; }

void fill_row(int row, uint8_t attr) {
  for (int c = 0; c < COLS; c++) {
    cell(row, c)[0] = ' ';
    cell(row, c)[1] = attr;
  }
}

// One item over a whole row.
void draw_item(int row, VLIST *list, int index) {
  const char *text = vlist_item(list, index);
  std::string line;
  for (const char *p = text ? text : ""; *p && line.size() < size_t(COLS); p++) {
    if (*p == '\t') {
      // The blank comes before the test, so a TAB always moves: after seven characters it reaches
      // column 8, after eight it reaches column 16.
      do line += ' ';
      while (line.size() % 8);
    } else {
      line += *p;
    }
  }
  if (line.size() > size_t(COLS)) line.resize(COLS);
  line.append(size_t(COLS) - line.size(), ' ');
  vid_put_text(row, 0, line.c_str(), vid_normal_attr());
}

void draw_frame(VLIST *list) {
  vid_put_text(24, 0, kHelp, vid_title_attr());
  fill_row(0, vid_title_attr());
  vid_put_text(0, 0, list->name, vid_title_attr());
}

// Rows past the last item are not touched, which is why view_begin blanks rows 1 to 23 first.
void draw_page(VLIST *list, int first) {
  int count = vlist_count(list);
  for (int r = 1; r <= 23 && first + r - 1 < count; r++) draw_item(r, list, first + r - 1);
  draw_frame(list);
}

// The rows from..to moved by one row up (-1) or down (+1).
void shift_rows(int from, int to, int by) {
  // Source and target overlap, so this has to be memmove. Rows 1 to 22 moved down leave the old
  // row 1 in place until the caller draws over it.
  std::memmove(cell(from + by, 0), cell(from, 0), size_t(to - from + 1) * COLS * 2);
}

}  // namespace

void vid_select_segment() {
  vid_segment = (EQUIPMENT_WORD & 0x30) == 0x30 ? 0xB000 : 0xB800;
}

void vid_put_text(int row, int col, const char *text, uint8_t attr) {
  if (!text || row < 0 || row >= ROWS || col < 0) return;
  for (; *text && col < COLS; text++, col++) {
    cell(row, col)[0] = uint8_t(*text);
    cell(row, col)[1] = attr;
  }
}

uint8_t vid_normal_attr() {
  if (shared_blk.mono) return 0x07;
  return uint8_t(shared_blk.norm_bg * 16 + shared_blk.fg);
}

uint8_t vid_title_attr() {
  if (shared_blk.mono) return 0x70;
  return uint8_t(shared_blk.hl_bg * 16 + shared_blk.scr_colour);
}

void view_begin(VLIST *list) {
  vid_select_segment();
  for (int r = 1; r <= 23; r++) fill_row(r, vid_normal_attr());
  vid_put_text(24, 0, kHelp, vid_title_attr());
  draw_page(list, 0);
}

bool view_key(VLIST *list, int &first, int key, int scan) {
  if (key == KEY_ESC) {
    for (int r = 0; r < ROWS; r++) fill_row(r, vid_normal_attr());
    return false;
  }
  if (key != 0) return true;
  int count = vlist_count(list);
  // With 100 items this holds from first = 77 on; with 23 or fewer it holds at once, so Down and
  // End do nothing.
  bool last_shown = first + 22 >= count - 1;
  switch (scan) {
    case SC_UP:
      if (first == 0) break;
      first--;
      shift_rows(1, 22, +1);
      draw_item(1, list, first);
      draw_frame(list);
      break;
    case SC_DOWN:
      if (last_shown) break;
      first++;
      shift_rows(2, 23, -1);
      draw_item(23, list, first + 22);
      draw_frame(list);
      break;
    case SC_PGDN:
      // Stops early once the last item is on row 23: of 100 items, from 69 it goes to 77 and not
      // to 92.
      for (int i = 0; i < 23 && first + 22 < count - 1; i++) first++;
      draw_page(list, first);
      break;
    case SC_PGUP:
      // One less than a page, so the old top item stays in view as the bottom one: 77 goes to 55,
      // which shows 55 to 77.
      for (int i = 0; i < 22 && first > 0; i++) first--;
      draw_page(list, first);
      break;
    case SC_HOME:
      if (first == 0) break;
      first = 0;
      draw_page(list, first);
      break;
    case SC_END:
      if (last_shown) break;
      first = count > 22 ? count - 23 : 0;
      draw_page(list, first);
      break;
    default:
      break;
  }
  return true;
}

int view_list(VLIST *list, int) {
  view_begin(list);
  int first = 0;
  for (;;) {
    int key = pk_getch();
    int scan = key == 0 ? pk_getch() : 0;
    if (!view_key(list, first, key, scan)) break;
  }
  return first;
}
