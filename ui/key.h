// Keys and the mouse: KEYCODE readers, the key-or-mouse wait, the mouse
// driver call.
//
// KEYCODE: characters as typed (Enter 13, Tab 9, Backspace 8, Ctrl-A 1),
// ESC 26, the DEL character 255, extended keys 255 + scan code, mouse
// buttons 1 (left), 2 (right), 3 (both). F1 is a prefix: it sets
// key_f1_flag and the next key is returned in its place. Alt-F1 takes a
// screen snapshot and is never returned.
#pragma once

#include <cstdint>

using KEYCODE = int;

constexpr int K_LEFT_BUTTON = 1;
constexpr int K_RIGHT_BUTTON = 2;
constexpr int K_BOTH_BUTTONS = 3;
constexpr int K_BS = 8;
constexpr int K_TAB = 9;
constexpr int K_ENTER = 13;
constexpr int K_CTRL_Z = 26;
constexpr int K_ESC = 26;
constexpr int K_DEL_CHAR = 255;
constexpr int K_SHIFT_TAB = 270;
constexpr int K_F1 = 314, K_F2 = 315, K_F3 = 316, K_F4 = 317, K_F5 = 318;
constexpr int K_F6 = 319, K_F7 = 320, K_F8 = 321, K_F9 = 322, K_F10 = 323;
constexpr int K_HOME = 326, K_UP = 327, K_PGUP = 328;
constexpr int K_LEFT = 330, K_RIGHT = 332;
constexpr int K_END = 334, K_DOWN = 335, K_PGDN = 336;
constexpr int K_INS = 337, K_DEL = 338;
constexpr int K_ALT_F1 = 359;

extern uint8_t key_f1_flag;     // set when the last key came after F1
extern uint8_t mouse_inited;    // set after the first mouse set-up

KEYCODE key_read();
KEYCODE key_get();
KEYCODE key_wait_event(int *row, int *col, int mode);
KEYCODE key_wait();
// Whether a key is waiting (DOS input status); long operations poll it.
int key_ready();
// The mouse driver (interrupt 33h): functions 0 (reset: AX -1 when present,
// BX buttons), 1 show, 2 hide, 3 state (BX buttons, CX x, DX y in pixels),
// 4 position, 7 and 8 ranges, 10 text cursor, 15 mickey ratio. Returns AX.
int mouse_call(int function, int *bx, int *cx, int *dx);
