/*
 * Prints a matrix as a boxed grid on the output device, cut into strips of as many columns as fit
 * the line. grid_print opens the device, then lays out and prints strips until the columns are
 * used up or ESC cancels, and closes it. The strips share the state G, which is reset for each
 * grid. Horizontal box lines are collected there as direction bits, so that the bottom of one row
 * and the top of the next come out as one line. mprint_matrix puts a matrix and its lists into
 * ctx, from which the heading and cell callbacks read.
 */
#include "anafac/output/grid.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>



#include "anafac/access/ahelp.h"
#include "anafac/output/dev.h"
#include "anafac/output/rpage.h"
#include "platform/input.h"
#include "platform/sys.h"
#include "ui/util.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

namespace {

constexpr int MODULE = 10001;
constexpr int BAND_LINES = 32;     // caption lines a band can hold
constexpr int LINE_MAX = 251;      // characters of a grid line
constexpr int PAGE_LENGTH = 64;    // lines of 9/72 inch on a sheet
constexpr int MAX_SLOTS = 99;
constexpr int TITLE_WRAP = 60;
constexpr int KEY_ESC = 27;

// Box-line bits of a position.
enum : uint8_t { B_LEFT = 1, B_UP = 2, B_RIGHT = 4, B_DOWN = 8 };

[[noreturn]] void fail(int code, int detail) {
  err_write_failure(MODULE, int16_t(code), int16_t(detail), 0);
  ana_jump(-1);
}

// A width runs from the left edge to the right edge, and neighbouring boxes share an edge. The
// room for text is one less: kind 5 is 4 wide and holds 3 characters.
int kind_width(int kind) {
  switch (kind) {
    case 0: case 1: case 2: case 3: case 4: return 28;
    case 5: case 6: return 4;
    case 7: case 8: case 10: return 5;
    case 9: return 22;
    case 11: return 8;
    default: fail(GRID_ERR_KIND, kind);
  }
}

// Left and up (1 + 2 = 3) give a lower right corner, and all four directions (15) a cross. A
// single direction has no character here and prints as a blank.
char box_char(uint8_t bits) {
  switch (bits) {
    case 3: return char(0xD9);
    case 5: return char(0xC4);
    case 6: return char(0xC0);
    case 7: return char(0xC1);
    case 9: return char(0xBF);
    case 10: return char(0xB3);
    case 11: return char(0xB4);
    case 12: return char(0xDA);
    case 13: return char(0xC2);
    case 14: return char(0xC3);
    case 15: return char(0xC5);
    default: return ' ';
  }
}

// Greedy word wrap into lines of at most width characters (a longer word is
// cut), at most max_lines lines (0: no limit).
std::vector<std::string> wrap(const std::string &text, size_t width, size_t max_lines) {
  std::vector<std::string> lines;
  std::string cur;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') i++;
    size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    std::string word = text.substr(i, j - i);
    i = j;
    if (word.empty()) break;
    while (!word.empty()) {
      // With width 5, "ab abcdefg" gives "ab", "abcde" and "fg": the long word first ends the
      // current line, then is cut, and its rest may share a line with the next word.
      size_t need = cur.empty() ? word.size() : cur.size() + 1 + word.size();
      if (need <= width) {
        if (!cur.empty()) cur += ' ';
        cur += word;
        word.clear();
      } else if (cur.empty()) {
        cur = word.substr(0, width);
        word.erase(0, width);
        lines.push_back(cur);
        cur.clear();
      } else {
        lines.push_back(cur);
        cur.clear();
      }
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  if (max_lines && lines.size() > max_lines) lines.resize(max_lines);
  return lines;
}

// x is the left edge; the right edge lies at x plus the width of cell_kind.
struct SLOT {
  int x;
  int col;            // matrix column; -1 for the row headings
  int caption_kind;
  int cell_kind;
};

struct GRID {
  const GRIDDESC *g = nullptr;
  bool active = false;
  bool all_placed = false;
  int strip = 0;
  int width = 80;
  char date[16] = {};
  char time[16] = {};
  std::vector<SLOT> slots;
  int font = -1;            // -1 unknown, 0 normal, 'S'
  bool pausable = false;    // printer or console
  bool epson = false;
  int lines = 0;            // on the page
  int page = 1;             // within the strip
  int next_col = 0;
  // Bits of the next horizontal line, one byte per position. They are held back until it is known
  // whether a row, a page break or the strip's end follows.
  uint8_t pending[LINE_MAX + 1] = {};
  GRIDSTATS stats{};
};
GRID G;

// Sends the font only when it changes. grid_print sets G.font to -1 so that the first call is sent
// whatever the device had before.
void select_font(int f) {
  if (G.font == f) return;
  dev_control('S', f);
  G.font = f;
}

// The keyboard between two lines: ESC cancels, SPACE pauses the printer
// and the console, any other key is lost.
void poll_keys() {
  int k = kbd_poll();
  if (k == KEY_ESC) {
    // Written straight to the device: out_line and out_piece would poll the keyboard again from
    // here.
    dev_write_line("-- PRINT CANCELLED --\f", 0);
    G.active = false;
  } else if (k == ' ' && G.pausable) {
    // A zero is followed by a second read, so that a key delivered as two codes is taken whole and
    // its second code does not count as another key.
    if (pk_getch() == 0) pk_getch();
  }
}

void out_line(const std::string &text) {
  if (!G.active) return;
  poll_keys();
  // Tested again because poll_keys may just have cancelled the grid.
  if (!G.active) return;
  dev_write_line(text.c_str(), 1);
  G.lines++;
  G.stats.lines++;
  rpage_progress();
}

void out_piece(const char *text) {
  if (!G.active) return;
  poll_keys();
  if (G.active) dev_write_line(text, 0);
}

int slot_width(const SLOT &s) { return kind_width(s.cell_kind); }

// The bits are added with OR, so touching boxes merge. Where two boxes meet side by side, left and
// down (9) with right and down (12) give 13, a T piece.
void box_top(uint8_t *row, int x, int w) {
  row[x] |= B_RIGHT | B_DOWN;
  for (int i = x + 1; i < x + w; i++) row[i] |= B_LEFT | B_RIGHT;
  row[x + w] |= B_LEFT | B_DOWN;
}

void box_bottom(uint8_t *row, int x, int w) {
  row[x] |= B_RIGHT | B_UP;
  for (int i = x + 1; i < x + w; i++) row[i] |= B_LEFT | B_RIGHT;
  row[x + w] |= B_LEFT | B_UP;
}

// Prints nothing when no bit is set, and leaves the row cleared so that the caller can collect the
// next line in it.
void print_bits(uint8_t *row) {
  int last = -1;
  for (int i = 0; i <= LINE_MAX; i++)
    if (row[i]) last = i;
  if (last >= 0) {
    std::string s;
    for (int i = 0; i <= last; i++) s += box_char(row[i]);
    out_line(s);
  }
  std::memset(row, 0, LINE_MAX + 1);
}

// A text of the grid placed into a line, cut at the line's end.
void place(std::string &line, int at, const std::string &text) {
  for (size_t i = 0; i < text.size() && at + int(i) < int(line.size()); i++) line[size_t(at) + i] = text[i];
}

// One character longer than the width, because the page label of break_page ("A- 2", placed at
// width - 3) ends at index width.
std::string blank_line() { return std::string(size_t(G.width) + 1, ' '); }

// ---- layout ---------------------------------------------------------------

void layout_strip() {
  // Continues at G.next_col, where the previous strip stopped. The row headings take positions 2
  // to 30 and a gap follows, so the columns start at 35. At width 80 they start at 35, 39 and so
  // on up to 75, which makes 11 columns.
  G.slots.clear();
  int x = 2;
  G.slots.push_back({x, -1, 4, 4});
  x += kind_width(4);
  x += kind_width(10);
  bool first = true;
  // The first column must also leave room for the width of kind 9 (22), so at least 58 characters
  // are needed for a strip to take a column.
  while (G.next_col < G.g->cols && x + kind_width(5) < G.width && (!first || x + kind_width(9) < G.width)) {
    if (int(G.slots.size()) >= MAX_SLOTS) fail(GRID_ERR_SLOTS, int(G.slots.size()) + 1);
    G.slots.push_back({x, G.next_col, 6, 5});
    x += kind_width(5);
    G.next_col++;
    first = false;
  }
  // A strip that takes no column (a line too narrow) ends the grid.
  G.all_placed = G.next_col >= G.g->cols || first;
}

// ---- printing a strip --------------------------------------------------------

void print_page_header() {
  dev_control('L', 12);
  dev_control('C', 85);
  dev_control('E', 1);
  int n = 0;
  for (const std::string &l : wrap(G.g->title ? G.g->title : "", TITLE_WRAP, 0)) {
    out_line(l);
    n++;
  }
  out_line(std::string(size_t(G.width), '-'));
  std::string d(size_t(G.width), ' ');
  place(d, G.width - 25, G.date);
  place(d, G.width - 16, G.time);
  char label[8];
  std::snprintf(label, sizeof label, "%c-1", 'A' + G.strip % 26);
  place(d, G.width - 6, label);
  out_line(d);
  out_line(G.strip >= 2 ? "  ... Continued" : "");
  out_line("");
  dev_control('E', 0);
  dev_control('C', 100);
  // The header's lines of 12/72 inch as lines of 9/72.
  G.lines = ((n + 4) * 12 + 8) / 9;
}

// The caption band's characters of one slot: (line, column, character).
struct MARK {
  int line, col;
  char ch;
};

void caption_marks(const SLOT &s, const std::string &heading, std::vector<MARK> &marks) {
  int w = slot_width(s);
  switch (s.caption_kind) {
    case 0:
    case 4: {
      int line = 0;
      for (const std::string &l : wrap(heading, 22, 2)) {
        for (size_t i = 0; i < l.size(); i++) marks.push_back({line, s.x + 1 + int(i), l[i]});
        line++;
      }
      break;
    }
    case 5:
    case 7: {
      std::string t = heading.substr(0, size_t(w - 1));
      int at = s.x + 1 + (w - 1 - int(t.size())) / 2;
      for (size_t i = 0; i < t.size(); i++) marks.push_back({0, at + int(i), t[i]});
      break;
    }
    case 6:
    case 8: {
      std::vector<std::string> parts = wrap(heading, 20, 2);
      for (size_t p = 0; p < parts.size(); p++) {
        // Each part runs downwards, one character a line, in its own column. With parts of at most
        // 20 characters the band reaches 24 lines at most, within BAND_LINES.
        int down = p == 0 ? 0 : 4;   // the second part starts four lines lower
        for (size_t k = 0; k < parts[p].size(); k++)
          marks.push_back({down + int(k), s.x + 1 + int(p), parts[p][k]});
      }
      break;
    }
    default:
      fail(GRID_ERR_KIND, s.caption_kind);
  }
}

void print_captions() {
  dev_control('L', 9);
  uint8_t top[LINE_MAX + 1] = {};
  std::vector<MARK> marks;
  char heading[64];
  for (const SLOT &s : G.slots) {
    if (s.col < 0) continue;
    box_top(top, s.x, slot_width(s));
    // Emptied first so that a callback that writes nothing gives an empty caption. The callback
    // has 64 bytes, of which 50 characters are used.
    heading[0] = 0;
    G.g->heading('c', s.col, heading);
    heading[50] = 0;
    caption_marks(s, heading, marks);
  }
  print_bits(top);
  int height = 1;
  for (const MARK &m : marks) height = std::max(height, m.line + 1);
  if (height > BAND_LINES) fail(GRID_ERR_CAPTION, height);
  if (G.epson) select_font('S');
  bool turned = G.font == 'S';
  std::vector<std::string> band(size_t(height), blank_line());
  for (const SLOT &s : G.slots) {
    if (s.col < 0) continue;
    for (std::string &l : band) {
      l[size_t(s.x)] = turned ? '-' : char(0xB3);
      l[size_t(s.x + slot_width(s))] = turned ? '-' : char(0xB3);
    }
  }
  for (const MARK &m : marks) {
    int line = turned ? height - 1 - m.line : m.line;
    if (m.col >= 0 && m.col < int(band[0].size())) band[size_t(line)][size_t(m.col)] = m.ch;
  }
  for (const std::string &l : band) out_line(l);
  // Rows are printed in the normal font; without the change above this sends nothing.
  select_font(0);
  for (const SLOT &s : G.slots) {
    if (s.col < 0) continue;
    // The sides of the captions are carried into the top line of the first row, where up joins
    // right and down (2 + 12 = 14) to make a side junction instead of a corner.
    G.pending[s.x] |= B_UP;
    G.pending[s.x + slot_width(s)] |= B_UP;
  }
}

void break_page() {
  // The pending bottom edges close the boxes on the old page. They are cleared by this, so the
  // next row starts with plain corners.
  print_bits(G.pending);
  out_piece("\f");
  G.lines = 0;
  G.page++;
  out_line("");
  std::string l = blank_line();
  place(l, G.width - 23, G.date);
  place(l, G.width - 14, G.time);
  char label[16];
  std::snprintf(label, sizeof label, "%c-%2d", 'A' + G.strip % 26, G.page % 100);
  place(l, G.width - 3, label);
  out_line(l.substr(0, size_t(G.width) + 1));
}

void print_row(int row) {
  std::string line = blank_line();
  char text[64];
  for (const SLOT &s : G.slots) {
    int w = slot_width(s);
    line[size_t(s.x)] = char(0xB3);
    line[size_t(s.x + w)] = char(0xB3);
    text[0] = 0;
    if (s.col < 0) {
      G.g->heading('r', row, text);
      text[50] = 0;
      place(line, s.x + 1, std::string(text).substr(0, size_t(w - 1)));
    } else {
      G.g->cell(row, s.col, text);
      text[16] = 0;
      G.stats.cell_reads++;
      std::string t = std::string(text).substr(0, size_t(w - 1));
      // Centred in the box: a single digit in a width of 4 has room 3, is moved by (3 - 1) / 2 = 1
      // and stands in the middle.
      place(line, s.x + 1 + (w - 1 - int(t.size())) / 2, t);
    }
  }
  out_line(line);
}

void print_strip() {
  if (G.strip >= 2) {
    out_piece("\f");
    G.lines = 0;
  }
  G.page = 1;
  print_page_header();
  print_captions();
  if (G.g->rows <= 0) {
    // Drops the upward bits left by the captions, since no row follows to join them.
    std::memset(G.pending, 0, sizeof G.pending);
    out_line("");
    out_line("");
    out_line("  ** No data **");
    out_line("");
    out_line("");
  }
  for (int r = 0; r < G.g->rows && G.active; r++) {
    // Breaks once 57 lines are used. A row needs two lines, its top and its text, and its bottom
    // needs one more if the page ends there.
    if (PAGE_LENGTH - G.lines - 4 < 4) break_page();
    // Added to the bottom bits of the row above, so that one shared line separates the two rows.
    for (const SLOT &s : G.slots) box_top(G.pending, s.x, slot_width(s));
    print_bits(G.pending);
    print_row(r);
    for (const SLOT &s : G.slots) box_bottom(G.pending, s.x, slot_width(s));
  }
  print_bits(G.pending);
  out_piece("\f");
  G.stats.strips++;
}

// ---- the matrix printer's callbacks ------------------------------------------

struct MPRINT {
  MATRIX *m = nullptr;
  VLIST *rows = nullptr, *row_desc = nullptr, *cols = nullptr, *col_desc = nullptr;
  const char *table = nullptr;
  int table_size = 0;
  int width = 1;
};
// The callbacks of GRIDDESC receive only indexes, so the matrix and its lists reach them through
// this variable. It has to be filled before grid_print runs.
MPRINT ctx;

void mp_heading(int kind, int index, char *out) {
  VLIST *l = kind == 'r' ? ctx.rows : ctx.cols;
  VLIST *d = kind == 'r' ? ctx.row_desc : ctx.col_desc;
  char item[VLIST_MAXTEXT + 1] = "";
  if (l && !vlist_get(l, index, item, sizeof item)) item[0] = 0;
  size_t len = std::strlen(item);
  // The type code is set apart from the name: "RECITEM-0" becomes "REC ITEM-0". An item of three
  // characters or fewer has no name and gets "(not described)".
  std::string h(item, len < 3 ? len : 3);
  h += ' ';
  h += len > 3 ? item + 3 : "(not described)";
  if (d) {
    char desc[VLIST_MAXTEXT + 1] = "";
    if (!vlist_get(d, index, desc, sizeof desc)) desc[0] = 0;
    h += "  ";
    h += desc;
  }
  if (h.size() > 50) h.resize(50);
  std::memcpy(out, h.c_str(), h.size() + 1);
}

void mp_cell(int row, int col, char *out) {
  uint32_t v = mat_get_cell(ctx.m, row, col);
  std::string t;
  if (ctx.table) {
    // The value is an index into the table; one beyond its end shows as '?'.
    char c = v < uint32_t(ctx.table_size) ? ctx.table[v] : '?';
    t = ctx.width == 1 ? std::string(1, c) : ctx.width == 2 ? std::string(" ") + c : std::string(" ") + c + ' ';
  } else {
    // The value with at least as many digits as the width, leading zeros
    // blanked for widths above 1.
    char digits[16];
    // Value 7 at width 3 becomes "007" before its leading zeros are blanked.
    std::snprintf(digits, sizeof digits, "%0*lu", ctx.width, (unsigned long)v);
    if (ctx.width > 1) util_blank_zeros_first(digits);
    t = digits;
  }
  if (t.size() > 7) t.resize(7);
  std::memcpy(out, t.c_str(), t.size() + 1);
}

}  // namespace

void grid_print(const GRIDDESC *g, const char *output_name) {
  G = GRID{};
  G.g = g;
  G.active = true;
  const char *name = output_name ? output_name : "";
  // Name and open are requested separately because dev_open_output would delete an existing file;
  // this way the grid is added to what the output holds.
  dev_request("D", name);
  // The length is tested as well, since comparing three characters alone would also accept a
  // longer name such as "PRN2".
  auto is = [&](const char *dev) { return std::strlen(name) == 3 && string_nicmp(name, dev, 3) == 0; };
  G.pausable = !*name || is("PRN") || is("CON");
  dev_request("O");
  G.font = -1;
  select_font(0);
  PTIME t{};
  pt_now(t);
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::snprintf(G.date, sizeof G.date, "%.3s%2d %02d", months[(t.month >= 1 && t.month <= 12 ? t.month : 1) - 1],
                t.day % 100, t.year % 100);
  std::snprintf(G.time, sizeof G.time, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  char kind[2];
  // Asked after the open, which sets the device state that this reports.
  dev_printer_kind(kind);
  G.epson = kind[1] == 'U';
  dev_control('C', 100);
  G.width = dev_line_width(100);
  // Keeps index G.width + 1 inside the bit rows, which hold LINE_MAX + 1 positions.
  if (G.width > LINE_MAX - 1) G.width = LINE_MAX - 1;
  // The test comes before the layout, so a grid without columns still prints one strip with its
  // header and row headings.
  while (G.active && !G.all_placed) {
    layout_strip();
    print_strip();
    G.strip++;
  }
  // A cancelled grid gets no closing lines, but the device is still closed below.
  if (G.active) {
    out_line("");
    out_line("");
    out_line("");
    out_piece("\f");
  }
  dev_request("C");
}

// The counts of the latest grid, kept until the next grid_print resets them.
GRIDSTATS grid_stats() { return G.stats; }

int mprint_matrix(MATRIX *m, VLIST *rows, VLIST *row_desc, VLIST *cols, VLIST *col_desc,
                  const char *table, int table_size, int cell_width) {
  const char *title = m ? m->name : "";
  rpage_show_generating(title);
  if (!m || !rows || !cols || vlist_count(rows) == 0 || vlist_count(cols) == 0) {
    // Opened without deleting: the notice follows what the output holds.
    dev_request("D", ana_output_name);
    dev_request("O");
    rpage_output("Matrix row or column is empty for :\n\n");
    rpage_output(title);
    rpage_output("\n\n\f");
    dev_close_output();
    return 1;
  }
  // A cell width outside 1 to 4 is taken as 1.
  ctx = MPRINT{m, rows, row_desc, cols, col_desc, table, table_size,
               cell_width >= 1 && cell_width <= 4 ? cell_width : 1};
  GRIDDESC g{title, int16_t(vlist_count(rows)), int16_t(vlist_count(cols)), int16_t(ctx.width),
             mp_heading, mp_cell};
  grid_print(&g, ana_output_name);
  return 1;
}
