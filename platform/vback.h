// The screen's two backends and the state they share with the cell buffer
// (platform/video.cpp). Only platform/ includes this header.
#pragma once

#include <cstdint>
#include <string>

#include "platform/video.h"

namespace pvs {
extern uint8_t mem[PV_BYTES];   // the cells
extern PvBackend backend;
extern bool mono;
extern int cur_row, cur_col;     // hardware cursor, 0-based
extern int shape_start, shape_end;
}  // namespace pvs

// The terminal backend (platform/vterm.cpp, ncursesw).
int pvt_open();                  // ST_OK, or ST_FAIL after the message
void pvt_close();
void pvt_flush();                // the changed cells and the cursor
void pvt_invalidate();           // every cell drawn again at the next flush
void pvt_beep();
void pvt_restore_from_signal();

// The headless backend (platform/vheadless.cpp).
void pvh_open();
void pvh_close();                // writes SUITE_SCREEN_DUMP when set
void pvh_sound(const std::string &what);
