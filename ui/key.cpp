// Key readers with their KEYCODE mapping, the key-or-mouse wait and the
// mouse driver call.
#include "ui/key.h"

#include "platform/input.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "ui/scr.h"
#include "ui/shared.h"

uint8_t key_f1_flag = 0;
uint8_t mouse_inited = 0;

namespace {

// Mouse driver state kept by mouse_call.
struct MouseDrv {
  // The limits are pixels in 8-pixel cells: 632 / 8 + 1 is column 80, and 192 / 8 + 1 is row 25.
  int xmin = 0, xmax = 632, ymin = 0, ymax = 192;
  int text_cursor_start = 11, text_cursor_end = 12;
  int shown = 0;
} g_drv;

// A 0 announces an extended key whose scan code follows: 0 then 59 gives 255 + 59 = 314, K_F1.
int read_raw() {
  int c = pk_getch();
  if (c == 0) return 255 + pk_getch();
  return c;
}

int map_code(int code) {
  if (code == 27) return K_ESC;
  if (code == 127) return K_DEL_CHAR;
  return code;
}

// Runs from 0 to 99 and starts over each second, so callers that subtract two readings have to
// allow for the wrap.
int hundredths_now() {
  PTIME t;
  pt_now(t);
  return t.hundredths;
}

void mouse_state(int &buttons, int &x, int &y) {
  int bx = 0, cx = 0, dx = 0;
  mouse_call(3, &bx, &cx, &dx);
  buttons = bx;
  x = cx;
  y = dx;
}

// Bits 0x88 are kept while the rest becomes 0x70 or 0x07: 0x07 turns into 0x70, and 0x1F into
// 0x0F.
uint8_t inverse_of(uint8_t old) {
  return (old & 0x70) ? static_cast<uint8_t>((old & 0x88) | 0x07) : static_cast<uint8_t>((old & 0x88) | 0x70);
}

// The next key, Alt-F1 taking its snapshot on the way.
int read_past_snapshots() {
  for (;;) {
    int code = read_raw();
    if (code != K_ALT_F1) return code;
    scr_snapshot();
  }
}

}  // namespace

KEYCODE key_read() {
  int code = read_past_snapshots();
  if (code == K_F1) {
    key_f1_flag = 1;
    code = read_raw();
  } else {
    key_f1_flag = 0;
  }
  return map_code(code);
}

// Unlike key_read, this returns 0 for F1 at once and does not clear the flag on later keys. A
// caller has to clear it before a new wait.
KEYCODE key_get() {
  int code = read_past_snapshots();
  if (code == K_F1) {
    key_f1_flag = 1;
    return 0;
  }
  return map_code(code);
}

int key_ready() { return pk_kbhit() ? 1 : 0; }

int mouse_call(int function, int *bx, int *cx, int *dx) {
  int dummy_b = 0, dummy_c = 0, dummy_d = 0;
  // Null arguments are pointed at locals, so the cases below can read and write through the
  // pointers without tests.
  if (!bx) bx = &dummy_b;
  if (!cx) cx = &dummy_c;
  if (!dx) dx = &dummy_d;
  switch (function) {
    case 0:
      *bx = 2;
      return pm_present() ? -1 : 0;
    case 1:
      ++g_drv.shown;
      pm_show(true);
      return 0;
    case 2:
      --g_drv.shown;
      pm_show(false);
      return 0;
    case 3: {
      int b = 0, x = 0, y = 0;
      pm_read(b, x, y);
      *bx = b;
      *cx = x < g_drv.xmin ? g_drv.xmin : (x > g_drv.xmax ? g_drv.xmax : x);
      *dx = y < g_drv.ymin ? g_drv.ymin : (y > g_drv.ymax ? g_drv.ymax : y);
      return 0;
    }
    case 7:
      g_drv.xmin = *cx;
      g_drv.xmax = *dx;
      return 0;
    case 8:
      g_drv.ymin = *cx;
      g_drv.ymax = *dx;
      return 0;
    case 10:
      g_drv.text_cursor_start = *cx;
      g_drv.text_cursor_end = *dx;
      return 0;
    default:   // 4 position, 15 ratio: nothing to keep here
      return 0;
  }
}

