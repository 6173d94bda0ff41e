// Direct screen output: cells written into the cell buffer, clears with the
// fill word, the text cursor and scroll window, tones and the snapshot.
#include "ui/scr.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/input.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "ui/shared.h"

SCRSTATE scr = {1, 1, 1, 24, 1, 80, 0x07, SCR_FILL_START};

namespace {

// Row 2, column 3 lies at byte 160 + 4 = 164: a row is 160 bytes and a cell two. Nothing is
// checked here, so callers clip or test the position first.
inline uint8_t *cell(int row, int col) { return pv_mem() + (row - 1) * PV_ROWBYTES + (col - 1) * 2; }

inline bool on_screen(int row, int col) { return row >= 1 && row <= PV_ROWS && col >= 1 && col <= PV_COLS; }

// Runs on in memory from the given cell, so a count past column 80 would spill into the next row.
// Fill 0x07B0 goes down as B0, then 07.
void fill_cells(int row, int col, int count) {
  uint8_t *p = cell(row, col);
  for (int i = 0; i < count; ++i) {
    p[i * 2] = static_cast<uint8_t>(scr.fill & 0xFF);
    p[i * 2 + 1] = static_cast<uint8_t>(scr.fill >> 8);
  }
}

int clip(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool mono() { return shared_blk.mono > 0; }

uint8_t normal_attr() {
  if (mono()) return 0x07;
  // Background 1 and foreground 15 give 0x10 | 0x0F = 0x1F. Only the low four bits of the
  // background survive the cast.
  return static_cast<uint8_t>(((shared_blk.norm_bg & 0xFF) << 4) | (shared_blk.fg & 0xFF));
}

uint8_t high_attr() {
  if (mono()) return 0x70;
  return static_cast<uint8_t>(((shared_blk.hl_bg & 0xFF) << 4) | (shared_blk.fg & 0xFF));
}

// The window's rows and columns as they lie on the screen.
void window_on_screen(int &top, int &bottom, int &left, int &right) {
  // Clipped again here because scr_set_window leaves refused values in scr, and a row or column of
  // 0 could point outside the buffer.
  top = clip(scr.top, 1, PV_ROWS);
  bottom = clip(scr.bottom, 1, PV_ROWS);
  left = clip(scr.left, 1, PV_COLS);
  right = clip(scr.right, 1, PV_COLS);
}

void move_row(int to, int from, int left, int right) {
  std::memmove(cell(to, left), cell(from, left), static_cast<size_t>(right - left + 1) * 2);
}

}  // namespace

// Reads shared_blk.display, so the shared block has to be filled before this call. SUITE_HEADLESS
// counts as set whatever its value.
int scr_start() {
  int r = std::getenv("SUITE_HEADLESS") ? pv_open_headless() : pv_open_terminal();
  if (r != ST_OK) return ST_FAIL;
  if (pv_backend() == PV_HEADLESS) {
    const char *keys = std::getenv("SUITE_KEYS");
    if (keys && !ph_keys(keys)) {
      std::fprintf(stderr, "SUITE_KEYS: unknown key name in %s\n", keys);
      pv_close();
      return ST_FAIL;
    }
  }
  px_install();
  // Type 0x0200 is monochrome here yet has the tall cursor, so this test is not the same as
  // scr_cursor_flag.
  pv_set_mono(!(shared_blk.display == 0x2001 || shared_blk.display == 0x0800));
  scr_cursor_hw(scr.row, scr.col, scr_cursor_flag());
  return ST_OK;
}

void scr_end() { pv_close(); }

void scr_reset() { scr = SCRSTATE{1, 1, 1, 24, 1, 80, 0x07, SCR_FILL_START}; }

uint8_t *scr_video() { return pv_mem(); }

// SA_ONE beats SA_HIGH, and the bright and blink bits are added to whichever base was chosen:
// SA_BLINK | SA_HIGH in monochrome is 0x70 | 0x80 = 0xF0.
uint8_t scr_attr_of(int flags) {
  uint8_t a = (flags & SA_ONE) ? 0x01 : ((flags & SA_HIGH) ? high_attr() : normal_attr());
  if (flags & SA_BRIGHT) a |= 0x08;
  if (flags & SA_BLINK) a |= 0x80;
  return a;
}

int scr_puts(const char *text, int row, int col, int flags) {
  if (!text || row < 1 || row > PV_ROWS) return -1;
  size_t len = std::strlen(text);
  if (col < 1) {
    // Column -2 drops three characters, so "ABCDEF" shows as "DEF" from column 1. Text wholly left
    // of the screen is no error: it returns ST_OK, like text past column 80.
    size_t drop = static_cast<size_t>(1 - col);
    if (drop >= len) return ST_OK;
    text += drop;
    len -= drop;
    col = 1;
  }
  if (col > PV_COLS) return ST_OK;
  size_t room = static_cast<size_t>(PV_COLS - col + 1);
  if (len > room) len = room;
  uint8_t a = scr_attr_of(flags);
  uint8_t *p = cell(row, col);
  for (size_t i = 0; i < len; ++i) {
    p[i * 2] = static_cast<uint8_t>(text[i]);
    p[i * 2 + 1] = a;
  }
  return ST_OK;
}

int scr_clear_eos(int row, int col) {
  row = row < 1 ? 1 : row;
  col = col < 1 ? 1 : col;
  if (row > PV_ROWS) return ST_OK;
  if (col <= PV_COLS) fill_cells(row, col, PV_COLS - col + 1);
  for (int r = row + 1; r <= PV_ROWS; ++r) fill_cells(r, 1, PV_COLS);
  return ST_OK;
}

int scr_clear_eol(int row, int col) {
  if (!on_screen(row, col)) return -1;
  fill_cells(row, col, PV_COLS - col + 1);
  return ST_OK;
}

// Success returns the bottom row, not ST_OK; a refused rectangle leaves the cells alone.
int scr_clear_rect(int top, int bottom, int left, int right) {
  if (!on_screen(top, left) || !on_screen(bottom, right) || bottom < top || right < left) return -1;
  for (int r = top; r <= bottom; ++r) fill_cells(r, left, right - left + 1);
  return bottom;
}

int scr_set_window(int top, int bottom, int left, int right) {
  // Stored before the check, so a refused window still replaces the old one, each value cut to
  // eight bits.
  scr.top = static_cast<uint8_t>(top);
  scr.bottom = static_cast<uint8_t>(bottom);
  scr.left = static_cast<uint8_t>(left);
  scr.right = static_cast<uint8_t>(right);
  if (top >= bottom || left >= right) return -1;
  scr.top = static_cast<uint8_t>(clip(top, 1, PV_ROWS));
  scr.bottom = static_cast<uint8_t>(clip(bottom, 1, PV_ROWS));
  scr.left = static_cast<uint8_t>(clip(left, 1, PV_COLS));
  scr.right = static_cast<uint8_t>(clip(right, 1, PV_COLS));
  return ST_OK;
}

// The cursor moves down within the window and below it; above the window it stays. Arriving at the
// bottom row scrolls at once: in window 5-10 a feed from row 9 goes to row 10, moves rows 6-10 up
// to 5-9 and fills row 10. A feed on the bottom row scrolls without moving.
void scr_line_feed() {
  int row = scr.row;
  if (row > scr.bottom) ++row;
  else if (row >= scr.top && row < scr.bottom) ++row;
  if (row == scr.bottom) {
    scr.col = static_cast<uint8_t>(clip(scr.col, scr.left, scr.right));
    int top, bottom, left, right;
    window_on_screen(top, bottom, left, right);
    if (left <= right) {
      for (int r = top; r < bottom; ++r) move_row(r, r + 1, left, right);
      if (bottom >= 1) fill_cells(bottom, left, right - left + 1);
    }
  }
  // Below the window, row 25 has become 26 and is brought back.
  scr.row = static_cast<uint8_t>(row > PV_ROWS ? PV_ROWS : row);
}

// Scrolls only from the window's top row. Below the window it does nothing; from other rows the
// cursor just moves up, stopping at row 1.
void scr_reverse_line_feed() {
  int row = scr.row;
  if (row > scr.bottom) return;
  if (row != scr.top) {
    if (row > 1) scr.row = static_cast<uint8_t>(row - 1);
    return;
  }
  scr.col = static_cast<uint8_t>(clip(scr.col, scr.left, scr.right));
  int top, bottom, left, right;
  window_on_screen(top, bottom, left, right);
  if (left > right) return;
  // From the bottom up, since going down from the top would copy the top row into each row below.
  for (int r = bottom; r > top; --r) move_row(r, r - 1, left, right);
  fill_cells(top, left, right - left + 1);
}

void scr_set_cursor(int row, int col) {
  scr.row = static_cast<uint8_t>(clip(row, 1, PV_ROWS));
  scr.col = static_cast<uint8_t>(clip(col, 1, PV_COLS));
  scr_cursor_hw(scr.row, scr.col, scr_cursor_flag());
}

// This, scr_cursor_right, the line feeds and scr_putc change only scr; the hardware cursor stays
// behind until scr_set_cursor, scr_put_run or scr_cursor_hw places it.
void scr_cursor_left() {
  if (scr.col > 1) --scr.col;
}

void scr_cursor_right() {
  if (scr.col < PV_COLS) ++scr.col;
}

int scr_cursor_flag() {
  uint16_t d = shared_blk.display;
  return d == 0x0200 || d == 0x0800 || d == 0x2001;
}

void scr_cursor_hw(int row, int col, int shape_flag) {
  if (shape_flag) pv_cursor_shape(0, 8);
  else pv_cursor_shape(12, 13);
  pv_cursor_set(row - 1, col - 1);
}

// Each base overwrites the one before, so SA_HIGH beats SA_ONE, the reverse of scr_attr_of.
void scr_set_attr(int flags) {
  uint8_t a = normal_attr();
  if (flags & SA_ONE) a = 0x01;
  if (flags & SA_HIGH) a = high_attr();
  if (flags & SA_BRIGHT) a |= 0x08;
  if (flags & SA_BLINK) a |= 0x80;
  scr.attr = a;
}

void scr_putc(int ch) {
  int row = clip(scr.row, 1, PV_ROWS), col = clip(scr.col, 1, PV_COLS);
  uint8_t *p = cell(row, col);
  p[0] = static_cast<uint8_t>(ch);
  p[1] = scr.attr;
  if (scr.col < PV_COLS) ++scr.col;
}

void scr_put_run(const char *chars, int count) {
  int row = clip(scr.row, 1, PV_ROWS), col = clip(scr.col, 1, PV_COLS);
  if (chars && count > 0) {
    // From column 79 a run of 4 writes two cells, then 79 + 4 = 83 is held at 80.
    int n = count < PV_COLS - col + 1 ? count : PV_COLS - col + 1;
    uint8_t *p = cell(row, col);
    for (int i = 0; i < n; ++i) {
      p[i * 2] = static_cast<uint8_t>(chars[i]);
      p[i * 2 + 1] = scr.attr;
    }
    scr.col = static_cast<uint8_t>(col + count > PV_COLS ? PV_COLS : col + count);
  }
  // Done even for a null or empty run, so such a call just brings the hardware cursor to scr's
  // position.
  scr_cursor_hw(scr.row, scr.col, scr_cursor_flag());
}

void scr_beep() { pv_beep(); }

int scr_video_mode_kind() {
  switch (pv_video_mode()) {
    case 2: case 3: case 7: return 0;
    case 5: case 6: case 0x0F: case 0x10: case 0x30: case 0x40: return 1;
    default: return -1;
  }
}

void scr_menu_hook() {}
void scr_exit_hook() {}

void snd_tone(int frequency, int length) {
  if (frequency <= 20) return;   // the timer divisor would not fit 16 bits
  pv_tone(frequency, length);
}

int scr_snapshot() {
  uint8_t buf[2000];
  snd_tone(100, 10);
  // Two typed characters name the file; anything but a letter or a digit
  // (control characters included) stands as 'A'.
  char name[] = "AA.SCN";
  for (int i = 0; i < 2; ++i) {
    int c = pk_getch();
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    name[i] = ok ? static_cast<char>(c) : 'A';
  }
  int h = pf_open(name, PF_WRITE | PF_CREATE | PF_TRUNC);
  if (h < 0) {
    snd_tone(2000, 10);
    return ST_FAIL;
  }
  for (int half = 0; half < 2; ++half) {
    std::memcpy(buf, pv_mem() + half * 2000, sizeof buf);
    if (pf_write(h, buf, sizeof buf) != static_cast<long>(sizeof buf)) {
      snd_tone(2000, 10);
      pf_close(h);
      return ST_FAIL;
    }
  }
  pf_close(h);
  snd_tone(100, 10);
  return ST_OK;
}

void farmem_put(const void *src, void *dst, size_t n) { std::memmove(dst, src, n); }
void farmem_get(const void *src, void *dst, size_t n) { std::memmove(dst, src, n); }

void farmem_fillw(uint16_t word, void *dst, size_t count) {
  auto *p = static_cast<uint8_t *>(dst);
  for (size_t i = 0; i < count; ++i) {
    p[i * 2] = static_cast<uint8_t>(word & 0xFF);
    p[i * 2 + 1] = static_cast<uint8_t>(word >> 8);
  }
}

// Overlap matters: with dst two bytes after src, the first two bytes repeat through the target,
// where memmove would carry over the source's content.
void farmem_move(const void *src, void *dst, size_t n) {
  const auto *s = static_cast<const uint8_t *>(src);
  auto *d = static_cast<uint8_t *>(dst);
  for (size_t i = 0; i < n; ++i) d[i] = s[i];
}

void con_write(const char *text, size_t n) {
  if (text) pv_console_write(text, n);
}

void con_puts(const char *text) {
  if (text) pv_console_write(text, std::strlen(text));
}

void con_printf(const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  // vsnprintf returns the full length wanted, which can exceed the buffer; longer text is cut to
  // 1023 bytes, leaving out the closing zero.
  con_write(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}
