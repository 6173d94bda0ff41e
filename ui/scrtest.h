// Headless screen runs for tests: open the headless screen with a key
// script, run the code under test, then read rows, attributes and the cursor.
//
//   scrtest_begin("abc{Enter}{F3}{Esc}");
//   int k = some_screen();
//   EXPECT_EQ(scrtest_row(3).substr(0, 10), "Name:     ");
//   EXPECT_EQ(scrtest_attr(3, 1), 0x70);
//
// Key script names: see ph_keys in platform/input.h. The clock is fixed at
// 5 March 1987 14:07:09.00 moving on one hundredth per read, so that waits
// and stamps are the same on every run.
#pragma once

#include <string>

#include "platform/input.h"
#include "platform/pfile.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "ui/key.h"
#include "ui/scr.h"
#include "ui/shared.h"

// Start a headless run: screen state as at a program's start (cursor 1,1,
// window 1-24, fill 0x07B0), F1 flag clear, a blank screen (blanks on
// attribute 7), the fixed clock, the key script queued. The shared block is
// left to the test (its colours and display type decide the attributes).
// Returns false when the script has an unknown name.
inline bool scrtest_begin(const char *keys = "") {
  pv_open_headless();
  ph_keys_clear();
  ph_set_exhaust_limit(1000);
  scr_reset();
  key_f1_flag = 0;
  pt_set(PTIME{1987, 3, 5, 14, 7, 9, 0}, 1);
  uint8_t *m = pv_mem();
  for (int i = 0; i < PV_BYTES; i += 2) {
    m[i] = ' ';
    m[i + 1] = 0x07;
  }
  pv_cursor_set(0, 0);
  ph_tones();
  return ph_keys(keys);
}

// Queue more keys.
inline bool scrtest_keys(const char *keys) { return ph_keys(keys); }
// Row text as code page 437 bytes (80 characters) and as trimmed UTF-8.
inline std::string scrtest_row(int row) { return ph_row(row); }
inline std::string scrtest_text(int row) { return ph_row_utf8(row); }
// Row text as code page 437 bytes up to its last character that is neither
// a blank nor the fill character (what a message left on a cleared line).
inline std::string scrtest_line(int row) {
  std::string s = ph_row(row);
  const char fill = static_cast<char>(scr.fill & 0xFF);
  while (!s.empty() && (s.back() == ' ' || s.back() == fill)) s.pop_back();
  return s;
}
inline int scrtest_attr(int row, int col) { return ph_attr(row, col); }
inline int scrtest_char(int row, int col) { return ph_char(row, col); }
// The text cursor of the screen state and the hardware cursor (1-based).
inline int scrtest_cursor_row() { return scr.row; }
inline int scrtest_cursor_col() { return scr.col; }
inline void scrtest_hw_cursor(int &row, int &col) {
  pv_cursor_get(row, col);
  ++row;
  ++col;
}
// Row `row` (code page 437 bytes, 80 characters) of the screen snapshot
// that {AltF1} and two letters of a key script wrote into the current
// directory ("" when there is none): a screen in the middle of a script.
inline std::string scrtest_snap_row(const char *name, int row) {
  std::string img(PV_BYTES, '\0');
  const int h = pf_open((std::string(name) + ".SCN").c_str(), PF_READ);
  if (h < 0 || row < 1 || row > PV_ROWS) {
    if (h >= 0) pf_close(h);
    return "";
  }
  pf_read_at(h, 0, img.data(), img.size());
  pf_close(h);
  std::string out;
  for (int c = 0; c < PV_COLS; c++) out += img[static_cast<size_t>((row - 1) * 2 * PV_COLS + 2 * c)];
  return out;
}
// Keys the code under test left unread.
inline size_t scrtest_keys_left() { return ph_keys_left(); }
// The whole screen, for a failure message.
inline std::string scrtest_dump() { return ph_dump(); }
// Put the host clock back (call at the end of a test that needs it).
inline void scrtest_end() {
  ph_keys_clear();
  pt_real();
}