// Bit 0 of mode shows the mouse cursor, and mode 3 also blinks the cell at the screen cursor. Row
// and col are written only in the polling loop, not when a key is returned before it.
KEYCODE key_wait_event(int *row, int *col, int mode) {
  key_f1_flag = 0;
  if (pk_kbhit()) {
    KEYCODE k = key_get();
    if (k != 0) return k;
  }
  if (!pm_present()) {
    KEYCODE k;
    // F1 comes back as 0 and keeps the loop going, so the key after it is returned with
    // key_f1_flag set.
    while ((k = key_get()) == 0) {
    }
    return k;
  }
  if (!mouse_inited) {
    int bx = 0, cx = 0, dx = 632;
    mouse_call(7, &bx, &cx, &dx);
    cx = 0;
    dx = 192;
    mouse_call(8, &bx, &cx, &dx);
    cx = 8;
    dx = 16;
    mouse_call(15, &bx, &cx, &dx);
    mouse_inited = 1;
  }
  uint8_t *cur = nullptr;
  uint8_t own = 0, inv = 0;
  if (mode == 3) {
    // Clamping keeps the pointer within screen memory. A cell is two bytes, and the + 1 selects
    // its attribute.
    int r = scr.row < 1 ? 1 : (scr.row > PV_ROWS ? PV_ROWS : scr.row);
    int c = scr.col < 1 ? 1 : (scr.col > PV_COLS ? PV_COLS : scr.col);
    cur = pv_mem() + (r - 1) * PV_ROWBYTES + (c - 1) * 2 + 1;
    own = *cur;
    inv = inverse_of(own);
  }
  bool shown = false;
  if (mode & 1) {
    bool colour = shared_blk.display == 0x2001 || shared_blk.display == 0x0800;
    int bx = 1, cx, dx;
    if (colour) { cx = mode == 3 ? 5 : 0; dx = 7; }
    else { cx = mode == 3 ? 9 : 4; dx = 11; }
    mouse_call(10, &bx, &cx, &dx);
    mouse_call(1, nullptr, nullptr, nullptr);
    shown = true;
  }
  int buttons, x, y;
  // Waits until the buttons are up, so a click that ended an earlier wait is not taken twice. It
  // also gives x and y their first values.
  do {
    mouse_state(buttons, x, y);
    if (buttons) pk_idle();
  } while (buttons != 0);

  KEYCODE result = 0;
  int now = hundredths_now();
  int last_read = -100;
  for (long pass = 0;; ++pass) {
    if (pass % 8 == 0) now = hundredths_now();
    // The cell shows its own attribute for half a second and the inverse for the other half.
    if (cur) *cur = now < 50 ? own : inv;
    if (pk_kbhit()) {
      KEYCODE k = key_get();
      if (k != 0) {
        if (row) *row = y / 8 + 1;
        if (col) *col = x / 8 + 1;
        result = k;
        break;
      }
    }
    // Polls the mouse about ten times a second. The second test catches the wrap, as from 95 to 2.
    if (now - last_read >= 10 || now < last_read) {
      last_read = now;
      mouse_state(buttons, x, y);
      if (buttons != 0) {
        if (row) *row = y / 8 + 1;
        if (col) *col = x / 8 + 1;
        if ((buttons & 3) == 3) { result = K_BOTH_BUTTONS; break; }
        int first = buttons & 1 ? K_LEFT_BUTTON : K_RIGHT_BUTTON;
        // After one button, the other has a quarter of a second to join it and make
        // K_BOTH_BUTTONS.
        int t0 = hundredths_now();
        result = first;
        for (;;) {
          int b2, x2, y2;
          mouse_state(b2, x2, y2);
          if ((b2 & 3) == 3) { result = K_BOTH_BUTTONS; break; }
          // Adding 100 before the remainder bridges the wrap: from 90 to 10 gives 20.
          int elapsed = (hundredths_now() - t0 + 100) % 100;
          if (elapsed >= 25) break;
          pk_idle();
        }
        break;
      }
    }
    pk_idle();
  }
  int bx = 0, cx = 11, dx = 12;
  mouse_call(10, &bx, &cx, &dx);
  if (shown) mouse_call(2, nullptr, nullptr, nullptr);
  // The wait may end in the inverted phase, so the saved attribute is put back.
  if (cur) *cur = own;
  return result;
}

KEYCODE key_wait() {
  KEYCODE k = key_wait_event(nullptr, nullptr, 2);
  if (k == K_RIGHT_BUTTON) return K_ESC;
  if (k == K_BOTH_BUTTONS) return K_F3;
  return k;
}
