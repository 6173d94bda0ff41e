// The cell buffer, the hardware cursor, console output into the buffer, and
// the choice of backend: the terminal (platform/vterm.cpp) or headless
// (platform/vheadless.cpp).
#include "platform/video.h"

#include <cstdio>
#include <cstring>

#include "platform/status.h"
#include "platform/sys.h"
#include "platform/vback.h"

namespace pvs {
// Drawing calls change only the state in pvs, and pv_flush() carries it to the screen when the
// terminal backend is open. Opening, closing and sounds are routed by the current backend value.
// Console text goes through the same cells and cursor, except with no backend open, when it
// bypasses them.
uint8_t mem[PV_BYTES];
PvBackend backend = PV_NONE;
bool mono = false;
int cur_row = 0, cur_col = 0;
int shape_start = 12, shape_end = 13;
}  // namespace pvs

namespace {
// A fresh screen: blanks on attribute 7.
const bool g_mem_init = [] {
  for (int i = 0; i < PV_BYTES; i += 2) {
    pvs::mem[i] = ' ';
    pvs::mem[i + 1] = 0x07;
  }
  return true;
}();
}  // namespace

uint8_t *pv_mem() { return pvs::mem; }
PvBackend pv_backend() { return pvs::backend; }
void pv_set_mono(bool mono) {
  // The cells stay the same but look different in the other mode, so a flush of changed cells
  // alone would leave the old rendering on screen.
  if (mono != pvs::mono) pvt_invalidate();
  pvs::mono = mono;
}

int pv_open_headless() {
  if (pvs::backend == PV_TERMINAL) pv_close();
  pvs::backend = PV_HEADLESS;
  pvh_open();
  return ST_OK;
}

int pv_open_terminal() {
  if (pvs::backend == PV_TERMINAL) return ST_OK;
  // The backend value changes only after success, so a failed open leaves the previous one in
  // force.
  if (pvt_open() != ST_OK) return ST_FAIL;
  pvs::backend = PV_TERMINAL;
  px_install();
  // The buffer may have been filled before the terminal opened; this shows it.
  pv_flush();
  return ST_OK;
}

void pv_close() {
  // Cleared before the backend is closed, so a second pv_close() finds nothing left to do.
  const PvBackend was = pvs::backend;
  pvs::backend = PV_NONE;
  if (was == PV_TERMINAL) pvt_close();
  else if (was == PV_HEADLESS) pvh_close();
}

void pv_restore_from_signal() { pvt_restore_from_signal(); }

void pv_flush() {
  if (pvs::backend == PV_TERMINAL) pvt_flush();
}

void pv_cursor_set(int row, int col) {
  // Clamping keeps the cell index of console output inside the buffer: (30, -1) becomes row 24,
  // column 0.
  pvs::cur_row = row < 0 ? 0 : (row >= PV_ROWS ? PV_ROWS - 1 : row);
  pvs::cur_col = col < 0 ? 0 : (col >= PV_COLS ? PV_COLS - 1 : col);
}
void pv_cursor_get(int &row, int &col) {
  row = pvs::cur_row;
  col = pvs::cur_col;
}
void pv_cursor_shape(int start, int end) {
  pvs::shape_start = start;
  pvs::shape_end = end;
}
void pv_cursor_shape_get(int &start, int &end) {
  start = pvs::shape_start;
  end = pvs::shape_end;
}
int pv_video_mode() { return pvs::mono ? 7 : 3; }

void pv_beep() {
  if (pvs::backend == PV_TERMINAL) pvt_beep();
  else if (pvs::backend == PV_HEADLESS) pvh_sound("bell");
}

void pv_tone(int frequency, int length) {
  if (pvs::backend == PV_TERMINAL) pvt_beep();
  else if (pvs::backend == PV_HEADLESS) pvh_sound(std::to_string(frequency) + "/" + std::to_string(length));
}

void pv_console_write(const char *text, size_t n) {
  if (pvs::backend == PV_NONE) {
    std::fwrite(text, 1, n, stdout);
    std::fflush(stdout);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    switch (c) {
      case '\r': pvs::cur_col = 0; continue;
      case '\b': if (pvs::cur_col > 0) --pvs::cur_col; continue;
      case 7: pv_beep(); continue;
      case '\t': {
        // From column 10 this gives 16; from 72 to 79 it gives 80, the end of the row.
        int next = (pvs::cur_col / 8 + 1) * 8;
        while (pvs::cur_col < next && pvs::cur_col < PV_COLS) {
          pvs::mem[(pvs::cur_row * PV_COLS + pvs::cur_col) * 2] = ' ';
          ++pvs::cur_col;
        }
        // A tab that fills the row continues below as a line feed, so no character is stored for
        // it.
        if (pvs::cur_col >= PV_COLS) { pvs::cur_col = 0; c = '\n'; break; }
        continue;
      }
      default: break;
    }
    if (c != '\n') {
      pvs::mem[(pvs::cur_row * PV_COLS + pvs::cur_col) * 2] = c;
      // A character in column 79 moves the cursor on at once, without waiting for the next one.
      if (++pvs::cur_col < PV_COLS) continue;
      pvs::cur_col = 0;  // wrap to the next row
    }
    if (++pvs::cur_row < PV_ROWS) continue;
    // Past the last row: the whole screen moves up one row; the new row is
    // blank with the attribute of the cell the cursor was on.
    pvs::cur_row = PV_ROWS - 1;
    // After a wrap the column is already 0, so the first cell's attribute is taken; a plain line
    // feed keeps its column.
    uint8_t a = pvs::mem[(pvs::cur_row * PV_COLS + pvs::cur_col) * 2 + 1];
    // Source and target overlap by all but one row, which memcpy does not allow.
    std::memmove(pvs::mem, pvs::mem + PV_ROWBYTES, PV_BYTES - PV_ROWBYTES);
    for (int col = 0; col < PV_COLS; ++col) {
      pvs::mem[(pvs::cur_row * PV_COLS + col) * 2] = ' ';
      pvs::mem[(pvs::cur_row * PV_COLS + col) * 2 + 1] = a;
    }
  }
}

